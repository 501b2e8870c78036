/*
 * Runs editing commands against a small recording and checks what they leave behind: the manual
 * list, the mode, the current segment, the cursor, the status and the announced changes. The cases
 * set up an EditingWorkspace, place the player, drain the main queue so that earlier announcements
 * are gone, and then attach a Deliveries before the command under test. A command changes the
 * model at once, while its announcements appear after the queue is drained and a new overview
 * after settle has run the background load. Reading announcements before a drain, or attaching
 * before the set-up is drained, would therefore test the wrong thing.
 */
#include "Quenvale/workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "EditingWorkspace.h"
#include "support/ThrownMessage.h"

namespace quenvale::test {
namespace {

// The messages are compared character by character with the model's status, so a change of wording
// in the model has to be made here as well.
const std::string selectMessage = "请在分段模式中选中一个片段。";
const std::string cursorMessage = "请先点击片段内部，将光标放在要剪的位置。";
// Planted before a command, so that a status left alone, one cleared and one replaced can be told
// apart afterwards.
const std::string earlierStatus = "已导出 3 个文件";

// How the player stands when a command comes.
enum class Listening { idle, loading, playing };

// Puts the cursor at `frame`, with an audition of the whole file from there when asked.
void listen(EditingWorkspace& w, Listening listening, std::uint64_t frame) {
    // Stopping at a frame is enough to place the cursor; no audition is begun and both playing()
    // and loading() stay false.
    if (listening == Listening::idle) {
        w.player().stop(frame);
        return;
    }
    // The audition gets the whole file as one segment rather than the recording's own list, so the
    // playhead can also stand in audio that a manual list has deleted. After play the player is
    // still loading; startSound is what turns that into playing.
    w.player().play(w.wave, {cut(0, 0, w.wave.frameCount)}, frame, w.wave.frameCount, Monitor::pair(0, 1));
    if (listening == Listening::playing) w.startSound();
    // Checks the player itself, since the cases depend on loading and playing being two distinct
    // states at an exact frame.
    ASSERT_EQ(w.player().playing(), listening == Listening::playing);
    ASSERT_EQ(w.player().frame(), frame);
}

// While an audition loads or plays, a command takes the segment under the playhead, whatever the
// current index says. Delete is the exception and keeps to the current segment, so that listening
// elsewhere does not change what is removed.
TEST(WorkspaceModelEditing, ACommandActsUnderThePlayheadExceptDelete) {
    // The first five fields set the scene; index is the current segment before the command, and
    // the four fields from after onwards are the state expected behind it. A status of nullopt
    // means that the edit clears the earlier one.
    struct Case {
        const char* name;
        std::optional<List> manual;  // none: the automatic plan of five seconds
        ClipCommand command;
        Listening listening;
        std::uint64_t frame;
        std::optional<std::int64_t> index;
        List after;
        std::int64_t selection;
        std::uint64_t cursor;
        std::optional<std::string> status;
    };
    // The expected fade at the cut at 2000: it covers 2000..2010 of the later segment, and its
    // other side starts at 1990. The earlier segment therefore ends at 1990 instead of 2000 in the
    // list below.
    const ClipCrossfade fadeAt2000{FrameRange{2000, 2010}, 1990};
    // A fifth argument of cut is the range the segment had before it was shortened: trimming
    // 2000..3000 at 2500 gives 2000..2500 that still knows 2000..3000. A split selects the right
    // half, so the split at 2500 ends on index 3. The playhead at 2100 is 100 frames from the cut
    // at 2000 and 900 from the one at 3000, so the crossfade goes to 2000. Index 9 of five
    // segments counts as 4. Frame 1500 lies in no segment of the manual list, so the current
    // segment 0 decides.
    const std::vector<Case> cases = {
        {"trim end in the third segment while playing", std::nullopt, ClipCommand::trimEnd, Listening::playing, 2500, 0,
         {cut(0, 0, 1000), cut(1, 1000, 2000), cut(2, 2000, 2500, std::nullopt, FrameRange{2000, 3000}),
          cut(3, 3000, 4000), cut(4, 4000, 5000)},
         2, 2500, std::nullopt},
        {"delete keeps to the chosen segment while playing", std::nullopt, ClipCommand::delete_, Listening::playing,
         2500, 0,
         {cut(0, 1000, 2000, std::nullopt, FrameRange{1000, 2000}), cut(1, 2000, 3000), cut(2, 3000, 4000),
          cut(3, 4000, 5000)},
         0, 1000, std::nullopt},
        {"split in the third segment while loading", std::nullopt, ClipCommand::split, Listening::loading, 2500, 0,
         {cut(0, 0, 1000), cut(1, 1000, 2000), cut(2, 2000, 2500, std::nullopt, FrameRange{2000, 3000}),
          cut(3, 2500, 3000), cut(4, 3000, 4000), cut(5, 4000, 5000)},
         3, 2500, std::nullopt},
        {"crossfade at the cut nearer the playhead", std::nullopt, ClipCommand::crossfade, Listening::playing, 2100, 4,
         {cut(0, 0, 1000), cut(1, 1000, 1990, std::nullopt, FrameRange{1000, 2000}), cut(2, 2000, 3000, fadeAt2000),
          cut(3, 3000, 4000), cut(4, 4000, 5000)},
         2, 2000, WorkspaceModel::crossfadeDone},
        {"idle: the current segment", std::nullopt, ClipCommand::split, Listening::idle, 3500, 3,
         {cut(0, 0, 1000), cut(1, 1000, 2000), cut(2, 2000, 3000), cut(3, 3000, 3500, std::nullopt, FrameRange{3000, 4000}),
          cut(4, 3500, 4000), cut(5, 4000, 5000)},
         4, 3500, std::nullopt},
        {"a position past the end is the last segment", std::nullopt, ClipCommand::trimStart, Listening::idle, 4200, 9,
         {cut(0, 0, 1000), cut(1, 1000, 2000), cut(2, 2000, 3000), cut(3, 3000, 4000),
          cut(4, 4200, 5000, std::nullopt, FrameRange{4000, 5000})},
         4, 4200, std::nullopt},
        {"playhead in deleted audio: the current segment", List{cut(0, 0, 1000), cut(1, 2000, 3000)},
         ClipCommand::crossfade, Listening::loading, 1500, 0,
         {cut(0, 0, 990, std::nullopt, FrameRange{0, 1000}), cut(1, 2000, 3000, ClipCrossfade{FrameRange{2000, 2010}, 990})},
         1, 2000, WorkspaceModel::crossfadeDone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingWorkspace w;
        if (c.manual) w.setManual(*c.manual);
        WorkspaceModelAccess::setStatus(w.model, earlierStatus);
        w.model.setSegmentIndex(c.index);
        listen(w, c.listening, c.frame);
        // Counted after the audition has begun, so the comparison below sees just the load that
        // the command starts.
        const std::size_t loads = w.loadsStarted();
        // Takes the announcements of the set-up out of the queue; they would otherwise land in the
        // first delivery.
        w.fake.queue.drain();
        Deliveries deliveries(w.model);

        // The checks up to the next drain run before any queued work, so they show that list,
        // selection, cursor and status are already in place when edit returns.
        w.model.edit(c.command);
        ASSERT_TRUE(w.manual().has_value());
        EXPECT_EQ(*w.manual(), c.after);
        // The step must be in the history whatever the command was, since undo depends on it.
        EXPECT_TRUE(w.recording().edits.canUndo());
        EXPECT_EQ(w.model.segmentIndex(), std::optional<std::int64_t>(c.selection));
        EXPECT_EQ(w.player().frame(), c.cursor);
        // An edit ends the audition in both of its states: the list it was started with is no
        // longer the recording's list.
        EXPECT_FALSE(w.player().playing());
        EXPECT_FALSE(w.player().loading());
        EXPECT_EQ(w.model.status(), c.status);
        // The new overview is merely requested at this point; exactly one load is started for one
        // edit.
        EXPECT_TRUE(w.model.waveLoading());
        EXPECT_EQ(w.loadsStarted(), loads + 1);
        w.fake.queue.drain();
        // Everything that one edit changes arrives as a single set, so an observer does not see a
        // new list with an old status in between.
        ASSERT_EQ(deliveries.seen.size(), 1u);
        for (Property p : {Property::recordings, Property::status, Property::peaks})
            EXPECT_TRUE(deliveries.seen[0].contains(p)) << static_cast<int>(p);

        // The overview is drawn over the list the edit made.
        w.fake.settle();
        EXPECT_FALSE(w.model.waveLoading());
        EXPECT_EQ(w.model.peaks(), w.overview(c.after));
    }
}

// A refusal must leave no trace but its message: no undo step, no new list, no moved cursor, no
// stopped audition and no overview load. The state is copied before the command and compared
// afterwards.
TEST(WorkspaceModelEditing, ARefusedCommandOnlySetsStatus) {
    struct Case {
        const char* name;
        std::function<void(EditingWorkspace&)> setUp;
        ClipCommand command;
        Listening listening;
        std::uint64_t frame;
        std::optional<std::int64_t> index;
        std::string message;
        // Has a default so that the cases can leave it out; the segment limit case alone needs a
        // longer file.
        std::uint64_t frames = 5000;
    };
    // For the cases that use the automatic plan of five one-second segments as it is.
    const auto keep = [](EditingWorkspace&) {};
    // Frame 2000 is the first of segment 2, so trimming its start there would remove nothing, and
    // a split at 2500 misses the current segment 0, which ends at 1000. A target of 60 seconds
    // turns the five-second file into one segment, which has no cut to fade. The rename-only cases
    // show that delete is refused there too, although it needs no cursor inside the segment. In
    // the case without room the second segment is one frame long.
    const std::vector<Case> cases = {
        {"no current segment", keep, ClipCommand::split, Listening::idle, 500, std::nullopt, selectMessage},
        {"rename-only recording", [](EditingWorkspace& w) { w.model.setMode(RecordingMode::renameOnly); },
         ClipCommand::trimEnd, Listening::idle, 500, 0, selectMessage},
        {"rename-only recording while playing", [](EditingWorkspace& w) { w.model.setMode(RecordingMode::renameOnly); },
         ClipCommand::delete_, Listening::playing, 500, 0, selectMessage},
        {"cursor on the first frame of the segment under the playhead", keep, ClipCommand::trimStart,
         Listening::playing, 2000, 0, cursorMessage},
        {"cursor outside the current segment", keep, ClipCommand::split, Listening::idle, 2500, 0, cursorMessage},
        {"one segment only", [](EditingWorkspace& w) { w.model.setTarget("60"); }, ClipCommand::crossfade,
         Listening::idle, 500, 0, "交叉淡化需要两个片段。先用 B 切开录音。"},
        {"a cut that has a crossfade",
         [](EditingWorkspace& w) {
             // The later segment already carries a fade at the cut at 1000, where the playhead
             // stands, so a second one at the same place is refused.
             w.setManual({cut(0, 0, 990), cut(1, 1000, 2000, ClipCrossfade{FrameRange{1000, 1010}, 990})});
         },
         ClipCommand::crossfade, Listening::loading, 1000, 0, "这个切点已经有交叉淡化。"},
        {"no room for a crossfade", [](EditingWorkspace& w) { w.setManual({cut(0, 0, 1000), cut(1, 1000, 1001)}); },
         ClipCommand::crossfade, Listening::idle, 1000, 1, "切点两侧的可用样本不足，无法交叉淡化。"},
        {"a plan that cannot be made", [](EditingWorkspace& w) { w.model.setTarget(""); }, ClipCommand::split,
         Listening::idle, 500, 0, "请输入分段时长和短尾秒数。"},
        {"the segment limit",
         [](EditingWorkspace& w) {
             // Fills the list to exactly 100,000 segments of two frames, 0..2, 2..4 and so on,
             // which is why this case needs 200,000 frames. The cursor at frame 1 is properly
             // inside the first segment, so the limit is the one reason left to refuse the split.
             List list;
             for (std::int64_t i = 0; i < 100'000; ++i) {
                 list.push_back(cut(i, static_cast<std::uint64_t>(i) * 2, static_cast<std::uint64_t>(i) * 2 + 2));
             }
             w.setManual(list);
         },
         ClipCommand::split, Listening::idle, 1, 0, "一条录音最多可分成 100,000 段。", 200'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingWorkspace w(c.frames);
        // Runs before the status is planted and the index set, so nothing the set-up does to
        // either of them reaches the comparison.
        c.setUp(w);
        WorkspaceModelAccess::setStatus(w.model, earlierStatus);
        w.model.setSegmentIndex(c.index);
        listen(w, c.listening, c.frame);
        // Copies, not references: they have to keep the state from before the command.
        const std::optional<List> manual = w.manual();
        const RecordingMode mode = w.recording().mode;
        const EditingWorkspace::Peaks peaks = w.model.peaks();
        const std::size_t loads = w.loadsStarted();
        w.fake.queue.drain();
        Deliveries deliveries(w.model);

        w.model.edit(c.command);
        EXPECT_EQ(w.model.status(), std::optional<std::string>(c.message));
        EXPECT_EQ(w.manual(), manual);
        EXPECT_EQ(w.recording().mode, mode);
        EXPECT_FALSE(w.recording().edits.canUndo());
        EXPECT_EQ(w.model.segmentIndex(), c.index);
        // The playhead stays where it was, and the two checks after it make sure that an audition
        // keeps its state, loading or playing.
        EXPECT_EQ(w.player().frame(), c.frame);
        EXPECT_EQ(w.player().playing(), c.listening == Listening::playing) << "the audition goes on";
        EXPECT_EQ(w.player().loading(), c.listening == Listening::loading);
        EXPECT_EQ(w.loadsStarted(), loads);
        EXPECT_FALSE(w.model.waveLoading());
        EXPECT_EQ(w.model.peaks(), peaks);
        w.fake.queue.drain();
        // Exactly one delivery with the status in it; any further property would make an observer
        // redraw for a command that did nothing.
        EXPECT_EQ(deliveries.seen, std::vector<PropertySet>{PropertySet{Property::status}});
    }
}

// Without a selected recording the commands are silent: there is not even a refusal message,
// unlike a selected recording without a current segment.
TEST(WorkspaceModelEditing, WithoutASelectionNothingHappens) {
    EditingWorkspace w;
    WorkspaceModelAccess::setSelectedID(w.model, std::nullopt);
    // Index 2 and frame 2500 would make a valid split at the middle of the third segment, so the
    // missing selection is the one thing that stops it.
    w.model.setSegmentIndex(2);
    w.player().stop(2500);
    w.fake.queue.drain();
    Deliveries deliveries(w.model);

    w.model.edit(ClipCommand::split);
    w.model.undoEdit();
    w.model.setMode(RecordingMode::renameOnly);
    w.model.resetCuts();
    w.fake.queue.drain();
    EXPECT_TRUE(deliveries.seen.empty());
    EXPECT_EQ(w.manual(), std::nullopt);
    EXPECT_EQ(w.recording().mode, RecordingMode::split);
    EXPECT_EQ(w.model.status(), std::nullopt);
    EXPECT_EQ(w.player().frame(), 2500u);
}

// Follows two undo steps through mode changes. A step carries the mode, the current segment and
// the cursor it was made with, and undo returns to all of them.
TEST(WorkspaceModelEditing, UndoTakesBackTheNewestStepWithItsMode) {
    EditingWorkspace w;
    // Both are taken before the first edit and serve as the state that the later reset and the
    // undo steps must lead back to.
    const List plan = w.segments();
    const EditingWorkspace::Peaks whole = w.model.peaks();

    // Nothing to undo: silent.
    WorkspaceModelAccess::setStatus(w.model, earlierStatus);
    w.fake.queue.drain();
    {
        // The block ends the life of this observer before the edits below begin.
        Deliveries deliveries(w.model);
        w.model.undoEdit();
        w.fake.queue.drain();
        EXPECT_TRUE(deliveries.seen.empty());
        EXPECT_EQ(w.model.status(), std::optional<std::string>(earlierStatus));
    }

    // An edit, a switch to one whole-file output, a reset made there, and back to segments.
    w.model.setSegmentIndex(2);
    w.player().stop(2500);
    // First step: made in split mode on segment 2 with the cursor at 2500, which is what the last
    // undo has to bring back.
    w.model.edit(ClipCommand::split);
    const List split = *w.manual();
    w.fake.settle();
    w.model.setMode(RecordingMode::renameOnly);
    // Gives the reset a cursor of its own, 4200, so the two steps can be told apart by position.
    // The reset is the second step, made on the single segment of rename-only mode.
    w.player().stop(4200);
    w.model.resetCuts();
    EXPECT_EQ(w.manual(), std::nullopt);
    // Switching the mode makes no step of its own: after two undos at the end the history is
    // empty, although the mode was switched twice.
    w.model.setMode(RecordingMode::split);
    w.fake.settle();
    EXPECT_EQ(w.segments(), plan);

    // The state expected after one undo, in the order newest step first.
    struct Step {
        std::optional<List> manual;
        RecordingMode mode;
        std::optional<std::int64_t> selection;
        std::uint64_t cursor;
    };
    // The reset was made in rename-only mode on its single segment, the split in split mode.
    const std::vector<Step> steps = {
        {split, RecordingMode::renameOnly, 0, 4200},
        {std::nullopt, RecordingMode::split, 2, 2500},
    };
    for (const Step& step : steps) {
        // Moves the cursor away from both recorded positions, so that 4200 and 2500 can come from
        // nothing but the undo.
        w.player().stop(700);
        w.fake.queue.drain();
        Deliveries deliveries(w.model);
        w.model.undoEdit();
        EXPECT_EQ(w.manual(), step.manual);
        // The first undo happens in split mode and has to return to rename-only, because the reset
        // was made there.
        EXPECT_EQ(w.recording().mode, step.mode);
        EXPECT_EQ(w.model.segmentIndex(), step.selection);
        EXPECT_EQ(w.player().frame(), step.cursor);
        EXPECT_EQ(w.model.status(), std::optional<std::string>(WorkspaceModel::undoDone));
        w.fake.settle();
        EXPECT_TRUE(deliveries.saw(Property::recordings));
        EXPECT_TRUE(deliveries.saw(Property::peaks)) << "the overview is loaded again";
        // After the first undo a manual list exists, but rename-only mode shows the whole file;
        // after the second there is no manual list at all.
        EXPECT_EQ(w.model.peaks(), whole) << "both steps leave an unedited recording";
    }
    EXPECT_FALSE(w.recording().edits.canUndo());
}

// An edit on the automatic plan has no earlier manual list to return to. Undo goes back to the
// automatic plan if that still gives the segments the edit was made on; otherwise it puts those
// segments in as a manual list, so the user sees what was there before the edit.
TEST(WorkspaceModelEditing, UndoWithAPlanThatCannotBeMadeBringsTheFrozenPlanBack) {
    struct Case {
        std::string target;
        std::optional<List> manual;
    };
    const std::vector<Case> cases = {
        {"1", std::nullopt},        // the plan is as it was: back to the automatic plan
        {"", seconds(5)},     // no plan now: the plan the edit was made on, as a manual list
        {"2", seconds(5)},    // another plan now: the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EditingWorkspace w;
        w.model.setSegmentIndex(1);
        w.player().stop(1500);
        w.model.edit(ClipCommand::trimEnd);
        // Changes the plan after the edit. With "2" the automatic segments would be two seconds
        // long, so dropping the manual list would not restore the five one-second segments.
        w.model.setTarget(c.target);
        w.model.undoEdit();
        EXPECT_EQ(w.manual(), c.manual);
        EXPECT_EQ(w.model.status(), std::optional<std::string>(WorkspaceModel::undoDone));
        // With a manual list in place the segments can be read even when the target is empty,
        // since no plan has to be made for them.
        if (c.manual) {
            EXPECT_EQ(w.segments(), *c.manual);
        }
    }
}

// Covers setStart: which calls store a value, which announce it, and which become undo steps. The
// audition that is loading meanwhile must not notice any of it.
TEST(WorkspaceModelEditing, TheStartOverrideIsSetAndRestoredAsUndoSteps) {
    EditingWorkspace w;
    const WaveFile other = indexedRecording(w.dir / "other.wav", 3000);
    WorkspaceModelAccess::append(w.model, {importedRecording(other)});
    WorkspaceModelAccess::setStatus(w.model, earlierStatus);
    w.model.setSegmentIndex(3);
    // startSound is not called, so the player stays in its loading state through the whole test;
    // that is checked near the end.
    w.player().play(w.wave, w.segments(), 3200, 5000, Monitor::pair(0, 1));
    const std::size_t loads = w.loadsStarted();
    w.fake.queue.drain();

    // stored is the override expected on the selected recording, also in the cases that address
    // another one.
    struct Case {
        const char* name;
        std::optional<std::uint64_t> start;
        std::filesystem::path id;
        std::optional<std::uint64_t> stored;
        bool announced;
    };
    constexpr std::uint64_t tenThirty = 37'800'000;  // 10:30:00 at 1 kHz
    // The cases share one workspace and build on each other, so their order matters. The second
    // sets 10:30:00, the third and fourth leave it in place without an announcement, and the fifth
    // removes it. The last changes the other recording, which is announced although the selected
    // one keeps nullopt.
    const std::vector<Case> cases = {
        {"none on a recording without one", std::nullopt, w.wave.url, std::nullopt, false},
        {"a new start", tenThirty, w.wave.url, tenThirty, true},
        {"the same start again", tenThirty, w.wave.url, tenThirty, false},
        {"an unknown recording", 5, w.dir / "missing.wav", tenThirty, false},
        {"back to the file's own time", std::nullopt, w.wave.url, std::nullopt, true},
        {"another recording than the selected one", 1000, other.url, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Deliveries deliveries(w.model);
        // An id that belongs to no recording is passed over without an exception.
        EXPECT_NO_THROW(w.model.setStart(c.start, c.id));
        EXPECT_EQ(w.recording().edits.startOverride(), c.stored);
        w.fake.queue.drain();
        EXPECT_EQ(deliveries.seen, c.announced ? std::vector<PropertySet>{PropertySet{Property::recordings}}
                                               : std::vector<PropertySet>{});
    }
    EXPECT_EQ(w.model.recordings()[1].edits.startOverride(), std::optional<std::uint64_t>(1000));

    // A start whose end would leave 64 bits is refused, and nothing changes.
    const std::uint64_t tooLate = std::numeric_limits<std::uint64_t>::max() - 4999;
    EXPECT_EQ(thrownMessage([&] { w.model.setStart(tooLate, w.wave.url); }), "时间参考超出 64 位样本范围。");
    EXPECT_EQ(w.recording().edits.startOverride(), std::nullopt);

    // Neither the audition, the current segment, the overview nor the status moved.
    EXPECT_TRUE(w.player().loading());
    EXPECT_EQ(w.player().frame(), 3200u);
    EXPECT_EQ(w.model.segmentIndex(), std::optional<std::int64_t>(3));
    EXPECT_EQ(w.loadsStarted(), loads);
    EXPECT_EQ(w.model.status(), std::optional<std::string>(earlierStatus));

    // Two steps on the selected recording, newest first; the position passed with each comes back.
    w.model.undoEdit();
    EXPECT_EQ(w.recording().edits.startOverride(), std::optional<std::uint64_t>(tenThirty));
    EXPECT_EQ(w.player().frame(), 3200u);
    EXPECT_EQ(w.model.segmentIndex(), std::optional<std::int64_t>(3));
    w.model.undoEdit();
    EXPECT_EQ(w.recording().edits.startOverride(), std::nullopt);
    EXPECT_FALSE(w.recording().edits.canUndo());
}

// Returning to split mode picks the current segment again from the cursor. A cursor that stands in
// deleted audio moves forward to the next kept frame, or back to the end of the kept audio if
// nothing follows.
TEST(WorkspaceModelEditing, SwitchingTheModeRepicksTheSegmentAndLeavesDeletedAudio) {
    // Segments around a deleted second (1000..2000) and after a trimmed tail (3000..5000).
    const List kept = {cut(0, 0, 1000), cut(1, 2000, 3000)};
    // cursor is set while in rename-only mode; after and index are the state once split mode is
    // back.
    struct Case {
        std::uint64_t cursor;
        std::uint64_t after;
        std::optional<std::int64_t> index;
    };
    const std::vector<Case> cases = {
        {500, 500, 0},    // on kept audio: stays
        {1000, 2000, 1},  // the end of a segment, the next one current: to the kept audio after it
        {1500, 2000, 1},  // inside the deleted second: to the first kept frame after it
        {3000, 3000, 1},  // where the kept audio ends: stays, on the last segment
        {4000, 3000, 1},  // past all kept audio: to its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        EditingWorkspace w;
        w.setManual(kept);
        // Rename-only mode treats the file as one segment, so the cursor can be put anywhere in
        // 0..5000 before the manual list applies again.
        w.model.setMode(RecordingMode::renameOnly);
        EXPECT_EQ(w.segments(), List{cut(0, 0, 5000)});
        w.player().stop(c.cursor);
        w.model.setMode(RecordingMode::split);
        // Ranges exclude their upper end: frame 1000 is not part of 0..1000, so it counts as
        // deleted audio and moves to 2000, while 3000 has no kept audio after it and stays.
        EXPECT_EQ(w.player().frame(), c.after);
        EXPECT_EQ(w.model.segmentIndex(), c.index);
        EXPECT_FALSE(w.player().loading());
    }
}

// Both modes show the same overview as long as there is no manual list, so a switch announces new
// peaks just for an edited recording.
TEST(WorkspaceModelEditing, TheModeSwitchReloadsTheOverviewOnlyOverAManualList) {
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited);
        EditingWorkspace w;
        const EditingWorkspace::Peaks whole = w.model.peaks();
        if (edited) {
            w.model.setSegmentIndex(1);
            w.player().stop(1500);
            w.model.edit(ClipCommand::trimEnd);
            w.fake.settle();
            // The edited overview has to differ from the whole one, or the comparison after the
            // switch would prove nothing.
            ASSERT_NE(w.model.peaks(), whole);
        }
        w.player().play(w.wave, w.segments(), 3200, 5000, Monitor::pair(0, 1));
        // Neither switch may raise this count: the whole-file overview was loaded at the start and
        // is found in the cache.
        const std::size_t loads = w.loadsStarted();
        w.fake.queue.drain();

        // Choosing the mode it already has does not even stop the audition.
        Deliveries same(w.model);
        w.model.setMode(RecordingMode::split);
        w.fake.queue.drain();
        EXPECT_TRUE(same.seen.empty());
        EXPECT_TRUE(w.player().loading());

        Deliveries deliveries(w.model);
        w.model.setMode(RecordingMode::renameOnly);
        EXPECT_FALSE(w.player().loading());
        EXPECT_EQ(w.player().frame(), 3200u) << "stopped where it stood";
        // The single segment of rename-only mode has index 0, although the playhead stood in the
        // fourth second.
        EXPECT_EQ(w.model.segmentIndex(), std::optional<std::int64_t>(0));
        EXPECT_EQ(w.recording().mode, RecordingMode::renameOnly);
        w.fake.queue.drain();
        EXPECT_EQ(deliveries.saw(Property::peaks), edited);
        EXPECT_EQ(w.model.peaks(), whole) << "the whole file, from the cache";
        EXPECT_FALSE(w.model.waveLoading());
        EXPECT_EQ(w.loadsStarted(), loads);
    }
}

// Frame 1000 is both the end of segment 0 and the start of deleted audio. Which of the two counts
// depends on the current segment: with index 0 the cursor rests at its end, with index 1 it is
// outside its segment and moves to 2000.
TEST(WorkspaceModelEditing, ACursorParkedAtTheEndOfTheCurrentSegmentStays) {
    struct Case {
        std::int64_t index;
        std::uint64_t after;
        std::optional<std::int64_t> selected;
    };
    // The cursor at 1000: the end of the first segment, which deleted audio follows.
    const std::vector<Case> cases = {{0, 1000, 0}, {1, 2000, 1}};
    for (const Case& c : cases) {
        EditingWorkspace w;
        w.setManual({cut(0, 0, 1000), cut(1, 2000, 3000)});
        w.model.setSegmentIndex(c.index);
        w.player().stop(1000);
        // Calls the step directly, since a mode switch picks the segment again first and would not
        // let the test choose the index.
        WorkspaceModelAccess::snapCursorOutOfRemovedAudio(w.model, w.recording());
        EXPECT_EQ(w.player().frame(), c.after) << c.index;
        EXPECT_EQ(w.model.segmentIndex(), c.selected) << c.index;
    }
}

// A reset drops the manual list, stops the audition where it stands and picks the segment under
// the cursor in the automatic plan.
TEST(WorkspaceModelEditing, ResettingReturnsToTheAutomaticPlan) {
    struct Case {
        const char* name;
        bool edited;
        std::string target;
        std::uint64_t cursor;
        std::optional<std::int64_t> index;
    };
    // Frame 3500 lies in 3000..4000, index 3. Frame 5000 is the exclusive end of the file and lies
    // in no segment, so index 0 is taken. Without an edit the segment is still picked again, 2 for
    // frame 2500, and without a plan there is none to pick.
    const std::vector<Case> cases = {
        {"inside the fourth segment", true, "1", 3500, 3},
        {"at the very end of the file", true, "1", 5000, 0},
        {"nothing to reset", false, "1", 2500, 2},
        {"nothing to reset, and no plan", false, "", 2500, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditingWorkspace w;
        const EditingWorkspace::Peaks whole = w.model.peaks();
        if (c.edited) {
            // Trims the first segment to 500..1000, which gives the reset a manual list to remove
            // and the history a first step.
            w.model.setSegmentIndex(0);
            w.player().stop(500);
            w.model.edit(ClipCommand::trimStart);
            w.fake.settle();
        }
        const bool couldUndo = w.recording().edits.canUndo();
        w.model.setTarget(c.target);
        // Index 1 is expected in none of the cases, so a reset that left the selection alone would
        // be noticed.
        w.model.setSegmentIndex(1);
        w.player().play(w.wave, {cut(0, 0, 5000)}, c.cursor, 5000, Monitor::pair(0, 1));
        w.fake.queue.drain();
        Deliveries deliveries(w.model);

        w.model.resetCuts();
        EXPECT_EQ(w.manual(), std::nullopt);
        // A reset with nothing to remove must not add an empty step, which would make a later undo
        // appear to do nothing.
        EXPECT_EQ(w.recording().edits.canUndo(), couldUndo || c.edited);
        EXPECT_FALSE(w.player().loading());
        EXPECT_EQ(w.player().frame(), c.cursor);
        EXPECT_EQ(w.model.segmentIndex(), c.index);
        // The unedited overview comes from the cache at once.
        EXPECT_FALSE(w.model.waveLoading());
        EXPECT_EQ(w.model.peaks(), whole);
        w.fake.queue.drain();
        // The overview is announced even if there was nothing to reset, whereas the recordings are
        // announced just when a list was removed.
        EXPECT_TRUE(deliveries.saw(Property::peaks));
        EXPECT_EQ(deliveries.saw(Property::recordings), c.edited);
        EXPECT_FALSE(deliveries.saw(Property::status));
    }
}

// Lists are shared through handles and replaced, not altered in place. Comparing two SegmentList
// values asks for the same list, comparing through * asks for equal contents; the test uses both
// on purpose.
TEST(WorkspaceModelEditing, AListHandedOutNeverChangesAndUndoGivesBackTheVeryListItReplaced) {
    EditingWorkspace w;
    // The automatic plan: handed out again as it is, and back as it was after undoing the first edit.
    const SegmentList plan = w.model.segments(w.recording());
    EXPECT_EQ(w.model.segments(w.recording()), plan);
    w.model.setSegmentIndex(2);
    w.player().stop(2500);
    w.model.edit(ClipCommand::split);
    const SegmentList split = w.model.segments(w.recording());
    EXPECT_EQ(split, w.recording().edits.manualSegments()) << "the manual list is handed out, not a copy";
    EXPECT_EQ(*plan, seconds(5)) << "the plan the edit was made on is unchanged";

    // The split left index 3 current, the right half 2500..3000, so this delete removes that half:
    // six segments become five.
    w.model.edit(ClipCommand::delete_);
    const SegmentList deleted = w.model.segments(w.recording());
    ASSERT_EQ(deleted->size(), 5u);
    EXPECT_EQ(split->size(), 6u) << "a holder of the list before the edit still has it whole";
    EXPECT_EQ((*split)[3], cut(3, 2500, 3000));

    // Gives back the handle held since the split, so undo stores the replaced list itself rather
    // than building an equal one.
    w.model.undoEdit();
    EXPECT_EQ(w.model.segments(w.recording()), split);
    w.model.undoEdit();
    EXPECT_EQ(w.manual(), std::nullopt);
    EXPECT_EQ(w.model.segments(w.recording()), plan);
    // The left half still remembers 2000..3000 as the range it came from, and the undos have not
    // touched the list held here.
    EXPECT_EQ(*deleted, (List{cut(0, 0, 1000), cut(1, 1000, 2000), cut(2, 2000, 2500, std::nullopt, FrameRange{2000, 3000}),
                               cut(3, 3000, 4000), cut(4, 4000, 5000)}));
}

// Edit history belongs to the recording, not to the model: steps made on one must neither show up
// in nor disturb the other.
TEST(WorkspaceModelEditing, EachRecordingKeepsItsListAndHistoryWhileAnotherIsEdited) {
    EditingWorkspace w;
    const WaveFile other = indexedRecording(w.dir / "other.wav", 3000);
    WorkspaceModelAccess::append(w.model, {importedRecording(other)});
    // Puts the starting list in directly, which makes no undo step; undoing the split must
    // therefore end at this list.
    w.setManual(seconds(5));
    w.model.setSegmentIndex(1);
    w.player().stop(1500);
    w.model.edit(ClipCommand::split);
    const SegmentList first = w.recording().edits.manualSegments();
    ASSERT_EQ(first->size(), 6u);

    // The other recording is edited, and the first one, no longer selected, gets a new start.
    w.model.select(other.url);
    w.fake.settle();
    w.model.setSegmentIndex(0);
    w.player().stop(300);
    w.model.edit(ClipCommand::trimStart);
    // Addresses the first recording while the second is selected, and adds the newest step to the
    // history of the first.
    w.model.setStart(1000, w.wave.url);
    const Recording& second = w.model.recordings()[1];
    // The second file has 3000 frames, so three one-second segments; trimming at 300 shortens the
    // first and keeps the count.
    ASSERT_EQ(second.edits.manualSegments()->size(), 3u);
    EXPECT_EQ(second.edits.manualSegments()->front(), cut(0, 300, 1000, std::nullopt, FrameRange{0, 1000}));
    EXPECT_EQ(w.recording().edits.manualSegments(), first) << "a start takes nothing from the list";
    EXPECT_EQ(w.recording().edits.startOverride(), std::optional<std::uint64_t>(1000));

    // Undo acts on the selected recording only; back on the first, its own steps come back in order.
    const SegmentList otherList = second.edits.manualSegments();
    w.model.select(w.wave.url);
    w.fake.settle();
    // Takes back the start, the newest step of this recording, although the trim on the other one
    // was made between the split and the start.
    w.model.undoEdit();
    EXPECT_EQ(w.recording().edits.startOverride(), std::nullopt);
    EXPECT_EQ(w.recording().edits.manualSegments(), first);
    w.model.undoEdit();
    EXPECT_EQ(w.manual(), seconds(5));
    EXPECT_FALSE(w.recording().edits.canUndo());
    EXPECT_EQ(w.model.recordings()[1].edits.manualSegments(), otherList);
    EXPECT_TRUE(w.model.recordings()[1].edits.canUndo());
}

}  // namespace
}  // namespace quenvale::test
