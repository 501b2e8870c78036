/*
 * Checks which segments the panes are given for the selected recording: none without a selection,
 * the automatic cut, a failure with its message, a manual list or one whole-file piece. Each test
 * builds its own rig, changes the model's settings or the recording, and calls planSelection
 * again, since a plan is worked out from the model at the time of the call. The recordings run at
 * 1 kHz, so one frame is one millisecond.
 */
#include "Quenvale/look/SelectionPlan.h"

#include <gtest/gtest.h>

#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"

namespace quenvale {
namespace {

using test::InterfaceRig;
using Access = test::WorkspaceModelAccess;

// Both ranges are the same, as for a piece whose bounds were not moved. `upper` is exclusive: 0 to
// 1000 is one second.
Segment piece(std::int64_t index, std::uint64_t lower, std::uint64_t upper) {
    return Segment{index, FrameRange{lower, upper}, std::nullopt, FrameRange{lower, upper}};
}

// The frame's plan for the panes, over a model with 3.5-second recordings at 1 kHz.
struct Planned {
    // One-second pieces and no short tail to absorb, so tests can count pieces from the
    // recording's length alone.
    Planned() {
        rig.model().setTargetUnit(DurationUnit::seconds);
        rig.model().setTarget("1");
        rig.model().setTail("0");
        wave = rig.addRecording("a.wav", 3.5);
    }
    InterfaceRig rig;
    WaveFile wave;
};

TEST(SelectionPlan, WithoutASelectionNothingIsPlanned) {
    Planned p;
    const SelectionPlan plan = planSelection(p.rig.model());
    EXPECT_EQ(plan.recording, nullptr);
    EXPECT_FALSE(plan.plan.has_value());
    // The list pointer is set even without a selection, so panes can call list() with no check of
    // their own.
    ASSERT_NE(plan.segments, nullptr);
    EXPECT_TRUE(plan.list().empty());
}

TEST(SelectionPlan, TheAutomaticPlanOrItsFailure) {
    Planned p;
    p.rig.model().select(p.wave.url);
    SelectionPlan plan = planSelection(p.rig.model());
    ASSERT_TRUE(plan.plan && plan.plan->ok());
    EXPECT_EQ(plan.recording->id(), p.wave.url);
    // 3.5 seconds give three whole pieces and one of half a second, which stays separate because
    // the tail is 0.
    EXPECT_EQ(plan.list().size(), 4u);

    struct Case {
        const char* target;
        const char* tail;
        const char* failure;
    };
    // An empty or non-numeric setting gets the first message. 0.0001 can be read as a number but
    // is only a tenth of a frame at 1 kHz, and gets the second.
    for (const Case& c : {Case{"", "0", "请输入分段时长和短尾秒数。"}, Case{"1", "x", "请输入分段时长和短尾秒数。"},
                          Case{"0.0001", "0", "请输入有效的分段时长和短尾阈值。"}}) {
        p.rig.model().setTarget(c.target);
        p.rig.model().setTail(c.tail);
        plan = planSelection(p.rig.model());
        // A failed cut is still a plan, one that carries its failure; no plan at all means no
        // selection.
        ASSERT_TRUE(plan.plan.has_value()) << c.target;
        EXPECT_EQ(plan.plan->failure, std::optional<std::string>(c.failure)) << c.target;
        EXPECT_TRUE(plan.list().empty()) << "the other panes see no segments";
    }
}

TEST(SelectionPlan, AManualListOfASplitRecordingOnly) {
    Planned p;
    p.rig.model().select(p.wave.url);
    // The hole from 1000 to 2000 and the two pieces cannot come from the automatic cut, which
    // gives four without a gap.
    const std::vector<Segment> manual{piece(0, 0, 1000), piece(1, 2000, 3500)};
    Access::updateRecording(p.rig.model(), p.wave.url,
                            [&](Recording& r) { r.edits = RecordingEdits(manual, std::nullopt, r.wave); });
    // A manual list holds even while the cut settings cannot be read.
    p.rig.model().setTarget("");
    SelectionPlan plan = planSelection(p.rig.model());
    ASSERT_TRUE(plan.plan && plan.plan->ok());
    EXPECT_EQ(plan.list(), manual);

    // The target is readable again, so the single piece below can come only from the change of
    // mode.
    p.rig.model().setTarget("1");
    p.rig.model().setMode(RecordingMode::renameOnly);
    plan = planSelection(p.rig.model());
    ASSERT_TRUE(plan.plan && plan.plan->ok());
    ASSERT_EQ(plan.list().size(), 1u) << "a whole-file copy ignores the manual list";
    EXPECT_EQ(plan.list().front().frames, (FrameRange{0, 3500}));
}

}  // namespace
}  // namespace quenvale
