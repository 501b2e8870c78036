/*
 * Records the state of a folder tree in a map, so that two states can be compared with ==.
 * snapshot() starts a recursive walk that adds one entry per item, and the stream operator prints
 * an entry in readable form. An item that cannot be examined ends the walk with an exception
 * instead of leaving a gap.
 */
#include "support/FolderSnapshot.h"

#include <sys/stat.h>

#include <stdexcept>

#include "support/TempDir.h"

namespace quenvale::test {

namespace {

// The multiplication wraps modulo 2^64 by design. No bytes at all give the starting value.
std::uint64_t fnv1a(const Bytes& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
    return hash;
}

void walk(const std::filesystem::path& root, const std::filesystem::path& folder, FolderSnapshot& out) {
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        struct stat st {};
        // lstat describes a link itself, so a link to a folder becomes 'l' and the walk does not
        // enter it.
        if (::lstat(item.path().c_str(), &st) != 0) throw std::runtime_error("cannot lstat " + item.path().string());
        SnapshotEntry entry;
        entry.inode = st.st_ino;
        if (S_ISREG(st.st_mode)) {
            entry.type = 'f';
            entry.size = static_cast<std::uint64_t>(st.st_size);
            entry.contentHash = fnv1a(readFile(item.path()));
        } else if (S_ISLNK(st.st_mode)) {
            entry.type = 'l';
            entry.linkTarget = std::filesystem::read_symlink(item.path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            entry.type = 'd';
        }
        // Keys stay relative to the first folder at every depth: with root /t, the item /t/a/b is
        // stored as a/b.
        out[item.path().lexically_relative(root).string()] = entry;
        if (entry.type == 'd') walk(root, item.path(), out);
    }
}

}  // namespace

FolderSnapshot snapshot(const std::filesystem::path& folder) {
    FolderSnapshot out;
    walk(folder, folder, out);
    return out;
}

std::ostream& operator<<(std::ostream& out, const SnapshotEntry& entry) {
    out << entry.type << " inode " << entry.inode;
    // std::hex stays set on the stream, so std::dec is needed to keep later numbers decimal.
    if (entry.type == 'f') out << ", " << entry.size << " bytes, hash " << std::hex << entry.contentHash << std::dec;
    if (entry.type == 'l') out << " -> " << entry.linkTarget;
    return out;
}

}  // namespace quenvale::test
