/*
 * Drives playback through the workspace model and checks which stretches of the recording reach
 * the fake output. A test sets up an EditingWorkspace, parks the cursor or installs a manual list,
 * gives the model a command, and then compares the player's position and end with the ranges
 * heard. A command first leaves the player loading, and sound follows only once the fakes are run,
 * so the loading state and the start frame must be checked before heard(), which plays to the end.
 * Notifications wait in the fake queue as well and have to be drained before they are counted.
 */
#include "Quenvale/workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "EditingWorkspace.h"

namespace quenvale::test {
namespace {
using Runs = std::vector<FrameRange>;

// Kept: 0..1000 and 1000..2000 (contiguous), then 3000..4000 after a deleted second; the file's
// last second is trimmed away.
const List gapped = {cut(0, 0, 1000), cut(1, 1000, 2000), cut(2, 3000, 4000)};

TEST(WorkspaceModelAudition, SpacePausesWhereTheSoundWasAndResumesFromThere) {
    EditingWorkspace w;
    w.model.togglePlayback(w.wave);
    EXPECT_TRUE(w.player().loading());
    EXPECT_EQ(w.player().frame(), 0u);
    EXPECT_EQ(w.player().endFrame(), 5000u);
    // Takes the player from loading to playing. Until then a press cancels the load instead of
    // pausing sound, as the last lines of this test show.
    w.startSound();
    ASSERT_TRUE(w.player().playing());
    w.fake.output()->finishNext();  // one chunk of 256 frames heard
    w.fake.queue.drain();

    w.model.togglePlayback(w.wave);
    EXPECT_FALSE(w.player().playing());
    EXPECT_EQ(w.player().frame(), 256u);

    // The mark is an index into the output's history, so heard(mark) leaves out what was played
    // before the pause. A resume that began at 0 again would show up as a run other than
    // 256..5000.
    const std::size_t mark = w.mark();
    w.model.togglePlayback(w.wave);
    EXPECT_EQ(w.player().frame(), 256u);
    EXPECT_EQ(w.heard(mark), (Runs{{256, 5000}}));
    EXPECT_FALSE(w.player().playing());
    EXPECT_EQ(w.player().frame(), 5000u) << "the cursor rests at the end";

    // A press while the audition is still loading stops it too.
    w.model.togglePlayback(w.wave);
    // The cursor stood at 5000, the end, so this press starts again from the top, and cancelling
    // the load leaves it at frame 0.
    ASSERT_TRUE(w.player().loading());
    w.model.togglePlayback(w.wave);
    EXPECT_FALSE(w.player().loading());
    EXPECT_EQ(w.player().frame(), 0u);
}

TEST(WorkspaceModelAudition, PlayStartsAtTheCursorOrAgainFromTheTop) {
    struct Case {
        // Without a value the workspace keeps its automatic plan, which covers all 5000 frames.
        std::optional<List> manual;
        std::uint64_t cursor;
        Runs heard;
    };
    // Contiguous segments come out as one run: from the top, gapped gives 0..2000 and then
    // 3000..4000. A cursor at 1500 drops the first segment and half of the second, leaving
    // 1500..2000 before the jump over the deleted second.
    const std::vector<Case> cases = {
        {std::nullopt, 4999, {{4999, 5000}}},
        {std::nullopt, 5000, {{0, 5000}}},                           // at the end: from the top
        {gapped, 1500, {{1500, 2000}, {3000, 4000}}},
        {gapped, 2500, {{3000, 4000}}},                              // in deleted audio: from the next kept frame
        {gapped, 4000, {{0, 2000}, {3000, 4000}}},                   // at the end of the last segment
        {gapped, 4500, {{0, 2000}, {3000, 4000}}},                   // past it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        EditingWorkspace w;
        if (c.manual) w.setManual(*c.manual);
        // Stopping at a frame is how the tests park the cursor without any sound.
        w.player().stop(c.cursor);
        w.model.togglePlayback(w.wave);
        EXPECT_EQ(w.player().frame(), c.heard.front().lower);
        EXPECT_EQ(w.player().endFrame(), c.heard.back().upper);
        // The start and end frames alone would look the same if the deleted second were played;
        // only the list of runs shows that it is skipped. Each case has a new workspace, so the
        // history can be read from 0.
        EXPECT_EQ(w.heard(0), c.heard);
    }
}

TEST(WorkspaceModelAudition, NothingPlaysForAnotherFileOrWithoutSegments) {
    struct Case {
        const char* name;
        std::function<WaveFile(EditingWorkspace&)> wave;  // what the view passes
    };
    const std::vector<Case> cases = {
        {"a file that is not the selected one",
         [](EditingWorkspace& w) { return indexedRecording(w.dir / "other.wav", 5000); }},
        {"the selected name on another file",
         [](EditingWorkspace& w) {
             WaveFile swapped = w.wave;  // as after two files swapped their names
             // Only the inode differs, so a check by path alone would take this for the selected
             // file.
             swapped.fingerprint.inode += 1;
             return swapped;
         }},
        {"no selection",
         [](EditingWorkspace& w) {
             // The view may still hold the wave after the selection is gone, so the wave passed
             // here is the right one and only the missing selection can stop the commands.
             WorkspaceModelAccess::setSelectedID(w.model, std::nullopt);
             return w.wave;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingWorkspace w;
        const WaveFile wave = c.wave(w);
        w.player().stop(1500);
        // Empties the queue of notices caused by the setup, so the recorder below sees only what
        // the three commands cause.
        w.fake.queue.drain();
        Deliveries deliveries(w.model);

        w.model.togglePlayback(wave);
        w.model.hearCut(1000, wave);
        w.model.changeMonitor(Monitor::pair(1, 1), wave);
        EXPECT_FALSE(w.player().loading());
        EXPECT_EQ(w.player().frame(), 1500u);
        EXPECT_EQ(w.fake.output(), nullptr);
        // The monitor keeps its initial pair as well: a change asked for on behalf of another file
        // must not reach the selected one.
        EXPECT_EQ(w.model.monitor(), Monitor::pair(0, 1));
        // Without this drain the check below would pass even if a notice had been queued.
        w.fake.queue.drain();
        EXPECT_TRUE(deliveries.seen.empty());
    }

    // No segments to play: an empty segment-length field (no plan), or every segment deleted. No
    // sound and no message.
    const std::vector<std::function<void(EditingWorkspace&)>> empties = {
        [](EditingWorkspace& e) { e.model.setTarget(""); },
        [](EditingWorkspace& e) { e.setManual({}); },
    };
    for (const auto& empty : empties) {
        EditingWorkspace e;
        empty(e);
        e.model.togglePlayback(e.wave);
        e.model.hearCut(1000, e.wave);
        EXPECT_FALSE(e.player().loading());
        EXPECT_EQ(e.fake.output(), nullptr);
        EXPECT_EQ(e.model.status(), std::nullopt);
        EXPECT_EQ(e.player().problem(), std::nullopt);
    }
}

// The cut is found from the frame: it is the start of the first segment that begins at or after
// it. Frame 4000 therefore leads to the cut at 10000, while 10001 has no later start left and 500
// or 1000 leads to the first segment, which has nothing before it. At 1000 frames per second each
// side is at most 3000 frames and never reaches past its own segment, so deleted audio between the
// sides is skipped: 12000 gives 7000..10000 and 12000..15000.
TEST(WorkspaceModelAudition, HearingACutPlaysUpToThreeSecondsOfEachSide) {
    struct Case {
        const char* name;
        List segments;
        std::uint64_t frame;
        Runs heard;  // empty: nothing plays
    };
    const std::vector<Case> cases = {
        {"two contiguous segments of 10 s", {cut(0, 0, 10000), cut(1, 10000, 20000)}, 10000, {{7000, 13000}}},
        {"a frame inside the earlier segment", {cut(0, 0, 10000), cut(1, 10000, 20000)}, 4000, {{7000, 13000}}},
        {"an earlier segment of 2 s", {cut(0, 0, 2000), cut(1, 2000, 12000)}, 2000, {{0, 5000}}},
        {"a later segment of 1 s", {cut(0, 0, 10000), cut(1, 10000, 11000)}, 10000, {{7000, 11000}}},
        {"deleted audio between them", {cut(0, 0, 10000), cut(1, 12000, 20000)}, 12000, {{7000, 10000}, {12000, 15000}}},
        {"the second of three cuts", {cut(0, 0, 5000), cut(1, 5000, 10000), cut(2, 10000, 20000)}, 10000,
         {{7000, 13000}}},
        {"after the start of the last segment", {cut(0, 0, 10000), cut(1, 10000, 20000)}, 10001, {}},
        {"at the start of the first segment", {cut(0, 1000, 10000), cut(1, 10000, 20000)}, 1000, {}},
        {"before the first segment", {cut(0, 1000, 10000), cut(1, 10000, 20000)}, 500, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingWorkspace w(20000);
        w.setManual(c.segments);
        // Index 1 and cursor 300 are known values, so a change to either by a command that should
        // leave it alone is visible.
        w.model.setSegmentIndex(1);
        w.player().stop(300);

        w.model.hearCut(c.frame, w.wave);
        if (c.heard.empty()) {
            EXPECT_FALSE(w.player().loading());
            EXPECT_EQ(w.player().frame(), 300u);
            EXPECT_EQ(w.fake.output(), nullptr);
            // Leaves before front() and back() are called, which an empty vector does not allow.
            continue;
        }
        EXPECT_TRUE(w.player().loading());
        EXPECT_EQ(w.player().frame(), c.heard.front().lower);
        EXPECT_EQ(w.player().endFrame(), c.heard.back().upper);
        EXPECT_EQ(w.heard(0), c.heard);
        // The cursor ends where the excerpt ended; it does not go back to 300.
        EXPECT_EQ(w.player().frame(), c.heard.back().upper);
        EXPECT_EQ(w.model.segmentIndex(), std::optional<std::int64_t>(1)) << "the current segment stays";
    }
}

TEST(WorkspaceModelAudition, ChangingTheMonitorRestartsARunningAuditionOverTheSameRange) {
    EditingWorkspace w;
    w.fake.queue.drain();

    // Idle: only the monitor changes.
    {
        Deliveries deliveries(w.model);
        w.model.changeMonitor(Monitor::pair(0, 0), w.wave);
        EXPECT_EQ(w.model.monitor(), Monitor::pair(0, 0));
        EXPECT_FALSE(w.player().loading());
        EXPECT_EQ(w.fake.output(), nullptr);
        w.fake.queue.drain();
        EXPECT_EQ(deliveries.seen, std::vector<PropertySet>{PropertySet{Property::monitor}});
    }

    // One segment auditioned from its row, heard for a chunk, then the ears swapped.
    w.model.setSegmentIndex(2);
    // Starts the player directly, with one segment and its own range, since togglePlayback would
    // take the whole plan.
    w.player().play(w.wave, {w.segments()[2]}, 2000, 3000, w.model.monitor());
    w.startSound();
    w.fake.output()->finishNext();
    w.fake.queue.drain();
    w.fake.timers.fire();
    // One chunk of 256 frames after the start at 2000. The restart below has to begin at exactly
    // this frame.
    ASSERT_EQ(w.player().frame(), 2256u);

    const std::size_t mark = w.mark();
    w.model.changeMonitor(Monitor::pair(1, 0), w.wave);
    EXPECT_EQ(w.model.monitor(), Monitor::pair(1, 0));
    EXPECT_TRUE(w.player().loading());
    EXPECT_EQ(w.player().frame(), 2256u);
    // The end stays at 3000, the end of the auditioned segment, and does not become the file's end
    // at 5000.
    EXPECT_EQ(w.player().endFrame(), 3000u);
    EXPECT_EQ(w.heard(mark, 1), (Runs{{2256, 3000}}));
    // The first buffer after the restart. Left and right alternate, so indexes 2 and 3 are the two
    // ears of its second frame, and the signs tell the channels apart.
    const auto& first = w.fake.output()->history[mark].samples;
    EXPECT_LT(first[2], 0.0f) << "the right channel on the left ear";
    EXPECT_GT(first[3], 0.0f);
    EXPECT_EQ(w.model.segmentIndex(), std::optional<std::int64_t>(2));

    // Without a plan the running audition goes on as it was; only the monitor changes.
    w.player().play(w.wave, w.segments(), 0, 5000, w.model.monitor());
    w.startSound();
    w.model.setTarget("");
    // The play count shows a restart that the playing state alone would hide.
    const int plays = w.fake.output()->plays;
    w.model.changeMonitor(Monitor::pair(1, 1), w.wave);
    EXPECT_EQ(w.model.monitor(), Monitor::pair(1, 1));
    EXPECT_TRUE(w.player().playing());
    EXPECT_EQ(w.fake.output()->plays, plays);
}

// On a shared boundary the later segment wins, but where deleted audio follows, the segment that
// ends there is kept: 1000 gives index 1, and so does 2000.
TEST(WorkspaceModelAudition, SeekingWhileIdleMovesTheCursorAndTheCurrentSegment) {
    struct Case {
        std::uint64_t to;
        std::uint64_t cursor;
        std::optional<std::int64_t> index;
    };
    const std::vector<Case> cases = {
        {500, 500, 0},
        {1000, 1000, 1},                // a boundary: the later segment
        {2000, 2000, 1},                // the end of a segment before deleted audio: that segment
        {2500, 2500, std::nullopt},     // inside deleted audio: none
        {3000, 3000, 2},
        {4000, 4000, 2},                // the end of the last segment
        {4500, 4500, std::nullopt},     // trimmed away after it
        {9000, 5000, std::nullopt},     // beyond the file: clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        EditingWorkspace w;
        w.setManual(gapped);
        // Counted beforehand because the setup may have ended an edit too; the seek itself must
        // add exactly one.
        const int ended = w.fake.windows.endedEditing;
        w.model.seek(c.to, w.wave, gapped);
        EXPECT_EQ(w.fake.windows.endedEditing, ended + 1);
        EXPECT_EQ(w.player().frame(), c.cursor);
        EXPECT_EQ(w.model.segmentIndex(), c.index);
        EXPECT_FALSE(w.player().loading());
    }
}

TEST(WorkspaceModelAudition, SeekingWhileListeningGoesOnFromThere) {
    struct Case {
        const char* name;
        List auditioned;  // what the running audition plays, from its first frame
        std::uint64_t to;
        std::optional<std::int64_t> index;
        Runs heard;  // empty: stopped at the file's end
    };
    // An audition of one segment keeps its limits while the target lies inside it: 500 plays
    // 500..1000. A target past its end, such as 1500, continues over the whole list given to seek.
    const std::vector<Case> cases = {
        {"the whole recording", gapped, 1500, 1, {{1500, 2000}, {3000, 4000}}},
        {"into deleted audio", gapped, 2500, std::nullopt, {{3000, 4000}}},
        {"one segment, before its end", {gapped[0]}, 500, 0, {{500, 1000}}},
        {"one segment, past its end", {gapped[0]}, 1500, 1, {{1500, 2000}, {3000, 4000}}},
        {"the file's end", gapped, 5000, std::nullopt, {}},
        {"beyond the file's end", gapped, 7000, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingWorkspace w;
        w.setManual(gapped);
        w.player().play(w.wave, c.auditioned, c.auditioned.front().frames.lower, 5000, w.model.monitor());
        w.startSound();
        ASSERT_TRUE(w.player().playing());

        const std::size_t mark = w.mark();
        w.model.seek(c.to, w.wave, gapped);
        // The index follows the frame asked for, not the frame where sound resumes: seeking to
        // 2500 leaves no current segment although playback goes on from 3000.
        EXPECT_EQ(w.model.segmentIndex(), c.index);
        if (c.heard.empty()) {
            EXPECT_FALSE(w.player().playing());
            EXPECT_FALSE(w.player().loading());
            // A target of 7000 is clamped to the file's 5000 frames, and with nothing left to hear
            // the player stops there.
            EXPECT_EQ(w.player().frame(), 5000u);
            continue;
        }
        EXPECT_TRUE(w.player().loading());
        EXPECT_EQ(w.player().frame(), c.heard.front().lower);
        EXPECT_EQ(w.player().endFrame(), c.heard.back().upper);
        EXPECT_EQ(w.heard(mark), c.heard);
    }
}

}  // namespace
}  // namespace quenvale::test
