/*
 * Tests the waveform overview, which divides a recording or its edited timeline into bins and
 * gives a low and a high value per bin and channel. Short recordings with known samples pin the
 * bin layout, the window read in each bin, the channel limit, clamping and crossfades. For many
 * sample formats, referencePeaks works out the same peaks one frame at a time and expectSameBits
 * compares both results. The last tests cover empty requests, failures, changes during reading and
 * cancellation, with open descriptors counted before and after to show that the file gets closed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <stop_token>
#include <string>
#include <vector>

#include "QuenvaleCore/recording/WavePCM.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/FileWatch.h"
#include "support/Recordings.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

using namespace quenvale;
using namespace quenvale::test;

namespace {

using Peaks = std::vector<std::vector<WavePeak>>;

// One channel of two-byte samples, so values[f] is exactly frame f of the recording.
WaveFile mono16(const std::filesystem::path& path, const std::vector<std::int64_t>& values) {
    return writeRecording(path, pcmFormat(1, 48000, 16), pcmSamples(values, 2));
}

// A 16-bit value divided by 32768 fits a float exactly, so these peaks can be compared with ==.
// For example, 3000 gives 0.091552734375.
WavePeak peak16(std::int64_t low, std::int64_t high) {
    return WavePeak{static_cast<float>(low / 32768.0), static_cast<float>(high / 32768.0)};
}

// The whole text is compared, so it has to match the program's message character for character.
std::string changedMessage(const WaveFile& wave) { return "「" + wave.fileName() + "」在导入后发生变化。请重新导入。"; }

// The peaks the overview must give, computed the slow way: every frame of every window rendered on
// its own and every sample decoded with SampleCodec, clamped and folded as 32-bit floats.
Peaks referencePeaks(const WaveFile& wave, std::int64_t bins, std::int64_t channels,
                     const std::optional<std::vector<Segment>>& segments) {
    // Bins are laid over the edited timeline, not over the file, so F is the plan's length.
    // Without segments the plan covers the recording as it stands.
    const AuditionPlan plan(wave.frameCount, segments);
    const std::uint64_t F = plan.frameCount;
    const auto shown = static_cast<std::size_t>(std::min<std::int64_t>(wave.format.channels, channels));
    const auto p = static_cast<std::uint64_t>(wave.format.bytesPerFrame);
    const auto width = static_cast<std::size_t>(wave.format.bytesPerSample());
    // Capping the bins at F gives each bin at least one frame. With F at 0 the loop below doesn't
    // run, so F / B can't divide by zero. The cast needs a bin count that isn't negative.
    const std::uint64_t B = std::min<std::uint64_t>(static_cast<std::uint64_t>(bins), F);
    const SampleCodec codec(wave.format);
    ReadHandle handle = wave.openSource();
    Peaks out(shown);
    std::uint64_t start = 0;
    for (std::uint64_t k = 0; k < B; ++k) {
        // The first F % B bins take one frame more, so the lengths add up to F. With 7,400 frames
        // and 960 bins, 680 bins hold 8 frames and 280 hold 7.
        const std::uint64_t n = F / B + (k < F % B ? 1 : 0);
        // The window is the shortest of the bin, 4,096 frames and as many whole frames as fit in
        // 262,144 bytes. The inner maximum keeps it at one frame even if a single frame is larger
        // than that.
        const std::uint64_t w = std::min({n, std::max<std::uint64_t>(1, 262144 / p), std::uint64_t{4096}});
        // Folding starts from zero, so low can't rise above 0 and high can't fall below it: a bin
        // of only positive samples still has low 0.
        std::vector<float> low(shown, 0.0f), high(shown, 0.0f);
        // Half of the unread frames come before the window, rounded down: a bin of 10 frames with
        // a window of 4 starts at offset 3.
        for (std::uint64_t o = start + (n - w) / 2; o < start + (n - w) / 2 + w; ++o) {
            // o counts timeline frames. The plan finds the section that holds it and the matching
            // frame in the file, and the section's crossfade goes into the rendering so that mixed
            // frames come out mixed.
            const auto& section = plan.sections[static_cast<std::size_t>(plan.sectionIndex(o))];
            const std::uint64_t source = plan.sourceFrame(o);
            const Bytes frame = WavePCM::renderedFrames(wave, {source, source + 1}, section.segment.crossfade, handle);
            for (std::size_t c = 0; c < shown; ++c) {
                double v = codec.read(frame, c * width);
                // Must come before the clamp, or an infinity would turn into full scale instead of
                // zero.
                if (!std::isfinite(v)) v = 0;
                const float f = static_cast<float>(v < -1 ? -1.0 : std::min(v, 1.0));
                // On a tie std::min and std::max return their first argument, so a sample of -0.0
                // doesn't replace the positive zero already held. The bitwise comparison depends
                // on this.
                low[c] = std::min(low[c], f);
                high[c] = std::max(high[c], f);
            }
        }
        for (std::size_t c = 0; c < shown; ++c) out[c].push_back(WavePeak{low[c], high[c]});
        // Moves on by the bin's length, not the window's, so frames outside the window are skipped
        // but still belong to their bin.
        start += n;
    }
    return out;
}

// Comparing bits tells -0.0 from 0.0, which == treats as equal. A failed ASSERT leaves only this
// helper, and the calling test goes on with its next layout.
void expectSameBits(const Peaks& actual, const Peaks& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t c = 0; c < actual.size(); ++c) {
        ASSERT_EQ(actual[c].size(), expected[c].size());
        for (std::size_t k = 0; k < actual[c].size(); ++k) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(actual[c][k].low), std::bit_cast<std::uint32_t>(expected[c][k].low))
                << "channel " << c << " bin " << k << ": " << actual[c][k].low << " vs " << expected[c][k].low;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(actual[c][k].high), std::bit_cast<std::uint32_t>(expected[c][k].high))
                << "channel " << c << " bin " << k << ": " << actual[c][k].high << " vs " << expected[c][k].high;
        }
    }
}

}  // namespace

TEST(WaveOverview, LaysBinsBackToBack) {
    TempDir dir;
    // Frame f holds f + 1, so each bin's high value names the last frame of its window.
    std::vector<std::int64_t> values;
    for (std::int64_t f = 0; f < 1000; ++f) values.push_back(f + 1);
    const WaveFile thousand = mono16(dir / "thousand.wav", values);
    // 1000 = 960 + 40, so bin 39 covers frames 78 and 79 and bin 40 only frame 80, with high
    // values of 80 and 81.
    const Peaks peaks = WavePCM::overview(thousand, 960, 8, std::nullopt);
    ASSERT_EQ(peaks.size(), 1u);
    ASSERT_EQ(peaks[0].size(), 960u);
    for (std::int64_t k = 0; k < 960; ++k) {
        // The first 40 bins hold two frames, the other 920 one.
        const std::int64_t last = k < 40 ? 2 * k + 1 : k + 40;
        ASSERT_EQ(peaks[0][static_cast<std::size_t>(k)], peak16(0, last + 1)) << k;
    }

    // Shrinking keeps the first 500 values, so frame f still holds f + 1.
    values.resize(500);
    const WaveFile short500 = mono16(dir / "short.wav", values);
    const Peaks few = WavePCM::overview(short500, 960, 8, std::nullopt);
    ASSERT_EQ(few.size(), 1u);
    ASSERT_EQ(few[0].size(), 500u);  // fewer bins than asked: one frame each
    for (std::size_t k = 0; k < 500; ++k) ASSERT_EQ(few[0][k], peak16(0, static_cast<std::int64_t>(k) + 1));
}

TEST(WaveOverview, ReadsOnlyTheCentredWindowOfEachBin) {
    struct Case {
        const char* name;
        Bytes format;
        int width;
        std::int64_t channels;
        std::uint64_t frames;        // one bin over the whole recording
        std::uint64_t windowStart;   // expected
        std::uint64_t windowLength;  // expected
    };
    // Frames of 4, 128 and 65,535 bytes allow 65,536, 2,048 and 4 frames in 262,144 bytes, so only
    // the first case is held to 4,096. The starts follow from centring: (180000 - 4096) / 2 =
    // 87952, (10000 - 2048) / 2 = 3976 and (10 - 4) / 2 = 3.
    const std::vector<Case> cases = {
        {"16-bit stereo: 4,096 frames", pcmFormat(2, 48000, 16), 2, 2, 180000, 87952, 4096},
        {"32-bit, 32 channels: 2,048 frames", pcmFormat(32, 48000, 32), 4, 32, 10000, 3976, 2048},
        {"8-bit, 65,535 channels: 4 frames", pcmFormat(65535, 48000, 8), 1, 65535, 10, 3, 4},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Loud frames just outside the window, quiet marks on its first and last frames.
        const std::int64_t loud = c.width == 1 ? 127 : 30000, quiet = c.width == 1 ? 50 : 1000;
        const double scale = c.width == 1 ? 128.0 : c.width == 2 ? 32768.0 : 2147483648.0;
        const std::int64_t shift = c.width == 4 ? 16 : 0;  // 32-bit words: keep the marks exact
        std::vector<std::int64_t> values(static_cast<std::size_t>(c.frames * c.channels), 0);
        // Writes one value to all channels of a frame. The calls below also mark the frames just
        // before and just after the window, so a new case needs at least one spare frame on each
        // side.
        auto set = [&](std::uint64_t frame, std::int64_t v) {
            for (std::int64_t ch = 0; ch < c.channels; ++ch)
                values[static_cast<std::size_t>(frame * c.channels + ch)] = v * (std::int64_t{1} << shift);
        };
        set(c.windowStart - 1, loud);
        set(c.windowStart, -quiet);
        set(c.windowStart + c.windowLength - 1, quiet);
        set(c.windowStart + c.windowLength, -loud);
        // 8-bit WAV samples are unsigned with silence at 128. The shift has to follow the marks
        // and cover the untouched zeros too: -50 is stored as 78, 0 as 128 and 127 as 255.
        if (c.width == 1)
            for (auto& v : values) v += 128;
        const WaveFile wave = writeRecording(dir / "window.wav", c.format, pcmSamples(values, c.width));
        const Peaks peaks = WavePCM::overview(wave, 1, 8, std::nullopt);
        ASSERT_EQ(peaks.size(), static_cast<std::size_t>(std::min<std::int64_t>(c.channels, 8)));
        // The 32-bit case gives the same fraction as the 16-bit one, since 1000 × 65536 /
        // 2147483648 equals 1000 / 32768. The 8-bit marks give 50 / 128 = 0.390625. A loud
        // neighbour inside the window would push the peak past these values.
        const WavePeak expected{static_cast<float>(-quiet * (std::int64_t{1} << shift) / scale),
                                static_cast<float>(quiet * (std::int64_t{1} << shift) / scale)};
        for (const auto& list : peaks) EXPECT_EQ(list, std::vector<WavePeak>{expected});
    }
}

TEST(WaveOverview, ShowsAtMostTheChannelsAsked) {
    TempDir dir;
    struct Case {
        std::uint16_t channels;
        std::int64_t wanted;
        std::size_t lists;
    };
    for (const Case& c : std::vector<Case>{{12, 8, 8}, {2, 8, 2}, {1, 8, 1}, {6, 3, 3}}) {
        SCOPED_TRACE(c.channels);
        // Channel k holds -(k + 1) × 100 everywhere: each list must be its own channel's.
        std::vector<std::int64_t> values;
        // Frames are the outer loop and channels the inner one because samples are stored
        // interleaved, frame by frame.
        for (int f = 0; f < 50; ++f)
            for (std::int64_t k = 0; k < c.channels; ++k) values.push_back(-(k + 1) * 100);
        const WaveFile wave = writeRecording(dir / "channels.wav", pcmFormat(c.channels, 48000, 16), pcmSamples(values, 2));
        const Peaks peaks = WavePCM::overview(wave, 5, c.wanted, std::nullopt);
        ASSERT_EQ(peaks.size(), c.lists);
        // The high value is 0 although no sample is zero, because the fold starts there. Channel 2
        // gives -300 and 0 in all five bins.
        for (std::size_t k = 0; k < c.lists; ++k)
            EXPECT_EQ(peaks[k], std::vector<WavePeak>(5, peak16(-(static_cast<std::int64_t>(k) + 1) * 100, 0)));
    }
}

TEST(WaveOverview, ClampsFloatPeaksAndCountsNonFiniteValuesAsZero) {
    TempDir dir;
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<float> samples;  // one bin
        WavePeak peak;
    };
    const std::vector<Case> cases = {
        {"only positive values", {0.25f, 0.5f, 0.125f}, {0.0f, 0.5f}},
        {"only negative values", {-0.25f, -0.5f}, {-0.5f, 0.0f}},
        {"above full scale", {3.5f, 0.5f}, {0.0f, 1.0f}},
        {"below full scale", {-7.0f, 0.5f}, {-1.0f, 0.5f}},
        {"not a number", {nan, -0.25f}, {-0.25f, 0.0f}},
        {"infinities count as zero, not as full scale", {inf, -inf, 0.125f}, {0.0f, 0.125f}},
        {"negative zero", {-0.0f}, {0.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Widening a float to a double is exact, so both files hold the same values and must give
        // the same peaks.
        const WaveFile f32 = writeRecording(dir / "f32.wav", floatFormat(1, 48000, 32), floatSamples(c.samples));
        const WaveFile f64 = writeRecording(dir / "f64.wav", floatFormat(1, 48000, 64),
                                            doubleSamples(std::vector<double>(c.samples.begin(), c.samples.end())));
        for (const WaveFile* wave : {&f32, &f64}) {
            const Peaks peaks = WavePCM::overview(*wave, 1, 1, std::nullopt);
            ASSERT_EQ(peaks.size(), 1u);
            ASSERT_EQ(peaks[0].size(), 1u);
            // With == the negative zero case would pass even if -0.0 came out, so the bits are
            // compared.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(peaks[0][0].low), std::bit_cast<std::uint32_t>(c.peak.low));
            EXPECT_EQ(std::bit_cast<std::uint32_t>(peaks[0][0].high), std::bit_cast<std::uint32_t>(c.peak.high));
        }
    }
}

TEST(WaveOverview, FollowsTheEditedTimelineThroughCutsAndCrossfades) {
    TempDir dir;
    // Frames 0-9: -3000, 10-19: 30000 (deleted below), 20-29: 3000.
    std::vector<std::int64_t> values(10, -3000);
    // Growing a vector keeps what it holds and fills only the new places, so each call adds the
    // next ten frames.
    values.resize(20, 30000);
    values.resize(30, 3000);
    const WaveFile wave = mono16(dir / "edited.wav", values);

    // One bin across the cut: both kept sides are folded, the deleted frames are never read.
    const std::vector<Segment> cut = {Segment{0, {5, 10}, std::nullopt, {5, 10}}, Segment{1, {20, 25}, std::nullopt, {20, 25}}};
    // The deleted frames hold 30000, so reading even one of them would lift the high value above
    // 3000.
    EXPECT_EQ(WavePCM::overview(wave, 1, 1, cut), (Peaks{{peak16(-3000, 3000)}}));

    // A crossfade into frame 20 from frame 0: the bins see the mixed audio, frame by frame.
    const std::vector<Segment> faded = {Segment{0, {20, 30}, ClipCrossfade{{20, 25}, 0}, {20, 30}}};
    // Ten timeline frames in ten bins show one frame each. Over the five faded frames the weight
    // of the incoming side goes 0, 1/4, 1/2, 3/4, 1, so -3000 and 3000 mix to -3000, -1500, 0,
    // 1500 and 3000. The other five frames are plain 3000.
    const Peaks peaks = WavePCM::overview(wave, 10, 1, faded);
    EXPECT_EQ(peaks, (Peaks{{peak16(-3000, 0), peak16(-1500, 0), peak16(0, 0), peak16(0, 1500), peak16(0, 3000),
                             peak16(0, 3000), peak16(0, 3000), peak16(0, 3000), peak16(0, 3000), peak16(0, 3000)}}));
}

TEST(WaveOverview, FoldsBitForBitLikeDecodingEverySample) {
    struct Format {
        const char* name;
        std::uint16_t bits;
        int validBits;
        bool isFloat;
        std::uint16_t channels;
    };
    // Every format; 24-bit also at every frame width its packed loop handles and beyond.
    std::vector<Format> formats = {
        {"1-bit", 1, 1, false, 3},         {"8-bit", 8, 8, false, 3},       {"12-bit in 16", 12, 12, false, 3},
        {"16-bit", 16, 16, false, 3},      {"20-bit in 24", 24, 20, false, 3}, {"24-bit", 24, 24, false, 3},
        {"24-bit in 32", 32, 24, false, 3}, {"32-bit", 32, 32, false, 3},    {"32-bit float", 32, 32, true, 3},
        {"64-bit float", 64, 64, true, 3},  {"20-bit in 24", 24, 20, false, 8},
    };
    // With three bytes per sample these give frames of 3 to 36 bytes. Three channels are left out
    // because the list above already has them.
    for (std::uint16_t channels : {1, 2, 4, 5, 6, 7, 8, 9, 12}) formats.push_back({"24-bit", 24, 24, false, channels});
    // Two bins over 8,192 frames are 4,096 frames each, the longest window there is, so that
    // layout reads every sample of the file.
    const std::uint64_t frames = 8192;
    // The fixed seed gives the same samples on each run, so a mismatch can be reproduced.
    std::mt19937_64 random(20240607);
    TempDir dir;
    for (const auto& format : formats) {
        SCOPED_TRACE(std::string(format.name) + ", " + std::to_string(format.channels) + " channels");
        const int width = (format.bits + 7) / 8;
        const std::uint64_t samples = frames * format.channels;
        // Only formats whose valid bits differ from the container take the extensible header.
        // "12-bit in 16" is given as 12 of 12 bits and therefore goes through the plain PCM
        // header, with two bytes per sample.
        const Bytes fmt = format.validBits != format.bits ? extensibleFormat(format.channels, 48000, format.bits, static_cast<std::uint16_t>(format.validBits))
                          : format.isFloat                 ? floatFormat(format.channels, 48000, format.bits)
                                                           : pcmFormat(format.channels, 48000, format.bits);
        Bytes data;
        if (format.isFloat) {
            // Covers what a fold can get wrong: non-finite values, signed zero, values on and just
            // past full scale, and tiny ones. As a float, -1e-310 underflows to -0.0, which must
            // not show up in a peak.
            const double specials[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(), -0.0, 3.5, -7.0, 1.0, -1.0,
                                       1e-40, -1e-310, 0.99999999999, -1.0000000001};
            std::uniform_real_distribution<double> uniform(-1.2, 1.2);
            std::vector<double> values;
            // Every seventh sample is a special value, taken in turn: index 0 is NaN, index 7
            // infinity, and index 84 starts the twelve again. The others reach ±1.2, so ordinary
            // values get clamped too.
            for (std::uint64_t i = 0; i < samples; ++i)
                values.push_back(i % 7 == 0 ? specials[(i / 7) % std::size(specials)] : uniform(random));
            if (width == 8) {
                data = doubleSamples(values);
            } else {
                data = floatSamples(std::vector<float>(values.begin(), values.end()));
            }
        } else {
            // The largest value for the valid bits: 2047 for 12 bits, and 0 for 1 bit, where the
            // only samples are -1 and 0.
            const std::int64_t top = (std::int64_t{1} << (format.validBits - 1)) - 1;
            std::uniform_int_distribution<std::int64_t> uniform(-top - 1, top);
            std::vector<std::int64_t> words;
            const std::uint64_t windowSamples = 4096u * format.channels;
            for (std::uint64_t i = 0; i < samples; ++i) {
                std::int64_t v = uniform(random);
                // Extremes at the edges of windows and on the last samples of frames and windows.
                if (i % 4096 == 0 || i % windowSamples == windowSamples - 1) v = -top - 1;
                if (i % 4096 == 1 || i % 1000 == 999) v = top;
                // Valid bits sit at the top of the container, so a 12-bit 2047 is shifted by 4 to
                // 32752. The cast to unsigned comes first, which lets negative values wrap by
                // definition.
                std::uint64_t word = static_cast<std::uint64_t>(v) << (8 * width - format.validBits);
                // Single-byte samples are stored with an offset of 128. A 1-bit -1 becomes -128
                // after the shift and is stored as 0, while 0 is stored as 128.
                if (width == 1) word += 128;
                words.push_back(static_cast<std::int64_t>(word));
            }
            data = pcmSamples(words, width);
        }
        const WaveFile wave = writeRecording(dir / "every.wav", fmt, std::move(data));
        // Two sections of 2,900 and 4,500 frames make a timeline of 7,400. The second one fades in
        // over its first 100 frames, against audio from frame 1200.
        const std::vector<Segment> edited = {Segment{0, {100, 3000}, std::nullopt, {100, 3000}},
                                             Segment{1, {3500, 8000}, ClipCrossfade{{3500, 3600}, 1200}, {3500, 8000}}};
        struct Layout {
            std::int64_t bins;
            std::int64_t channels;
            std::optional<std::vector<Segment>> segments;
        };
        // The 37 bins hold 200 frames each, so bin 14 covers timeline frames 2800 to 2999 and
        // contains both the cut at 2900 and the whole crossfade. The 960 short bins put bin edges
        // inside the crossfade as well.
        for (const Layout& layout : std::vector<Layout>{{2, 8, std::nullopt}, {64, 2, std::nullopt}, {37, 8, edited}, {960, 1, edited}}) {
            SCOPED_TRACE(layout.bins);
            expectSameBits(WavePCM::overview(wave, layout.bins, layout.channels, layout.segments),
                           referencePeaks(wave, layout.bins, layout.channels, layout.segments));
        }
    }
}

TEST(WaveOverview, EmptyRequestsLeaveTheFileUnopened) {
    TempDir dir;
    const WaveFile wave = mono16(dir / "gone.wav", std::vector<std::int64_t>(100, 5));
    std::filesystem::remove(wave.url);  // any open would now fail
    EXPECT_TRUE(WavePCM::overview(wave, 0, 8, std::nullopt).empty());
    EXPECT_TRUE(WavePCM::overview(wave, 960, 0, std::nullopt).empty());
    EXPECT_TRUE(WavePCM::overview(wave, -1, -1, std::nullopt).empty());
    // An empty list isn't the same as none: it describes a timeline without audio, while
    // std::nullopt stands for the whole recording.
    EXPECT_TRUE(WavePCM::overview(wave, 960, 8, std::vector<Segment>{}).empty());
    // The segment starts at frame 200 of a recording with 100 frames, so nothing of it is left to
    // show.
    EXPECT_TRUE(WavePCM::overview(wave, 960, 8, std::vector<Segment>{Segment{0, {200, 300}, std::nullopt, {200, 300}}}).empty());
}

TEST(WaveOverview, FailuresCloseTheFileAndReturnNothing) {
    TempDir dir;
    std::vector<std::int64_t> values;
    for (int f = 0; f < 20000; ++f) values.push_back(f % 2000 - 1000);
    const std::filesystem::path path = dir / "fail.wav";
    // The cases touch or remove the file, so each one needs it written again along with a WaveFile
    // that matches it.
    const auto fresh = [&] { return mono16(path, values); };

    struct Case {
        const char* name;
        std::function<void(WaveFile&)> prepare;
        std::function<void(const WaveFile&)> check;  // runs the overview and checks its failure
    };
    // The returned lambda outlives this call, so it holds its own copy of the message. Other kinds
    // of exception aren't caught here and fail the test.
    const auto expectMessage = [](std::string message) {
        return [message](const WaveFile& wave) {
            try {
                WavePCM::overview(wave, 960, 8, std::nullopt);
                ADD_FAILURE() << "no error";
            } catch (const QuenvaleError& e) {
                EXPECT_EQ(e.message, message);
            }
        };
    };
    // Serves only for its file name in the expected messages. Later recordings use the same path,
    // so the name stays right.
    const WaveFile probe = fresh();
    const std::vector<Case> cases = {
        {"touched before", [&](WaveFile& w) { touchFile(w.url); }, expectMessage(changedMessage(probe))},
        {"removed before", [&](WaveFile& w) { std::filesystem::remove(w.url); },
         expectMessage("「" + probe.fileName() + "」文件或文件夹不存在。")},
        {"claims more audio than the file holds", [](WaveFile& w) { w.frameCount += 1000; },
         expectMessage("读取到意外的文件尾。请检查原录音是否完整。")},
        {"cancelled", [](WaveFile&) {},
         [](const WaveFile& w) {
             std::stop_source stop;
             stop.request_stop();
             // The scope has to live until the overview returns, because the token reaches it
             // through the scope and not as an argument.
             CancellationScope scope(stop.get_token());
             EXPECT_THROW(WavePCM::overview(w, 960, 8, std::nullopt), CancellationError);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaveFile wave = fresh();
        c.prepare(wave);
        // Counted after prepare, so the difference covers only the overview itself, including the
        // way out through an exception.
        const std::size_t before = openDescriptorCount();
        c.check(wave);
        EXPECT_EQ(openDescriptorCount(), before);
    }
    const WaveFile wave = fresh();
    const std::size_t before = openDescriptorCount();
    EXPECT_EQ(WavePCM::overview(wave, 960, 8, std::nullopt).at(0).size(), 960u);
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(WaveOverview, ChecksTheFileAgainAfterItsLastRead) {
    TempDir dir;
    std::vector<std::int64_t> values;
    for (int f = 0; f < 20000; ++f) values.push_back(f % 3000 - 1500);
    const WaveFile wave = mono16(dir / "touched.wav", values);
    const std::size_t before = openDescriptorCount();
    {
        // Touching the file at the first read puts the change after the file was opened, so a
        // check made only on opening would miss it.
        FirstReadHook hook(wave.url, [&] { touchFile(wave.url); });
        if (!hook.available()) GTEST_SKIP() << "fanotify permission events need CAP_SYS_ADMIN";
        try {
            WavePCM::overview(wave, 960, 8, std::nullopt);
            ADD_FAILURE() << "a file changed during the overview was accepted";
        } catch (const QuenvaleError& e) {
            EXPECT_EQ(e.message, changedMessage(wave));
        }
        // 20,000 frames in 960 bins make windows of 20 or 21 frames, each fetched with one read.
        EXPECT_EQ(hook.reads(), 960u);  // it opened fine and read every window before refusing
    }
    // The inner block ends the hook before this count, which leaves only the overview's own
    // descriptors to make a difference.
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(WaveOverview, PollsCancellationAtEverySectionPiece) {
    TempDir dir;
    const WaveFile wave = mono16(dir / "cancel.wav", std::vector<std::int64_t>(100, 7));
    // One bin whose window spans a cut: cancelling during the first section's read must stop the
    // overview before the second section is read.
    const std::vector<Segment> cut = {Segment{0, {0, 10}, std::nullopt, {0, 10}}, Segment{1, {50, 60}, std::nullopt, {50, 60}}};
    // Starts out not stopped, so the overview opens the file and begins reading. The hook requests
    // the stop during the first read.
    std::stop_source stop;
    const std::size_t before = openDescriptorCount();
    {
        FirstReadHook hook(wave.url, [&] { stop.request_stop(); });
        if (!hook.available()) GTEST_SKIP() << "fanotify permission events need CAP_SYS_ADMIN";
        CancellationScope scope(stop.get_token());
        EXPECT_THROW(WavePCM::overview(wave, 1, 1, cut), CancellationError);
        // The bin's 20 frames come from two places in the file, 0 to 9 and 50 to 59, and take a
        // read each. A count of 2 would mean that cancellation was noticed only after the whole
        // window.
        EXPECT_EQ(hook.reads(), 1u);
    }
    EXPECT_EQ(openDescriptorCount(), before);
}
