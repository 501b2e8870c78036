/*
 * Turns a list of paths into one length-prefixed message and reads it back from a growing buffer.
 * decode keeps no state between calls: it starts over from the first byte each time, so a caller
 * passes everything received so far and tries again while the result is incomplete. Both
 * directions share the header constant and the number-line format.
 */
#include "Quenvale/app/InstanceMessage.h"

#include <charconv>

namespace quenvale::InstanceMessage {

namespace {

void appendNumber(std::string& out, std::size_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
    out.push_back('\n');
}

// A decimal number ending in a line break at `at`, below `limit`: advances `at` past it.
enum class Read { incomplete, malformed, ok };
Read readNumber(std::string_view bytes, std::size_t& at, std::size_t limit, std::size_t& value) {
    const std::size_t end = bytes.find('\n', at);
    // Twenty digits hold the largest 64-bit value, so a longer run without a line break can never
    // become valid.
    if (end == std::string_view::npos) return bytes.size() - at > 20 ? Read::malformed : Read::incomplete;
    const std::string_view text = bytes.substr(at, end - at);
    // One spelling per number: "0" passes, "007" does not.
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return Read::malformed;
    const auto [ptr, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The limit itself is still accepted.
    if (error != std::errc() || ptr != text.data() + text.size() || value > limit) return Read::malformed;
    at = end + 1;
    return Read::ok;
}

}  // namespace

std::string encode(const std::vector<std::filesystem::path>& files) {
    std::string out(header);
    appendNumber(out, files.size());
    for (const std::filesystem::path& file : files) {
        const std::string& bytes = file.native();
        appendNumber(out, bytes.size());
        out.append(bytes);
        out.push_back('\n');
    }
    return out;
}

Decoded decode(std::string_view bytes) {
    using State = Decoded::State;
    if (bytes.size() > maximumBytes) return {State::malformed, {}};
    if (bytes.size() < header.size()) {
        // A partial header, even an empty buffer, may still grow into a valid message.
        return header.starts_with(bytes) ? Decoded{State::incomplete, {}} : Decoded{State::malformed, {}};
    }
    if (!bytes.starts_with(header)) return {State::malformed, {}};
    std::size_t at = header.size();
    std::size_t count = 0;
    switch (readNumber(bytes, at, maximumFiles, count)) {
        case Read::incomplete: return {State::incomplete, {}};
        case Read::malformed: return {State::malformed, {}};
        case Read::ok: break;
    }
    Decoded out;
    // The count is already capped by maximumFiles, so a hostile number cannot force a huge
    // reservation.
    out.files.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t length = 0;
        switch (readNumber(bytes, at, maximumPathBytes, length)) {
            case Read::incomplete: return {State::incomplete, {}};
            case Read::malformed: return {State::malformed, {}};
            case Read::ok: break;
        }
        // The extra byte is the closing line break: "/a/b" has length 4 and needs 5 bytes here.
        if (bytes.size() - at < length + 1) return {State::incomplete, {}};
        const std::string_view path = bytes.substr(at, length);
        if (bytes[at + length] != '\n' || path.empty() || path.front() != '/' ||
            path.find('\0') != std::string_view::npos)
            return {State::malformed, {}};
        out.files.emplace_back(std::string(path));
        at += length + 1;
    }
    // A count of 0 arrives here directly and completes with no files.
    if (at != bytes.size()) return {State::malformed, {}};
    out.state = State::complete;
    return out;
}

}  // namespace quenvale::InstanceMessage
