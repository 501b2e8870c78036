#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>

namespace quenvale::test {

// What a folder holds, to show that an operation left it exactly as it was: every entry below it by
// relative path, with its type, inode, size and a hash of its bytes (the target for a symbolic
// link). Links are never followed.
struct SnapshotEntry {
    char type = '?';  // 'f' file, 'd' folder, 'l' symbolic link, '?' anything else
    ino_t inode = 0;
    std::uint64_t size = 0;
    std::uint64_t contentHash = 0;
    std::string linkTarget;

    bool operator==(const SnapshotEntry&) const = default;
};

using FolderSnapshot = std::map<std::string, SnapshotEntry>;

FolderSnapshot snapshot(const std::filesystem::path& folder);

std::ostream& operator<<(std::ostream& out, const SnapshotEntry& entry);

}  // namespace quenvale::test
