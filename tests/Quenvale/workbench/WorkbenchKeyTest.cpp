/*
 * Checks the path of a key press in the workbench: a Qt key event is reduced to a KeyStroke, the
 * stroke is mapped to an action, and the action is carried out or refused against a model. The
 * first two tests are plain tables of input and expected value. The last two build a new rig for
 * each row, bring the model into a state, send one stroke through WorkbenchKey::handle and compare
 * its result with whether the key should be consumed. They differ in the state of the file
 * renamer, which changes what the same keys do.
 */
#include "Quenvale/workbench/WorkbenchKey.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/WindowKeys.h"

namespace quenvale {
namespace {

using test::InterfaceRig;
using Access = test::WorkspaceModelAccess;
using K = KeyStroke;

// Turns an optional key into text, so that a mismatch in the table prints words such as "undo"
// against "none". The command is read for a clip key only.
std::string describe(const std::optional<WorkbenchKey>& key) {
    if (!key) return "none";
    switch (key->kind) {
        case WorkbenchKey::Kind::undo: return "undo";
        case WorkbenchKey::Kind::playPause: return "playPause";
        // The command's number keeps clip keys apart: a letter mapped to the wrong command gives a
        // different text and fails.
        case WorkbenchKey::Kind::clip: return "clip " + std::to_string(int(key->command));
    }
    // Reached only by a kind outside the three enumerators, since each of those returns from the
    // switch.
    return "?";
}

// Mapping depends on the exact set of modifiers, not on whether the needed one is among them:
// Ctrl+Z is undo, while Ctrl+Shift+Z and plain Z give no action.
TEST(WorkbenchKey, WhatEachKeyStandsFor) {
    struct Case {
        KeyStroke key;
        std::optional<WorkbenchKey> action;
    };
    const auto clip = WorkbenchKey::clip;
    const Case cases[] = {
        {{Qt::Key_A, 0}, clip(ClipCommand::trimStart)},
        {{Qt::Key_B, 0}, clip(ClipCommand::split)},
        {{Qt::Key_S, 0}, clip(ClipCommand::trimEnd)},
        {{Qt::Key_F, 0}, clip(ClipCommand::crossfade)},
        {{Qt::Key_Backspace, 0}, clip(ClipCommand::delete_)},
        {{Qt::Key_Delete, 0}, clip(ClipCommand::delete_)},
        {{Qt::Key_Space, 0}, WorkbenchKey::playPause()},
        {{Qt::Key_Z, K::control}, WorkbenchKey::undo()},
        // Any other modifier, or one more, and the key stands for nothing.
        {{Qt::Key_Z, 0}, std::nullopt},
        {{Qt::Key_Z, K::control | K::shift}, std::nullopt},
        {{Qt::Key_Z, K::control | K::alt}, std::nullopt},
        {{Qt::Key_Z, K::alt}, std::nullopt},
        {{Qt::Key_Z, K::meta}, std::nullopt},
        {{Qt::Key_A, K::shift}, std::nullopt},
        {{Qt::Key_B, K::control}, std::nullopt},
        {{Qt::Key_Space, K::shift}, std::nullopt},
        {{Qt::Key_Delete, K::alt}, std::nullopt},
        {{Qt::Key_C, 0}, std::nullopt},
        {{Qt::Key_Return, 0}, std::nullopt},
        {{Qt::Key_Escape, 0}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Both sides go through describe, so a missing action compares as "none". The key and
        // modifier numbers identify the failing row.
        EXPECT_EQ(describe(WorkbenchKey::action(c.key)), describe(c.action)) << c.key.key << " / " << c.key.modifiers;
    }
}

// Only Shift, Ctrl, Alt and Meta survive the conversion. Keypad and group switch are dropped, so
// the keypad's Delete becomes {Key_Delete, 0}, which the table above maps to the delete command.
// The event's text plays no part: "A" typed without a Shift modifier stays an unmodified A.
TEST(WorkbenchKey, TheKeysOfAnEventAsTheWindowSeesThem) {
    struct Case {
        const char* what;
        QKeyEvent event;
        // The third member marks an auto-repeat. Rows that leave it out expect a stroke that is
        // not a repeat.
        KeyStroke key;
    };
    const Case cases[] = {
        {"Caps Lock: the letter is still A", QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("A")),
         {Qt::Key_A, 0}},
        {"Caps Lock with Ctrl+Z", QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QStringLiteral("Z")),
         {Qt::Key_Z, K::control}},
        {"Shift+A", QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A")), {Qt::Key_A, K::shift}},
        {"the keypad's Delete", QKeyEvent(QEvent::KeyPress, Qt::Key_Delete, Qt::KeypadModifier), {Qt::Key_Delete, 0}},
        {"a group switch", QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::GroupSwitchModifier, QStringLiteral("b")), {Qt::Key_B, 0}},
        {"all four", QKeyEvent(QEvent::KeyPress, Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier),
         {Qt::Key_Z, K::shift | K::control | K::alt | K::meta}},
        {"a repeat", QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"), true), {Qt::Key_B, 0, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyStroke::from(c.event), c.key) << c.what;
}



// A true result means the key was used up, not that something changed: a held B is consumed yet
// leaves the four segments alone, while the first B makes five. Repeats of a key without an
// action, such as C, still pass, and so does a repeated B when no recording is selected.
TEST(WorkbenchKey, HandlingInTheCutWorkflow) {
    struct Case {
        const char* what;
        KeyStroke key;
        bool editingText;
        // Null when the selected four pieces are already the state the row needs.
        void (*before)(InterfaceRig&);
        bool consumed;
        // Null when the returned value is all the row asserts.
        void (*check)(InterfaceRig&);
    };
    const Case cases[] = {
        {"B splits", {Qt::Key_B, 0}, false, nullptr, true,
         [](InterfaceRig& rig) { EXPECT_EQ(test::segmentCount(rig.model()), 5u); }},
        {"B in a text field", {Qt::Key_B, 0}, true, nullptr, false,
         [](InterfaceRig& rig) { EXPECT_EQ(test::segmentCount(rig.model()), 4u); }},
        {"a held B repeats", {Qt::Key_B, 0, true}, false, nullptr, true,
         [](InterfaceRig& rig) { EXPECT_EQ(test::segmentCount(rig.model()), 4u); }},
        {"a held C passes", {Qt::Key_C, 0, true}, false, nullptr, false, nullptr},
        {"Space plays", {Qt::Key_Space, 0}, false, nullptr, true,
         [](InterfaceRig& rig) { EXPECT_TRUE(rig.model().player().loading() || rig.model().player().playing()); }},
        {"Ctrl+Z with nothing to undo", {Qt::Key_Z, K::control}, false, nullptr, false, nullptr},
        {"Ctrl+Z after a cut", {Qt::Key_Z, K::control}, false, [](InterfaceRig& rig) { rig.model().edit(ClipCommand::split); },
         true, [](InterfaceRig& rig) { EXPECT_FALSE(rig.model().selected()->edits.canUndo()); }},
        {"Ctrl+Shift+Z after a cut", {Qt::Key_Z, K::control | K::shift}, false,
         [](InterfaceRig& rig) { rig.model().edit(ClipCommand::split); }, false,
         [](InterfaceRig& rig) { EXPECT_TRUE(rig.model().selected()->edits.canUndo()); }},
        {"Alt+Z after a cut", {Qt::Key_Z, K::alt}, false, [](InterfaceRig& rig) { rig.model().edit(ClipCommand::split); }, false,
         nullptr},
        {"A in renameOnly", {Qt::Key_A, 0}, false, [](InterfaceRig& rig) { rig.model().setMode(RecordingMode::renameOnly); },
         false, nullptr},
        {"Delete in renameOnly", {Qt::Key_Delete, 0}, false,
         [](InterfaceRig& rig) { rig.model().setMode(RecordingMode::renameOnly); }, false, nullptr},
        {"Space in renameOnly", {Qt::Key_Space, 0}, false,
         [](InterfaceRig& rig) { rig.model().setMode(RecordingMode::renameOnly); }, true,
         [](InterfaceRig& rig) { EXPECT_TRUE(rig.model().player().loading() || rig.model().player().playing()); }},
        {"Ctrl+Z in renameOnly after a start change", {Qt::Key_Z, K::control}, false,
         [](InterfaceRig& rig) {
             // The start set here is the change that Ctrl+Z must take back: afterwards the
             // selected recording's edits hold no start override.
             rig.model().setMode(RecordingMode::renameOnly);
             rig.model().setStart(5, rig.path("a.wav"));
         },
         true, [](InterfaceRig& rig) { EXPECT_FALSE(rig.model().selected()->edits.startOverride().has_value()); }},
        {"no recording selected", {Qt::Key_B, 0}, false, [](InterfaceRig& rig) { Access::setSelectedID(rig.model(), std::nullopt); },
         false, nullptr},
        {"no recording selected, a repeat", {Qt::Key_B, 0, true}, false,
         [](InterfaceRig& rig) { Access::setSelectedID(rig.model(), std::nullopt); }, false, nullptr},
    };
    for (const Case& c : cases) {
        // Names the row in each failure, including those inside the check functions, which carry
        // no message of their own.
        SCOPED_TRACE(c.what);
        // Strokes and setups change the model, so a rig shared between rows would let one row's
        // cut alter the next row's segment count.
        InterfaceRig rig;
        test::selectFourPieces(rig);
        if (c.before) c.before(rig);
        // Runs before the stroke and not after it, so a Space row may find the player still
        // loading. That is why its check accepts loading or playing.
        rig.runTasks();
        EXPECT_EQ(WorkbenchKey::handle(c.key, c.editingText, rig.model()), c.consumed);
        if (c.check) c.check(rig);
    }
}

// With the file renamer showing, Ctrl+Z refers to the last rename instead of the clip edits, and B
// and the first Space are left unconsumed.
TEST(WorkbenchKey, HandlingInTheRenameWorkflow) {
    struct Case {
        const char* what;
        KeyStroke key;
        void (*before)(InterfaceRig&);
        bool consumed;
    };
    const Case cases[] = {
        {"Ctrl+Z undoes the last rename",
         {Qt::Key_Z, K::control},
         [](InterfaceRig& rig) {
             // Plants a last rename of one entry directly in the model, so the row needs no
             // earlier rename to be carried out.
             Access::setLastRename(rig.model(), {FileRename{rig.model().recordings().front().wave, "b.wav"}});
         },
         true},
        {"Ctrl+Z without a last rename", {Qt::Key_Z, K::control}, nullptr, false},
        {"Ctrl+Z while names are pending",
         {Qt::Key_Z, K::control},
         [](InterfaceRig& rig) {
             // The last rename is there in this row too, so the refusal can only come from the
             // pending name.
             Access::setLastRename(rig.model(), {FileRename{rig.model().recordings().front().wave, "b.wav"}});
             rig.model().setRenameSelection({rig.path("a.wav")});
             rig.model().editFileNames(UCSFileField::stem, "c");
             // Proves that the new stem "c" really left one rename pending. A failed ASSERT leaves
             // only this function, and the row still goes on to the stroke.
             ASSERT_EQ(rig.model().pendingRenames().size(), 1u);
         },
         false},
        {"Ctrl+Z while busy",
         {Qt::Key_Z, K::control},
         [](InterfaceRig& rig) {
             // An undoable rename is present, so it is the exporting flag that makes the key pass.
             Access::setLastRename(rig.model(), {FileRename{rig.model().recordings().front().wave, "b.wav"}});
             Access::setExporting(rig.model(), true);
         },
         false},
        {"Ctrl+Z without a selected recording",
         {Qt::Key_Z, K::control},
         [](InterfaceRig& rig) {
             // The rename is planted while a recording is still selected. Clearing the selection
             // alone must then block the undo.
             Access::setLastRename(rig.model(), {FileRename{rig.model().recordings().front().wave, "b.wav"}});
             Access::setSelectedID(rig.model(), std::nullopt);
         },
         false},
        {"the first Space passes", {Qt::Key_Space, 0}, nullptr, false},
        {"its repeats are eaten", {Qt::Key_Space, 0, true}, nullptr, true},
        {"B passes", {Qt::Key_B, 0}, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceRig rig;
        test::selectFourPieces(rig);
        // Set before the row's own setup, so that the setup already acts on a model that shows the
        // renamer.
        Access::setShowsFileRenamer(rig.model(), true);
        if (c.before) c.before(rig);
        rig.processEvents();
        EXPECT_EQ(WorkbenchKey::handle(c.key, false, rig.model()), c.consumed);
        // Only the undo of the last rename starts anything.
        EXPECT_EQ(rig.model().renaming(), c.consumed && c.key.key == Qt::Key_Z);
        // Holds for every row, B included: four pieces were selected and four must remain.
        EXPECT_EQ(test::segmentCount(rig.model()), 4u) << "nothing is cut";
        // Covers the Space rows: neither the first press nor a consumed repeat may start playback.
        EXPECT_FALSE(rig.model().player().loading() || rig.model().player().playing());
    }
}

}  // namespace
}  // namespace quenvale
