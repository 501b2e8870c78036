/*
 * Checks the conversions between typed timecodes, sample counts and displayed times, mostly with
 * tables of inputs and exact results. Text goes through parse to a 64-bit sample count,
 * editableText turns a count back into text that parse can read, and convert moves a count to
 * another sample rate. The RecordingClock constructor takes a start from an override or the file's
 * time reference and adds the frame count to get the end. clockTime is the display-only form,
 * which truncates where editableText rounds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "QuenvaleCore/recording/RecordingClock.h"
#include "support/TempDir.h"
#include "support/ThrownMessage.h"
#include "support/WavBuilder.h"

namespace quenvale {
namespace {

// At rate 1 a sample is a second, so this limit reads as 5124095576030431:00:15, since
// 5124095576030431 * 3600 + 15 = 2^64 - 1. The range rows below sit on either side of it.
constexpr std::uint64_t maxSamples = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint32_t maxRate = std::numeric_limits<std::uint32_t>::max();
const std::string formatMessage = "请输入 时:分:秒 或 时:分:秒.毫秒，例如 10:30:00.125。";
const std::string rangeMessage = "时间参考超出 64 位样本范围。";
const std::string rateMessage = "时间参考的采样率无效。";

// The result is the total seconds times the rate, with the fraction rounded to the nearest sample:
// 10:30:00.125 is 37800.125 s, and times 48000 that gives 1,814,406,000.
TEST(RecordingClockParse, AcceptedTimecodes) {
    struct Case {
        std::string text;
        std::uint32_t rate;
        std::uint64_t samples;
    };
    const std::vector<Case> cases = {
        {"10:30:00.125", 48000, 1'814'406'000},
        {" 1:2:3 ", 48000, 178'704'000},
        {"25:00:00", 48000, 90'000ULL * 48000},            // hours are not limited to a day
        {"007:07:07", 1, 7 * 3600 + 7 * 60 + 7},            // any number of leading zeros
        {"0:0:0.5", 44100, 22'050},                         // half a second, exactly
        {"0:0:0.0000001", 48000, 0},                        // below half a sample rounds down
        {"0:0:0.00001042", 48000, 1},                       // 0.50016 of a sample rounds up
        {"0:0:0.999999999", 48000, 48'000},                 // nine fraction digits, rounding to a whole second
        {"0:59:59", 1, 3599},
        {"0:000000000000000000000000000059:00", 1, 3540},   // leading zeros beyond 20 digits
        {"\u3000\t10:30:00.125\r\n\u3000", 48000, 1'814'406'000},  // ideographic space and line breaks trimmed
        {"\u00A0\u202F1:2:3\u2028", 48000, 178'704'000},          // other White_Space characters too
        {"5124095576030431:00:15", 1, maxSamples},          // the largest count
        {"5124095576030431:00:15.4", 1, maxSamples},        // a fraction that rounds to no sample
        {"1:00:00", maxRate, 3600ULL * maxRate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RecordingClock::parse(c.text, c.rate), c.samples);
    }
}

// Form errors win over range errors, so text that is both malformed and too large must report the
// format message. The range rows overflow at different steps: 1000000000000 hours is 3.6 * 10^15
// seconds, which fits, but times 48000 it is about 1.7 * 10^20, beyond 2^64.
TEST(RecordingClockParse, RefusedTimecodes) {
    struct Case {
        std::string text;
        std::uint32_t rate;
        // A reference to one of the constants above, which outlive the table. A string literal
        // written in a row would bind to a temporary that is gone before the loop reads it.
        const std::string& message;
    };
    const std::vector<Case> cases = {
        {"10:60:00", 48000, formatMessage},
        {"10:30:60", 48000, formatMessage},
        {"10:30", 48000, formatMessage},
        {"1:2:3:4", 48000, formatMessage},
        {"10:30:00.", 48000, formatMessage},
        {"10:30:00.1234567890", 48000, formatMessage},
        {"10:30:00.5.5", 48000, formatMessage},
        {"-1:00:00", 48000, formatMessage},
        {"+1:00:00", 48000, formatMessage},
        {"10: 30:00", 48000, formatMessage},
        {"10 :30:00", 48000, formatMessage},
        {"10:30:00. 5", 48000, formatMessage},
        {"10:30:00.-5", 48000, formatMessage},
        {"\uFF11\uFF10:\uFF13\uFF10:\uFF10\uFF10", 48000, formatMessage},  // full-width digits
        {"\u0661\u0660:\u0663\u0660:\u0660\u0660", 48000, formatMessage},  // Arabic-Indic digits
        {"10\uFF1A30\uFF1A00", 48000, formatMessage},                       // full-width colons
        {"10:30:00,5", 48000, formatMessage},
        {"0x1:00:00", 48000, formatMessage},
        {"1e2:00:00", 48000, formatMessage},
        {"10::00", 48000, formatMessage},
        {":30:00", 48000, formatMessage},
        {"10:30:.5", 48000, formatMessage},
        {"", 48000, formatMessage},
        {" \u3000 ", 48000, formatMessage},
        {"::", 48000, formatMessage},
        {"10:30:00", 0, formatMessage},                        // rate 0 is a form error, not a rate error
        {"18446744073709551616:00:00", 1, rangeMessage},       // hours beyond 64 bits by themselves
        {"1234567890123456789012345:00:00", 48000, rangeMessage},
        {"1234567890123456789012345:60:00", 48000, formatMessage},  // the form is checked first
        {"1234567890123456789012345:00:00.", 48000, formatMessage},
        {"0:00000000000000000000000000060:00", 1, formatMessage},
        {"18446744073709551615:00:00", 1, rangeMessage},       // fits alone, not once multiplied
        {"5124095576030432:00:00", 1, rangeMessage},
        {"1000000000000:00:00", 48000, rangeMessage},
        {"5124095576030431:00:15.5", 1, rangeMessage},         // the fraction's sample is one too many
        {"5124095576030431:00:16", 1, rangeMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " at " + std::to_string(c.rate));
        // The lambda delays the call so that the exception is raised inside the helper, which
        // hands back its text for comparison.
        EXPECT_EQ(test::thrownMessage([&] { RecordingClock::parse(c.text, c.rate); }), c.message);
    }
}

// The fraction has three to nine digits, rounded to the nanosecond. One sample at 48000 Hz lasts
// 20833.33 ns and so shows as .000020833.
TEST(RecordingClockEditableText, Texts) {
    struct Case {
        std::uint64_t count;
        std::uint32_t rate;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, 48000, "00:00:00.000"},
        {1'814'406'000, 48000, "10:30:00.125"},
        {1, 48000, "00:00:00.000020833"},
        {100ULL * 3600 * 48000, 48000, "100:00:00.000"},
        {24'000, 48000, "00:00:00.500"},
        {1234, 10000, "00:00:00.1234"},                   // trailing zeros go, down to three digits
        {3599ULL * 48000 + 47999, 48000, "00:59:59.999979167"},  // the nanosecond rounds half up
        {maxSamples, 1, "5124095576030431:00:15.000"},
        {maxRate - 1ULL, maxRate, "00:00:01.000"},         // rounds up to the next whole second
        {0, 0, "00:00:00.000"},                             // no division by a zero rate
        {12'345, 0, "00:00:00.000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " at " + std::to_string(c.rate));
        EXPECT_EQ(RecordingClock::editableText(c.count, c.rate), c.text);
    }
}

// Whatever the editor shows must read back to the same sample, at every rate below 10^9 Hz.
TEST(RecordingClockEditableText, ParsesBackToTheSameCount) {
    // A fixed seed gives the same counts on every run, so a failure can be repeated.
    std::mt19937_64 random(0x5eed'c10c);
    // Rounding to a nanosecond is off by at most 0.5 ns, which below 10^9 Hz is less than half a
    // sample, so parse rounds back to the same count. The last rate is the tightest case, with an
    // error just under 0.5 sample.
    const std::vector<std::uint32_t> rates = {1, 44'100, 48'000, 192'000, 999'999'999};
    for (const std::uint32_t rate : rates) {
        std::vector<std::uint64_t> counts;
        for (int i = 0; i < 300; ++i) {
            const std::uint64_t offset = random() % 2000;
            counts.push_back(offset);                                        // near 0
            // The sum is tested before 1000 is taken away because unsigned subtraction would wrap:
            // rate 1 with offset 5 gives 6, so the plain offset is used.
            counts.push_back(rate + offset >= 1000 ? rate + offset - 1000 : offset);  // near one second
            counts.push_back(maxSamples - offset);                           // near 2^64
            counts.push_back(random());                                      // anywhere
        }
        for (const std::uint64_t n : counts) {
            const std::string text = RecordingClock::editableText(n, rate);
            // ASSERT ends the test at the first mismatch instead of reporting up to 1200 counts
            // for each rate.
            ASSERT_EQ(RecordingClock::parse(text, rate), n) << text << " at " << rate;
        }
    }
}

// The result is count * to / from, rounded half up. With both rates at maxRate the product comes
// close to 2^96, so the row expecting maxSamples back fails if the multiplication is cut to 64
// bits.
TEST(RecordingClockConvert, Conversions) {
    struct Case {
        std::uint64_t count;
        std::uint32_t from;
        std::uint32_t to;
        // Empty marks a row that must throw, and only then is message compared.
        std::optional<std::uint64_t> result;
        std::string message;
    };
    const std::vector<Case> cases = {
        {1, 2, 1, 1, ""},  // a half rounds up
        {1, 3, 1, 0, ""},
        {3, 96000, 48000, 2, ""},
        {maxSamples, 2, 1, 1ULL << 63, ""},
        {maxSamples, maxRate, maxRate, maxSamples, ""},
        {5, 0, 48000, std::nullopt, rateMessage},
        {5, 48000, 0, std::nullopt, rateMessage},
        {maxSamples, 1, 2, std::nullopt, rangeMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " from " + std::to_string(c.from) + " to " + std::to_string(c.to));
        if (c.result) EXPECT_EQ(RecordingClock::convert(c.count, c.from, c.to), *c.result);
        else EXPECT_EQ(test::thrownMessage([&] { RecordingClock::convert(c.count, c.from, c.to); }), c.message);
    }
}

// The end is start plus frames and may equal maxSamples but not pass it: maxSamples - 1000 with
// 1000 frames is accepted, while maxSamples - 999 would reach 2^64 and is refused.
TEST(RecordingClock, StartAndEndOfARecording) {
    struct Case {
        const char* name;
        std::optional<WaveTimeReference> reference;
        // Optional so that an override of 0 can be told apart from having none.
        std::optional<std::uint64_t> override_;
        std::uint64_t frames;
        // Rows that expect an error put 0, 0 here just to reach message; those values are not
        // compared.
        std::uint64_t start = 0, end = 0;
        std::string message = {};
    };
    const WaveTimeReference bext{1'814'406'000, 48000, "BWF"};
    const std::vector<Case> cases = {
        {"no reference, no override", std::nullopt, std::nullopt, 1000, 0, 1000},
        {"reference at the file's rate", bext, std::nullopt, 1000, 1'814'406'000, 1'814'407'000},
        {"reference at twice the rate, half rounded up", WaveTimeReference{3, 96000, "iXML"}, std::nullopt, 10, 2, 12},
        {"override replaces the reference", bext, 7, 1000, 7, 1007},
        {"an override of 0 is an override", bext, 0, 1000, 0, 1000},
        {"end at the last sample", std::nullopt, maxSamples - 1000, 1000, maxSamples - 1000, maxSamples},
        {"override past the range", std::nullopt, maxSamples - 999, 1000, 0, 0, rangeMessage},
        {"reference past the range", WaveTimeReference{maxSamples, 48000, "BWF"}, std::nullopt, 1, 0, 0, rangeMessage},
        {"reference conversion past the range", WaveTimeReference{maxSamples, 1, "iXML"}, std::nullopt, 1, 0, 0,
         rangeMessage},
        {"reference at rate 0", WaveTimeReference{5, 0, "iXML"}, std::nullopt, 1, 0, 0, rateMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled by hand, so these cases need no file on disk; the expected values follow from
        // these three fields and the override.
        WaveFile wave;
        wave.format.sampleRate = 48000;
        wave.frameCount = c.frames;
        wave.timeReference = c.reference;
        if (c.message.empty()) {
            const RecordingClock clock(wave, c.override_);
            EXPECT_EQ(clock.start, c.start);
            EXPECT_EQ(clock.end, c.end);
        } else {
            EXPECT_EQ(test::thrownMessage([&] { RecordingClock(wave, c.override_); }), c.message);
        }
    }
}

// Runs the whole path from a written file to the text shown. The reference is already at the
// file's rate, so the start is unchanged and the end lies 100 frames later.
TEST(RecordingClock, StartsAtTheBroadcastReferenceOfAnOpenedFile) {
    test::TempDir dir;
    const auto path = dir / "take.wav";
    test::simpleWav(2, 48000, 16, 100).chunk("bext", test::bextPayload(1'814'406'000)).write(path);
    const WaveFile wave = WaveFile::open(path);

    const RecordingClock clock(wave, std::nullopt);
    EXPECT_EQ(clock.start, 1'814'406'000u);
    EXPECT_EQ(clock.end, 1'814'406'100u);
    EXPECT_EQ(RecordingClock::editableText(clock.start, wave.format.sampleRate), "10:30:00.125");
}

// Milliseconds are cut off, not rounded: maxRate - 1 frames at maxRate gives .999 here, where
// editableText gives 00:00:01.000. maxSamples at maxRate is exactly 2^32 + 1 seconds, hence
// 1193046:28:17.000.
TEST(ClockTime, Texts) {
    struct Case {
        std::uint64_t frames;
        std::uint32_t rate;
        // When false the fraction is dropped without rounding, so 3723.5 s shows as 01:02:03.
        bool showMillis;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0, 48000, true, "00:00:00.000"},
        {0, 1, false, "00:00:00"},
        {178'728'000, 48000, true, "01:02:03.500"},
        {178'728'000, 48000, false, "01:02:03"},
        {47'999, 48000, true, "00:00:00.999"},  // truncated, never rounded up to the next second
        {100ULL * 3600 * 44100, 44100, false, "100:00:00"},
        {maxSamples, 1, true, "5124095576030431:00:15.000"},
        {maxSamples, maxRate, true, "1193046:28:17.000"},
        {maxRate - 1ULL, maxRate, true, "00:00:00.999"},  // a remainder near 2^32 times 1000
        {0, 0, true, "00:00:00.000"},                      // no division by a zero rate
        {5, 0, false, "00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " at " + std::to_string(c.rate));
        EXPECT_EQ(clockTime(c.frames, c.rate, c.showMillis), c.text);
    }
}

}  // namespace
}  // namespace quenvale
