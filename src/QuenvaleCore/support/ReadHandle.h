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

// The calls through which recording files are read: open, read at an offset, fstat, close. Every
// ReadHandle goes through one of these; the export's FileSystem extends it, so that a test can fail
// or watch a read of a source like any other call of the export. Failures throw std::system_error
// with the call's errno in the generic category; EINTR is retried, never thrown.
class ReadFileSystem {
public:
    virtual ~ReadFileSystem() = default;

    // The one instance over the operating system's calls.
    static ReadFileSystem& posix();

    // A descriptor for reading. The open never blocks (O_NONBLOCK), so a FIFO or a device given in
    // place of a file cannot hang it; whether it is a regular file is the caller's to check.
    virtual int openRead(const std::filesystem::path& path) = 0;
    // One pread at an explicit offset; the count read, 0 at the end of the file.
    virtual std::size_t read(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset) = 0;
    virtual struct stat fstat(int fd) = 0;
    virtual void close(int fd) noexcept = 0;
};

// The one read handle of every reader of recording files: an owned POSIX descriptor with a
// position of its own, read through a ReadFileSystem. Reads use pread at that position, so a handle
// costs one system call per read. Closed by the destructor on every path; errors of closing are
// ignored.
class ReadHandle {
public:
    // Opens a regular file for reading. The open itself never blocks (a FIFO or device is refused
    // with "请选择一个本地录音文件。" before anything is read); other errors are std::system_error.
    // `status`, when given, receives the fstat of the new descriptor.
    static ReadHandle open(const std::filesystem::path& path, struct stat* status = nullptr,
                           ReadFileSystem& files = ReadFileSystem::posix());

    ReadHandle() = default;
    // Takes over a descriptor opened through `files`.
    explicit ReadHandle(int fd, ReadFileSystem& files = ReadFileSystem::posix()) : files_(&files), fd_(fd) {}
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
    ReadFileSystem* files_ = &ReadFileSystem::posix();
    int fd_ = -1;
    std::uint64_t position_ = 0;
};

// Small reads near each other (chunk headers, the ds64 table, small chunk payloads) served from one
// read-ahead block, so that a file of millions of chunks costs a few thousand system calls instead of
// millions. Reads at or beyond `fileSize` go to the handle as they are.
class ReadAhead {
public:
    ReadAhead(ReadHandle& handle, std::uint64_t fileSize) : handle_(handle), fileSize_(fileSize) {}

    // Exactly `count` bytes at `offset`, or "读取到意外的文件尾。…". The view lasts until the next read.
    ByteView read(std::uint64_t offset, std::size_t count) {
        if (offset >= start_ && offset - start_ <= length_ && length_ - (offset - start_) >= count)
            return ByteView(block_.data() + (offset - start_), count);
        return refill(offset, count);
    }

private:
    ByteView refill(std::uint64_t offset, std::size_t count);

    ReadHandle& handle_;
    std::uint64_t fileSize_;
    Bytes block_ = Bytes(64 * 1024);
    std::uint64_t start_ = 0;
    std::size_t length_ = 0;
};

}  // namespace quenvale
