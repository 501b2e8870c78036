/*
 * Tests the audition player against fakes for tasks, main queue, timers and audio output, so a
 * test decides when each step happens. play() asks for a render; running that job leaves its
 * result on the main queue, and draining the queue puts a buffer on the fake output. A finished
 * buffer reports back over the same queue and makes room for another render. Running a job without
 * draining leaves a result in flight, which is how late results are staged after a stop or a
 * second play(). Source frames are recognised by the index stored in their samples.
 */
#include "Quenvale/workspace/PreviewPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <new>

#include "QuenvaleCore/recording/WavePCM.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "support/IndexedAudio.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"
#include "support/platform/FakePlatform.h"

namespace quenvale {
namespace {

using test::FakeAudioOutput;
using test::FakePlatform;
using test::frameRun;
using test::indexedFrames;
using Frames = std::vector<std::uint64_t>;

// A stereo float recording whose frames encode their index (support/IndexedAudio.h).
WaveFile indexedRecording(const test::TempDir& dir, std::uint32_t rate, std::uint64_t frames,
                          const std::string& name = "take.wav") {
    // The same name gives the same path, so two recordings that must exist together in one test
    // need different names. Writing "take.wav" again under a loaded WaveFile is how a later test
    // makes a recording change on disk.
    const auto path = dir / name;
    test::writeIndexedRecording(path, rate, frames);
    return WaveFile::open(path);
}

// Multiplying by 2^20 (1,048,576) undoes the scaling of indexed audio: a left sample of
// 100/1,048,576 gives frame 100. The right channel holds the negated index, so callers negate it
// first; converting a negative double to an unsigned integer would be undefined.
std::uint64_t frameOf(float left) { return static_cast<std::uint64_t>(std::ldexp(static_cast<double>(left), 20)); }

// With nothing deleted, a distance in the edited audio equals a distance in the source. A test
// that plays such a file from frame 0 can therefore compare the heard position with the cursor
// directly.
std::vector<Segment> wholeFile(const WaveFile& wave) {
    Segment s;
    s.index = 0;
    s.frames = FrameRange{0, wave.frameCount};
    s.namingRange = s.frames;
    return {s};
}

// Segments over the given source ranges; the audio between them counts as deleted.
std::vector<Segment> keeping(std::vector<FrameRange> ranges) {
    // Ranges are taken in the order given and are neither sorted nor checked, so the caller passes
    // them ascending and without overlap. Each index is the list's size before the push: 0, then
    // 1, and so on. An empty input gives an empty plan.
    std::vector<Segment> out;
    for (const FrameRange& r : ranges) {
        Segment s;
        s.index = static_cast<std::int64_t>(out.size());
        s.frames = r;
        s.namingRange = r;
        out.push_back(s);
    }
    return out;
}

// The source frames a buffer holds, or an empty list when it is not clean indexed audio.
Frames framesIn(const FakeAudioOutput::Buffer& buffer) { return indexedFrames(buffer.samples).value_or(Frames{}); }

// Joins the buffers in list order. A buffer that is not clean indexed audio adds no frames, so the
// joined list comes out too short and the comparison with the expected run fails instead of hiding
// the bad buffer.
Frames framesHeardIn(const std::vector<FakeAudioOutput::Buffer>& buffers) {
    Frames all;
    for (const auto& b : buffers) {
        const Frames f = framesIn(b);
        all.insert(all.end(), f.begin(), f.end());
    }
    return all;
}

std::vector<AudioOutput::Completion> kindsOf(const std::vector<FakeAudioOutput::Buffer>& buffers) {
    std::vector<AudioOutput::Completion> out;
    for (const auto& b : buffers) out.push_back(b.kind);
    return out;
}

// Chunks with more audio behind them are expected to be queued with the first kind, since their
// completion only makes room for another render. The last chunk of a stretch uses the second, and
// its completion ends the audition.
constexpr auto consumed = AudioOutput::Completion::dataConsumed;
constexpr auto playedBack = AudioOutput::Completion::dataPlayedBack;

// One player over the fakes, with the steps a test takes.
struct Bench {
    // Members are built in this order and destroyed in reverse. The player is made from
    // fake.platform(), so it must stay below the fake: that way it is built after the fake and
    // gone before it.
    test::TempDir dir;
    FakePlatform fake;
    PreviewPlayer player{fake.platform()};

    // Valid only once play() has found audio to play. Until then fake.output() is null, as the
    // tests of a stretch without kept audio check, and this would dereference it.
    FakeAudioOutput& out() { return *fake.output(); }
    // The oldest render not cancelled finishes and its result reaches the main thread.
    void render() {
        // The list of unfinished jobs still holds those whose stop was requested by a later play()
        // or stop(). Without the skip, a test that plays twice would spend its render on the
        // cancelled job of the first audition.
        for (std::size_t i : fake.tasks.unfinished(TaskPool::audition)) {
            if (fake.tasks.jobs()[i].stop.stop_requested()) continue;
            // Running the job only posts its result; the drain delivers it, and the player then
            // queues the buffer and may ask for its next render. A test that wants the result to
            // arrive late calls the task fake itself and leaves out the drain.
            fake.tasks.run(i);
            fake.queue.drain();
            return;
        }
        // FAIL, like ASSERT, returns from this helper only. The calling test goes on, with the
        // failure recorded.
        FAIL() << "no render is waiting";
    }
    // The output takes (or plays out) its oldest buffer and the completion reaches the main thread.
    void finish() {
        // Fails when nothing is queued, so a test that finishes one buffer too many is told so
        // instead of passing over it.
        ASSERT_TRUE(out().finishNext()) << "no buffer is queued";
        fake.queue.drain();
    }
    // Cancelled jobs are not counted, unlike in the list render() walks. Zero therefore means that
    // the current audition has asked for nothing more, either because three buffers wait or
    // because the stretch is fully rendered.
    std::size_t rendersWaiting() const { return fake.tasks.live(TaskPool::audition); }
    bool idle() const { return !player.playing() && !player.loading(); }
};

// The expected length is rate / 4 in whole numbers, held between 256 and 16,384. 800 / 4 = 200 is
// raised to 256, 1,028 / 4 = 257 is the first listed value above the floor, 65,535 / 4 truncates
// to 16,383, and 96,000 / 4 = 24,000 is cut to 16,384. The largest 32-bit rate checks that the
// upper bound still holds there.
TEST(PreviewPlayer, ChunkLengthIsAQuarterSecondWithinItsBounds) {
    const std::vector<std::pair<std::uint32_t, std::uint64_t>> cases = {
        {1, 256}, {800, 256}, {1024, 256}, {1028, 257}, {44100, 11025}, {48000, 12000},
        {65535, 16383}, {65536, 16384}, {96000, 16384}, {4'294'967'295u, 16384},
    };
    for (auto [rate, frames] : cases) EXPECT_EQ(PreviewPlayer::chunkLength(rate), frames) << rate;
}

TEST(PreviewPlayer, ChunksFollowTheRateAndTheSoundStartsWithTheSecond) {
    struct Case {
        std::uint32_t rate;
        std::uint64_t frames;
        std::uint64_t chunk;
    };
    // Each length makes two full chunks and a shorter third one: 612 = 256 + 256 + 100, 30,000 =
    // 12,000 + 12,000 + 6,000, and 40,000 = 16,384 + 16,384 + 7,232. The first rate uses the lower
    // bound, the last the upper one.
    const std::vector<Case> cases = {
        {800, 612, 256},
        {48000, 30000, 12000},
        {96000, 40000, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        Bench b;
        const WaveFile wave = indexedRecording(b.dir, c.rate, c.frames);
        // The output and its format are in place when play() returns, before any audio has been
        // rendered, so the format can be checked at once.
        b.player.play(wave, wholeFile(wave), 0, c.frames, Monitor::pair(0, 1));
        EXPECT_TRUE(b.player.loading());
        EXPECT_EQ(b.out().formats, std::vector<std::uint32_t>{c.rate});

        b.render();
        EXPECT_TRUE(b.player.loading()) << "one buffer of three does not start the sound";
        EXPECT_EQ(b.out().plays, 0);
        b.render();
        EXPECT_TRUE(b.player.playing());
        EXPECT_FALSE(b.player.loading());
        EXPECT_EQ(b.out().plays, 1);
        // The cursor clock starts together with the sound, at one tick every 0.04 seconds, and
        // only one timer has been made.
        EXPECT_EQ(b.fake.timers.intervals(), std::vector<double>{0.04});
        b.render();

        const auto& h = b.out().history;
        ASSERT_EQ(h.size(), 3u);
        EXPECT_EQ(framesIn(h[0]), frameRun(0, c.chunk));
        EXPECT_EQ(framesIn(h[1]), frameRun(c.chunk, c.chunk));
        EXPECT_EQ(framesIn(h[2]), frameRun(2 * c.chunk, c.frames - 2 * c.chunk));
        EXPECT_EQ(kindsOf(h), (std::vector{consumed, consumed, playedBack}));
        EXPECT_EQ(b.rendersWaiting(), 0u) << "nothing is left to render";
    }
}

TEST(PreviewPlayer, AShortStretchIsOneLastChunkThatStartsAtOnceAndEndsAtItsEnd) {
    test::TempDir dir;
    FakePlatform fake;
    PreviewPlayer player(fake.platform());
    // At rate 4,000 a chunk is 1,000 frames. The 500 frames from 100 to 600 fit into one, so the
    // first chunk is also the last, and the sound must start without waiting for a second buffer.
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
    // Samples are interleaved, so 500 stereo frames make 1,000 values. Index 998 is the left
    // sample of the last frame, 100 + 499 = 599; the end frame 600 itself is not played.
    ASSERT_EQ(out.history[0].samples.size(), 1000u);
    EXPECT_EQ(frameOf(out.history[0].samples[0]), 100u);
    EXPECT_EQ(frameOf(-out.history[0].samples[1]), 100u);
    EXPECT_EQ(frameOf(out.history[0].samples[998]), 599u);
    EXPECT_TRUE(player.playing());
    EXPECT_FALSE(player.loading());
    EXPECT_EQ(out.formats, std::vector<std::uint32_t>{4000});

    // The only buffer is the last one, so its completion ends the audition. The cursor lands on
    // the end frame although no timer has fired.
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
    // The third render fills the queue. Many chunks are left, so the missing fourth render comes
    // from the limit of three buffers and not from the end of the stretch.
    fake.tasks.runNext();
    fake.queue.drain();
    EXPECT_EQ(out.queue.size(), 3u);
    EXPECT_EQ(fake.tasks.live(TaskPool::audition), 0u) << "no render while three buffers wait";

    // One finished buffer opens one place, which asks for exactly one render. The cursor moves
    // only when the timer fires, and then reads 1,000, the length of the finished buffer.
    out.finishNext();
    fake.queue.drain();
    EXPECT_EQ(fake.tasks.live(TaskPool::audition), 1u);
    fake.timers.fire();
    EXPECT_EQ(player.frame(), 1000u);
    EXPECT_EQ(fake.timers.intervals(), std::vector<double>{0.04});
}

// Every interleaving of renders finishing and buffers completing keeps at most one render running
// and three buffers outstanding, and the buffers together hold the stretch exactly once, in order.
TEST(PreviewPlayer, StreamingNeverHasTwoRendersOrMoreThanThreeBuffers) {
    // Which step to take when both are possible: r = run the render, b = finish a buffer.
    const std::vector<std::string> schedules = {"r", "b", "rb", "bbr", "rrb", "brbbrr"};
    for (const std::string& schedule : schedules) {
        SCOPED_TRACE(schedule);
        Bench b;
        const WaveFile wave = indexedRecording(b.dir, 4000, 20500);  // 20 chunks of 1,000 and one of 500
        b.player.play(wave, wholeFile(wave), 0, 20500, Monitor::pair(0, 1));
        std::size_t step = 0;
        // The loop ends when no render waits and no buffer is queued. The two checks that follow
        // hold in every state it passes through, and the assertion on canRender or canFinish turns
        // a stall into a failure instead of an endless loop.
        while (b.rendersWaiting() > 0 || (b.fake.output() && !b.out().queue.empty())) {
            ASSERT_LE(b.rendersWaiting(), 1u);
            ASSERT_LE(b.out().queue.size(), 3u);
            if (b.rendersWaiting() == 1) {
                // A waiting render will become a buffer, so it counts towards the three: at most
                // two may be queued while one is pending.
                ASSERT_LE(b.out().queue.size(), 2u) << "a render started with three buffers outstanding";
            }
            const bool canRender = b.rendersWaiting() == 1;
            // The fake could finish a buffer before play was called on the output, but a real one
            // takes nothing until it plays. Until then only a render is allowed as the next step.
            const bool canFinish = b.out().plays == 1 && !b.out().queue.empty();
            ASSERT_TRUE(canRender || canFinish) << "the audition stalled";
            // Short-circuiting means that step advances only when both moves are possible, so a
            // forced move uses up no letter. With "rrb", two free choices render and the third
            // finishes a buffer, however many forced moves lie between.
            const bool render = canRender && (!canFinish || schedule[step++ % schedule.size()] == 'r');
            if (render) {
                b.render();
            } else {
                b.finish();
                // Finishing the last buffer ends the audition and its clock, so the cursor is
                // compared only while sound is on. Start 0 and a whole-file plan make the heard
                // count equal to the source frame.
                if (b.player.playing()) {
                    b.fake.timers.fire();
                    EXPECT_EQ(b.player.frame(), *b.out().heard) << "the cursor follows what was heard";
                }
            }
        }
        const auto& h = b.out().history;
        ASSERT_EQ(h.size(), 21u);
        EXPECT_EQ(framesHeardIn(h), frameRun(0, 20500));
        std::vector<AudioOutput::Completion> kinds(20, consumed);
        kinds.push_back(playedBack);
        EXPECT_EQ(kindsOf(h), kinds);
        // Under the "b" schedule the queue runs empty many times. The output must still have been
        // started and told to play only once.
        EXPECT_EQ(b.out().plays, 1);
        EXPECT_EQ(b.out().starts, 1);
        EXPECT_TRUE(b.idle());
        EXPECT_EQ(b.player.frame(), 20500u);
        EXPECT_EQ(b.player.endFrame(), 20500u);
        EXPECT_EQ(b.fake.timers.running(), 0u) << "the cursor clock ends with the audition";
    }
}

TEST(PreviewPlayer, AStopVoidsALateRenderOfTheOldAudition) {
    test::TempDir dir;
    FakePlatform fake;
    PreviewPlayer player(fake.platform());
    const WaveFile wave = indexedRecording(dir, 4000, 20000);
    player.play(wave, wholeFile(wave), 0, 20000, Monitor::pair(0, 1));
    // The render asked for by play() has not run yet. stop() must both request its cancellation
    // and ignore whatever it delivers when settle() lets the remaining work finish; the empty
    // history shows that no buffer was queued.
    player.stop(5000);
    EXPECT_EQ(fake.tasks.live(TaskPool::audition), 0u) << "the pending render was cancelled";
    fake.settle();
    EXPECT_TRUE(fake.output()->history.empty());
    EXPECT_FALSE(player.loading());
    EXPECT_EQ(player.frame(), 5000u);
}

TEST(PreviewPlayer, ASecondPlayWhileLoadingIgnoresTheFirstAuditionsLateRender) {
    Bench b;
    const WaveFile wave = indexedRecording(b.dir, 4000, 20000);
    // After one render of a long stretch the player is still loading, with one buffer queued and a
    // second render asked for. That puts three leftovers in the way of the next play(): the
    // buffer, the job and its result.
    b.player.play(wave, wholeFile(wave), 0, 20000, Monitor::pair(0, 1));
    b.render();
    ASSERT_TRUE(b.player.loading());
    // The first audition's second render finishes; its result waits on the main queue.
    ASSERT_TRUE(b.fake.tasks.runNext(TaskPool::audition));

    // The swapped channels make the second audition's audio different from the first's, so a
    // buffer rendered with the old monitor would show up in the samples and not only in the frame
    // numbers.
    b.player.play(wave, wholeFile(wave), 10000, 14000, Monitor::pair(1, 0));
    EXPECT_TRUE(b.player.loading());
    EXPECT_EQ(b.player.frame(), 10000u);
    EXPECT_EQ(b.player.endFrame(), 14000u);
    EXPECT_TRUE(b.out().queue.empty()) << "the first audition's buffer was dropped";
    b.fake.queue.drain();
    EXPECT_EQ(b.out().history.size(), 1u) << "the late render was not scheduled";
    EXPECT_EQ(b.rendersWaiting(), 1u) << "the second audition's render";

    // 4,000 frames make four chunks. Three renders fill the queue, and the fourth can be asked for
    // only after one buffer has finished, hence the finish() in between.
    b.render();
    b.render();
    b.render();
    b.finish();
    b.render();
    const auto& h = b.out().history;
    // The history keeps dropped buffers too: one from the first audition and four from the second.
    // The loop below therefore starts at index 1.
    ASSERT_EQ(h.size(), 5u);
    // The second audition swaps the channels: left is the negative index.
    std::vector<float> second;
    for (std::size_t i = 1; i < h.size(); ++i) second.insert(second.end(), h[i].samples.begin(), h[i].samples.end());
    // Swapping each pair back puts the positive index on the left again, which is the form
    // indexedFrames is given elsewhere. Writing the bound as i + 1 < size keeps the loop from
    // running past the end when the list is empty.
    for (std::size_t i = 0; i + 1 < second.size(); i += 2) std::swap(second[i], second[i + 1]);
    EXPECT_EQ(indexedFrames(second).value_or(Frames{}), frameRun(10000, 4000));
    EXPECT_EQ(b.out().plays, 1) << "only the second audition made sound";
    while (!b.out().queue.empty()) b.finish();
    EXPECT_TRUE(b.idle());
    EXPECT_EQ(b.player.frame(), 14000u);
}

TEST(PreviewPlayer, CompletionsOfAReplacedAuditionCountNothing) {
    Bench b;
    const WaveFile wave = indexedRecording(b.dir, 4000, 20000);
    b.player.play(wave, wholeFile(wave), 0, 20000, Monitor::pair(0, 1));
    b.render();
    b.render();
    b.render();
    ASSERT_EQ(b.out().queue.size(), 3u);
    // The output reports a buffer done just before the next play stops it.
    ASSERT_TRUE(b.out().finishNext());
    // The completion of the old buffer is already on the main queue when the new audition starts.
    // Counting it against the new one would make its queue look one shorter than it is.
    b.player.play(wave, wholeFile(wave), 5000, 20000, Monitor::pair(0, 1));
    b.fake.queue.drain();
    b.render();
    b.render();
    b.render();
    EXPECT_EQ(b.out().queue.size(), 3u);
    // 15,000 frames are 15 chunks, so there is more to render. Zero waiting renders means that the
    // player counts three buffers of its own.
    EXPECT_EQ(b.rendersWaiting(), 0u) << "the old completion would have let a fourth buffer in";
    EXPECT_TRUE(b.player.playing());
}

TEST(PreviewPlayer, StopLeavesTheCursorWhereTheSoundWasOrWhereItIsSent) {
    struct Case {
        const char* what;
        bool startPlaying;
        std::optional<std::uint64_t> heard;
        std::optional<std::uint64_t> at;
        std::uint64_t frame;
    };
    // Kept: 0..<1,000 and 3,000..<6,000; the audition starts at 500, so edited offset 800 is
    // source frame 3,300.
    const std::vector<Case> cases = {
        {"playing, no frame: where the sound was, without a timer tick", true, 800, std::nullopt, 3300},
        {"playing, before any frame was heard", true, 0, std::nullopt, 500},
        {"playing, to a frame", true, 800, 777, 777},
        {"loading, no frame: the start", false, std::nullopt, std::nullopt, 500},
        {"loading, to a frame", false, std::nullopt, 4242, 4242},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        const WaveFile wave = indexedRecording(b.dir, 4000, 6000);
        b.player.play(wave, keeping({{0, 1000}, {3000, 6000}}), 500, 6000, Monitor::pair(0, 1));
        if (c.startPlaying) {
            b.render();
            b.render();
            ASSERT_TRUE(b.player.playing());
        }
        // Overwrites the fake's own position without firing the timer, so stop() has to ask the
        // output where the sound is rather than use the cursor of the last tick.
        if (c.heard) b.out().heard = *c.heard;
        // A frame passed to stop() wins over the heard position: with 800 heard and 777 given, the
        // cursor is 777. Without one, a player that is still loading stays at its start.
        b.player.stop(c.at);
        EXPECT_EQ(b.player.frame(), c.frame);
        EXPECT_TRUE(b.idle());
        EXPECT_FALSE(b.out().isPlaying);
        EXPECT_TRUE(b.out().queue.empty());
        EXPECT_EQ(b.fake.tasks.live(TaskPool::audition), 0u);
        EXPECT_EQ(b.fake.timers.running(), 0u);
        b.fake.settle();
        EXPECT_EQ(b.player.frame(), c.frame) << "nothing late moves it";
    }
}

TEST(PreviewPlayer, TheCursorJumpsOverDeletedAudio) {
    Bench b;
    const WaveFile wave = indexedRecording(b.dir, 4000, 6000);
    const auto segments = keeping({{0, 1000}, {3000, 5000}});

    // 1,500 lies between the kept ranges, so the start moves on to 3,000, and the end 9,000 is cut
    // back to 5,000.
    b.player.play(wave, segments, 1500, 9000, Monitor::pair(0, 1));
    EXPECT_EQ(b.player.frame(), 3000u) << "a start inside deleted audio moves to the next kept frame";
    EXPECT_EQ(b.player.endFrame(), 5000u) << "the end is the last kept frame of the file";

    // Replaces the audition above before any of its renders ran, so the history read at the end of
    // the test belongs to this one alone.
    b.player.play(wave, segments, 0, 9000, Monitor::pair(0, 1));
    b.render();
    b.render();
    ASSERT_TRUE(b.player.playing());
    // 1,000 frames are kept before the gap, so 999 is still the same source frame and 1,000 is
    // already 3,000. All 3,000 kept frames end at 5,000, and a larger count such as 9,999 stays
    // there.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> heardToFrame = {
        {0, 0}, {999, 999}, {1000, 3000}, {1500, 3500}, {3000, 5000}, {9999, 5000},
    };
    for (auto [heard, frame] : heardToFrame) {
        b.out().heard = heard;
        b.fake.timers.fire();
        EXPECT_EQ(b.player.frame(), frame) << heard;
    }
    b.out().heard.reset();
    b.fake.timers.fire();
    EXPECT_EQ(b.player.frame(), 5000u) << "an output that cannot tell leaves the cursor";

    // The buffers hold the kept audio only, the second section straight after the first.
    while (b.rendersWaiting() > 0 || !b.out().queue.empty()) {
        if (b.rendersWaiting() > 0) b.render();
        else b.finish();
    }
    Frames expected = frameRun(0, 1000);
    const Frames second = frameRun(3000, 2000);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(framesHeardIn(b.out().history), expected);
    EXPECT_EQ(b.player.frame(), 5000u);
}

TEST(PreviewPlayer, TheFormatIsSetAgainOnlyWhenTheRateChanges) {
    Bench b;
    const WaveFile a = indexedRecording(b.dir, 48000, 100, "a.wav");
    const WaveFile a2 = indexedRecording(b.dir, 48000, 100, "a2.wav");
    const WaveFile c = indexedRecording(b.dir, 44100, 100, "c.wav");
    struct Step {
        const WaveFile* wave;
        std::vector<std::uint32_t> formats;
        std::optional<std::string> problem;
    };
    // Each list is the whole record of formats set so far. The second file shares the rate of the
    // first but not its path, so the rate alone decides whether the output is prepared again.
    const std::vector<Step> steps = {
        {&a, {48000}, std::nullopt},
        {&a2, {48000}, std::nullopt},
        {&c, {48000, 44100}, std::nullopt},
        {&c, {48000, 44100}, std::nullopt},
        {&a, {48000, 44100, 48000}, std::nullopt},
    };
    int starts = 0;
    for (const Step& s : steps) {
        b.player.play(*s.wave, wholeFile(*s.wave), 0, 100, Monitor::pair(0, 1));
        EXPECT_EQ(b.out().formats, s.formats);
        EXPECT_EQ(b.out().starts, ++starts) << "the output is started for every audition";
        EXPECT_EQ(b.player.problem(), s.problem);
    }
    EXPECT_EQ(b.fake.outputs.size(), 1u) << "one output, kept";

    // A rate the device refuses leaves the output unprepared: the next audition prepares it again,
    // even at the rate it had before.
    b.out().unsupportedRates = {44100};
    b.player.play(c, wholeFile(c), 0, 100, Monitor::pair(0, 1));
    EXPECT_EQ(b.player.problem(), std::optional<std::string>("音频设备无法试听此采样率。"));
    b.out().unsupportedRates.clear();
    b.player.play(a, wholeFile(a), 0, 100, Monitor::pair(0, 1));
    EXPECT_EQ(b.out().formats, (std::vector<std::uint32_t>{48000, 44100, 48000, 44100, 48000}));
    EXPECT_EQ(b.player.problem(), std::nullopt);
    EXPECT_TRUE(b.player.loading());
}

TEST(PreviewPlayer, AStretchWithoutKeptAudioPlaysNothing) {
    struct Case {
        const char* what;
        std::vector<FrameRange> kept;
        std::uint64_t from, to;
    };
    const std::vector<Case> cases = {
        {"an empty range", {{0, 6000}}, 100, 100},
        {"inside deleted audio", {{0, 1000}, {3000, 6000}}, 1200, 2800},
        {"from the end of the file", {{0, 6000}}, 6000, 9000},
        {"no segments", {}, 0, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        const WaveFile wave = indexedRecording(b.dir, 4000, 6000);
        // An old problem is set first to show that play() clears it even when there turns out to
        // be nothing to play.
        b.player.setProblem("旧的问题");
        b.player.play(wave, keeping(c.kept), c.from, c.to, Monitor::pair(0, 1));
        EXPECT_EQ(b.player.problem(), std::nullopt);
        // With no kept frame in the stretch, the cursor stays where the caller asked, even at
        // 1,200 inside deleted audio. It is not moved on to 3,000 as it would be if kept audio
        // followed within the stretch.
        EXPECT_EQ(b.player.frame(), c.from);
        EXPECT_TRUE(b.idle());
        EXPECT_EQ(b.fake.output(), nullptr) << "no output is made";
        EXPECT_TRUE(b.fake.tasks.jobs().empty());
    }
}

TEST(PreviewPlayer, FailuresGoToProblem) {
    test::TempDir dir;
    {
        FakePlatform fake;
        PreviewPlayer player(fake.platform());
        const WaveFile wave = indexedRecording(dir, 4000, 2000);
        // The recording has two channels, so channel 5 does not exist. play() itself accepts it;
        // the failure comes out of the render and reaches the player through the queue that
        // settle() works off.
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
        // A start error can be set only on an output that exists, so one play() creates it and the
        // next one meets the error on the same output.
        fake.output()->startError = "没有可用的音频输出设备。";
        player.play(wave, wholeFile(wave), 0, 2000, Monitor::pair(0, 1));
        EXPECT_EQ(player.problem(), std::optional<std::string>("无法启动试听。没有可用的音频输出设备。"));
        EXPECT_FALSE(player.loading());
    }
}

// Each failure stops the audition where its cursor is and leaves one sentence in `problem`.
TEST(PreviewPlayer, EveryFailureStopsWithItsSentence) {
    using Provoke = std::function<void(Bench&, const WaveFile&)>;
    struct Case {
        const char* what;
        Monitor monitor;
        Provoke provoke;  // after play() of 300..<8,000 (chunks of 1,000), which made the output
        std::string problem;
        std::uint64_t frame;
    };
    // Two renders start the sound and leave a third one waiting, which the cases can then let
    // fail. The heard count is relative to the start at 300: 1,200 gives frame 1,500 and 700 gives
    // 1,000.
    const auto playing = [](Bench& b, std::uint64_t heard) {
        b.render();
        b.render();
        ASSERT_TRUE(b.player.playing());
        b.out().heard = heard;
    };
    // Writes 9,000 frames over the 8,000 that the loaded WaveFile describes, so the next render
    // finds a file that no longer matches.
    const auto rewrite = [](Bench& b) { test::writeIndexedRecording(b.dir / "take.wav", 4000, 9000); };
    const auto startFails = [](std::string error) {
        // The inner function copies the error text, because the parameter is gone once startFails
        // returns, long before the case runs.
        return [error](Bench& b, const WaveFile& w) {
            b.out().startError = error;
            b.player.play(w, wholeFile(w), 300, 8000, Monitor::pair(0, 1));
        };
    };
    const std::string changed = "「take.wav」在导入后发生变化。请重新导入。";
    const std::vector<Case> cases = {
        {"the output does not start", Monitor::pair(0, 1), startFails("设备正忙。"), "无法启动试听。设备正忙。", 300},
        {"no output device", Monitor::pair(0, 1), startFails("没有可用的音频输出设备。"),
         "无法启动试听。没有可用的音频输出设备。", 300},
        {"a monitor channel the recording lacks", Monitor::pair(0, 2), [](Bench& b, const WaveFile&) { b.render(); },
         WavePCM::monitorChannelMessage, 300},
        {"the file changed before the first render", Monitor::pair(0, 1),
         [&](Bench& b, const WaveFile&) {
             rewrite(b);
             b.render();
         },
         changed, 300},
        {"the file changed during playback", Monitor::pair(0, 1),
         [&](Bench& b, const WaveFile&) {
             playing(b, 1200);
             rewrite(b);
             b.render();
         },
         changed, 1500},
        {"no memory for the chunk", Monitor::pair(0, 1),
         [](Bench& b, const WaveFile&) {
             // Ends the waiting job with an exception instead of running it, since a real
             // allocation failure could not be produced reliably. The drain then brings the
             // failure to the player.
             b.fake.tasks.fail(b.fake.tasks.unfinished().front(), std::make_exception_ptr(std::bad_alloc()));
             b.fake.queue.drain();
         },
         "无法分配试听缓冲。", 300},
        {"the output breaks during playback", Monitor::pair(0, 1),
         [&](Bench& b, const WaveFile&) {
             playing(b, 700);
             b.out().breakStream("声音服务已退出。");
             b.fake.queue.drain();
         },
         "试听已中断：声音服务已退出。", 1000},
        {"the output breaks while loading", Monitor::pair(0, 1),
         [](Bench& b, const WaveFile&) {
             b.render();
             b.out().breakStream("设备已拔出。");
             b.fake.queue.drain();
         },
         "试听已中断：设备已拔出。", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bench b;
        const WaveFile wave = indexedRecording(b.dir, 4000, 8000);
        b.player.play(wave, wholeFile(wave), 300, 8000, c.monitor);
        // The problem, the cursor and the cleanup are checked together, as each failure must also
        // cancel its render, stop the clock and empty the output's queue.
        c.provoke(b, wave);
        EXPECT_EQ(b.player.problem(), std::optional<std::string>(c.problem));
        EXPECT_EQ(b.player.frame(), c.frame);
        EXPECT_TRUE(b.idle());
        EXPECT_EQ(b.fake.tasks.live(TaskPool::audition), 0u);
        EXPECT_EQ(b.fake.timers.running(), 0u);
        EXPECT_TRUE(b.out().queue.empty());
        b.fake.settle();
        EXPECT_EQ(b.player.problem(), std::optional<std::string>(c.problem)) << "a stop alone leaves it";
    }
}

TEST(PreviewPlayer, ARateTheDeviceRefusesLeavesThePlayerIdleAtTheStart) {
    Bench b;
    const WaveFile wave = indexedRecording(b.dir, 4000, 8000);
    // This first audition creates the output and accounts for the one start checked below. The
    // second play() must end it, and its waiting render, even though the new rate is then refused.
    b.player.play(wave, wholeFile(wave), 0, 8000, Monitor::pair(0, 1));
    const WaveFile other = indexedRecording(b.dir, 192000, 8000, "other.wav");
    b.out().unsupportedRates = {192000};
    b.player.play(other, wholeFile(other), 250, 8000, Monitor::pair(0, 1));
    EXPECT_EQ(b.player.problem(), std::optional<std::string>("音频设备无法试听此采样率。"));
    EXPECT_EQ(b.player.frame(), 250u);
    EXPECT_TRUE(b.idle());
    EXPECT_EQ(b.out().starts, 1) << "the output is not started for a rate it cannot play";
    EXPECT_EQ(b.fake.tasks.live(), 0u);
}

TEST(PreviewPlayer, LateFailuresOfAnEndedAuditionChangeNothing) {
    Bench b;
    const WaveFile wave = indexedRecording(b.dir, 4000, 8000);

    // A stream failure reported after the audition was stopped.
    b.player.play(wave, wholeFile(wave), 0, 8000, Monitor::pair(0, 1));
    b.render();
    b.render();
    b.player.stop();
    // The stop came first, so the audition this report belongs to is over and the sentence must
    // not appear in problem.
    b.out().breakStream("设备已拔出。");
    b.fake.queue.drain();
    EXPECT_EQ(b.player.problem(), std::nullopt);

    // One reported by the old stream that arrives after the next audition began.
    b.player.play(wave, wholeFile(wave), 0, 8000, Monitor::pair(0, 1));
    b.render();
    b.render();
    b.out().breakStream("设备已拔出。");
    // The report was posted before this play() but is delivered after it. It must be matched to
    // the audition it came from: taken as news about the current one, it would stop a player that
    // is still loading.
    b.player.play(wave, wholeFile(wave), 4000, 8000, Monitor::pair(0, 1));
    b.fake.queue.drain();
    EXPECT_EQ(b.player.problem(), std::nullopt);
    EXPECT_TRUE(b.player.loading());

    // A render that failed after a stop, and the cancellation of a render cancelled by a stop.
    const std::size_t cancelled = b.fake.tasks.unfinished(TaskPool::audition).front();
    b.player.stop(0);
    EXPECT_TRUE(b.fake.tasks.jobs()[cancelled].stop.stop_requested());
    // Asking a job to stop does not remove it from the fake, which still runs it when told to.
    // Whatever it reports is delivered by the drain and must leave problem empty.
    b.fake.tasks.run(cancelled);
    b.fake.queue.drain();
    b.player.play(wave, wholeFile(wave), 0, 8000, Monitor::pair(0, 2));
    const std::size_t failing = b.fake.tasks.unfinished(TaskPool::audition).front();
    b.player.stop(0);
    b.fake.tasks.run(failing);
    b.fake.queue.drain();
    EXPECT_EQ(b.player.problem(), std::nullopt);
    EXPECT_TRUE(b.idle());
}

TEST(PreviewPlayer, ThePlayerCanGoWithWorkInFlight) {
    struct Case {
        const char* what;
        bool renderFinishedBeforehand;  // its result already waits on the main queue
    };
    for (const Case c : {Case{"a render still running", false}, Case{"a render result on its way", true}}) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        FakePlatform fake;
        // Held by pointer so that the player can be destroyed while the fakes, with their pending
        // work, live on.
        auto player = std::make_unique<PreviewPlayer>(fake.platform());
        const WaveFile wave = indexedRecording(dir, 4000, 8000);
        player->play(wave, wholeFile(wave), 0, 8000, Monitor::pair(0, 1));
        for (int i = 0; i < 2; ++i) {
            fake.tasks.runNext();
            fake.queue.drain();
        }
        ASSERT_TRUE(player->playing());
        // Two renders have started the sound, so this is the third, still waiting. Running it here
        // without a drain gives the second case, a result that is queued but not delivered.
        const std::size_t render = fake.tasks.unfinished().front();
        if (c.renderFinishedBeforehand) fake.tasks.run(render);
        FakeAudioOutput& out = *fake.output();
        ASSERT_TRUE(out.finishNext());        // a completion on its way
        out.breakStream("设备已拔出。");       // a failure report on its way
        player->setProblem("变化");            // a change delivery on its way
        ASSERT_GT(fake.queue.size(), 0u);

        // From here on, a queued callback that reached for the player would use a destroyed
        // object. Everything posted above is still in the queue and is delivered afterwards.
        player.reset();
        fake.outputs.clear();  // went with the player
        if (!c.renderFinishedBeforehand) {
            EXPECT_TRUE(fake.tasks.jobs()[render].stop.stop_requested()) << "the running render is asked to give up";
            fake.tasks.run(render);
        }
        fake.queue.drain();
        fake.timers.fire();
        EXPECT_EQ(fake.timers.running(), 0u);
        fake.settle();
    }
}

TEST(PreviewPlayer, ChangesArriveMergedAfterEachStep) {
    Bench b;
    const WaveFile wave = indexedRecording(b.dir, 4000, 3000);
    using P = PreviewPlayer::Property;
    std::vector<PropertySet> deliveries;
    auto sub = b.player.changes().subscribe(PropertySet::all(), [&](const PropertySet& changed) { deliveries.push_back(changed); });

    // The player is idle and has no problem, so neither call changes a value. The check is on the
    // queue itself, because an empty delivery would already be one too many.
    b.player.stop();
    b.player.setProblem(std::nullopt);
    EXPECT_EQ(b.fake.queue.size(), 0u) << "a stop and a write that change nothing notify nobody";

    // Sets a problem so that the play() below has one to clear; only then does P::problem belong
    // in its set. The clear() drops the delivery this write causes itself.
    b.player.setProblem("旧的问题");
    b.fake.queue.drain();
    deliveries.clear();
    b.player.play(wave, wholeFile(wave), 100, 600, Monitor::pair(0, 1));
    EXPECT_TRUE(deliveries.empty()) << "nothing is delivered inside the operation";
    b.fake.queue.drain();
    ASSERT_EQ(deliveries.size(), 1u);
    // One play() changes four properties and they arrive as one set: the cursor goes to 100, the
    // end to 600, loading turns on and the old problem goes.
    EXPECT_EQ(deliveries[0], (PropertySet{P::frame, P::loading, P::endFrame, P::problem}));

    // The 500 frames are one chunk, so a single render turns loading off and playing on. Both
    // changes come in one set, and the cursor is not in it because it still stands at 100.
    b.render();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[1], (PropertySet{P::loading, P::playing}));

    b.finish();
    ASSERT_EQ(deliveries.size(), 3u);
    // The end moves the cursor to 600 and turns playing off. The end frame keeps its value and is
    // not reported.
    EXPECT_EQ(deliveries[2], (PropertySet{P::frame, P::playing}));
}

}  // namespace
}  // namespace quenvale
