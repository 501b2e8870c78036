#pragma once

#include <filesystem>
#include <string>

#include "QuenvaleCore/support/Bytes.h"

namespace quenvale::test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, ByteView bytes);
Bytes readFile(const std::filesystem::path& path);

}  // namespace quenvale::test
