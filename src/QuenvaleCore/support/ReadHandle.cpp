#include "QuenvaleCore/support/ReadHandle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

[[noreturn]] void throwErrno() { throw std::system_error(errno, std::generic_category()); }

constexpr std::uint64_t maxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

}  // namespace

ReadHandle ReadHandle::open(const std::filesystem::path& path, struct stat* status) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is cleared again once the file is known to
    // be a regular file, where it has no effect on reads anyway.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throwErrno();
    ReadHandle handle(fd);
    struct stat st = handle.status();
    if (!S_ISREG(st.st_mode) || st.st_size < 0) throw QuenvaleError(notLocalRecordingMessage);
    // O_RDONLY is the only file status flag left once O_NONBLOCK goes (access mode, O_NOCTTY and
    // O_CLOEXEC are not changed by F_SETFL).
    if (::fcntl(fd, F_SETFL, O_RDONLY) < 0) throwErrno();
    if (status) *status = st;
    return handle;
}

ReadHandle::ReadHandle(ReadHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), position_(std::exchange(other.position_, 0)) {}

ReadHandle& ReadHandle::operator=(ReadHandle&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        position_ = std::exchange(other.position_, 0);
    }
    return *this;
}

ReadHandle::~ReadHandle() { close(); }

void ReadHandle::close() noexcept {
    if (fd_ >= 0) {
        ::close(fd_);  // an error while closing a read-only descriptor loses nothing
        fd_ = -1;
    }
}

void ReadHandle::seek(std::uint64_t offset) {
    if (offset > maxOffset) throw std::system_error(EINVAL, std::generic_category());
    position_ = offset;
}

struct stat ReadHandle::status() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) throwErrno();
    return st;
}

Bytes ReadHandle::readExactly(std::int64_t count, std::optional<std::uint64_t> offset) {
    if (offset) seek(*offset);
    if (count < 1) return {};
    Bytes out(static_cast<std::size_t>(count));
    readExactlyInto(out);
    return out;
}

void ReadHandle::readExactlyInto(std::span<std::uint8_t> buffer, std::optional<std::uint64_t> offset) {
    if (offset) seek(*offset);
    if (buffer.empty()) return;
    if (buffer.size() > maxOffset - position_) throw QuenvaleError(unexpectedEndMessage);
    std::size_t done = 0;
    while (done < buffer.size()) {
        ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                            static_cast<off_t>(position_ + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno();
        }
        if (n == 0) throw QuenvaleError(unexpectedEndMessage);
        done += static_cast<std::size_t>(n);
    }
    position_ += done;
}

std::size_t ReadHandle::readAvailable(std::span<std::uint8_t> buffer, std::uint64_t offset) const {
    if (offset > maxOffset) throw std::system_error(EINVAL, std::generic_category());
    std::size_t want = buffer.size();
    if (want > maxOffset - offset) want = static_cast<std::size_t>(maxOffset - offset);
    std::size_t done = 0;
    while (done < want) {
        ssize_t n = ::pread(fd_, buffer.data() + done, want - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throwErrno();
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace quenvale
