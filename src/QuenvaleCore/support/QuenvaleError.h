#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace quenvale {

// The error of every rule the system enforces. `message` is a complete Simplified Chinese sentence
// and is exactly what the user reads.
class QuenvaleError : public std::exception {
public:
    explicit QuenvaleError(std::string message) : message(std::move(message)) {}

    const char* what() const noexcept override { return message.c_str(); }

    bool operator==(const QuenvaleError& other) const { return message == other.message; }

    std::string message;
};

// A stored form (workspace file, preset library, ...) that is not what the reader expects.
// `description` is a short technical text; the user is shown `describe()`'s fixed sentence instead.
class DecodingError : public std::exception {
public:
    explicit DecodingError(std::string description) : description(std::move(description)) {}

    const char* what() const noexcept override { return description.c_str(); }

    std::string description;
};

// The sentence the user sees for a decoding error, whatever its technical cause.
inline constexpr const char* decodingFailureSentence = "数据格式不正确，无法读取。";

// The text the user sees for any error: a QuenvaleError's message, a Chinese sentence for
// cancellation, decoding and every POSIX error (those no file operation gives by their number),
// the error's own text otherwise.
std::string describe(const std::exception& error);
std::string describe(const std::exception_ptr& error);

// A failure about one file or folder, said of it: its name in corner brackets, then the error's
// sentence ("「take.wav」文件或文件夹不存在。"). A path without a last component (the root) is named
// whole.
QuenvaleError fileFailure(const std::filesystem::path& file, const std::exception& error);

}  // namespace quenvale
