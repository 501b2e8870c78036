#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "QuenvaleCore/support/Bytes.h"
#include "QuenvaleCore/support/ReadHandle.h"

namespace quenvale {

class FileSystem;

// An open descriptor obtained through a FileSystem; every operation on it goes back through that
// file system, so that a test can fail or observe any of them. Closed by the destructor on every
// path; errors of closing are ignored.
class FileHandle {
public:
    // Opens with O_WRONLY | O_CREAT | O_EXCL: an existing entry of that name is never touched.
    static FileHandle create(FileSystem& fs, const std::filesystem::path& path, mode_t mode = 0644);
    static FileHandle openRead(FileSystem& fs, const std::filesystem::path& path);
    static FileHandle openReadWrite(FileSystem& fs, const std::filesystem::path& path);

    FileHandle() = default;
    FileHandle(FileSystem& fs, int fd) : fs_(&fs), fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }

    // All of `bytes` at `offset`, in as many writes as the system needs.
    void writeAll(ByteView bytes, std::uint64_t offset);
    // Exactly the buffer's size from `offset`; fewer bytes: "读取到意外的文件尾。…".
    void readExactly(std::span<std::uint8_t> buffer, std::uint64_t offset);
    // As many bytes as are there, up to the buffer's size; short only at the end of the file.
    std::size_t readAvailable(std::span<std::uint8_t> buffer, std::uint64_t offset);
    void truncate(std::uint64_t size);
    void sync();
    void startWriteback(std::uint64_t offset, std::uint64_t count);
    bool tryLock();
    struct stat status();

    void close() noexcept;

private:
    FileSystem* fs_ = nullptr;
    int fd_ = -1;
};

// Every call through which the export, the rename and the workspace save read, write, rename and
// remove files, the reads of the export's sources included. The program uses posix(); tests wrap
// it to fail chosen calls or to change the world just before one. Failures throw std::system_error
// with the call's errno in the generic category; EINTR is retried, never thrown.
class FileSystem : public ReadFileSystem {
public:
    enum class Operation {
        list, makeDirectory, createExclusive, openRead, openReadWrite, read, write, copyRange,
        truncate, sync, renameNoReplace, link, unlink, removeTree, lstat, fstat, close,
        syncFolder, startWriteback, lock, syncFiles, renameReplacing,
    };

    virtual ~FileSystem() = default;

    // The one instance over the operating system's calls.
    static FileSystem& posix();

    // The names of every entry of a folder, hidden ones included, without "." and "..".
    virtual std::vector<std::string> list(const std::filesystem::path& folder) = 0;
    // One new folder (mode 0777 before the umask); no intermediate folders; an existing entry is EEXIST.
    virtual void makeDirectory(const std::filesystem::path& path) = 0;
    // Descriptors; wrap them in a FileHandle (FileHandle::create and friends do), or a ReadHandle
    // for openRead (whose descriptors, like read, fstat and close, come from ReadFileSystem).
    virtual int createExclusive(const std::filesystem::path& path, mode_t mode) = 0;
    virtual int openReadWrite(const std::filesystem::path& path) = 0;
    // One pwrite at an explicit offset; the count done.
    virtual std::size_t write(int fd, ByteView bytes, std::uint64_t offset) = 0;
    // One copy_file_range between explicit offsets; the count done, 0 at the end of the source.
    // Volumes and kernels that cannot copy in the kernel refuse with EXDEV, EINVAL, ENOSYS or
    // EOPNOTSUPP (see isCopyRefusal); the caller then copies through read and write.
    virtual std::size_t copyRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                                  std::size_t count) = 0;
    virtual void truncate(int fd, std::uint64_t size) = 0;
    virtual void sync(int fd) = 0;
    // fsync of every listed file through a descriptor opened for it, so that all of them are on the
    // disk when the call returns; a descriptor opened now is still told of a writeback error that
    // nobody has been told of. One call for many files lets their fsyncs run together and share the
    // journal commits and cache flushes that make them durable. A failure throws the error of the
    // first failing file in list order; the files before it are durable, those after it may not be.
    virtual void syncFiles(const std::vector<std::filesystem::path>& files) = 0;
    // fsync of a folder, so that the names created, renamed or removed in it survive a power cut.
    virtual void syncFolder(const std::filesystem::path& folder) = 0;
    // Asks the kernel to start writing `count` bytes from `offset` to the disk, without waiting
    // (sync_file_range with SYNC_FILE_RANGE_WRITE): a later fsync then finds them written or in
    // flight. Makes nothing durable by itself.
    virtual void startWriteback(int fd, std::uint64_t offset, std::uint64_t count) = 0;
    // An exclusive advisory lock on the open file (flock), without waiting: false when another
    // open file holds it. Released when the descriptor closes, also when the process dies.
    virtual bool tryLock(int fd) = 0;
    // renameat2 with RENAME_NOREPLACE: fails with EEXIST instead of replacing. Volumes without it
    // answer EINVAL, ENOSYS or EOPNOTSUPP, and the caller falls back to link or exclusive copy.
    virtual void renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // rename(2), which replaces what `to` names: only for the whole-file writes that are meant to
    // take the place of a file (the workspace save's temporary). The export never calls it.
    virtual void renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // A hard link; fails with EEXIST when `to` exists.
    virtual void link(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual void unlink(const std::filesystem::path& path) = 0;
    // A folder and everything below it, or a single file; symbolic links are removed, never followed.
    virtual void removeTree(const std::filesystem::path& path) = 0;
    virtual struct stat lstat(const std::filesystem::path& path) = 0;
};

// When a file that is written reaches the disk: before the call that writes it returns (fsync),
// or when its caller makes it durable, as the export does for all the files of a batch at once.
enum class Flush { now, byCaller };

// True for the errors with which copy_file_range says it cannot serve these two files.
bool isCopyRefusal(const std::system_error& error);

}  // namespace quenvale
