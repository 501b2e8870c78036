/*
 * Counts the file-system calls of a piece of work, and reruns such work in a child that kills
 * itself at a chosen call. A test can take the total from callsOf and then try each call from 1 up
 * to it.
 */
#include "support/CrashRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

namespace quenvale::test {

// When the body throws, the calls it made until then are still returned.
int callsOf(const std::function<void(FileSystem&)>& body) {
    FaultyFileSystem files;
    try {
        body(files);
    } catch (...) {
    }
    return files.totalCalls();
}

namespace {

bool killedIn(const std::function<void(FaultyFileSystem&)>& arm, const std::function<void(FileSystem&)>& body) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        FaultyFileSystem files;
        arm(files);
        try {
            body(files);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    // Only death by SIGKILL counts; a child ended by another signal gives false.
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Raised from a hook, which runs before the real operation, so the chosen call never reaches the
// disk.
void kill() { ::raise(SIGKILL); }

}  // namespace

bool killedBeforeCall(int nth, const std::function<void(FileSystem&)>& body) {
    return killedIn([&](FaultyFileSystem& files) { files.beforeCall(nth, kill); }, body);
}

bool killedBefore(FileSystem::Operation operation, int nth, const std::function<void(FileSystem&)>& body) {
    return killedIn([&](FaultyFileSystem& files) { files.before(operation, nth, kill); }, body);
}

}  // namespace quenvale::test
