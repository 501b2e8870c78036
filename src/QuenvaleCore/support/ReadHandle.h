#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "QuenvaleCore/support/Bytes.h"

namespace quenvale {

inline constexpr const char* unexpectedEndMessage = "读取到意外的文件尾。请检查原录音是否完整。";
inline constexpr const char* notLocalRecordingMessage = "请选择一个本地录音文件。";

// The one read handle of every reader of recording files: an owned POSIX descriptor with a
// position of its own. Reads use pread at that position, so a handle costs one system call per read.
// Closed by the destructor on every path; errors of closing are ignored.
class ReadHandle {
public:
    // Opens a regular file for reading. The open itself never blocks (a FIFO or device is refused
    // with "请选择一个本地录音文件。" before anything is read); other errors are std::system_error.
    // `status`, when given, receives the fstat of the new descriptor.
    static ReadHandle open(const std::filesystem::path& path, struct stat* status = nullptr);

    ReadHandle() = default;
    explicit ReadHandle(int fd) : fd_(fd) {}
    ReadHandle(ReadHandle&& other) noexcept;
    ReadHandle& operator=(ReadHandle&& other) noexcept;
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;
    ~ReadHandle();

    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    std::uint64_t position() const { return position_; }

    // Moves the position; an offset beyond what the system can address fails like lseek (EINVAL).
    void seek(std::uint64_t offset);

    // Exactly `count` bytes from `offset` (or from the current position), leaving the position just
    // after them. A count below 1 reads nothing. Fewer bytes than asked: "读取到意外的文件尾。…".
    Bytes readExactly(std::int64_t count, std::optional<std::uint64_t> offset = std::nullopt);

    // The same into a caller's buffer, without allocating.
    void readExactlyInto(std::span<std::uint8_t> buffer, std::optional<std::uint64_t> offset = std::nullopt);

    // As many bytes as are there, up to the buffer's size, from `offset`; stops early only at the end
    // of the file. Does not move the position.
    std::size_t readAvailable(std::span<std::uint8_t> buffer, std::uint64_t offset) const;

    // fstat of the descriptor; std::system_error on failure.
    struct stat status() const;

    void close() noexcept;

private:
    int fd_ = -1;
    std::uint64_t position_ = 0;
};

}  // namespace quenvale
