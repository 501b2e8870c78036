/*
 * Measures work in a forked child, so that its memory peak is not mixed with the parent's. The
 * child resets its peak, runs the work and sends one report through a pipe: a line with bytes and
 * nanoseconds, then the result text. The parent reads until the pipe ends, collects the child's
 * exit status, and only then decides whether the report can be used.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale::test {

namespace {

// A "Vm…:  N kB" line of /proc/self/status, in bytes.
std::uint64_t statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon keeps a field from matching a longer name. For "VmRSS:  2048 kB" the text
        // after six characters is parsed, giving 2048 and so 2097152 bytes.
        if (line.rfind(field + ":", 0) != 0) continue;
        std::istringstream in(line.substr(field.size() + 1));
        std::uint64_t kilobytes = 0;
        in >> kilobytes;
        return kilobytes * 1024;
    }
    return 0;
}

// A pipe may take fewer bytes than offered, so this goes on from where the last write stopped. An
// interrupted write is repeated; any other failure ends the report early without a word.
void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

[[noreturn]] void runChild(int fd, const std::function<std::string()>& work) {
    // Writing 5 resets the peak to the present resident size (Linux 4.0 and later).
    if (const int refs = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC); refs >= 0) {
        (void)!::write(refs, "5", 1);
        ::close(refs);
    }
    // Taken after the peak was reset and before the work runs, as the base the peak is measured
    // from.
    const std::uint64_t start = statusBytes("VmRSS");
    const auto begin = std::chrono::steady_clock::now();
    std::string result;
    try {
        result = work();
    } catch (const QuenvaleError& error) {
        result = error.message;
    } catch (const CancellationError& error) {
        result = error.what();
    } catch (const std::exception& error) {
        result = std::string("exception: ") + error.what();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const std::uint64_t peak = statusBytes("VmHWM");
    std::ostringstream report;
    // The difference is unsigned, so a peak not above the start is reported as 0 instead of
    // wrapping round. Work taking 1.5 s with 5 MiB more memory gives "5242880 1500000000" on the
    // first line.
    report << (peak > start ? peak - start : 0) << ' ' << static_cast<std::uint64_t>(seconds * 1e9) << '\n' << result;
    writeAll(fd, report.str());
    ::close(fd);
    // No exit handlers: the parent's test framework and leak checker belong to the parent.
    ::_exit(0);
}

}  // namespace

ChildRun runInChild(const std::function<std::string()>& work) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (pid == 0) {
        ::close(fds[0]);
        runChild(fds[1], work);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[4096];
    // Reading comes before waitpid: a child with a report larger than the pipe holds would block
    // in write while the parent waited for its exit. The end of file arrives only because the
    // parent has closed its own writing end.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    ChildRun run;
    if (WIFSIGNALED(status)) {
        run.result = "signal " + std::to_string(WTERMSIG(status));
        return run;
    }
    const std::size_t lineEnd = report.find('\n');
    // A child that exits with 0 but sends no complete first line is reported as "exit 0".
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || lineEnd == std::string::npos) {
        run.result = "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return run;
    }
    std::istringstream head(report.substr(0, lineEnd));
    std::uint64_t nanoseconds = 0;
    head >> run.peakBytes >> nanoseconds;
    run.seconds = static_cast<double>(nanoseconds) / 1e9;
    // Only the first line break separates, so the result may hold line breaks of its own.
    run.result = report.substr(lineEnd + 1);
    return run;
}

}  // namespace quenvale::test
