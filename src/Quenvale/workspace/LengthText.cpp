#include "Quenvale/workspace/LengthText.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "QuenvaleCore/support/Text.h"

namespace quenvale {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether a number that std::from_chars found out of range lies above 1 in magnitude (an overflow)
// rather than below it (an underflow). `number` is the unsigned text after any "0x". Out of range
// means hundreds of powers of ten away from 1, so the position of the first significant digit
// plus the exponent decides without any precision.
bool overflows(std::string_view number, bool hex) {
    const char exponentMark = hex ? 'p' : 'e';
    const std::int64_t digitWeight = hex ? 4 : 1;  // a hex digit is four binary places
    std::int64_t integerDigits = 0, leadingFractionZeros = 0;
    bool point = false, significant = false;
    std::size_t i = 0;
    for (; i < number.size(); ++i) {
        const char c = number[i];
        if (c == '.') {
            point = true;
            continue;
        }
        if ((c | 0x20) == exponentMark) break;
        if (!significant && c == '0') {
            if (point) ++leadingFractionZeros;
            continue;
        }
        significant = true;
        if (!point) ++integerDigits;
    }
    std::int64_t magnitude = integerDigits > 0 ? (integerDigits - 1) * digitWeight : -(leadingFractionZeros + 1) * digitWeight;

    std::int64_t exponent = 0;
    bool negative = false;
    if (i < number.size()) {
        ++i;
        if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
        constexpr std::int64_t cap = std::numeric_limits<std::int64_t>::max() / 16;
        for (; i < number.size(); ++i) exponent = std::min(cap, exponent * 10 + (number[i] - '0'));
    }
    magnitude += negative ? -exponent : exponent;
    return magnitude >= 0;
}

// strtod's reading in the "C" locale, the whole text consumed, without strtod: std::from_chars
// takes neither a leading "+" nor the "0x" prefix, and both are added here.
std::optional<double> readNumber(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // from_chars would take a sign of its own here; strtod takes one sign only.
    if (at == text.size() || text[at] == '+' || text[at] == '-') return std::nullopt;

    std::string_view number = text.substr(at);
    bool hex = false;
    if (number.size() >= 2 && number[0] == '0' && (number[1] | 0x20) == 'x') {
        // strtod reads "0x" not followed by a hex significand as the number 0 and stops before the
        // "x"; from_chars would accept "inf" or a sign there.
        const std::string_view rest = number.substr(2);
        const bool digits = !rest.empty() && (isHexDigit(rest[0]) || (rest[0] == '.' && rest.size() > 1 && isHexDigit(rest[1])));
        if (!digits) return std::nullopt;
        number = rest;
        hex = true;
    }

    double value = 0;
    const char* end = number.data() + number.size();
    const auto result = std::from_chars(number.data(), end, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (result.ptr != end) return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        value = overflows(number, hex) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<double> parseLengthText(std::string_view text) {
    std::string number = text::trimmed(text);
    std::replace(number.begin(), number.end(), ',', '.');
    return readNumber(number);
}

}  // namespace quenvale
