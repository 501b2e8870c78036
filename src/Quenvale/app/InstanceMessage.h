#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenvale {

// What a second launch of the program hands the running one over its local socket: the files of
// its command line, absolute, in order. The bytes of each path travel as they are (a Linux file name
// need not be UTF-8):
//
//   "quenvale-open 1\n" <count> "\n" then per file: <length> "\n" <bytes> "\n"
//
// with decimal numbers. The running program answers "ok\n" once it has the whole message.
namespace InstanceMessage {

inline constexpr std::string_view header = "quenvale-open 1\n";
inline constexpr std::string_view answer = "ok\n";
// Bounds of a message the receiver reads at all.
inline constexpr std::size_t maximumFiles = 10'000;
inline constexpr std::size_t maximumPathBytes = 4096;
inline constexpr std::size_t maximumBytes = 4 * 1024 * 1024;

std::string encode(const std::vector<std::filesystem::path>& files);

struct Decoded {
    enum class State { incomplete, malformed, complete };
    State state = State::incomplete;
    std::vector<std::filesystem::path> files;  // when complete
};
// Reads a message from the bytes received so far. Anything but a well-formed message of absolute
// paths within the bounds, followed by nothing, is malformed.
Decoded decode(std::string_view bytes);

}  // namespace InstanceMessage

}  // namespace quenvale
