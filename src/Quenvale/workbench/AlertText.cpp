/*
 * Splits the message at blank lines, copies up to alertListedFiles paragraphs with the file names
 * put through `shortened`, and adds a count of the rest. The finished text is then compared with
 * the message to decide whether details are needed.
 */
#include "Quenvale/workbench/AlertText.h"

#include <charconv>
#include <string_view>
#include <vector>

namespace quenvale {

namespace {

constexpr std::string_view paragraphBreak = "\n\n";
constexpr std::string_view nameEnd = " \xC2\xB7 ";  // " · "

}  // namespace

AlertText alertText(const std::string& message, const std::function<std::string(const std::string& name)>& shortened) {
    std::vector<std::string_view> paragraphs;
    const std::string_view all(message);
    // The last paragraph has no break after it, so the loop ends after adding it; an empty message
    // gives one empty paragraph.
    for (std::size_t from = 0;;) {
        const std::size_t at = all.find(paragraphBreak, from);
        paragraphs.push_back(all.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        from = at + paragraphBreak.size();
    }
    std::string text;
    for (std::size_t i = 0; i < paragraphs.size() && i < alertListedFiles; ++i) {
        if (i > 0) text += paragraphBreak;
        const std::string_view paragraph = paragraphs[i];
        const std::size_t end = paragraph.find(nameEnd);
        // A paragraph without the separator, or one of several lines, is no file line and is
        // copied unchanged.
        if (end == std::string_view::npos || paragraph.find('\n') != std::string_view::npos) {
            text += paragraph;
            continue;
        }
        text += shortened(std::string(paragraph.substr(0, end)));
        text += paragraph.substr(end);
    }
    // Twelve paragraphs show ten and end in "以及另外 2 个文件。".
    if (paragraphs.size() > alertListedFiles) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, paragraphs.size() - alertListedFiles).ptr;
        text += std::string(paragraphBreak) + "以及另外 " + std::string(digits, end) + " 个文件。";
    }
    if (text == message) return {std::move(text), std::nullopt};
    return {std::move(text), message};
}

}  // namespace quenvale
