/*
 * Reads files through an owned descriptor at explicit offsets, so position_ counts and the
 * kernel's own file position plays no part. ReadHandle passes its reads to a ReadFileSystem,
 * repeats them after short counts, and turns an early end into an error or a smaller count.
 * ReadAhead serves requests from a block and refills it through the handle on a miss. The
 * ReadFileSystem must outlive its handles, and a handle its ReadAhead.
 */
#include "QuenvaleCore/support/ReadHandle.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

// Call it directly after the failure, before another call can change errno.
[[noreturn]] void throwErrno() { throw std::system_error(errno, std::generic_category()); }

// off_t is signed, so a larger offset would not survive the cast for pread.
constexpr std::uint64_t maxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

template <class Call>
auto retrying(Call call) {
    for (;;) {
        auto result = call();
        // errno is looked at only after a negative result, because success need not clear it.
        if (result >= 0 || errno != EINTR) return result;
    }
}

class PosixReads final : public ReadFileSystem {
public:
    int openRead(const std::filesystem::path& path) override {
        const int fd = retrying([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
        if (fd < 0) throwErrno();
        return fd;
    }

    std::size_t read(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset) override {
        // Comparing with the room left avoids a wrapping offset + size; the first test keeps the
        // subtraction from going below zero.
        if (offset > maxOffset || buffer.size() > maxOffset - offset) throw std::system_error(EINVAL, std::generic_category());
        const ssize_t n = retrying([&] { return ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(offset)); });
        if (n < 0) throwErrno();
        return static_cast<std::size_t>(n);
    }

    struct stat fstat(int fd) override {
        struct stat st {};
        if (::fstat(fd, &st) != 0) throwErrno();
        return st;
    }

    // A failed close has already released the descriptor on Linux; retrying could close another.
    void close(int fd) noexcept override { ::close(fd); }
};

}  // namespace

ReadFileSystem& ReadFileSystem::posix() {
    static PosixReads instance;
    return instance;
}

ReadHandle ReadHandle::open(const std::filesystem::path& path, struct stat* status, ReadFileSystem& files) {
    // The handle owns the descriptor from here on, so a throw below still closes it.
    ReadHandle handle(files.openRead(path), files);
    struct stat st = handle.status();
    if (!S_ISREG(st.st_mode) || st.st_size < 0) throw QuenvaleError(notLocalRecordingMessage);
    // The open was non-blocking so that a FIFO could not hang it; on a regular file the flag changes
    // nothing, and O_RDONLY is the only status flag left once it goes (access mode, O_NOCTTY and
    // O_CLOEXEC are not changed by F_SETFL).
    if (::fcntl(handle.fd(), F_SETFL, O_RDONLY) < 0) throwErrno();
    // Filled in only after the checks, so a failed open leaves the caller's struct untouched.
    if (status) *status = st;
    return handle;
}

ReadHandle::ReadHandle(ReadHandle&& other) noexcept
    : files_(other.files_), fd_(std::exchange(other.fd_, -1)), position_(std::exchange(other.position_, 0)) {}

ReadHandle& ReadHandle::operator=(ReadHandle&& other) noexcept {
    if (this != &other) {
        // The old descriptor must be closed through its own files_, before that pointer is
        // replaced.
        close();
        files_ = other.files_;
        fd_ = std::exchange(other.fd_, -1);
        position_ = std::exchange(other.position_, 0);
    }
    return *this;
}

ReadHandle::~ReadHandle() { close(); }

void ReadHandle::close() noexcept {
    if (fd_ >= 0) {
        files_->close(fd_);  // an error while closing a read-only descriptor loses nothing
        // Makes a repeated close, such as the destructor's after an explicit one, do nothing; the
        // number may by then belong to another open file.
        fd_ = -1;
    }
}

void ReadHandle::seek(std::uint64_t offset) {
    if (offset > maxOffset) throw std::system_error(EINVAL, std::generic_category());
    position_ = offset;
}

struct stat ReadHandle::status() const { return files_->fstat(fd_); }

Bytes ReadHandle::readExactly(std::int64_t count, std::optional<std::uint64_t> offset) {
    // The position moves even when the count is below 1 and nothing is read.
    if (offset) seek(*offset);
    if (count < 1) return {};
    Bytes out(static_cast<std::size_t>(count));
    readExactlyInto(out);
    return out;
}

void ReadHandle::readExactlyInto(std::span<std::uint8_t> buffer, std::optional<std::uint64_t> offset) {
    if (offset) seek(*offset);
    if (buffer.empty()) return;
    // seek() and this test keep position_ at or below maxOffset, so neither the subtraction nor
    // position_ + done can wrap.
    if (buffer.size() > maxOffset - position_) throw QuenvaleError(unexpectedEndMessage);
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::size_t n = files_->read(fd_, buffer.subspan(done), position_ + done);
        if (n == 0) throw QuenvaleError(unexpectedEndMessage);
        done += n;
    }
    // Reached only with a full buffer. After a throw the position is still where the read began,
    // though the buffer may be partly overwritten.
    position_ += done;
}

std::size_t ReadHandle::readAvailable(std::span<std::uint8_t> buffer, std::uint64_t offset) const {
    if (offset > maxOffset) throw std::system_error(EINVAL, std::generic_category());
    std::size_t want = buffer.size();
    if (want > maxOffset - offset) want = static_cast<std::size_t>(maxOffset - offset);
    std::size_t done = 0;
    while (done < want) {
        const std::size_t n = files_->read(fd_, buffer.subspan(done, want - done), offset + done);
        if (n == 0) break;
        done += n;
    }
    return done;
}

ByteView ReadAhead::refill(std::uint64_t offset, std::size_t count) {
    std::size_t want = std::max(count, block_.size());
    // Cuts the read-ahead at the known end: with 1000 bytes left, a 12-byte request fetches 1000
    // instead of 65536.
    if (fileSize_ > offset) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, fileSize_ - offset));
    // The request itself is never cut: with 4 bytes left by fileSize_, a 12-byte request still
    // asks for 12, and the handle decides what is there.
    want = std::max(want, count);
    // The block only grows, so one large request also lengthens later read-aheads. Resizing can
    // move the storage, which ends earlier views.
    if (want > block_.size()) block_.resize(want);
    start_ = offset;
    length_ = 0;  // a failed read below leaves nothing behind to be served
    length_ = handle_.readAvailable(std::span(block_.data(), want), offset);
    // The bytes that did arrive stay recorded, so a shorter read at the same place can still be
    // served from the block.
    if (length_ < count) throw QuenvaleError(unexpectedEndMessage);
    return ByteView(block_.data(), count);
}

}  // namespace quenvale
