/*
 * Checks the stereo audio that WavePCM::stereoPreview renders for listening to a recording, with
 * or without edits. A chunk of offsets on the edited timeline is mapped by an AuditionPlan to
 * source frames, crossfades are mixed in, and a Monitor folds the channels into left and right
 * floats. Results are compared with hand-computed values or with referenceStereo, a slow renderer
 * that works one frame at a time. The remaining tests cover refused arguments, block-wise reading,
 * cancellation, detection of a changed file and the release of file descriptors. Some of them use
 * FirstReadHook to act in the middle of a render and skip that part where the hook is unavailable.
 */
#include <gtest/gtest.h>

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
#include "support/ThrownMessage.h"
#include "support/FileWatch.h"
#include "support/Recordings.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

using namespace quenvale;
using namespace quenvale::test;

namespace {

constexpr const char* outsideChannels = "监听声道超出录音范围。";
constexpr const char* badChunk = "试听范围或监听声道有误。";

// Doubles just below 1, such as 2147483647 / 2147483648, still become 1.0f in the cast, because
// floats near 1 are spaced more widely. NaN would pass both comparisons, but SampleCodec has
// already turned it into 0.
float clampedFloat(double v) { return v < -1 ? -1.0f : v >= 1 ? 1.0f : static_cast<float>(v); }

// The render the slow way: every edited frame rendered on its own, every sample decoded with
// SampleCodec, the channels of `all` summed one by one in channel order.
std::vector<float> referenceStereo(const WaveFile& wave, const AuditionPlan& plan, FrameRange offsets,
                                   const Monitor& monitor) {
    // One handle serves the whole loop, so the file is opened once and not for each frame.
    ReadHandle handle = wave.openSource();
    const SampleCodec codec(wave.format);
    const auto n = static_cast<std::size_t>(wave.format.channels);
    const auto width = static_cast<std::size_t>(wave.format.bytesPerSample());
    std::vector<float> out;
    for (std::uint64_t o = offsets.lower; o < offsets.upper; ++o) {
        // The section supplies the crossfade for this offset, while sourceFrame gives the frame of
        // the recording that is heard there.
        const auto& section = plan.sections[static_cast<std::size_t>(plan.sectionIndex(o))];
        const std::uint64_t source = plan.sourceFrame(o);
        // Asking for a single frame inside a crossfade still gives the right mix, since its weight
        // depends on the frame's position in the incoming range and not on where the request
        // starts.
        const Bytes frame = WavePCM::renderedFrames(wave, {source, source + 1}, section.segment.crossfade, handle);
        double left, right;
        if (monitor.isAll()) {
            // Even channels go to the left ear and odd ones to the right. The order of the sums
            // matters, because floating-point addition is not associative and the results are
            // compared bit for bit.
            double even = 0, odd = 0;
            for (std::size_t c = 0; c < n; ++c) (c % 2 == 0 ? even : odd) += codec.read(frame, c * width);
            // There are (n + 1) / 2 even channels and n / 2 odd ones, so five channels divide by 3
            // and 2. Mono has no odd channel; the left value is copied to avoid dividing by zero.
            left = even / static_cast<double>((n + 1) / 2);
            right = n == 1 ? left : odd / static_cast<double>(n / 2);
        } else {
            left = codec.read(frame, static_cast<std::size_t>(monitor.left()) * width);
            right = codec.read(frame, static_cast<std::size_t>(monitor.right()) * width);
        }
        out.push_back(clampedFloat(left));
        out.push_back(clampedFloat(right));
    }
    return out;
}

// Comparing bit patterns also tells 0.0 from -0.0, which == treats as equal. The size check is
// fatal so that the loop cannot read past the shorter vector. A failed assertion leaves this
// helper, not the calling test.
void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(actual[i]), std::bit_cast<std::uint32_t>(expected[i]))
            << "value " << i << ": " << actual[i] << " vs " << expected[i];
}

// A plan without edits, in which an offset on the timeline equals the source frame.
AuditionPlan wholePlan(const WaveFile& wave) { return AuditionPlan(wave.frameCount, std::nullopt); }

}  // namespace

TEST(StereoPreview, FoldsChannelsThroughTheMonitor) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<float> frame;  // one frame of a float recording
        Monitor monitor;
        float left, right;
    };
    // With all channels, each ear gets the mean of its own group: for {0.5, 0.25, -0.125} the left
    // is (0.5 - 0.125) / 2 = 0.1875 and the right is 0.25. In the five-channel row the left mean
    // is 3.5 / 3, about 1.17, and comes out as 1.
    const std::vector<Case> cases = {
        {"stereo pair", {0.5f, -0.25f}, Monitor::pair(0, 1), 0.5f, -0.25f},
        {"stereo pair swapped", {0.5f, -0.25f}, Monitor::pair(1, 0), -0.25f, 0.5f},
        {"one channel on both ears", {0.5f, -0.25f}, Monitor::pair(1, 1), -0.25f, -0.25f},
        {"mono all", {0.75f}, Monitor::all(), 0.75f, 0.75f},
        {"mono single", {0.75f}, Monitor::pair(0, 0), 0.75f, 0.75f},
        {"three channels all", {0.5f, 0.25f, -0.125f}, Monitor::all(), 0.1875f, 0.25f},
        {"six channels all", {0.5f, 0.25f, -0.125f, 0.75f, 0.125f, -0.5f}, Monitor::all(),
         static_cast<float>((0.5 + -0.125 + 0.125) / 3), static_cast<float>((0.25 + 0.75 + -0.5) / 3)},
        {"values above full scale are clamped", {3.0f, -2.0f}, Monitor::pair(0, 1), 1.0f, -1.0f},
        {"the fold is clamped after the mean", {1.0f, 0.0f, 1.0f, 0.0f, 1.5f}, Monitor::all(),
         1.0f, 0.0f},
        {"not-a-number and infinity count as 0",
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}, Monitor::pair(0, 1), 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto channels = static_cast<std::uint16_t>(c.frame.size());
        const WaveFile wave = writeRecording(dir / "fold.wav", floatFormat(channels, 48000, 32), floatSamples(c.frame));
        // The recording holds one frame, so the result is exactly one left and right pair.
        EXPECT_EQ(WavePCM::stereoPreview(wave, wholePlan(wave), {0, 1}, c.monitor), (std::vector<float>{c.left, c.right}));
    }
}

TEST(StereoPreview, MatchesDecodingEverySampleInEveryFormat) {
    struct Format {
        const char* name;
        std::uint16_t bits;
        std::uint16_t validBits;  // 0: plain layout
        bool isFloat;
    };
    const std::vector<Format> formats = {
        {"8-bit", 8, 0, false},           {"16-bit", 16, 0, false},        {"12-bit in 16", 12, 0, false},
        {"20-bit in 24", 24, 20, false},  {"24-bit", 24, 0, false},        {"24-bit in 32", 32, 24, false},
        {"32-bit", 32, 0, false},         {"32-bit float", 32, 0, true},   {"64-bit float", 64, 0, true},
    };
    // The fixed seed gives the same samples on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    TempDir dir;
    for (std::uint16_t channels : {1, 2, 3, 4, 5, 6, 8, 12}) {
        for (const auto& format : formats) {
            SCOPED_TRACE(std::string(format.name) + ", " + std::to_string(channels) + " channels");
            // Rounds the bit count up to whole bytes: 12 bits give (12 + 7) / 8 = 2.
            const int width = (format.bits + 7) / 8;
            const int valid = format.validBits ? format.validBits : format.bits;
            const std::size_t count = 300 * static_cast<std::size_t>(channels);
            Bytes data;
            if (format.isFloat) {
                std::uniform_real_distribution<double> uniform(-1.5, 1.5);
                std::vector<double> samples;
                // The range goes beyond full scale so that clamping is exercised, and each
                // eleventh sample is exactly 1.0, the boundary itself.
                for (std::size_t i = 0; i < count; ++i) samples.push_back(i % 11 == 0 ? 1.0 : uniform(random));
                data = format.bits == 64 ? doubleSamples(samples) : floatSamples(std::vector<float>(samples.begin(), samples.end()));
            } else {
                const std::int64_t top = (std::int64_t{1} << (valid - 1)) - 1;
                std::uniform_int_distribution<std::int64_t> uniform(-top - 1, top);
                std::vector<std::int64_t> words;
                for (std::size_t i = 0; i < count; ++i) {
                    // Each fifth sample is an extreme, alternating between the highest and the
                    // lowest value, which random draws from a wide format would hardly ever hit.
                    std::int64_t v = i % 5 == 0 ? (i % 10 == 0 ? top : -top - 1) : uniform(random);
                    // Moves the value to the top of its container, by 16 - 12 = 4 bits for 12-bit
                    // samples, as the codec expects.
                    std::uint64_t word = static_cast<std::uint64_t>(v) << (8 * width - valid);
                    if (width == 1) word += 128;
                    words.push_back(static_cast<std::int64_t>(word));
                }
                data = pcmSamples(words, width);
            }
            const Bytes fmt = format.validBits ? extensibleFormat(channels, 48000, format.bits, format.validBits, format.isFloat ? 3 : 1)
                              : format.isFloat ? floatFormat(channels, 48000, format.bits)
                                               : pcmFormat(channels, 48000, format.bits);
            const WaveFile wave = writeRecording(dir / "every.wav", fmt, std::move(data));
            // The first segment fills offsets 0 to 109 and the second starts at offset 110 with a
            // 20-frame crossfade, whose outgoing audio comes from source frame 40 onwards.
            const std::vector<Segment> edited = {Segment{0, {10, 120}, std::nullopt, {10, 120}},
                                                 Segment{1, {150, 290}, ClipCrossfade{{150, 170}, 40}, {150, 290}}};
            const AuditionPlan plan(edited, 0, wave.frameCount);
            std::vector<Monitor> monitors = Monitor::options(channels);
            monitors.push_back(Monitor::all());
            for (const Monitor& monitor : monitors) {
                SCOPED_TRACE(monitor.label());
                // The second chunk begins before the cut, runs through the crossfade at offsets
                // 110 to 129 and ends one plain frame after it. The third is the single frame just
                // before the cut.
                for (const FrameRange chunk : {FrameRange{0, plan.frameCount}, FrameRange{100, 131}, FrameRange{109, 110}}) {
                    expectSameBits(WavePCM::stereoPreview(wave, plan, chunk, monitor),
                                   referenceStereo(wave, plan, chunk, monitor));
                }
            }
        }
    }
}

TEST(StereoPreview, CrossesCutsAndStartsInsideCrossfades) {
    TempDir dir;
    // Mono 16-bit: frame f holds 100 f.
    std::vector<std::int64_t> values;
    for (std::int64_t f = 0; f < 100; ++f) values.push_back(100 * f);
    const WaveFile wave = writeRecording(dir / "cut.wav", pcmFormat(1, 48000, 16), pcmSamples(values, 2));
    const std::vector<Segment> edited = {Segment{0, {10, 20}, std::nullopt, {10, 20}},
                                         Segment{1, {40, 60}, ClipCrossfade{{40, 45}, 0}, {40, 60}}};
    // Offsets 0 to 9 play source frames 10 to 19, and offset 10 jumps to frame 40. The crossfade
    // takes its outgoing audio from frames 0 to 4 and covers offsets 10 to 14.
    const AuditionPlan plan(edited, 0, 100);
    const auto at = [](std::int64_t word) { return static_cast<float>(word / 32768.0); };
    // Mono is heard on both ears, so each expected value appears twice.
    const auto pairs = [](std::vector<float> mono) {
        std::vector<float> out;
        for (float v : mono) out.insert(out.end(), {v, v});
        return out;
    };
    // Across the cut: 18, 19, then the crossfaded head: frame 0 copied, then a quarter of the way.
    EXPECT_EQ(WavePCM::stereoPreview(wave, plan, {8, 12}, Monitor::all()),
              pairs({at(1800), at(1900), at(0), at(1100)}));
    // Starting inside the head gets the mixed audio: position 2 of 4 is the mean of 200 and 4200.
    EXPECT_EQ(WavePCM::stereoPreview(wave, plan, {12, 13}, Monitor::pair(0, 0)), pairs({at(2200)}));
    // Offset 14 is the last crossfade position, 4 of 4, and holds the incoming frame 44 alone;
    // offset 15 is plain frame 45. A mix that never reached full weight would be audible as a step
    // here.
    EXPECT_EQ(WavePCM::stereoPreview(wave, plan, {14, 16}, Monitor::all()), pairs({at(4400), at(4500)}));
}

TEST(StereoPreview, RefusesBadMonitorsAndChunks) {
    TempDir dir;
    const WaveFile wave = writeRecording(dir / "stereo.wav", pcmFormat(2, 48000, 16), pcmSamples(std::vector<std::int64_t>(2 * 70000, 3), 2));
    const AuditionPlan plan = wholePlan(wave);
    struct Case {
        const char* name;
        FrameRange chunk;
        Monitor monitor;
        std::string error;
    };
    // Channels are checked before the chunk, so the first row reports the channel although its
    // chunk is empty too. The timeline has 70000 frames, so an upper bound of 70001 is refused
    // even though the chunk is short. A chunk may hold up to 65,536 frames, wherever it starts.
    const std::vector<Case> cases = {
        {"channel beyond the recording, even with a bad chunk", {0, 0}, Monitor::pair(0, 2), outsideChannels},
        {"negative channel", {0, 10}, Monitor::pair(-1, 0), outsideChannels},
        {"right channel beyond", {0, 10}, Monitor::pair(1, 2), outsideChannels},
        {"empty chunk", {5, 5}, Monitor::pair(0, 1), badChunk},
        {"reversed chunk", {10, 5}, Monitor::all(), badChunk},
        {"past the edited timeline", {69990, 70001}, Monitor::pair(0, 1), badChunk},
        {"65,537 frames", {0, 65537}, Monitor::pair(0, 1), badChunk},
        {"65,536 frames", {1000, 66536}, Monitor::pair(0, 1), "(no error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownMessage([&] { WavePCM::stereoPreview(wave, plan, c.chunk, c.monitor); }), c.error);
    }
    // Two floats for each of the 65,536 frames.
    EXPECT_EQ(WavePCM::stereoPreview(wave, plan, {1000, 66536}, Monitor::pair(0, 1)).size(), 131072u);

    // The plain source form: its channels are checked first, then its (empty) range.
    EXPECT_EQ(thrownMessage([&] { WavePCM::stereoPreview(wave, FrameRange{10, 10}, 0, 5); }), outsideChannels);
    // Both channels exist here, so the empty range is what gets reported.
    EXPECT_EQ(thrownMessage([&] { WavePCM::stereoPreview(wave, FrameRange{10, 10}, 1, 0); }), badChunk);
    // The last two arguments are the left and right channels, in the same order as in
    // Monitor::pair.
    EXPECT_EQ(WavePCM::stereoPreview(wave, FrameRange{10, 12}, 1, 0), WavePCM::stereoPreview(wave, plan, {10, 12}, Monitor::pair(1, 0)));
}

TEST(StereoPreview, SplitsReadsOfWideFramesIntoStreamingBlocks) {
    TempDir dir;
    // 32,767 channels of 16 bits: 65,534 bytes a frame, so a 2 MiB read holds 32 frames.
    const std::uint16_t channels = 32767;
    std::vector<std::int64_t> values;
    values.reserve(100 * channels);
    std::mt19937 random(3);
    std::uniform_int_distribution<std::int64_t> uniform(-32768, 32767);
    for (std::size_t i = 0; i < 100u * channels; ++i) values.push_back(uniform(random));
    const WaveFile wave = writeRecording(dir / "wide.wav", pcmFormat(channels, 48000, 16), pcmSamples(values, 2));
    // A crossfade whose head spans the 32-frame split points.
    const AuditionPlan plan({Segment{0, {0, 100}, ClipCrossfade{{20, 70}, 1}, {0, 100}}}, 0, 100);
    std::vector<float> all, pair;
    {
        // No callback is needed, since the hook merely counts reads. The block ends its watch
        // before the reference renderer reads the same file.
        FirstReadHook hook(wave.url, nullptr);
        all = WavePCM::stereoPreview(wave, plan, {0, 100}, Monitor::all());
        if (hook.available()) {
            // 100 frames split into 32 + 32 + 32 + 4. The first three pieces meet the crossfade
            // and each needs a second read for the outgoing audio, which makes seven reads.
            EXPECT_EQ(hook.reads(), 4u + 3u);  // 4 pieces, 3 of them meeting the fade
        }
    }
    expectSameBits(all, referenceStereo(wave, plan, {0, 100}, Monitor::all()));
    // Channel 32766 is the last one of the frame. Starting at frame 3 puts the chunk off the
    // 32-frame grid, so the result must not depend on where the blocks fall.
    pair = WavePCM::stereoPreview(wave, plan, {3, 97}, Monitor::pair(32766, 1));
    expectSameBits(pair, referenceStereo(wave, plan, {3, 97}, Monitor::pair(32766, 1)));
}

TEST(StereoPreview, ClosesTheFileOnEveryPath) {
    TempDir dir;
    std::vector<std::int64_t> values;
    for (int i = 0; i < 2000; ++i) values.push_back(i);
    const std::filesystem::path path = dir / "paths.wav";
    // Writes the recording anew for each case, so that a file touched by one case does not spoil
    // the next.
    const auto fresh = [&] { return writeRecording(path, pcmFormat(2, 48000, 16), pcmSamples(values, 2)); };
    const WaveFile probe = fresh();
    const std::string changed = "「" + probe.fileName() + "」在导入后发生变化。请重新导入。";

    // One way a render can end. The prepare step may alter the file on disk or the WaveFile that
    // describes it, and a cancelled case expects CancellationError instead of a message.
    struct Case {
        const char* name;
        std::function<void(WaveFile&)> prepare;
        FrameRange chunk;
        Monitor monitor;
        std::string error;  // "(no error)": renders
        bool cancelled = false;
    };
    // The recording has 1000 frames. The short-read row claims 1050, so the chunk {990, 1040}
    // passes the range check and fails only when the file ends at frame 1000.
    const std::vector<Case> cases = {
        {"renders", [](WaveFile&) {}, {0, 1000}, Monitor::all(), "(no error)"},
        {"bad channel", [](WaveFile&) {}, {0, 1000}, Monitor::pair(0, 9), outsideChannels},
        {"bad chunk", [](WaveFile&) {}, {0, 1001}, Monitor::all(), badChunk},
        {"touched since import", [](WaveFile& w) { touchFile(w.url); }, {0, 10}, Monitor::all(), changed},
        {"short read", [](WaveFile& w) { w.frameCount += 50; }, {990, 1040}, Monitor::all(),
         "读取到意外的文件尾。请检查原录音是否完整。"},
        {"cancelled", [](WaveFile&) {}, {0, 10}, Monitor::all(), "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaveFile wave = fresh();
        c.prepare(wave);
        // Built after the preparation, because the short-read case needs a plan that includes the
        // frames added to the count.
        const AuditionPlan plan = wholePlan(wave);
        // Counted after the file has been written and prepared, so that the comparison covers the
        // render alone.
        const std::size_t before = openDescriptorCount();
        if (c.cancelled) {
            std::stop_source stop;
            // The stop is requested before the render begins, and the scope makes the token
            // visible to it without an extra argument.
            stop.request_stop();
            CancellationScope scope(stop.get_token());
            EXPECT_THROW(WavePCM::stereoPreview(wave, plan, c.chunk, c.monitor), CancellationError);
        } else {
            EXPECT_EQ(thrownMessage([&] { WavePCM::stereoPreview(wave, plan, c.chunk, c.monitor); }), c.error);
        }
        EXPECT_EQ(openDescriptorCount(), before);
    }
}

TEST(StereoPreview, PollsCancellationBeforeEverySectionPiece) {
    TempDir dir;
    const WaveFile wave = writeRecording(dir / "cancel.wav", pcmFormat(1, 48000, 16), pcmSamples(std::vector<std::int64_t>(100, 9), 2));
    // The chunk {5, 15} takes five frames from each segment, so the cut forces two separate reads.
    const AuditionPlan plan({Segment{0, {0, 10}, std::nullopt, {0, 10}}, Segment{1, {50, 60}, std::nullopt, {50, 60}}}, 0, 100);
    std::stop_source stop;
    // Counted before the hook exists and compared after it is gone, so descriptors held by the
    // hook itself do not matter.
    const std::size_t before = openDescriptorCount();
    {
        FirstReadHook hook(wave.url, [&] { stop.request_stop(); });
        if (!hook.available()) GTEST_SKIP() << "fanotify permission events need CAP_SYS_ADMIN";
        CancellationScope scope(stop.get_token());
        EXPECT_THROW(WavePCM::stereoPreview(wave, plan, {5, 15}, Monitor::all()), CancellationError);
        // The stop arrives during the first read, and the check before the second piece must
        // prevent another one.
        EXPECT_EQ(hook.reads(), 1u);
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(StereoPreview, VerifiesTheFileOnlyWhenItOpensIt) {
    TempDir dir;
    const WaveFile wave = writeRecording(dir / "late.wav", pcmFormat(1, 48000, 16), pcmSamples(std::vector<std::int64_t>(100, 9), 2));
    const AuditionPlan plan = wholePlan(wave);
    // Rendered before the hook is set, so the touch happens during the next render and not during
    // this one.
    const std::vector<float> expected = WavePCM::stereoPreview(wave, plan, {0, 100}, Monitor::all());
    FirstReadHook hook(wave.url, [&] { touchFile(wave.url); });
    if (!hook.available()) GTEST_SKIP() << "fanotify permission events need CAP_SYS_ADMIN";
    // A change after the open does not stop the chunk being played.
    EXPECT_EQ(WavePCM::stereoPreview(wave, plan, {0, 100}, Monitor::all()), expected);
    // This render opens the file again and now finds it changed, unlike the one before, whose
    // check had passed before the touch.
    EXPECT_EQ(thrownMessage([&] { WavePCM::stereoPreview(wave, plan, {0, 100}, Monitor::all()); }),
              "「" + wave.fileName() + "」在导入后发生变化。请重新导入。");
}
