#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "QuenvaleCore/export/FileSystem.h"

namespace quenvale::test {

// A file system that forwards to another one (the real one by default) and can fail the n-th call
// of an operation with a chosen errno, or run a hook just before it: create an intruder, change a
// source, cancel the job; and it can make the syncs of one folder slow. Calls are counted per
// operation, the failed ones included. Set up on one thread, it may then be used from another (the
// background task that writes), one thread at a time.
class FaultyFileSystem : public FileSystem {
public:
    explicit FaultyFileSystem(FileSystem& inner = FileSystem::posix()) : inner_(inner) {}

    // The `nth` call (counted from 1) of `operation` throws std::system_error(error) instead of
    // reaching the file system; nth 0 fails every call from now on.
    FaultyFileSystem& fail(Operation operation, int nth, int error);
    // Runs `hook` right before the `nth` call of `operation`; nth 0 before every call.
    FaultyFileSystem& before(Operation operation, int nth, std::function<void()> hook);
    // Runs `hook` right before the `nth` call of any operation but close, counted together.
    FaultyFileSystem& beforeCall(int nth, std::function<void()> hook);
    // Every sync of a file that was opened in `folder` (not below it) first waits `wait`, as on a
    // slow disk mounted there (a USB stick, a network share); then come the call's hooks and
    // faults, and with an `error` it fails with that (the stick pulled out).
    FaultyFileSystem& slowSyncs(const std::filesystem::path& folder, std::chrono::milliseconds wait, int error = 0);

    int calls(Operation operation) const;
    // Calls of every operation but close.
    int totalCalls() const { return total_; }
    // The two paths of every renameNoReplace call, failed ones included, in call order.
    const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& renames() const { return renames_; }
    // Descriptors handed out and not yet closed.
    int openDescriptors() const { return static_cast<int>(open_.size()); }

    std::vector<std::string> list(const std::filesystem::path& folder) override;
    void makeDirectory(const std::filesystem::path& path) override;
    int createExclusive(const std::filesystem::path& path, mode_t mode) override;
    int openRead(const std::filesystem::path& path) override;
    int openReadWrite(const std::filesystem::path& path) override;
    std::size_t read(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset) override;
    std::size_t write(int fd, ByteView bytes, std::uint64_t offset) override;
    std::size_t copyRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                          std::size_t count) override;
    void truncate(int fd, std::uint64_t size) override;
    void sync(int fd) override;
    // Counted as one call, then done one file after another through this file system's own
    // openRead, sync and close, so that a test can fail or hook the sync of any one file and every
    // run makes the same calls in the same order.
    void syncFiles(const std::vector<std::filesystem::path>& files) override;
    void syncFolder(const std::filesystem::path& folder) override;
    void startWriteback(int fd, std::uint64_t offset, std::uint64_t count) override;
    bool tryLock(int fd) override;
    void renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void link(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void unlink(const std::filesystem::path& path) override;
    void removeTree(const std::filesystem::path& path) override;
    struct stat lstat(const std::filesystem::path& path) override;
    struct stat fstat(int fd) override;
    void close(int fd) noexcept override;

private:
    struct Fault {
        int nth;
        int error;
    };
    struct Hook {
        int nth;
        std::function<void()> run;
    };

    // Counts the call, runs its hooks, then throws when a fault is set for it.
    void enter(Operation operation);
    int opened(int fd, const std::filesystem::path& path);

    FileSystem& inner_;
    std::map<Operation, int> calls_;
    std::map<Operation, std::vector<Fault>> faults_;
    std::map<Operation, std::vector<Hook>> hooks_;
    std::vector<Hook> anyCallHooks_;
    int total_ = 0;
    std::map<int, int> open_;
    std::map<int, std::filesystem::path> openedAt_;  // of every descriptor in open_
    struct SlowFolder {
        std::filesystem::path folder;
        std::chrono::milliseconds wait;
        int error;
    };
    std::optional<SlowFolder> slowFolder_;
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> renames_;
};

}  // namespace quenvale::test
