#include "Quenvale/workspace/PreviewPlayer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/TempDir.h"
#include "support/WavBuilder.h"
#include "support/platform/FakePlatform.h"

namespace quenvale {
namespace {

using test::FakeAudioOutput;
using test::FakePlatform;

// A stereo float recording whose left sample of frame i is i / 2^20 and whose right sample is the
// negative: order, channel swaps and off-by-one errors at chunk borders all show in a buffer.
WaveFile indexedRecording(const test::TempDir& dir, std::uint32_t rate, std::uint64_t frames) {
    std::vector<float> samples;
    samples.reserve(frames * 2);
    for (std::uint64_t i = 0; i < frames; ++i) {
        samples.push_back(static_cast<float>(std::ldexp(static_cast<double>(i), -20)));
        samples.push_back(static_cast<float>(-std::ldexp(static_cast<double>(i), -20)));
    }
    const auto path = dir / "take.wav";
    test::WavBuilder().fmt(test::floatFormat(2, rate, 32)).data(test::floatSamples(samples)).write(path);
    return WaveFile::open(path);
}

std::uint64_t frameOf(float left) { return static_cast<std::uint64_t>(std::ldexp(static_cast<double>(left), 20)); }

std::vector<Segment> wholeFile(const WaveFile& wave) {
    Segment s;
    s.index = 0;
    s.frames = FrameRange{0, wave.frameCount};
    s.namingRange = s.frames;
    return {s};
}

TEST(PreviewPlayer, ChunkLengthIsAQuarterSecondWithinItsBounds) {
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> cases = {
        {1, 256}, {800, 256}, {1024, 256}, {1028, 257}, {44100, 11025}, {48000, 12000},
        {65535, 16383}, {65536, 16384}, {96000, 16384}, {4'294'967'295u, 16384},
    };
    for (auto [rate, frames] : cases) EXPECT_EQ(PreviewPlayer::chunkLength(rate), frames) << rate;
}

TEST(PreviewPlayer, AShortStretchIsOneLastChunkThatStartsAtOnceAndEndsAtItsEnd) {
    test::TempDir dir;
    FakePlatform fake;
    PreviewPlayer player(fake.platform());
    const WaveFile wave = indexedRecording(dir, 4000, 3000);

    player.play(wave, wholeFile(wave), 100, 600, Monitor::pair(0, 1));
    EXPECT_TRUE(player.loading());
    EXPECT_EQ(player.frame(), 100u);
    EXPECT_EQ(player.endFrame(), 600u);
    ASSERT_EQ(fake.tasks.live(TaskPool::audition), 1u);
    fake.tasks.runNext();
    fake.queue.drain();

    FakeAudioOutput& out = *fake.output();
    ASSERT_EQ(out.history.size(), 1u);
    EXPECT_EQ(out.history[0].kind, AudioOutput::Completion::dataPlayedBack);
    ASSERT_EQ(out.history[0].samples.size(), 1000u);
    EXPECT_EQ(frameOf(out.history[0].samples[0]), 100u);
    EXPECT_EQ(frameOf(-out.history[0].samples[1]), 100u);
    EXPECT_EQ(frameOf(out.history[0].samples[998]), 599u);
    EXPECT_TRUE(player.playing());
    EXPECT_FALSE(player.loading());
    EXPECT_EQ(out.formats, std::vector<std::uint32_t>{4000});

    out.finishNext();
    fake.queue.drain();
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(player.frame(), 600u);
}

TEST(PreviewPlayer, ALongStretchStartsWithTwoBuffersAndKeepsAtMostThreeQueued) {
    test::TempDir dir;
    FakePlatform fake;
    PreviewPlayer player(fake.platform());
    const WaveFile wave = indexedRecording(dir, 4000, 20000);  // chunks of 1,000 frames
    player.play(wave, wholeFile(wave), 0, 20000, Monitor::pair(0, 1));

    fake.tasks.runNext();
    fake.queue.drain();
    FakeAudioOutput& out = *fake.output();
    EXPECT_EQ(out.queue.size(), 1u);
    EXPECT_TRUE(player.loading()) << "one buffer of many does not start the sound";
    EXPECT_EQ(out.plays, 0);

    fake.tasks.runNext();
    fake.queue.drain();
    EXPECT_TRUE(player.playing());
    EXPECT_EQ(out.plays, 1);
    fake.tasks.runNext();
    fake.queue.drain();
    EXPECT_EQ(out.queue.size(), 3u);
    EXPECT_EQ(fake.tasks.live(TaskPool::audition), 0u) << "no render while three buffers wait";

    out.finishNext();
    fake.queue.drain();
    EXPECT_EQ(fake.tasks.live(TaskPool::audition), 1u);
    fake.timers.fire();
    EXPECT_EQ(player.frame(), 1000u);
    EXPECT_EQ(fake.timers.intervals(), std::vector<double>{0.04});
}

TEST(PreviewPlayer, AStopVoidsALateRenderOfTheOldAudition) {
    test::TempDir dir;
    FakePlatform fake;
    PreviewPlayer player(fake.platform());
    const WaveFile wave = indexedRecording(dir, 4000, 20000);
    player.play(wave, wholeFile(wave), 0, 20000, Monitor::pair(0, 1));
    player.stop(5000);
    EXPECT_EQ(fake.tasks.live(TaskPool::audition), 0u) << "the pending render was cancelled";
    fake.settle();
    EXPECT_TRUE(fake.output()->history.empty());
    EXPECT_FALSE(player.loading());
    EXPECT_EQ(player.frame(), 5000u);
}

TEST(PreviewPlayer, FailuresGoToProblem) {
    test::TempDir dir;
    {
        FakePlatform fake;
        PreviewPlayer player(fake.platform());
        const WaveFile wave = indexedRecording(dir, 4000, 2000);
        player.play(wave, wholeFile(wave), 0, 2000, Monitor::pair(0, 5));
        fake.settle();
        EXPECT_FALSE(player.playing());
        EXPECT_TRUE(player.problem().has_value());
    }
    {
        FakePlatform fake;
        PreviewPlayer player(fake.platform());
        const WaveFile wave = indexedRecording(dir, 4000, 2000);
        player.play(wave, wholeFile(wave), 0, 0, Monitor::pair(0, 1));
        EXPECT_EQ(fake.output(), nullptr) << "no output is made for a stretch without audio";
        fake.outputs.clear();
        player.play(wave, wholeFile(wave), 0, 2000, Monitor::pair(0, 1));
        fake.output()->startError = "没有可用的音频输出设备。";
        player.play(wave, wholeFile(wave), 0, 2000, Monitor::pair(0, 1));
        EXPECT_EQ(player.problem(), std::optional<std::string>("无法启动试听。没有可用的音频输出设备。"));
        EXPECT_FALSE(player.loading());
    }
}

}  // namespace
}  // namespace quenvale
