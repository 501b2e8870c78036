#include "QuenvaleCore/export/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/ReadHandle.h"

namespace quenvale {

namespace {

[[noreturn]] void throwErrno(int error) { throw std::system_error(error, std::generic_category()); }
[[noreturn]] void throwErrno() { throwErrno(errno); }

constexpr std::uint64_t maxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

off_t checkedOffset(std::uint64_t offset, std::size_t count) {
    if (offset > maxOffset || count > maxOffset - offset) throwErrno(EINVAL);
    return static_cast<off_t>(offset);
}

template <class Call>
auto retrying(Call call) {
    for (;;) {
        auto result = call();
        if (result >= 0 || errno != EINTR) return result;
    }
}

int openPath(const std::filesystem::path& path, int flags, mode_t mode = 0) {
    const int fd = retrying([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
    if (fd < 0) throwErrno();
    return fd;
}

// The entries of an open folder without "." and ".."; a failure closes the folder.
std::vector<std::string> entryNames(DIR* dir) {
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
        errno = 0;
    }
    const int error = errno;
    if (error != 0) {
        ::closedir(dir);
        throwErrno(error);
    }
    return names;
}

void removeEntry(int parent, const char* name);

// Removes everything inside the open folder `fd`, then closes it.
void removeContents(int fd) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        throwErrno(error);
    }
    // Names first, removal second: a folder that changes under readdir may skip or repeat entries.
    const std::vector<std::string> names = entryNames(dir);
    try {
        for (const std::string& name : names) removeEntry(::dirfd(dir), name.c_str());
    } catch (...) {
        ::closedir(dir);
        throw;
    }
    ::closedir(dir);
}

// Every step is relative to an open folder and never follows a link, so an entry swapped for a
// symbolic link while the tree is removed takes the link away, not what it points to.
void removeEntry(int parent, const char* name) {
    if (::unlinkat(parent, name, 0) == 0) return;
    if (errno != EISDIR && errno != EPERM) throwErrno();
    const int fd = retrying([&] { return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0) throwErrno();
    removeContents(fd);
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) throwErrno();
}

// The errno of opening `path` and fsync'ing it, 0 on success. Non-blocking, so that a FIFO put in
// its place cannot hang the open; on a regular file the flag changes nothing.
int syncPath(const std::filesystem::path& path) {
    const int fd = retrying([&] { return ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
    if (fd < 0) return errno;
    const int result = retrying([&] { return ::fsync(fd); });
    const int error = result == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// How many fsyncs of a batch are in flight at once. Each waits mostly for the device: the file
// system gathers the fsyncs that wait together into one journal commit, and the block layer merges
// their cache flushes, so that a batch costs about as much as a few fsyncs instead of one after
// another. On a virtual disk, 600 files took a fifth of the time of one fsync after another with
// 16 to 32 in flight, and no less with 64.
constexpr std::size_t syncThreads = 32;

void syncAll(const std::vector<std::filesystem::path>& files) {
    std::vector<int> errors(files.size(), 0);
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> failed = false;
    // Files are taken in list order, so once one has failed every file before it has been taken:
    // its outcome is known when the threads are joined, and the files after it need not be tried.
    const auto work = [&] {
        while (!failed.load()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= files.size()) return;
            errors[i] = syncPath(files[i]);
            if (errors[i] != 0) failed = true;
        }
    };
    {
        std::vector<std::jthread> helpers;
        const std::size_t count = std::min(files.size(), syncThreads);
        helpers.reserve(count);
        for (std::size_t k = 1; k < count; ++k) {
            try {
                helpers.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // fewer threads only make it slower
            }
        }
        work();
    }
    for (const int error : errors)
        if (error != 0) throwErrno(error);
}

class PosixFileSystem final : public FileSystem {
public:
    std::vector<std::string> list(const std::filesystem::path& folder) override {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) throwErrno();
        std::vector<std::string> names = entryNames(dir);
        ::closedir(dir);
        return names;
    }

    void makeDirectory(const std::filesystem::path& path) override {
        if (::mkdir(path.c_str(), 0777) != 0) throwErrno();
    }

    int createExclusive(const std::filesystem::path& path, mode_t mode) override {
        return openPath(path, O_WRONLY | O_CREAT | O_EXCL, mode);
    }

    int openRead(const std::filesystem::path& path) override { return ReadFileSystem::posix().openRead(path); }

    int openReadWrite(const std::filesystem::path& path) override { return openPath(path, O_RDWR | O_NOCTTY); }

    std::size_t read(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset) override {
        return ReadFileSystem::posix().read(fd, buffer, offset);
    }

    std::size_t write(int fd, ByteView bytes, std::uint64_t offset) override {
        const off_t at = checkedOffset(offset, bytes.size());
        const ssize_t n = retrying([&] { return ::pwrite(fd, bytes.data(), bytes.size(), at); });
        if (n < 0) throwErrno();
        return static_cast<std::size_t>(n);
    }

    std::size_t copyRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                          std::size_t count) override {
        loff_t in = checkedOffset(fromOffset, count);
        loff_t out = checkedOffset(toOffset, count);
        const ssize_t n = retrying([&] { return ::copy_file_range(from, &in, to, &out, count, 0); });
        if (n < 0) throwErrno();
        return static_cast<std::size_t>(n);
    }

    void truncate(int fd, std::uint64_t size) override {
        const off_t length = checkedOffset(size, 0);
        if (retrying([&] { return ::ftruncate(fd, length); }) != 0) throwErrno();
    }

    void sync(int fd) override {
        if (retrying([&] { return ::fsync(fd); }) != 0) throwErrno();
    }

    void syncFiles(const std::vector<std::filesystem::path>& files) override { syncAll(files); }

    void syncFolder(const std::filesystem::path& folder) override {
        const int fd = openPath(folder, O_RDONLY | O_DIRECTORY);
        const int result = retrying([&] { return ::fsync(fd); });
        const int error = errno;
        ::close(fd);
        if (result != 0) throwErrno(error);
    }

    void startWriteback(int fd, std::uint64_t offset, std::uint64_t count) override {
        const off_t at = checkedOffset(offset, 0);
        if (count > maxOffset - offset) throwErrno(EINVAL);
        if (retrying([&] { return ::sync_file_range(fd, at, static_cast<off_t>(count), SYNC_FILE_RANGE_WRITE); }) != 0)
            throwErrno();
    }

    bool tryLock(int fd) override {
        if (retrying([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) return true;
        if (errno == EWOULDBLOCK) return false;
        throwErrno();
    }

    void renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) throwErrno();
    }

    void renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) throwErrno();
    }

    void link(const std::filesystem::path& from, const std::filesystem::path& to) override {
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) throwErrno();
    }

    void unlink(const std::filesystem::path& path) override {
        if (::unlink(path.c_str()) != 0) throwErrno();
    }

    void removeTree(const std::filesystem::path& path) override { removeEntry(AT_FDCWD, path.c_str()); }

    struct stat lstat(const std::filesystem::path& path) override {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) throwErrno();
        return st;
    }

    struct stat fstat(int fd) override { return ReadFileSystem::posix().fstat(fd); }

    void close(int fd) noexcept override { ReadFileSystem::posix().close(fd); }
};

}  // namespace

FileSystem& FileSystem::posix() {
    static PosixFileSystem instance;
    return instance;
}

bool isCopyRefusal(const std::system_error& error) {
    if (error.code().category() != std::generic_category()) return false;
    switch (error.code().value()) {
        case EXDEV:
        case EINVAL:
        case ENOSYS:
        case EOPNOTSUPP:
            return true;
        default:
            return false;
    }
}

FileHandle FileHandle::create(FileSystem& fs, const std::filesystem::path& path, mode_t mode) {
    return FileHandle(fs, fs.createExclusive(path, mode));
}

FileHandle FileHandle::openRead(FileSystem& fs, const std::filesystem::path& path) {
    return FileHandle(fs, fs.openRead(path));
}

FileHandle FileHandle::openReadWrite(FileSystem& fs, const std::filesystem::path& path) {
    return FileHandle(fs, fs.openReadWrite(path));
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fs_(std::exchange(other.fs_, nullptr)), fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        close();
        fs_ = std::exchange(other.fs_, nullptr);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileHandle::~FileHandle() { close(); }

void FileHandle::close() noexcept {
    if (fd_ >= 0) fs_->close(fd_);
    fd_ = -1;
}

void FileHandle::writeAll(ByteView bytes, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t n = fs_->write(fd_, bytes.subspan(done), offset + done);
        // pwrite of a non-empty buffer that writes nothing and reports no error: treat it as the
        // device failing rather than looping for ever.
        if (n == 0) throwErrno(EIO);
        done += n;
    }
}

std::size_t FileHandle::readAvailable(std::span<std::uint8_t> buffer, std::uint64_t offset) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::size_t n = fs_->read(fd_, buffer.subspan(done), offset + done);
        if (n == 0) break;
        done += n;
    }
    return done;
}

void FileHandle::readExactly(std::span<std::uint8_t> buffer, std::uint64_t offset) {
    if (readAvailable(buffer, offset) < buffer.size()) throw QuenvaleError(unexpectedEndMessage);
}

void FileHandle::truncate(std::uint64_t size) { fs_->truncate(fd_, size); }

void FileHandle::sync() { fs_->sync(fd_); }

void FileHandle::startWriteback(std::uint64_t offset, std::uint64_t count) { fs_->startWriteback(fd_, offset, count); }

bool FileHandle::tryLock() { return fs_->tryLock(fd_); }

struct stat FileHandle::status() { return fs_->fstat(fd_); }

}  // namespace quenvale
