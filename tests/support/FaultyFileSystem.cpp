/*
 * Forwards each operation to the inner file system after passing it through enter, which counts
 * it, runs its hooks and may throw in its place. The exceptions are close, which is counted
 * without hooks or faults, and syncFiles, which calls back into this object for each file.
 * Descriptors from the three opening calls are recorded by opened and forgotten by close; sync
 * looks up that record to learn which folder a file belongs to.
 */
#include "support/FaultyFileSystem.h"

#include <system_error>
#include <thread>

namespace quenvale::test {

// Faults add up, and nth is compared with the count since construction, not since this call: after
// two writes, a fault for the third write hits the next one.
FaultyFileSystem& FaultyFileSystem::fail(Operation operation, int nth, int error) {
    faults_[operation].push_back({nth, error});
    return *this;
}

FaultyFileSystem& FaultyFileSystem::before(Operation operation, int nth, std::function<void()> hook) {
    hooks_[operation].push_back({nth, std::move(hook)});
    return *this;
}

FaultyFileSystem& FaultyFileSystem::beforeCall(int nth, std::function<void()> hook) {
    anyCallHooks_.push_back({nth, std::move(hook)});
    return *this;
}

// Holds a single folder; a second call replaces the first.
FaultyFileSystem& FaultyFileSystem::slowSyncs(const std::filesystem::path& folder, std::chrono::milliseconds wait, int error) {
    slowFolder_ = SlowFolder{folder, wait, error};
    return *this;
}

int FaultyFileSystem::calls(Operation operation) const {
    // Looks up without inserting, since the method is const; an operation not yet called counts as
    // 0.
    const auto it = calls_.find(operation);
    return it == calls_.end() ? 0 : it->second;
}

void FaultyFileSystem::enter(Operation operation) {
    // Kept in a local because a hook may itself call this file system and raise total_; the
    // remaining hooks must still be compared with this call's own number. A hook must not add to
    // the list being walked, as a growing vector invalidates the loop.
    const int total = ++total_;
    for (const Hook& hook : anyCallHooks_)
        if (hook.nth == 0 || hook.nth == total) hook.run();
    // Counted after the any-call hooks, so those still see the operation's previous count, while
    // the hooks below see this call included.
    const int n = ++calls_[operation];
    for (const Hook& hook : hooks_[operation])
        if (hook.nth == 0 || hook.nth == n) hook.run();
    // Faults come last, so a hook set for the same call still runs before the failure, and a fault
    // that a hook adds for this operation can already take effect here.
    for (const Fault& fault : faults_[operation])
        if (fault.nth == 0 || fault.nth == n) throw std::system_error(fault.error, std::generic_category());
}

// Reached only once a descriptor exists, so a call that enter stops leaves no record.
int FaultyFileSystem::opened(int fd, const std::filesystem::path& path) {
    ++open_[fd];
    openedAt_[fd] = path;
    return fd;
}

std::vector<std::string> FaultyFileSystem::list(const std::filesystem::path& folder) {
    enter(Operation::list);
    return inner_.list(folder);
}

void FaultyFileSystem::makeDirectory(const std::filesystem::path& path) {
    enter(Operation::makeDirectory);
    inner_.makeDirectory(path);
}

int FaultyFileSystem::createExclusive(const std::filesystem::path& path, mode_t mode) {
    enter(Operation::createExclusive);
    return opened(inner_.createExclusive(path, mode), path);
}

int FaultyFileSystem::openRead(const std::filesystem::path& path) {
    enter(Operation::openRead);
    return opened(inner_.openRead(path), path);
}

int FaultyFileSystem::openReadWrite(const std::filesystem::path& path) {
    enter(Operation::openReadWrite);
    return opened(inner_.openReadWrite(path), path);
}

std::size_t FaultyFileSystem::read(int fd, std::span<std::uint8_t> buffer, std::uint64_t offset) {
    enter(Operation::read);
    return inner_.read(fd, buffer, offset);
}

std::size_t FaultyFileSystem::write(int fd, ByteView bytes, std::uint64_t offset) {
    enter(Operation::write);
    return inner_.write(fd, bytes, offset);
}

std::size_t FaultyFileSystem::copyRange(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                                        std::size_t count) {
    enter(Operation::copyRange);
    return inner_.copyRange(from, fromOffset, to, toOffset, count);
}

void FaultyFileSystem::truncate(int fd, std::uint64_t size) {
    enter(Operation::truncate);
    inner_.truncate(fd, size);
}

void FaultyFileSystem::sync(int fd) {
    const auto at = openedAt_.find(fd);
    // Compares path text, without resolving links: with folder /usb, a file opened as /usb/a is
    // slow, /usb/sub/a is not.
    const bool slow = slowFolder_ && at != openedAt_.end() && at->second.parent_path() == slowFolder_->folder;
    if (slow) std::this_thread::sleep_for(slowFolder_->wait);
    enter(Operation::sync);
    // Comes after enter, so the failed sync is counted and a fault set with fail takes precedence.
    if (slow && slowFolder_->error != 0) throw std::system_error(slowFolder_->error, std::generic_category());
    inner_.sync(fd);
}

void FaultyFileSystem::syncFiles(const std::vector<std::filesystem::path>& files) {
    enter(Operation::syncFiles);
    // The temporary handle closes at the end of each pass, so one descriptor is open at a time.
    // Two files add five to the total: this call, two openRead and two sync. The first failure
    // leaves the later files unsynced.
    for (const std::filesystem::path& path : files) FileHandle::openRead(*this, path).sync();
}

void FaultyFileSystem::syncFolder(const std::filesystem::path& folder) {
    enter(Operation::syncFolder);
    inner_.syncFolder(folder);
}

void FaultyFileSystem::startWriteback(int fd, std::uint64_t offset, std::uint64_t count) {
    enter(Operation::startWriteback);
    inner_.startWriteback(fd, offset, count);
}

bool FaultyFileSystem::tryLock(int fd) {
    enter(Operation::lock);
    return inner_.tryLock(fd);
}

void FaultyFileSystem::renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Recorded before enter, which may throw, or a failed rename would be missing from the list.
    renames_.emplace_back(from, to);
    enter(Operation::renameNoReplace);
    inner_.renameNoReplace(from, to);
}

void FaultyFileSystem::renameReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    enter(Operation::renameReplacing);
    inner_.renameReplacing(from, to);
}

void FaultyFileSystem::link(const std::filesystem::path& from, const std::filesystem::path& to) {
    enter(Operation::link);
    inner_.link(from, to);
}

void FaultyFileSystem::unlink(const std::filesystem::path& path) {
    enter(Operation::unlink);
    inner_.unlink(path);
}

void FaultyFileSystem::removeTree(const std::filesystem::path& path) {
    enter(Operation::removeTree);
    inner_.removeTree(path);
}

struct stat FaultyFileSystem::lstat(const std::filesystem::path& path) {
    enter(Operation::lstat);
    return inner_.lstat(path);
}

struct stat FaultyFileSystem::fstat(int fd) {
    enter(Operation::fstat);
    return inner_.fstat(fd);
}

// Cannot throw, so it bypasses enter and leaves total_ alone.
void FaultyFileSystem::close(int fd) noexcept {
    ++calls_[Operation::close];
    const auto it = open_.find(fd);
    // The record goes before the real close, after which the system may hand out the same number
    // again. An unrecorded descriptor is still forwarded.
    if (it != open_.end() && --it->second == 0) {
        open_.erase(it);
        openedAt_.erase(fd);
    }
    inner_.close(fd);
}

}  // namespace quenvale::test
