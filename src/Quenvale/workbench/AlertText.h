#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

// What the window's alert shows of the model's message, without a display.
namespace quenvale {

// A message of many paragraphs (blank-line separated) lists files, one a paragraph: the import's
// failure lines, each a file name, " · " and the reason. Shown whole, a thousand of them would make
// an alert taller than any screen, its button out of reach: it shows the first ten and how many
// more there are. A file name too long for its line is cut in its middle. Whatever is not shown
// whole is in the alert's details, which scroll.
inline constexpr std::size_t alertListedFiles = 10;

struct AlertText {
    std::string text;
    std::optional<std::string> details;  // the whole message, when the text holds only part of it

    bool operator==(const AlertText&) const = default;
};

// The message's first ten paragraphs, each one-line "name · reason" with the name passed through
// `shortened`; when there are more, a blank line and "以及另外 " + the number of the others + " 个文件。".
// The message itself is the details when the text differs from it.
AlertText alertText(const std::string& message, const std::function<std::string(const std::string& name)>& shortened);

}  // namespace quenvale
