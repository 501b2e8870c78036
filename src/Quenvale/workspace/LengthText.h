#pragma once

#include <optional>
#include <string_view>

namespace quenvale {

// A segment-length or short-tail text as typed: white space and line breaks around it dropped, each
// "," read as ".", then one number in the C library's own syntax (an optional sign, decimal digits
// with at most one point and an optional exponent, a hexadecimal significand after "0x" with an
// optional "p" exponent, or the words for infinity and not-a-number in any case), every character
// consumed. The process locale plays no part. None when the text is not such a number. A number
// beyond the range of a double reads as an infinity or zero of its sign, as the C library reads it.
std::optional<double> parseLengthText(std::string_view text);

}  // namespace quenvale
