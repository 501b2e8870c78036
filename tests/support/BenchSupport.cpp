/*
 * File work for the export benchmarks: filling a file with noise, reading it through once, and a
 * plain timed copy to compare against. All three move data in blocks of WaveExporter::blockSize.
 */
#include "support/BenchSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "QuenvaleCore/export/FileSystem.h"

namespace quenvale::test {

void fillWithNoise(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t count) {
    FileSystem& files = FileSystem::posix();
    FileHandle out = FileHandle::openReadWrite(files, path);
    Noise noise;
    Bytes block(WaveExporter::blockSize);
    // The last block shrinks to what is left, and the step follows it: 5 MiB in 2 MiB blocks goes
    // out as 2, 2 and 1, which ends the loop exactly at count.
    for (std::uint64_t done = 0; done < count; done += block.size()) {
        block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), count - done)));
        for (std::uint8_t& byte : block) byte = noise.next();
        out.writeAll(block, offset + done);
    }
    out.sync();
}

void readWhole(const std::filesystem::path& path) {
    FileHandle in = FileHandle::openRead(FileSystem::posix(), path);
    Bytes block(WaveExporter::blockSize);
    for (std::uint64_t at = 0; in.readAvailable(block, at) > 0; at += block.size()) {
    }
}

namespace {

void check(bool ok, const char* what) {
    // Reads errno, so it must directly follow the system call it judges.
    if (!ok) throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

double synchronisedCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
    const auto start = BenchClock::now();
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    check(in >= 0, "open for copying");
    // O_EXCL makes an existing target an error, so the time is never that of overwriting old
    // blocks.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    check(out >= 0, "create the copy");
    Bytes buffer(WaveExporter::blockSize);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(in, buffer.data(), buffer.size(), at);
        check(n >= 0, "read");
        if (n == 0) break;
        check(::pwrite(out, buffer.data(), static_cast<std::size_t>(n), at) == n, "write");
        at += n;
    }
    // Inside the timed span, so the figure includes bringing the data to the disk and not just to
    // the page cache.
    check(::fsync(out) == 0, "fsync copy");
    ::close(in);
    ::close(out);
    return secondsSince(start);
}

}  // namespace quenvale::test
