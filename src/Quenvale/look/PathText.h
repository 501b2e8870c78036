#pragma once

#include <filesystem>
#include <string>

namespace quenvale {

// A folder's path as the interface shows it: the user's home folder, when the path is it or lies
// inside it, written "~" ("~/Desktop/Takes"); any other path whole. Only whole path components
// count, so a sibling such as "/home/annabel" beside the home "/home/anna" stays whole. A home of
// "/" or an empty one abbreviates nothing.
std::string abbreviatedPath(const std::filesystem::path& path, const std::filesystem::path& home);

// The same with the home folder of the user running the program.
std::string abbreviatedPath(const std::filesystem::path& path);

}  // namespace quenvale
