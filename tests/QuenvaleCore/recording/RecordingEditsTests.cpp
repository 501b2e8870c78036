/*
 * Checks manual edits of a recording's segment list: what each command makes of a list, when it
 * refuses, how undo steps back and which stored state is accepted. The list to edit is an argument
 * of apply, and the current automatic plan is one of undo, so a test with several edits feeds
 * manualSegments() into the next call. Single commands run as tables through expectCases, with
 * fresh edits for each case. The undo tests keep one value over many calls, because the history
 * those calls build up is what they check.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "QuenvaleCore/recording/RecordingEdits.h"
#include "support/Recordings.h"
#include "support/ThrownMessage.h"

namespace quenvale {

// Readable failure output for the tables below.
static void PrintTo(const Segment& s, std::ostream* out) {
    *out << "{" << s.index << " [" << s.frames.lower << "," << s.frames.upper << ")";
    if (s.crossfade)
        *out << " fade [" << s.crossfade->incoming.lower << "," << s.crossfade->incoming.upper << ") from "
             << s.crossfade->outgoingStart;
    *out << " name [" << s.namingRange.lower << "," << s.namingRange.upper << ")}";
}

// Both printers stand outside the unnamed namespace below. GoogleTest finds PrintTo by
// argument-dependent lookup in the namespace of the printed type, and that lookup does not reach
// into an unnamed namespace nested there.
static void PrintTo(const EditPosition& p, std::ostream* out) {
    *out << "{selection " << (p.selection ? std::to_string(*p.selection) : "none") << ", cursor " << p.cursor
         << ", " << rawValue(p.mode) << "}";
}

namespace {

using List = std::vector<Segment>;

// A list as the edit model takes it: shared, never changed; none stays none.
SegmentList shared(List list) { return std::make_shared<const List>(std::move(list)); }
// A null pointer and a pointer to an empty list mean different things to undo: null says that no
// plan can be computed, while an empty list counts as a plan that differs from the old one.
SegmentList shared(const std::optional<List>& list) { return list ? shared(*list) : nullptr; }

// The tests compare these texts whole, so rewording a refusal in the edit model means changing it
// here too. The last two, for a restored crossfade and for the start, are expected only when
// stored state is restored.
const std::string selectMessage = "请在分段模式中选中一个片段。";
const std::string cursorMessage = "请先点击片段内部，将光标放在要剪的位置。";
const std::string limitMessage = "一条录音最多可分成 100,000 段。";
const std::string twoSegmentsMessage = "交叉淡化需要两个片段。先用 B 切开录音。";
const std::string crossfadedMessage = "这个切点已经有交叉淡化。";
const std::string noRoomMessage = "切点两侧的可用样本不足，无法交叉淡化。";
const std::string restoredFadeMessage = "工作台中的交叉淡化范围有误。";
const std::string rangeMessage = "时间参考超出 64 位样本范围。";

constexpr std::uint64_t maxSamples = std::numeric_limits<std::uint64_t>::max();

// A segment whose naming key is its own frames unless another is given.
Segment piece(std::int64_t index, std::uint64_t lower, std::uint64_t upper,
              std::optional<ClipCrossfade> fade = std::nullopt, std::optional<FrameRange> naming = std::nullopt) {
    const FrameRange frames{lower, upper};
    return Segment{index, frames, fade, naming.value_or(frames)};
}

// The range is where the fade plays, in frames of the recording; the earlier audio it blends in is
// as long and begins at outgoingStart. With fade(1000, 1480, 520), the 480 frames from 1000 to
// 1479 are mixed with frames 520 to 999.
ClipCrossfade fade(std::uint64_t lower, std::uint64_t upper, std::uint64_t outgoingStart) {
    return ClipCrossfade{FrameRange{lower, upper}, outgoingStart};
}

// `count` back-to-back segments of `length` frames from frame 0, as the automatic plan makes them.
List contiguous(std::uint64_t length, std::size_t count) {
    List list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) list.push_back(piece(static_cast<std::int64_t>(i), i * length, (i + 1) * length));
    return list;
}

// The mode defaults to split because the commands are refused in rename-only mode.
EditPosition at(std::optional<std::int64_t> selection, std::uint64_t cursor,
                RecordingMode mode = RecordingMode::split) {
    return EditPosition{selection, cursor, mode};
}

// One row of a command table. For a refusal, `expected` and `returned` stay empty and are not
// looked at, because expectCases chooses its branch by `message` alone.
struct EditCase {
    const char* name;
    List list;
    EditPosition position;
    List expected;          // the manual list after the command
    EditPosition returned;  // where the selection and cursor go
    std::string message = {};  // the refusal; empty when the command succeeds
    // Only the crossfade table sets another rate, since the length of a new fade is derived from
    // it.
    std::uint32_t rate = 48000;
};

EditCase refused(const char* name, List list, EditPosition position, std::string message, std::uint32_t rate = 48000) {
    return EditCase{name, std::move(list), position, {}, {}, std::move(message), rate};
}

// Each case runs on fresh edits over an automatic plan; a refusal must leave them untouched.
void expectCases(ClipCommand command, const std::vector<EditCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingEdits edits;
        if (c.message.empty()) {
            const EditPosition returned = edits.apply(command, shared(c.list), c.position, c.rate);
            EXPECT_EQ(returned, c.returned);
            // An assertion, not an expectation, because the next line dereferences the list. When
            // it fails it leaves expectCases, so the remaining rows of that table do not run.
            ASSERT_TRUE(edits.manualSegments());
            EXPECT_EQ(*edits.manualSegments(), c.expected);
            EXPECT_TRUE(edits.canUndo());
        } else {
            EXPECT_EQ(test::thrownMessage([&] { edits.apply(command, shared(c.list), c.position, c.rate); }), c.message);
            EXPECT_FALSE(edits.manualSegments());
            EXPECT_FALSE(edits.canUndo());
        }
    }
}

const List three = contiguous(1000, 3);  // [0,1000) [1000,2000) [2000,3000)
// The second segment carries a crossfade over its first 480 frames, cut from the first.
const List faded = {piece(0, 0, 520), piece(1, 1000, 2000, fade(1000, 1480, 520)), piece(2, 2000, 3000)};

// The selection and mode are checked before anything a single command asks for. An empty list
// therefore gives the selection message even for crossfade, which otherwise asks for two segments,
// and for delete, which does not look at the cursor. In the other rows the cursor, 1500, lies
// inside the middle segment, so it cannot be the cause of the refusal.
TEST(RecordingEditsApply, EveryCommandNeedsASelectedSegmentInSplitMode) {
    const std::vector<EditCase> cases = {
        refused("rename-only mode", three, at(1, 1500, RecordingMode::renameOnly), selectMessage),
        refused("no selection", three, at(std::nullopt, 1500), selectMessage),
        refused("negative selection", three, at(-1, 1500), selectMessage),
        refused("selection past the list", three, at(3, 1500), selectMessage),
        refused("empty list", {}, at(0, 0), selectMessage),
    };
    for (const ClipCommand command :
         {ClipCommand::trimStart, ClipCommand::split, ClipCommand::trimEnd, ClipCommand::crossfade, ClipCommand::delete_}) {
        SCOPED_TRACE(static_cast<int>(command));
        expectCases(command, cases);
    }
}

// The cursor becomes the first frame kept, so it must lie strictly inside the selected segment:
// for [1000,2000) the valid places are 1001 to 1999. A cursor in a neighbour is refused and does
// not move the selection. A fade over [1000,1480) survives a trim to 1479, where one frame still
// overlaps, and goes at 1480, where none does.
TEST(RecordingEditsApply, TrimStart) {
    expectCases(ClipCommand::trimStart, {
        refused("cursor on the first frame", three, at(1, 1000), cursorMessage),
        refused("cursor on the end", three, at(1, 2000), cursorMessage),
        refused("cursor in the next segment", three, at(1, 2500), cursorMessage),
        refused("cursor in the previous segment", three, at(1, 10), cursorMessage),
        {"one frame in loses one frame and keeps the naming key", three, at(1, 1001),
         {piece(0, 0, 1000), piece(1, 1001, 2000, std::nullopt, FrameRange{1000, 2000}), piece(2, 2000, 3000)},
         at(1, 1001)},
        {"a crossfade that still overlaps stays unchanged", faded, at(1, 1479),
         {faded[0], piece(1, 1479, 2000, fade(1000, 1480, 520), FrameRange{1000, 2000}), faded[2]}, at(1, 1479)},
        {"a crossfade trimmed away goes", faded, at(1, 1480),
         {faded[0], piece(1, 1480, 2000, std::nullopt, FrameRange{1000, 2000}), faded[2]}, at(1, 1480)},
    });
}

// The cursor becomes the exclusive end, so the frame under it is dropped: a cut at 1999 keeps 1000
// to 1998. A trim can leave a fade that reaches past its segment, as [1000,1480) does over
// [1000,1200). The crossfade command has to cope with that shape, which fadeBeyondEnd covers
// below.
TEST(RecordingEditsApply, TrimEnd) {
    expectCases(ClipCommand::trimEnd, {
        refused("cursor on the first frame", three, at(1, 1000), cursorMessage),
        refused("cursor on the end", three, at(1, 2000), cursorMessage),
        {"one frame before the end", three, at(1, 1999),
         {piece(0, 0, 1000), piece(1, 1000, 1999, std::nullopt, FrameRange{1000, 2000}), piece(2, 2000, 3000)},
         at(1, 1999)},
        {"the crossfade is kept, never clipped to the shorter frames", faded, at(1, 1200),
         {faded[0], piece(1, 1000, 1200, fade(1000, 1480, 520), FrameRange{1000, 2000}), faded[2]}, at(1, 1200)},
        {"the last segment", three, at(2, 2001),
         {piece(0, 0, 1000), piece(1, 1000, 2000), piece(2, 2000, 2001, std::nullopt, FrameRange{2000, 3000})},
         at(2, 2001)},
    });
}

// The selection moves to the second half, whose naming key is its own frames. A fade goes to both
// halves with its numbers unchanged, even where it begins before the second half: at frame 1200
// the mix must go on from position 200 of 480, not start again. The rendering tests rely on the
// same rule when pieces that share one fade must join up to the bytes of a single call.
TEST(RecordingEditsApply, Split) {
    List five = contiguous(1000, 5);
    five[2].namingRange = FrameRange{1950, 3000};  // a key kept from an earlier trim
    // The cursor used with this list, 5, lies inside [0,10), so nothing but the segment limit can
    // refuse the split.
    const List full = contiguous(10, 100'000);
    List almostFull = contiguous(10, 99'999);
    List grown = almostFull;
    grown[0] = piece(0, 0, 5, std::nullopt, FrameRange{0, 10});
    grown.insert(grown.begin() + 1, piece(1, 5, 10));
    // The two halves already carry 0 and 1. The segments after them were copied with their old
    // numbers, one too low since the insertion.
    for (std::size_t i = 2; i < grown.size(); ++i) grown[i].index = static_cast<std::int64_t>(i);

    expectCases(ClipCommand::split, {
        {"the later segments move up one place; the first half keeps its key", five, at(2, 2400),
         {piece(0, 0, 1000), piece(1, 1000, 2000), piece(2, 2000, 2400, std::nullopt, FrameRange{1950, 3000}),
          piece(3, 2400, 3000), piece(4, 3000, 4000), piece(5, 4000, 5000)},
         at(3, 2400)},
        {"inside the crossfade both halves keep it", faded, at(1, 1200),
         {faded[0], piece(1, 1000, 1200, fade(1000, 1480, 520), FrameRange{1000, 2000}),
          piece(2, 1200, 2000, fade(1000, 1480, 520)), piece(3, 2000, 3000)},
         at(2, 1200)},
        {"after the crossfade only the first half keeps it", faded, at(1, 1480),
         {faded[0], piece(1, 1000, 1480, fade(1000, 1480, 520), FrameRange{1000, 2000}), piece(2, 1480, 2000),
          piece(3, 2000, 3000)},
         at(2, 1480)},
        refused("cursor on the first frame", three, at(1, 1000), cursorMessage),
        refused("cursor on the end", three, at(1, 2000), cursorMessage),
        refused("a list of 100,000 segments", full, at(0, 5), limitMessage),
        {"a list grows to exactly 100,000", almostFull, at(0, 5), grown, at(1, 5)},
    });
}

// Two back-to-back segments of `length` frames after a crossfade of `n` frames.
List joined(std::uint64_t length, std::uint64_t n) {
    // The earlier segment gives up its last `n` frames to the fade but keeps its full naming key.
    // joined(1000, 480) holds [0,520) named [0,1000), then [1000,2000) with a fade over
    // [1000,1480) from frame 520.
    return {piece(0, 0, length - n, std::nullopt, FrameRange{0, length}),
            piece(1, length, 2 * length, fade(length, length + n, length - n))};
}

// Two choices are tested: which cut, and how long the fade is. A middle segment takes the nearer
// cut, with a tie going to the one before. The length is the rate divided by 100, rounded to the
// nearest frame and at least 2: 250 Hz gives 2.5, so 3; 249 Hz gives 2.49, so 2; 1 Hz gives 0,
// raised to 2. The audio on both sides can shorten it, and when fewer than 2 frames remain the
// command is refused. The later segment ends up selected, with the cursor on its first frame.
TEST(RecordingEditsApply, Crossfade) {
    // Unlike in `faded`, the shortened first segment keeps the naming key [0,1000) it had before
    // the command.
    const List cutAfterFirst = {piece(0, 0, 520, std::nullopt, FrameRange{0, 1000}),
                                piece(1, 1000, 2000, fade(1000, 1480, 520)), piece(2, 2000, 3000)};
    const List cutBeforeLast = {piece(0, 0, 1000), piece(1, 1000, 1520, std::nullopt, FrameRange{1000, 2000}),
                                piece(2, 2000, 3000, fade(2000, 2480, 1520))};
    // The earlier segment's own fade ends at 1480 and the segment at 1600, so only 120 frames are
    // free to give away. The new fade is [2000,2120) from frame 1480, not the 480 frames the rate
    // asks for.
    const List ownFade = {piece(0, 0, 520), piece(1, 1000, 1600, fade(1000, 1480, 520)), piece(2, 2000, 3000)};
    // Here the earlier fade ends at 1480, past the segment's end at 1400. The free length, 1400 -
    // 1480, is below zero and would wrap to a huge number in unsigned arithmetic, so this row
    // guards that subtraction.
    const List fadeBeyondEnd = {piece(0, 0, 520), piece(1, 1000, 1400, fade(1000, 1480, 520)), piece(2, 2000, 3000)};
    // Long enough that the segments do not limit the fade at the largest 32-bit rate, where
    // 4,294,967,295 / 100 rounds to 42,949,673. Rounding by adding 50 in 32 bits would wrap around
    // and give the minimum of 2 frames instead.
    const std::uint64_t wide = 100'000'000;

    expectCases(ClipCommand::crossfade, {
        refused("a single segment", {piece(0, 0, 1000)}, at(0, 500), twoSegmentsMessage),
        {"first selected: the cut after it, wherever the cursor", three, at(0, 0), cutAfterFirst, at(1, 1000)},
        {"last selected: the cut before it, wherever the cursor", three, at(2, 2999), cutBeforeLast, at(2, 2000)},
        {"middle, cursor exactly halfway: the cut before", three, at(1, 1500), cutAfterFirst, at(1, 1000)},
        {"middle, cursor one past halfway: the cut after", three, at(1, 1501), cutBeforeLast, at(2, 2000)},
        {"middle, cursor beyond the segment counts as its end", three, at(1, 2900), cutBeforeLast, at(2, 2000)},
        {"middle, cursor before the segment counts as its start", three, at(1, 10), cutAfterFirst, at(1, 1000)},
        {"neighbours with a gap between them", {piece(0, 0, 1000), piece(1, 5000, 6000)}, at(0, 0),
         {piece(0, 0, 520, std::nullopt, FrameRange{0, 1000}), piece(1, 5000, 6000, fade(5000, 5480, 520))},
         at(1, 5000)},
        {"the earlier segment's own fade-in is not shortened", ownFade, at(2, 2500),
         {ownFade[0], piece(1, 1000, 1480, fade(1000, 1480, 520), FrameRange{1000, 1600}),
          piece(2, 2000, 3000, fade(2000, 2120, 1480))},
         at(2, 2000)},
        refused("an earlier fade reaching past its segment leaves no room", fadeBeyondEnd, at(2, 2500), noRoomMessage),
        {"limited by the earlier segment's length less one", {piece(0, 0, 300), piece(1, 300, 1300)}, at(0, 0),
         {piece(0, 0, 1, std::nullopt, FrameRange{0, 300}), piece(1, 300, 1300, fade(300, 599, 1))}, at(1, 300)},
        {"limited by the later segment's length", {piece(0, 0, 1000), piece(1, 1000, 1100)}, at(0, 0),
         {piece(0, 0, 900, std::nullopt, FrameRange{0, 1000}), piece(1, 1000, 1100, fade(1000, 1100, 900))},
         at(1, 1000)},
        {"an earlier segment of three frames gives two", {piece(0, 0, 3), piece(1, 1000, 2000)}, at(0, 0),
         {piece(0, 0, 1, std::nullopt, FrameRange{0, 3}), piece(1, 1000, 2000, fade(1000, 1002, 1))}, at(1, 1000)},
        refused("a later segment of one frame", {piece(0, 0, 1000), piece(1, 1000, 1001)}, at(0, 0), noRoomMessage),
        refused("an earlier segment of two frames", {piece(0, 0, 2), piece(1, 1000, 2000)}, at(0, 0), noRoomMessage),
        refused("the cut already has a crossfade", faded, at(0, 0), crossfadedMessage),
        {"48 kHz: 480 frames", contiguous(1000, 2), at(0, 0), joined(1000, 480), at(1, 1000)},
        {"44.1 kHz: 441 frames", contiguous(1000, 2), at(0, 0), joined(1000, 441), at(1, 1000), "", 44100},
        {"250 Hz: 3 frames", contiguous(1000, 2), at(0, 0), joined(1000, 3), at(1, 1000), "", 250},
        {"249 Hz: 2 frames", contiguous(1000, 2), at(0, 0), joined(1000, 2), at(1, 1000), "", 249},
        {"150 Hz: 2 frames", contiguous(1000, 2), at(0, 0), joined(1000, 2), at(1, 1000), "", 150},
        {"149 Hz: 2 frames", contiguous(1000, 2), at(0, 0), joined(1000, 2), at(1, 1000), "", 149},
        {"100 Hz: 2 frames", contiguous(1000, 2), at(0, 0), joined(1000, 2), at(1, 1000), "", 100},
        {"1 Hz: 2 frames", contiguous(1000, 2), at(0, 0), joined(1000, 2), at(1, 1000), "", 1},
        {"the largest rate: 42,949,673 frames", contiguous(wide, 2), at(0, 0), joined(wide, 42'949'673),
         at(1, wide), "", std::numeric_limits<std::uint32_t>::max()},
    });
}

TEST(RecordingEditsApply, CrossfadeTwiceOnOneCutIsRefusedAndChangesNothing) {
    RecordingEdits edits;
    edits.apply(ClipCommand::crossfade, shared(three), at(0, 0), 48000);
    const List once = *edits.manualSegments();
    // The position is the one the first call returns. The cursor on the first frame of the middle
    // segment picks the cut before it, which is the cut that was just faded.
    EXPECT_EQ(test::thrownMessage([&] { edits.apply(ClipCommand::crossfade, shared(once), at(1, 1000), 48000); }), crossfadedMessage);
    EXPECT_EQ(*edits.manualSegments(), once);
    ASSERT_TRUE(edits.undo(shared(three)));
    EXPECT_FALSE(edits.canUndo());  // the refusal recorded no step
}

// The index stays selected and so falls on the next segment, or on the new last one when the end
// was deleted; the cursor goes to that segment's first frame. The cursor passed in is not checked,
// as 99,999 shows. Deleting the only segment leaves a manual list that is empty but present, which
// is not the same as returning to the automatic plan. A fade survives the loss of its earlier
// neighbour because it refers to frames of the recording, not to a segment.
TEST(RecordingEditsApply, Delete) {
    expectCases(ClipCommand::delete_, {
        {"the last of several selects the new last at its first frame", three, at(2, 2500),
         {piece(0, 0, 1000), piece(1, 1000, 2000)}, at(1, 1000)},
        {"the only segment leaves an empty list, no selection, cursor 0", {piece(0, 400, 1000)}, at(0, 700), {},
         at(std::nullopt, 0)},
        {"a middle one selects the next, renumbered", three, at(1, 99'999),
         {piece(0, 0, 1000), piece(1, 2000, 3000)}, at(1, 2000)},
        {"the first one", three, at(0, 0), {piece(0, 1000, 2000), piece(1, 2000, 3000)}, at(0, 1000)},
        {"renumbering keeps a crossfade", faded, at(0, 0),
         {piece(0, 1000, 2000, fade(1000, 1480, 520)), piece(1, 2000, 3000)}, at(0, 1000)},
    });
}

// Undoing the first edit drops the manual list only if the automatic plan would show the same
// segments as before, or if there is no plan to compare. Otherwise the old plan comes back as a
// manual list, so that undo restores what the edit was made on and not a different set of cuts.
TEST(RecordingEditsUndo, FirstEditOfAPlan) {
    struct Case {
        const char* name;
        std::optional<List> currentAutomatic;
        std::optional<List> restored;
    };
    // Covers the same 3000 frames as `three` but cuts them every 500, so only the segments differ.
    const List changedPlan = contiguous(500, 6);
    const std::vector<Case> cases = {
        {"the same plan: back to the automatic plan", three, std::nullopt},
        {"no plan can be computed: back to the automatic plan", std::nullopt, std::nullopt},
        {"the plan changed since: the old plan as a manual list", changedPlan, three},
        {"an empty plan (unplannable settings): the old plan as a manual list", List{}, three},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingEdits edits;
        edits.apply(ClipCommand::split, shared(three), at(1, 1500), 48000);
        const auto position = edits.undo(shared(c.currentAutomatic));
        ASSERT_TRUE(position);
        // The position passed to apply comes back, not the one apply returned, which after this
        // split would be (2, 1500).
        EXPECT_EQ(*position, at(1, 1500));
        EXPECT_EQ(test::manualList(edits), c.restored);
        EXPECT_FALSE(edits.canUndo());
        EXPECT_FALSE(edits.undo(shared(c.currentAutomatic)));
    }
}

// Start changes and segment edits share one history, and undoing one kind leaves the other alone:
// the start is still 5 after the split has been undone. Five steps are recorded from six calls,
// because setting the start to 9 a second time adds none.
TEST(RecordingEditsUndo, StepsGoBackInOrder) {
    RecordingEdits edits;
    edits.setStart(5, at(std::nullopt, 0, RecordingMode::renameOnly));
    edits.apply(ClipCommand::split, shared(three), at(1, 1500), 48000);
    const List afterSplit = *edits.manualSegments();
    edits.apply(ClipCommand::delete_, shared(afterSplit), at(0, 0), 48000);
    edits.setStart(9, at(1, 1700));
    edits.setStart(9, at(2, 2700));  // unchanged: no step
    edits.setStart(std::nullopt, at(0, 10));
    EXPECT_FALSE(edits.startOverride());

    const List changedPlan = contiguous(500, 6);
    // If the repeated start had recorded a step, the next undo would give back its position, (2,
    // 2700), instead of (1, 1700).
    EXPECT_EQ(edits.undo(shared(changedPlan)), at(0, 10));
    EXPECT_EQ(edits.startOverride(), 9u);
    EXPECT_EQ(edits.undo(shared(changedPlan)), at(1, 1700));
    EXPECT_EQ(edits.startOverride(), 5u);
    // Only the first manual edit looks at the plan: later ones go back to the list they were made on.
    EXPECT_EQ(edits.undo(shared(changedPlan)), at(0, 0));
    EXPECT_EQ(test::manualList(edits), afterSplit);
    EXPECT_EQ(edits.undo(shared(three)), at(1, 1500));
    EXPECT_FALSE(edits.manualSegments());
    EXPECT_EQ(edits.startOverride(), 5u);
    // The position is given back as it was passed, mode included.
    EXPECT_EQ(edits.undo(shared(three)), at(std::nullopt, 0, RecordingMode::renameOnly));
    EXPECT_FALSE(edits.startOverride());
    EXPECT_FALSE(edits.canUndo());
}

TEST(RecordingEditsUndo, StepsKeepTheListsTheyReplacedAndCopiesStayApart) {
    RecordingEdits edits;
    const SegmentList plan = shared(three);
    edits.apply(ClipCommand::split, plan, at(1, 1500), 48000);
    // This holds the pointer and not a copy of the list, so the checks below can tell whether the
    // edits hand back the very same list or merely an equal one.
    const SegmentList split = edits.manualSegments();
    const RecordingEdits copy = edits;
    edits.apply(ClipCommand::delete_, split, at(0, 0), 48000);
    EXPECT_EQ(split->size(), 4u) << "the list an edit was made on is left as it was";
    EXPECT_EQ(copy.manualSegments(), split);
    EXPECT_EQ(*copy.manualSegments(), *split);

    EXPECT_EQ(edits.undo(plan), at(0, 0));
    EXPECT_EQ(edits.manualSegments(), split);
    // The plan the first edit was made on, or one equal to it made anew, is the automatic plan.
    RecordingEdits again = edits;
    // The same pointer is passed here and a newly built equal list to `again` below. Comparing by
    // pointer alone would pass this check but turn the second undo into a manual list.
    EXPECT_EQ(edits.undo(plan), at(1, 1500));
    EXPECT_FALSE(edits.manualSegments());
    EXPECT_EQ(again.undo(shared(three)), at(1, 1500));
    EXPECT_FALSE(again.manualSegments());
    EXPECT_EQ(copy.manualSegments(), split) << "undoing in one value leaves its copy alone";
}

TEST(RecordingEditsUndo, NothingToUndoChangesNothing) {
    WaveFile wave;
    // The constructor refuses segments past the end of the recording, and the last one in `three`
    // ends at 3000.
    wave.frameCount = 3000;
    RecordingEdits edits(three, 77, wave);
    EXPECT_FALSE(edits.canUndo());
    EXPECT_FALSE(edits.undo(shared(contiguous(500, 6))));
    EXPECT_EQ(test::manualList(edits), three);
    EXPECT_EQ(edits.startOverride(), 77u);
}

// A call that changes nothing must record no step, or an undo would seem to do nothing. The reset
// after the start change is such a call: the next undo gives back (1, 1234), the position of the
// start change, and leaves the history empty.
TEST(RecordingEditsUndo, ResetAndStartSteps) {
    RecordingEdits edits;
    edits.resetSegments(at(0, 0));
    edits.setStart(std::nullopt, at(0, 0));
    EXPECT_FALSE(edits.canUndo());  // neither changed anything

    edits.setStart(42, at(1, 1234));
    edits.resetSegments(at(0, 0));  // still no manual list
    EXPECT_EQ(edits.undo(shared(three)), at(1, 1234));
    EXPECT_FALSE(edits.startOverride());
    EXPECT_FALSE(edits.canUndo());

    edits.apply(ClipCommand::trimEnd, shared(three), at(0, 900), 48000);
    const List trimmed = *edits.manualSegments();
    // Undoing a reset brings the manual list back without comparing it with the plan, as only the
    // first manual edit does that.
    edits.resetSegments(at(2, 2500, RecordingMode::renameOnly));
    EXPECT_FALSE(edits.manualSegments());
    EXPECT_EQ(edits.undo(shared(three)), at(2, 2500, RecordingMode::renameOnly));
    EXPECT_EQ(test::manualList(edits), trimmed);
}

// The 65th step pushes out the oldest, and what that step had changed can no longer be taken back.
TEST(RecordingEditsUndo, KeepsTheNewest64Steps) {
    RecordingEdits edits;
    List list = {piece(0, 0, 1000)};
    for (std::uint64_t i = 0; i < 65; ++i) {
        // Each cursor lies one frame before the current end, 999 first and 935 last, so every pass
        // is a valid trim and adds a step.
        edits.apply(ClipCommand::trimEnd, shared(list), at(0, 999 - i), 48000);
        list = *edits.manualSegments();
    }
    // A null plan would send the first edit back to the automatic plan. That a manual list is left
    // after 64 undos therefore shows that the step is gone.
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(edits.undo(nullptr)) << i;
    EXPECT_FALSE(edits.undo(nullptr));
    // The oldest step, the first edit, fell out of the history, so its result stays.
    EXPECT_EQ(test::manualList(edits), (List{piece(0, 0, 999, std::nullopt, FrameRange{0, 1000})}));

    RecordingEdits starts;
    // Each value differs from the one before, so all 65 calls add a step. The lost step is the
    // change from no start to 1.
    for (std::uint64_t i = 1; i <= 65; ++i) starts.setStart(i, at(std::nullopt, 0));
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(starts.undo(nullptr)) << i;
    EXPECT_FALSE(starts.undo(nullptr));
    EXPECT_EQ(starts.startOverride(), 1u);
}

// A step weighs as many segments as the list it replaced. Four trims of 100,000 segments make
// 400,000, so the oldest trim is dropped. The start change before it has to go too, although it
// weighs nothing: keeping it would let undo skip over an edit that can no longer be undone.
TEST(RecordingEditsUndo, Keeps300000StoredSegments) {
    RecordingEdits edits;
    edits.setStart(1, at(std::nullopt, 0));  // weighs nothing, yet goes with the older heavy step
    List list = contiguous(10, 100'000);
    List afterFirst;
    for (std::uint64_t i = 0; i < 4; ++i) {
        edits.apply(ClipCommand::trimEnd, shared(list), at(0, 9 - i), 48000);
        list = *edits.manualSegments();
        if (i == 0) afterFirst = list;
    }
    // Three lists of 100,000 fill the bound exactly; the fourth step back is gone with all before it.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(edits.undo(nullptr)) << i;
    EXPECT_FALSE(edits.undo(nullptr));
    EXPECT_EQ(test::manualList(edits), afterFirst);
    EXPECT_EQ(edits.startOverride(), 1u);
}

// The edit itself still takes effect; only its step is left out. The earlier start change is
// dropped with it, since undoing that alone would go out of order. The list is also far beyond the
// 100,000 segments at which split refuses, a limit that trimming does not apply.
TEST(RecordingEditsUndo, AStepHeavierThanTheBoundIsNotKept) {
    RecordingEdits edits;
    edits.setStart(1, at(std::nullopt, 0));
    edits.apply(ClipCommand::trimEnd, shared(contiguous(2, 300'001)), at(0, 1), 48000);
    EXPECT_EQ(edits.manualSegments()->size(), 300'001u);
    EXPECT_FALSE(edits.canUndo());
}

// Restored state is checked in a fixed order, segments before their fades and the list before the
// start, and some rows are wrong in two ways to pin down which message wins. Accepted state starts
// with an empty history.
TEST(RecordingEditsRestore, ChecksTheListAndTheStart) {
    struct Case {
        const char* name;
        std::optional<List> list;
        std::optional<std::uint64_t> start;
        std::string message;  // empty when accepted
    };
    const std::string outOfRange = "工作台中的分段超出了「现场 录音 01.wav」的有效范围。";
    // Twice the segment limit, so 100,001 segments of one frame still fit in the recording and
    // only their number can be the reason to refuse them.
    const std::uint64_t F = 200'000;
    List oneFrameEach = contiguous(1, 100'000);
    List tooMany = contiguous(1, 100'001);
    // The limits are tried on both sides. A fade of 480 frames may take its earlier audio from F -
    // 480, which ends exactly at F, but not from F - 479. The start plus F must fit in 64 bits, so
    // maxSamples - F is the last valid start, even when no list is stored. A fade needs 2 frames
    // and must overlap its segment by at least one. A naming key may reach beyond its segment but
    // not beyond the recording.
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, std::nullopt, ""},
        {"an empty list", List{}, std::nullopt, ""},
        {"back to back up to the end, with gaps and a crossfade", List{piece(0, 0, 520), piece(1, 1000, 2000, fade(1000, 1480, 520)),
                                                                      piece(2, 2000, 5000), piece(3, 9000, F)},
         std::nullopt, ""},
        {"a naming key other than the frames", List{piece(0, 100, 200, std::nullopt, FrameRange{0, F})}, 5, ""},
        {"the largest start", List{piece(0, 0, F)}, maxSamples - F, ""},
        {"100,000 segments", oneFrameEach, std::nullopt, ""},
        {"an outgoing start at the last place it fits", List{piece(0, 1000, 2000, fade(1000, 1480, F - 480))}, std::nullopt, ""},
        {"a first index other than 0", List{piece(1, 0, 1000)}, std::nullopt, outOfRange},
        {"an index out of step", List{piece(0, 0, 1000), piece(2, 1000, 2000)}, std::nullopt, outOfRange},
        {"the second segment starts before the first ends", List{piece(0, 0, 1000), piece(1, 999, 2000)},
         std::nullopt, outOfRange},
        {"an empty segment", List{piece(0, 500, 500)}, std::nullopt, outOfRange},
        {"a segment past the end", List{piece(0, 0, F + 1)}, std::nullopt, outOfRange},
        {"an empty naming key", List{piece(0, 0, 100, std::nullopt, FrameRange{50, 50})}, std::nullopt, outOfRange},
        {"a naming key past the end", List{piece(0, 0, 100, std::nullopt, FrameRange{0, F + 1})}, std::nullopt,
         outOfRange},
        {"more than 100,000 segments, each inside the recording", tooMany, std::nullopt,
         "工作台中「现场 录音 01.wav」的分段超过 100,000 段，一条录音最多可分成 100,000 段。"},
        {"a crossfade of one frame", List{piece(0, 1000, 2000, fade(1000, 1001, 0))}, std::nullopt, restoredFadeMessage},
        {"a crossfade past the end", List{piece(0, 9000, F, fade(9990, F + 1, 0))}, std::nullopt, restoredFadeMessage},
        {"an outgoing start too late", List{piece(0, 1000, 2000, fade(1000, 1480, F - 479))}, std::nullopt,
         restoredFadeMessage},
        {"a crossfade after its segment", List{piece(0, 1000, 2000, fade(2000, 2480, 0))}, std::nullopt,
         restoredFadeMessage},
        {"a crossfade before its segment", List{piece(0, 1000, 2000, fade(500, 1000, 0))}, std::nullopt,
         restoredFadeMessage},
        {"the segment checks come first", List{piece(0, 0, F + 1, fade(0, 1, 0))}, std::nullopt, outOfRange},
        {"a start of 2^64 - 1", std::nullopt, maxSamples, rangeMessage},
        {"a start one past the largest", List{piece(0, 0, F)}, maxSamples - F + 1, rangeMessage},
        {"the list is checked before the start", List{piece(0, 0, F + 1)}, maxSamples, outOfRange},
    };
    WaveFile wave;
    // The messages quote the last part of this path, spaces included.
    wave.url = "/录音/现场 录音 01.wav";
    wave.frameCount = F;
    wave.format.sampleRate = 48000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.message.empty()) {
            const RecordingEdits edits(c.list, c.start, wave);
            // No list must stay no list and an empty one must stay empty, because the two mean the
            // automatic plan and a manual list with nothing in it.
            EXPECT_EQ(test::manualList(edits), c.list);
            EXPECT_EQ(edits.startOverride(), c.start);
            EXPECT_FALSE(edits.canUndo());
        } else {
            EXPECT_EQ(test::thrownMessage([&] { RecordingEdits(c.list, c.start, wave); }), c.message);
        }
    }
}

}  // namespace
}  // namespace quenvale
