#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "QuenvaleCore/recording/WavePCM.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/ThrownMessage.h"
#include "support/Recordings.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

using namespace quenvale;
using namespace quenvale::test;

namespace {

constexpr const char* outsideFile = "音频读取范围超出文件。";

// 16-bit stereo, 200 frames: channel 0 of frame f holds 10 f + 1, channel 1 holds -(10 f + 2).
WaveFile stereoRamp(const TempDir& dir) {
    std::vector<std::int64_t> values;
    for (std::int64_t f = 0; f < 200; ++f) {
        values.push_back(10 * f + 1);
        values.push_back(-(10 * f + 2));
    }
    return writeRecording(dir / "ramp.wav", pcmFormat(2, 48000, 16), pcmSamples(values, 2));
}

std::vector<std::int16_t> words16(const Bytes& bytes) {
    std::vector<std::int16_t> out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) out.push_back(static_cast<std::int16_t>(loadLE<std::uint16_t>(bytes, i)));
    return out;
}

}  // namespace

TEST(RenderedFrames, ReadsPlainRangesAndRefusesRangesOutsideTheFile) {
    TempDir dir;
    const WaveFile wave = stereoRamp(dir);
    ReadHandle handle = wave.openSource();

    EXPECT_EQ(WavePCM::renderedFrames(wave, {0, 200}, std::nullopt, handle), sourceBytes(wave, 0, 200));
    EXPECT_EQ(WavePCM::renderedFrames(wave, {37, 41}, std::nullopt, handle), sourceBytes(wave, 37, 41));
    EXPECT_TRUE(WavePCM::renderedFrames(wave, {5, 5}, std::nullopt, handle).empty());
    EXPECT_TRUE(WavePCM::renderedFrames(wave, {200, 200}, std::nullopt, handle).empty());

    const std::vector<FrameRange> outside = {{0, 201}, {199, 201}, {201, 201}, {10, 5},
                                             {0, std::numeric_limits<std::uint64_t>::max()}};
    for (const FrameRange& range : outside)
        EXPECT_EQ(thrownMessage([&] { WavePCM::renderedFrames(wave, range, std::nullopt, handle); }), outsideFile)
            << range.lower << " ..< " << range.upper;

    // The byte count of a range that cannot be addressed is refused before anything is read.
    WaveFile huge = wave;
    huge.frameCount = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(thrownMessage([&] { WavePCM::renderedFrames(huge, {0, std::uint64_t{1} << 62}, std::nullopt, handle); }),
              outsideFile);
}

TEST(RenderedFrames, ShortReadPassesTheReadersError) {
    TempDir dir;
    WaveFile wave = stereoRamp(dir);
    ReadHandle handle = wave.openSource();
    wave.frameCount += 10;  // a recording that claims more audio than its file holds
    EXPECT_EQ(thrownMessage([&] { WavePCM::renderedFrames(wave, {195, 205}, std::nullopt, handle); }),
              "读取到意外的文件尾。请检查原录音是否完整。");
}

TEST(RenderedFrames, FadesLinearlyFromTheEarlierAudio) {
    // Mono 16-bit: frames 0-9 hold -3000 (the earlier audio), frames 10-19 hold 3000.
    TempDir dir;
    std::vector<std::int64_t> values(10, -3000);
    values.resize(20, 3000);
    const WaveFile wave = writeRecording(dir / "fade.wav", pcmFormat(1, 48000, 16), pcmSamples(values, 2));
    ReadHandle handle = wave.openSource();
    const ClipCrossfade fade{{12, 17}, 2};  // five frames: positions 0 to 4, the last the segment's own

    struct Case {
        FrameRange frames;
        std::vector<std::int16_t> words;
    };
    const std::vector<Case> cases = {
        {{10, 20}, {3000, 3000, -3000, -1500, 0, 1500, 3000, 3000, 3000, 3000}},
        {{14, 16}, {0, 1500}},           // starts mid-fade without a copied frame
        {{11, 13}, {3000, -3000}},       // ends mid-fade
        {{16, 20}, {3000, 3000, 3000, 3000}},
        {{0, 12}, std::vector<std::int16_t>{-3000, -3000, -3000, -3000, -3000, -3000, -3000, -3000, -3000, -3000, 3000, 3000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames.lower) + " ..< " + std::to_string(c.frames.upper));
        EXPECT_EQ(words16(WavePCM::renderedFrames(wave, c.frames, fade, handle)), c.words);
    }

    // Two frames: the first becomes the earlier audio byte for byte, the second stays the segment's own.
    EXPECT_EQ(words16(WavePCM::renderedFrames(wave, {12, 14}, ClipCrossfade{{12, 14}, 0}, handle)),
              (std::vector<std::int16_t>{-3000, 3000}));
    // One frame: nothing but the copied frame.
    EXPECT_EQ(words16(WavePCM::renderedFrames(wave, {11, 14}, ClipCrossfade{{12, 13}, 0}, handle)),
              (std::vector<std::int16_t>{3000, -3000, 3000}));
}

TEST(RenderedFrames, MixesTheMiddleOfAThreeFrameFadeInEveryFormat) {
    struct Case {
        const char* name;
        Bytes format;
        int width;
        std::int64_t outgoing, own;  // stored words of the earlier audio and of the segment
    };
    const std::vector<Case> cases = {
        {"8-bit", pcmFormat(2, 48000, 8), 1, 28, 229},
        {"16-bit", pcmFormat(2, 48000, 16), 2, -20001, 12345},
        {"24-bit", pcmFormat(2, 48000, 24), 3, -8000001, 3333333},
        {"20-bit in 24", extensibleFormat(2, 48000, 24, 20), 3, -8000000, 3333328},
        {"32-bit", pcmFormat(2, 48000, 32), 4, -2000000001, 1999999999},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Frames 0-2: the earlier audio; frames 3-5: the segment, whose head [3, 6) fades from frame 0.
        std::vector<std::int64_t> values;
        for (int f = 0; f < 6; ++f)
            for (int ch = 0; ch < 2; ++ch) values.push_back(f < 3 ? c.outgoing : c.own);
        const WaveFile wave = writeRecording(dir / (std::string(c.name) + ".wav"), c.format, pcmSamples(values, c.width));
        ReadHandle handle = wave.openSource();
        const Bytes mixed = WavePCM::renderedFrames(wave, {3, 6}, ClipCrossfade{{3, 6}, 0}, handle);

        const SampleCodec codec(wave.format);
        const Bytes source = sourceBytes(wave, 0, 6);
        const auto p = static_cast<std::size_t>(wave.format.bytesPerFrame);
        Bytes expected = sourceBytes(wave, 0, 1);  // position 0: the earlier frame itself
        Bytes middle(p);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            const std::size_t at = ch * static_cast<std::size_t>(c.width);
            codec.write(0.5 * codec.read(source, p + at) + 0.5 * codec.read(source, 4 * p + at), middle, at);
        }
        expected.insert(expected.end(), middle.begin(), middle.end());
        const Bytes last = sourceBytes(wave, 5, 6);
        expected.insert(expected.end(), last.begin(), last.end());
        EXPECT_EQ(mixed, expected);
        EXPECT_NE(Bytes(mixed.begin() + static_cast<std::ptrdiff_t>(p), mixed.begin() + static_cast<std::ptrdiff_t>(2 * p)),
                  sourceBytes(wave, 4, 5));
    }
}

TEST(RenderedFrames, FloatFadesAreNotClamped) {
    TempDir dir;
    const WaveFile wave = writeRecording(dir / "float.wav", floatFormat(1, 48000, 32),
                                         floatSamples({4.0f, 4.0f, 4.0f, -2.0f, -2.0f, -2.0f}));
    ReadHandle handle = wave.openSource();
    const Bytes mixed = WavePCM::renderedFrames(wave, {3, 6}, ClipCrossfade{{3, 6}, 0}, handle);
    EXPECT_EQ(mixed, floatSamples({4.0f, 1.0f, -2.0f}));
}

TEST(RenderedFrames, PiecesConcatenateToOneCall) {
    TempDir dir;
    const WaveFile wave = stereoRamp(dir);
    ReadHandle handle = wave.openSource();
    const ClipCrossfade fade{{20, 40}, 120};
    const Bytes whole = WavePCM::renderedFrames(wave, {0, 60}, fade, handle);
    // Outside the incoming range the bytes are the source's; the first incoming frame is the earlier audio.
    const auto p = static_cast<std::ptrdiff_t>(wave.format.bytesPerFrame);
    EXPECT_EQ(Bytes(whole.begin(), whole.begin() + 20 * p), sourceBytes(wave, 0, 20));
    EXPECT_EQ(Bytes(whole.begin() + 20 * p, whole.begin() + 21 * p), sourceBytes(wave, 120, 121));
    EXPECT_EQ(Bytes(whole.begin() + 39 * p, whole.end()), sourceBytes(wave, 39, 60));

    std::vector<std::vector<std::uint64_t>> splits = {
        {0, 20, 60}, {0, 21, 39, 40, 60}, {0, 30, 60}, {0, 1, 19, 25, 26, 38, 41, 60}};
    std::vector<std::uint64_t> everyFrame;
    for (std::uint64_t f = 0; f <= 60; ++f) everyFrame.push_back(f);
    splits.push_back(everyFrame);
    Bytes scratch;
    for (const auto& split : splits) {
        SCOPED_TRACE(testing::PrintToString(split));
        Bytes joined, joinedInto;
        for (std::size_t i = 0; i + 1 < split.size(); ++i) {
            const FrameRange piece{split[i], split[i + 1]};
            const Bytes part = WavePCM::renderedFrames(wave, piece, fade, handle);
            joined.insert(joined.end(), part.begin(), part.end());
            Bytes into(WavePCM::renderedSize(wave, piece), 0x5A);
            WavePCM::renderedFramesInto(wave, piece, fade, handle, into, scratch);
            joinedInto.insert(joinedInto.end(), into.begin(), into.end());
        }
        EXPECT_EQ(joined, whole);
        EXPECT_EQ(joinedInto, whole);
    }

    Bytes wrongSize(4);
    EXPECT_THROW(WavePCM::renderedFramesInto(wave, {0, 2}, fade, handle, wrongSize, scratch), std::invalid_argument);
}

TEST(RenderedFrames, ReadsEarlierAudioOnlyWhereTheRangeMeetsTheFade) {
    TempDir dir;
    const WaveFile wave = stereoRamp(dir);
    ReadHandle handle = wave.openSource();
    // The earlier audio of this fade starts at the end of the recording, so any read of it fails:
    // a range that does not need it must not touch it.
    const ClipCrossfade fade{{50, 60}, 200};
    struct Case {
        FrameRange frames;
        bool meets;
    };
    const std::vector<Case> cases = {
        {{0, 50}, false}, {{45, 50}, false}, {{60, 100}, false}, {{60, 60}, false}, {{55, 55}, false},
        {{40, 51}, true}, {{59, 70}, true},  {{50, 60}, true},   {{0, 200}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames.lower) + " ..< " + std::to_string(c.frames.upper));
        if (c.meets) {
            EXPECT_EQ(thrownMessage([&] { WavePCM::renderedFrames(wave, c.frames, fade, handle); }), outsideFile);
            continue;
        }
        EXPECT_EQ(WavePCM::renderedFrames(wave, c.frames, fade, handle), sourceBytes(wave, c.frames.lower, c.frames.upper));
        // The handle stands right after the frames read: no second read happened.
        EXPECT_EQ(handle.position(), wave.audio.offset + c.frames.upper * 4);
    }

    // An earlier-audio start that would wrap around 64 bits is refused, not wrapped.
    const ClipCrossfade wrapping{{50, 60}, std::numeric_limits<std::uint64_t>::max() - 2};
    EXPECT_EQ(thrownMessage([&] { WavePCM::renderedFrames(wave, {55, 58}, wrapping, handle); }), outsideFile);
    // An empty incoming range never mixes.
    EXPECT_EQ(WavePCM::renderedFrames(wave, {40, 70}, ClipCrossfade{{50, 50}, 200}, handle), sourceBytes(wave, 40, 70));
}
