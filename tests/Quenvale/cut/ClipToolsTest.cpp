/*
 * Checks the bar of five clip tools and its undo button in a real window built by InterfaceRig. A
 * test adds a recording, plans it, selects it and runs the pending tasks, then changes the model
 * or clicks a button and reads both sides again. The tools depend on the current plan and segment
 * index, while undo depends on the edit history, so the two are switched off by separate steps.
 * Widgets are looked up by accessible name, and after each model change the rig has to run tasks
 * or events before the widgets are read.
 */
#include "Quenvale/cut/ClipTools.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QLabel>
#include <QTest>

#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/Theme.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/Pixels.h"

namespace quenvale {
namespace {

using test::InterfaceRig;

// The flags come in the order of clipTools(), which is the order the expected lists in
// WhatIsEnabled rely on.
std::vector<bool> enablement(InterfaceRig& rig) {
    auto* tools = rig.find<ClipTools>(accessible::editTools);
    std::vector<bool> out;
    for (const ClipTool& tool : clipTools()) out.push_back(tools->tool(tool.command)->isEnabled());
    return out;
}

// A selected recording of 20 s whose plan has `pieces` segments of 20 / pieces seconds.
WaveFile selectedRecording(InterfaceRig& rig, int pieces) {
    const WaveFile wave = rig.addRecording("a.wav", 20);
    rig.model().setTargetUnit(DurationUnit::seconds);
    // This is an integer division, so `pieces` has to divide 20 for the plan to match: 1 gives
    // "20" and 2 gives "10". The unit is set to seconds first because the same digits would
    // otherwise be read in the default minutes.
    rig.model().setTarget(std::to_string(20 / pieces));
    rig.model().select(wave.url);
    rig.runTasks();
    return wave;
}

TEST(ClipTools, WhatIsEnabled) {
    struct Case {
        const char* what;
        int pieces;
        void (*after)(WorkspaceModel&);
        std::vector<bool> tools;  // A, B, S, F, ⌫
    };
    // Crossfade needs a neighbouring cut, so F is the one tool off for a single segment. Without a
    // current segment all five go off, whether the index is empty, the plan failed or the last
    // segment was deleted. Index 9 in a two-segment plan still counts as the second segment, so
    // nothing is disabled there.
    const Case cases[] = {
        {"one segment", 1, nullptr, {true, true, true, false, true}},
        {"two segments", 2, nullptr, {true, true, true, true, true}},
        {"no segment index", 2, [](WorkspaceModel& m) { m.setSegmentIndex(std::nullopt); }, {false, false, false, false, false}},
        {"an index past the end is the last segment", 2, [](WorkspaceModel& m) { m.setSegmentIndex(9); },
         {true, true, true, true, true}},
        {"a plan that fails", 2, [](WorkspaceModel& m) { m.setTarget(""); }, {false, false, false, false, false}},
        {"every segment deleted", 1, [](WorkspaceModel& m) { m.edit(ClipCommand::delete_); }, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceRig rig;
        selectedRecording(rig, c.pieces);
        if (c.after) c.after(rig.model());
        // The change made by `after` can alter the plan, so tasks run again before the buttons are
        // read.
        rig.runTasks();
        EXPECT_EQ(enablement(rig), c.tools);
        // The undo button follows the history alone.
        EXPECT_EQ(rig.find<ClipTools>(accessible::editTools)->undo()->isEnabled(), rig.model().selected()->edits.canUndo());
    }
}

TEST(ClipTools, TextsTooltipsAndNames) {
    InterfaceRig rig;
    selectedRecording(rig, 2);
    auto* tools = rig.find<ClipTools>(accessible::editTools);
    EXPECT_EQ(tools->height(), 31);
    struct Expected {
        ClipCommand command;
        const char* name;
        const char* tip;
    };
    for (const Expected& e : {Expected{ClipCommand::trimStart, "前切（A）", "移除当前段从起点到光标的内容（A）"},
                              Expected{ClipCommand::split, "分割（B）", "在光标处分成两段（B）"},
                              Expected{ClipCommand::trimEnd, "后切（S）", "移除当前段从光标到末尾的内容（S）"},
                              Expected{ClipCommand::crossfade, "交叉淡化（F）", "在最近的相邻切点重叠混合 10 毫秒，短段自动缩短（F）"},
                              Expected{ClipCommand::delete_, "删除（⌫）", "从输出清单移除选中片段（⌫）"}}) {
        QAbstractButton* tool = tools->tool(e.command);
        EXPECT_EQ(tool->accessibleName(), QString::fromUtf8(e.name));
        EXPECT_EQ(tool->toolTip(), QString::fromUtf8(e.tip));
        EXPECT_EQ(tool->height(), 22);
        // Finding the tool by its name has to lead back to the same widget, so no other control
        // may answer to that name.
        EXPECT_EQ(rig.find(e.name), tool);
    }
    // The key texts' bold monospaced face has the erase-to-the-left symbol itself.
    EXPECT_TRUE(QFontMetricsF(uiFont(11, FontWeight::bold, FontDesign::monospaced)).inFontUcs4(0x232B));
    EXPECT_EQ(tools->undo()->text(), QStringLiteral("撤回 Ctrl+Z"));
    EXPECT_EQ(tools->undo()->toolTip(), QStringLiteral("撤回当前录音的上一步剪辑或时间码修改"));
    // The undo button sits at the right end.
    EXPECT_EQ(tools->width() - tools->undo()->geometry().right() - 1, 13);
}

TEST(ClipTools, DisabledToolsAndUndoFadeWhole) {
    // As every disabled control of the window: key, title, fill and border together at 0.55 over
    // the bar, not only a lighter text on an unchanged surface.
    InterfaceRig rig;
    selectedRecording(rig, 2);
    // Frame 4000 lies inside the first segment, so the split there succeeds and gives undo a step;
    // without it the button could not be pictured enabled.
    rig.model().player().stop(4000);
    rig.model().edit(ClipCommand::split);
    rig.runTasks();
    auto* tools = rig.find<ClipTools>(accessible::editTools);
    const QColor bar = inkColor(Ink::live, palette::bar);
    // The whole bar is drawn and then cropped to the button, so the picture includes the bar's own
    // colour behind it. That is the surface the fade is measured against.
    auto shot = [&](QAbstractButton* button) { return test::picture(tools).copy(button->geometry()); };
    std::vector<QImage> enabled;
    for (const ClipTool& tool : clipTools()) enabled.push_back(shot(tools->tool(tool.command)));
    ASSERT_TRUE(tools->undo()->isEnabled());
    // Its darkest pixel: the text's own ink.
    const QColor undoInk = test::closestIn(shot(tools->undo()), tools->undo()->rect(), Qt::black);

    // Two separate causes are needed: undoing the one split empties the history and disables undo,
    // while clearing the segment index disables the five tools.
    rig.model().undoEdit();
    rig.model().setSegmentIndex(std::nullopt);
    rig.processEvents();
    for (std::size_t i = 0; i < clipTools().size(); ++i) {
        QAbstractButton* tool = tools->tool(clipTools()[i].command);
        SCOPED_TRACE(tool->text().toStdString());
        ASSERT_FALSE(tool->isEnabled());
        // Each pixel of the disabled picture should be 0.55 of the enabled one plus 0.45 of the
        // bar. A channel of 100 over a bar of 200 would become 145; the error may reach 2 to allow
        // for rounding.
        EXPECT_LE(test::fadeError(enabled[i], shot(tool), bar, 0.55), 2);
    }
    // The undo button is its text alone: its ink fades the same way.
    ASSERT_FALSE(tools->undo()->isEnabled());
    // The expected ink is worked out from the colour measured while the button was enabled, so the
    // check does not depend on which text colour the theme uses.
    const QColor faded = test::blend(undoInk, bar, 0.55);
    const QColor ink = test::closestIn(shot(tools->undo()), tools->undo()->rect(), Qt::black);
    EXPECT_TRUE(test::near(ink, faded, 4)) << test::hex(ink) << " instead of " << test::hex(faded);
}

TEST(ClipTools, ToolsAndUndoCallTheModel) {
    InterfaceRig rig;
    const WaveFile wave = selectedRecording(rig, 1);
    auto* tools = rig.find<ClipTools>(accessible::editTools);
    EXPECT_FALSE(tools->undo()->isEnabled()) << "a fresh recording has nothing to undo";
    rig.model().player().stop(4000);
    QTest::mouseClick(tools->tool(ClipCommand::split), Qt::LeftButton);
    rig.runTasks();
    // An ASSERT, since the next line dereferences the pointer and it is null while the plan is
    // automatic.
    ASSERT_TRUE(rig.model().selected()->edits.manualSegments() != nullptr);
    EXPECT_EQ(rig.model().selected()->edits.manualSegments()->size(), 2u);
    EXPECT_TRUE(tools->undo()->isEnabled());
    // The recording began as one segment, with crossfade off; the split created the cut that this
    // tool needs.
    EXPECT_TRUE(tools->tool(ClipCommand::crossfade)->isEnabled());
    QTest::mouseClick(tools->undo(), Qt::LeftButton);
    rig.runTasks();
    // Undoing the first split removes the manual list altogether, leaving a null pointer and not a
    // list with one segment.
    EXPECT_FALSE(rig.model().selected()->edits.manualSegments() != nullptr);
    EXPECT_EQ(rig.model().status(), std::optional<std::string>("已撤回上一步"));

    // A start change is an undo step too.
    rig.model().setStart(48000, wave.url);
    rig.processEvents();
    EXPECT_TRUE(tools->undo()->isEnabled());
    QTest::mouseClick(tools->undo(), Qt::LeftButton);
    rig.processEvents();
    EXPECT_FALSE(rig.model().selected()->edits.startOverride().has_value());
    // Both steps made in this test have been undone, so the history is empty again and the button
    // goes off with it.
    EXPECT_FALSE(tools->undo()->isEnabled());
}

TEST(ClipTools, NoBarForAWholeFileCopy) {
    InterfaceRig rig;
    selectedRecording(rig, 2);
    EXPECT_TRUE(rig.find(accessible::editTools)->isVisible());
    // In renameOnly the recording is copied whole, so there are no segments to edit and the bar
    // has to be gone, then return when the mode goes back to split.
    rig.model().setMode(RecordingMode::renameOnly);
    rig.processEvents();
    EXPECT_FALSE(rig.has(accessible::editTools));
    rig.model().setMode(RecordingMode::split);
    rig.processEvents();
    EXPECT_TRUE(rig.find(accessible::editTools)->isVisible());
}

}  // namespace
}  // namespace quenvale
