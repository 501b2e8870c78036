#include "QuenvaleCore/recording/RecordingClock.h"

#include <charconv>
#include <limits>
#include <optional>
#include <vector>

#include "QuenvaleCore/support/Bytes.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/RateConversion.h"
#include "QuenvaleCore/support/Text.h"

namespace quenvale {

namespace {

constexpr const char* timecodeFormatMessage = "请输入 时:分:秒 或 时:分:秒.毫秒，例如 10:30:00.125。";
constexpr std::uint64_t nanosecondsPerSecond = 1'000'000'000;
constexpr std::size_t maximumFractionDigits = 9;

// `value` in decimal, zero-padded to at least `width` digits; never depends on the process locale.
void appendPadded(std::string& out, std::uint64_t value, std::size_t width) {
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    if (length < width) out.append(width - length, '0');
    out.append(digits, length);
}

// "hh:mm:ss" of whole seconds; hours are not limited to a day nor to two digits.
std::string hoursMinutesSeconds(std::uint64_t seconds) {
    std::string out;
    appendPadded(out, seconds / 3600, 2);
    out += ':';
    appendPadded(out, seconds / 60 % 60, 2);
    out += ':';
    appendPadded(out, seconds % 60, 2);
    return out;
}

std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// One timecode number: ASCII digits only (no sign, no blank, no other digit forms). None when the
// digits are well formed but their value does not fit in 64 bits.
std::optional<std::uint64_t> timecodeDigits(std::string_view part) {
    if (part.empty()) throw QuenvaleError(timecodeFormatMessage);
    for (char c : part)
        if (c < '0' || c > '9') throw QuenvaleError(timecodeFormatMessage);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error == std::errc::result_out_of_range) return std::nullopt;
    if (error != std::errc() || end != part.data() + part.size()) throw QuenvaleError(timecodeFormatMessage);
    return value;
}

// A number that must stay small (minutes, seconds, fraction digits): one beyond 64 bits is out of
// form like any other too large one.
std::uint64_t timecodeNumber(std::string_view part) {
    const std::optional<std::uint64_t> value = timecodeDigits(part);
    if (!value) throw QuenvaleError(timecodeFormatMessage);
    return *value;
}

}  // namespace

RecordingClock::RecordingClock(const WaveFile& wave, std::optional<std::uint64_t> startOverride) {
    if (startOverride) start = *startOverride;
    else if (wave.timeReference)
        start = convert(wave.timeReference->samples, wave.timeReference->sampleRate, wave.format.sampleRate);
    if (addOverflows(start, wave.frameCount, end)) throw QuenvaleError(sampleRangeMessage);
}

std::uint64_t RecordingClock::convert(std::uint64_t count, std::uint32_t from, std::uint32_t to) {
    return convertSampleCount(count, from, to);
}

std::uint64_t RecordingClock::parse(std::string_view text, std::uint32_t rate) {
    const std::string trimmed = text::trimmed(text);
    const auto fields = splitKeepingEmpty(trimmed, ':');
    if (fields.size() != 3 || rate == 0) throw QuenvaleError(timecodeFormatMessage);

    // Hours have no upper bound: a count of them too large for 64 bits is a well-formed time whose
    // samples do not fit, told as such once the rest of the text has been checked.
    const std::optional<std::uint64_t> hours = timecodeDigits(fields[0]);
    const std::uint64_t minutes = timecodeNumber(fields[1]);
    if (minutes > 59) throw QuenvaleError(timecodeFormatMessage);
    const auto secondParts = splitKeepingEmpty(fields[2], '.');
    if (secondParts.size() > 2) throw QuenvaleError(timecodeFormatMessage);
    const std::uint64_t seconds = timecodeNumber(secondParts[0]);
    if (seconds > 59) throw QuenvaleError(timecodeFormatMessage);

    std::uint64_t fractionSamples = 0;
    if (secondParts.size() == 2) {
        const std::string_view fraction = secondParts[1];
        if (fraction.size() > maximumFractionDigits) throw QuenvaleError(timecodeFormatMessage);
        const std::uint64_t value = timecodeNumber(fraction);
        std::uint32_t scale = 1;
        for (std::size_t i = 0; i < fraction.size(); ++i) scale *= 10;
        fractionSamples = convert(value, scale, rate);
    }

    if (!hours) throw QuenvaleError(sampleRangeMessage);
    // Hours are unbounded, so the sum is formed on 128 bits: at most 2^64 × 3600 × 2^32 plus a little.
    const UInt128 total = (static_cast<UInt128>(*hours) * 3600 + minutes * 60 + seconds) * rate + fractionSamples;
    if (total > std::numeric_limits<std::uint64_t>::max()) throw QuenvaleError(sampleRangeMessage);
    return static_cast<std::uint64_t>(total);
}

std::string RecordingClock::editableText(std::uint64_t count, std::uint32_t rate) {
    // No recording has rate 0; shown as zero time rather than dividing by it.
    if (rate == 0) return "00:00:00.000";
    std::uint64_t seconds = count / rate;
    const std::uint64_t remainder = count % rate;
    std::uint64_t nanoseconds =
        static_cast<std::uint64_t>((static_cast<UInt128>(remainder) * nanosecondsPerSecond + rate / 2) / rate);
    if (nanoseconds == nanosecondsPerSecond) {
        ++seconds;
        nanoseconds = 0;
    }
    std::string fraction;
    appendPadded(fraction, nanoseconds, maximumFractionDigits);
    while (fraction.size() > 3 && fraction.back() == '0') fraction.pop_back();
    return hoursMinutesSeconds(seconds) + "." + fraction;
}

std::string clockTime(std::uint64_t frames, std::uint32_t rate, bool showMillis) {
    // No loaded recording has rate 0; shown as zero time rather than dividing by it.
    std::string out = hoursMinutesSeconds(rate == 0 ? 0 : frames / rate);
    if (showMillis) {
        out += '.';
        // The remainder is below 2^32, so its product with 1000 stays far inside 64 bits.
        appendPadded(out, rate == 0 ? 0 : frames % rate * 1000 / rate, 3);
    }
    return out;
}

}  // namespace quenvale
