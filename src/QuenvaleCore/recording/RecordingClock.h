#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QuenvaleCore/recording/WaveFile.h"

namespace quenvale {

// A recording's place in the day, in samples since midnight at the recording's own rate. Neither
// bound wraps at midnight: a recording that starts at 23:59 ends after 24:00.
struct RecordingClock {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // start + frame count: the sample just after the last frame

    RecordingClock() = default;
    // From the override when given, else from the file's time reference converted to the file's
    // rate, else from 0. Throws QuenvaleError when a bound leaves the 64-bit range.
    RecordingClock(const WaveFile& wave, std::optional<std::uint64_t> startOverride);

    // The user's "h:m:s" or "h:m:s.fraction" as samples at `rate`; throws QuenvaleError.
    static std::uint64_t parse(std::string_view text, std::uint32_t rate);
    // The text that pre-fills the timecode editor: what `parse` reads back to the same count,
    // with the fraction to the nanosecond and at least three fraction digits.
    static std::string editableText(std::uint64_t count, std::uint32_t rate);
    // `count` samples at rate `from` expressed at rate `to`, rounded to the nearest sample, halves up.
    static std::uint64_t convert(std::uint64_t count, std::uint32_t from, std::uint32_t to);

    bool operator==(const RecordingClock&) const = default;
};

// The time text of every time display: "hh:mm:ss" (hours take as many digits as they need), with
// ".mmm" truncated milliseconds when `showMillis`.
std::string clockTime(std::uint64_t frames, std::uint32_t rate, bool showMillis);

}  // namespace quenvale
