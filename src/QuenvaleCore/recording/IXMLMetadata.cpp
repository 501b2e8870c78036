/*
 * Reads the time reference out of an iXML chunk and moves it without disturbing the rest of the
 * chunk. The constructor picks an encoding and decodes the bytes to UTF-16. Both timeReference and
 * shifted then go through clocks, which finds the high and low halves of each clock and records
 * where their digits stand. Reading combines the halves of the first clock, while shifting
 * computes new values for all clocks found, replaces only the digits that differ and encodes the
 * text back with its original byte-order mark. Malformed fields raise QuenvaleError from either
 * path.
 */
#include "QuenvaleCore/recording/IXMLMetadata.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "QuenvaleCore/recording/IXMLScanner.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/RateConversion.h"
#include "QuenvaleCore/support/Text.h"

namespace quenvale {

namespace {

constexpr const char* unpairedMessage = "iXML 缺少成对的时间参考高位或低位字段。";
constexpr const char* clockRateMessage = "iXML 的时间参考采样率无效。";
constexpr const char* undecodableMessage = "无法读取此录音的 iXML 文本编码。";
constexpr const char* unencodableMessage = "无法以原编码写回 iXML 时间参考。";

struct ClockElements {
    std::u16string_view block, high, low;
    // False means the clock counts in the file's own sample rate, and no rate element is looked up
    // for it.
    bool hasOwnRate;
};

// In order of preference.
constexpr std::array<ClockElements, 2> clockTable{{
    {u"SPEED", u"TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI", u"TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO", true},
    {u"BEXT", u"BWF_TIME_REFERENCE_HIGH", u"BWF_TIME_REFERENCE_LOW", false},
}};
constexpr std::u16string_view clockRateElement = u"TIMESTAMP_SAMPLE_RATE";

bool startsWith(ByteView data, std::initializer_list<std::uint8_t> prefix) {
    return data.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// Code units in the given byte order; odd-length data and unpaired surrogates are not text.
bool decodeUtf16(ByteView data, bool littleEndian, std::u16string& out) {
    // Leaves `out` as it was, whereas a surrogate failure below leaves it filled; the constructor
    // clears the text in both cases.
    if (data.size() % 2 != 0) return false;
    out.resize(data.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::uint8_t a = data[2 * i], b = data[2 * i + 1];
        // The bytes 3C 00 give 0x003C, "<", in little-endian order and 0x3C00 in big-endian order.
        out[i] = static_cast<char16_t>(littleEndian ? (a | b << 8) : (a << 8 | b));
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char16_t u = out[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate needs a low one right behind it. The extra ++i then steps over that
            // low half, which the next branch would otherwise reject as unpaired.
            if (i + 1 >= out.size() || out[i + 1] < 0xDC00 || out[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

std::string toUtf8(std::u16string_view s) {
    std::string out;
    text::fromUtf16(s, out);  // only names and ASCII text pass through here
    return out;
}

// Writes the same 32 bits in either notation: 0xFFFFFFFE becomes "-2" when signed and "4294967294"
// when not. The longest result, "-2147483648", has 11 characters and fits the buffer.
std::u16string decimal(std::uint32_t bits, bool asSigned) {
    char buffer[16];
    const auto result = asSigned ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::int32_t>(bits))
                                 : std::to_chars(buffer, buffer + sizeof buffer, bits);
    return std::u16string(buffer, result.ptr);
}

// One part of a clock rate as a floating-point number: the decimal forms only, with an optional
// sign, independent of the locale. Blanks, hexadecimal and anything after the number are refused.
std::optional<double> parseRatePart(std::u16string_view part) {
    // std::from_chars accepts a leading minus but no plus, so one plus is removed here. A second
    // sign is refused, or "+-5" would pass as -5.
    if (!part.empty() && part.front() == u'+') {
        part.remove_prefix(1);
        if (!part.empty() && (part.front() == u'+' || part.front() == u'-')) return std::nullopt;
    }
    std::string ascii;
    ascii.reserve(part.size());
    for (char16_t u : part) {
        if (u == 0 || u > 0x7F) return std::nullopt;
        ascii.push_back(static_cast<char>(u));
    }
    double value = 0;
    // The general format takes both "48000" and "4.8e4". It also accepts "inf" and "nan", which
    // the range tests in parseClockRate turn away.
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr != ascii.data() + ascii.size()) return std::nullopt;
    return value;
}

// The rate of a SPEED clock from the trimmed content of its rate element: a whole positive number
// below 2^32, written plainly, in exponent form or as a fraction that divides evenly.
std::uint32_t parseClockRate(std::u16string_view rate) {
    const std::size_t slash = rate.find(u'/');
    std::optional<double> value;
    if (slash == std::u16string_view::npos) {
        value = parseRatePart(rate);
    } else {
        const std::u16string_view denominatorText = rate.substr(slash + 1);
        if (denominatorText.find(u'/') != std::u16string_view::npos) throw QuenvaleError(clockRateMessage);
        const std::optional<double> numerator = parseRatePart(rate.substr(0, slash));
        const std::optional<double> denominator = parseRatePart(denominatorText);
        // "96000/2" gives 48000, while "48000/1.001" gives a fraction and fails the whole-number
        // test below. A missing part or a denominator that is not positive leaves `value` empty,
        // which is reported as an invalid rate.
        if (numerator && denominator && *denominator > 0) value = *numerator / *denominator;
    }
    // Written as tests that NaN fails, and checked before the conversion, which is undefined for
    // values out of range.
    if (!value || !(*value > -1.0) || !(*value < 4294967296.0) || std::trunc(*value) != *value)
        throw QuenvaleError(clockRateMessage);
    const auto converted = static_cast<std::uint32_t>(*value);
    // Zero and negative zero pass the tests above, so they are refused here; a clock rate must be
    // positive.
    if (converted == 0) throw QuenvaleError(clockRateMessage);
    return converted;
}

}  // namespace

// Byte-order marks are tested first, along with a leading "<" stored as two bytes, which reveals
// UTF-16 without a mark. Everything else is UTF-8 if it validates and Latin-1 if not. `bom` stays
// empty when there is no mark, so skipping bom.size() bytes is right either way.
IXMLMetadata::IXMLMetadata(ByteView data) : original(data.begin(), data.end()) {
    ByteView body = data;
    bool decoded;
    if (startsWith(data, {0xFF, 0xFE}) || startsWith(data, {0x3C, 0x00})) {
        encoding = Encoding::utf16LittleEndian;
        if (startsWith(data, {0xFF, 0xFE})) bom.assign(data.begin(), data.begin() + 2);
        decoded = decodeUtf16(body.subspan(bom.size()), true, text);
    } else if (startsWith(data, {0xFE, 0xFF}) || startsWith(data, {0x00, 0x3C})) {
        encoding = Encoding::utf16BigEndian;
        if (startsWith(data, {0xFE, 0xFF})) bom.assign(data.begin(), data.begin() + 2);
        decoded = decodeUtf16(body.subspan(bom.size()), false, text);
    } else {
        if (startsWith(data, {0xEF, 0xBB, 0xBF})) bom.assign(data.begin(), data.begin() + 3);
        body = body.subspan(bom.size());
        const std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
        if (text::isValidUtf8(bytes)) {
            encoding = Encoding::utf8;
            text = text::toUtf16(bytes);
        } else {
            encoding = Encoding::latin1;
            // Each byte becomes the code unit of the same value, so this branch cannot fail and
            // encoded can reverse it byte for byte.
            text.assign(body.begin(), body.end());
        }
        decoded = true;
    }
    if (!decoded) {
        // Drops whatever was decoded before the failure, so that clocks finds nothing; the flag
        // makes shifted refuse a real change instead of returning the chunk unmoved.
        text.clear();
        decodingFailed_ = true;
    }
}

std::vector<IXMLMetadata::Clock> IXMLMetadata::clocks(std::uint32_t fileRate) const {
    std::vector<Clock> found;
    if (text.empty()) return found;
    const std::u16string searched = ixml::masked(text);
    const std::u16string_view source = text;

    // Searches run on the masked copy; values come from the text itself at the same place.
    const auto content = [&](std::u16string_view name, FrameRange within) -> std::optional<std::u16string_view> {
        // Limiting the search to `within` keeps a field of the same name in another block from
        // being taken.
        const auto element = ixml::firstElement(searched, name, within);
        if (!element) return std::nullopt;
        return text::trimmed(source.substr(element->content.lower, element->content.count()));
    };

    const auto word = [&](std::u16string_view name, FrameRange within) -> std::optional<Word> {
        const auto value = content(name, within);
        // An empty field counts as absent, so a pair with both halves empty is skipped and one
        // with a single empty half is unpaired.
        if (!value || value->empty()) return std::nullopt;
        const auto invalid = [&] {
            return QuenvaleError("iXML 的 " + toUtf8(name) + " 时间参考不是有效的 32 位样本数。");
        };
        std::u16string_view digits = *value;
        const bool minus = digits.front() == u'-';
        if (minus || digits.front() == u'+') digits.remove_prefix(1);
        if (digits.empty()) throw invalid();
        // Saturates just above the largest magnitude allowed, however many digits follow.
        constexpr std::uint64_t beyond = 4294967296;
        std::uint64_t magnitude = 0;
        for (char16_t d : digits) {
            // A comment inside the field is still present in the unmasked value and is refused
            // here.
            if (d < u'0' || d > u'9') throw invalid();
            magnitude = std::min(beyond, magnitude * 10 + static_cast<std::uint64_t>(d - u'0'));
        }
        // Accepts -2147483648 to 4294967295, the signed and unsigned 32-bit ranges together.
        if (minus ? magnitude > 2147483648 : magnitude >= beyond) throw invalid();
        Word w;
        // `value` is a view into `text`, so the pointer difference is its position there, with the
        // trimmed blanks left outside the range to replace.
        const auto location = static_cast<std::uint64_t>(value->data() - source.data());
        w.range = {location, location + value->size()};
        // Two's complement: "-1" gives 4294967295. The remainder matters for "-0", where
        // 4294967296 - 0 must become 0.
        w.bits = static_cast<std::uint32_t>(minus ? (beyond - magnitude) % beyond : magnitude);
        w.signed_ = minus && magnitude != 0;
        return w;
    };

    for (const ClockElements& row : clockTable) {
        const auto block = ixml::firstElement(searched, row.block, {0, searched.size()});
        if (!block) continue;
        const std::optional<Word> high = word(row.high, block->content);
        const std::optional<Word> low = word(row.low, block->content);
        if (!high && !low) continue;
        // One half alone would give a wrong time, so it stops the whole read, even when the other
        // block holds a complete pair.
        if (!high || !low) throw QuenvaleError(unpairedMessage);
        std::uint32_t rate = fileRate;
        if (row.hasOwnRate) {
            const auto written = content(clockRateElement, block->content);
            // A missing or empty rate, or exactly "0", falls back to the file's rate; other
            // spellings of zero, such as "0.0", reach parseClockRate and are refused.
            if (written && !written->empty() && *written != u"0") rate = parseClockRate(*written);
        }
        found.push_back({*high, *low, rate});
    }
    return found;
}

std::optional<WaveTimeReference> IXMLMetadata::timeReference(std::uint32_t fileRate) const {
    const std::vector<Clock> found = clocks(fileRate);
    if (found.empty()) return std::nullopt;
    const Clock& first = found.front();
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301.
    return WaveTimeReference{static_cast<std::uint64_t>(first.high.bits) << 32 | first.low.bits, first.rate, "iXML"};
}

Bytes IXMLMetadata::shifted(std::uint64_t offset, std::uint32_t fileRate,
                            std::optional<std::uint64_t> startOverride) const {
    // Comes before the decoding check, so a chunk that could not be decoded still passes through
    // when nothing has to move.
    if (offset == 0 && !startOverride) return original;
    if (decodingFailed_) throw QuenvaleError(undecodableMessage);
    const std::vector<Clock> found = clocks(fileRate);

    struct Replacement {
        FrameRange range;
        std::u16string digits;
    };
    // Filled in clock order, which need not be text order: a BEXT block may stand before SPEED.
    std::vector<Replacement> replacements;
    for (const Clock& clock : found) {
        std::uint64_t value;
        if (startOverride) {
            std::uint64_t start;
            // The override replaces the stored time entirely. The sum is formed in file frames and
            // then converted to the clock's rate, whereas the other branch converts only the
            // offset and adds it to the stored value.
            if (addOverflows(*startOverride, offset, start)) throw QuenvaleError(sampleRangeMessage);
            value = convertSampleCount(start, fileRate, clock.rate);
        } else {
            const std::uint64_t old = static_cast<std::uint64_t>(clock.high.bits) << 32 | clock.low.bits;
            if (addOverflows(old, convertSampleCount(offset, fileRate, clock.rate), value))
                throw QuenvaleError(sampleRangeMessage);
        }
        // A carry can change both halves: high 0 and low 4294967295 moved by 1 sample become high
        // 1 and low 0. A half that keeps its value also keeps its spelling, such as leading zeros.
        const auto high = static_cast<std::uint32_t>(value >> 32), low = static_cast<std::uint32_t>(value);
        if (high != clock.high.bits) replacements.push_back({clock.high.range, decimal(high, clock.high.signed_)});
        if (low != clock.low.bits) replacements.push_back({clock.low.range, decimal(low, clock.low.signed_)});
    }
    if (replacements.empty()) return original;

    // From the last to the first, so that the positions still to replace stay valid.
    std::stable_sort(replacements.begin(), replacements.end(),
                     [](const Replacement& a, const Replacement& b) { return a.range.lower > b.range.lower; });
    std::u16string rewritten = text;
    for (const Replacement& r : replacements) rewritten.replace(r.range.lower, r.range.count(), r.digits);
    return encoded(rewritten);
}

Bytes IXMLMetadata::encoded(const std::u16string& newText) const {
    Bytes out = bom;
    switch (encoding) {
        case Encoding::utf16LittleEndian:
        case Encoding::utf16BigEndian: {
            const bool little = encoding == Encoding::utf16LittleEndian;
            out.reserve(out.size() + 2 * newText.size());
            for (char16_t u : newText) {
                const auto lo = static_cast<std::uint8_t>(u & 0xFF), hi = static_cast<std::uint8_t>(u >> 8);
                out.push_back(little ? lo : hi);
                out.push_back(little ? hi : lo);
            }
            return out;
        }
        case Encoding::utf8: {
            std::string utf8;
            if (!text::fromUtf16(newText, utf8)) throw QuenvaleError(unencodableMessage);
            out.insert(out.end(), utf8.begin(), utf8.end());
            return out;
        }
        case Encoding::latin1:
            out.reserve(out.size() + newText.size());
            for (char16_t u : newText) {
                // Latin-1 input holds nothing above 0xFF and the new digits are ASCII, so this can
                // trip only if the public `text` or `encoding` was changed after construction.
                if (u > 0xFF) throw QuenvaleError(unencodableMessage);
                out.push_back(static_cast<std::uint8_t>(u));
            }
            return out;
    }
    throw QuenvaleError(unencodableMessage);
}

}  // namespace quenvale
