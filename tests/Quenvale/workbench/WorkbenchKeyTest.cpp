#include "Quenvale/workbench/WorkbenchKey.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QWindow>

#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/workbench/AccessibleNames.h"
#include "Quenvale/workbench/QuenvaleWindow.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/WindowKeys.h"

namespace quenvale {
namespace {

using test::InterfaceRig;
using Access = test::WorkspaceModelAccess;
using K = KeyStroke;

std::string describe(const std::optional<WorkbenchKey>& key) {
    if (!key) return "none";
    switch (key->kind) {
        case WorkbenchKey::Kind::undo: return "undo";
        case WorkbenchKey::Kind::playPause: return "playPause";
        case WorkbenchKey::Kind::clip: return "clip " + std::to_string(int(key->command));
    }
    return "?";
}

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
        EXPECT_EQ(describe(WorkbenchKey::action(c.key)), describe(c.action)) << c.key.key << " / " << c.key.modifiers;
    }
}

TEST(WorkbenchKey, TheKeysOfAnEventAsTheWindowSeesThem) {
    struct Case {
        const char* what;
        QKeyEvent event;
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

// A selected recording of 20 s in 5-second pieces, with the cursor 2 s into the first (current) one.
WaveFile prepare(InterfaceRig& rig) {
    const WaveFile wave = rig.addRecording("a.wav", 20);
    rig.model().setTargetUnit(DurationUnit::seconds);
    rig.model().setTarget("5");
    rig.model().select(wave.url);
    rig.runTasks();
    rig.model().player().stop(2000);
    return wave;
}

// The segments of the one recording, selected or not.
std::size_t segmentCount(const WorkspaceModel& m) { return m.segments(m.recordings().front())->size(); }

TEST(WorkbenchKey, HandlingInTheCutWorkflow) {
    struct Case {
        const char* what;
        KeyStroke key;
        bool editingText;
        void (*before)(InterfaceRig&);
        bool consumed;
        void (*check)(InterfaceRig&);
    };
    const Case cases[] = {
        {"B splits", {Qt::Key_B, 0}, false, nullptr, true,
         [](InterfaceRig& rig) { EXPECT_EQ(segmentCount(rig.model()), 5u); }},
        {"B in a text field", {Qt::Key_B, 0}, true, nullptr, false,
         [](InterfaceRig& rig) { EXPECT_EQ(segmentCount(rig.model()), 4u); }},
        {"a held B repeats", {Qt::Key_B, 0, true}, false, nullptr, true,
         [](InterfaceRig& rig) { EXPECT_EQ(segmentCount(rig.model()), 4u); }},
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
        SCOPED_TRACE(c.what);
        InterfaceRig rig;
        prepare(rig);
        if (c.before) c.before(rig);
        rig.runTasks();
        EXPECT_EQ(WorkbenchKey::handle(c.key, c.editingText, rig.model()), c.consumed);
        if (c.check) c.check(rig);
    }
}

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
             Access::setLastRename(rig.model(), {FileRename{rig.model().recordings().front().wave, "b.wav"}});
         },
         true},
        {"Ctrl+Z without a last rename", {Qt::Key_Z, K::control}, nullptr, false},
        {"Ctrl+Z while busy",
         {Qt::Key_Z, K::control},
         [](InterfaceRig& rig) {
             Access::setLastRename(rig.model(), {FileRename{rig.model().recordings().front().wave, "b.wav"}});
             Access::setExporting(rig.model(), true);
         },
         false},
        {"Ctrl+Z without a selected recording",
         {Qt::Key_Z, K::control},
         [](InterfaceRig& rig) {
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
        prepare(rig);
        Access::setShowsFileRenamer(rig.model(), true);
        if (c.before) c.before(rig);
        rig.processEvents();
        EXPECT_EQ(WorkbenchKey::handle(c.key, false, rig.model()), c.consumed);
        EXPECT_EQ(segmentCount(rig.model()), 4u) << "nothing is cut";
        EXPECT_FALSE(rig.model().player().loading() || rig.model().player().playing());
    }
}

// ----- Through the window, as the keyboard delivers keys

TEST(WindowKeys, ALetterTypedIntoANumberFieldIsText) {
    InterfaceRig rig;
    prepare(rig);
    test::activate(rig);
    auto* target = rig.find<QLineEdit>(accessible::targetField);
    target->setFocus(Qt::MouseFocusReason);
    target->end(false);
    test::pressKey(rig, Qt::Key_B, QStringLiteral("b"));
    test::pressKey(rig, Qt::Key_Space, QStringLiteral(" "));
    rig.processEvents();
    EXPECT_EQ(target->text(), QStringLiteral("5b "));
    EXPECT_EQ(rig.model().target(), "5b ");
    EXPECT_FALSE(rig.model().selected()->edits.manualSegments().has_value()) << "nothing was cut";
    EXPECT_FALSE(rig.model().player().loading() || rig.model().player().playing());
}

TEST(WindowKeys, HoldingBSplitsOnce) {
    InterfaceRig rig;
    prepare(rig);
    test::activate(rig);
    test::holdKey(rig, Qt::Key_B, QStringLiteral("b"), 4);
    rig.processEvents();
    ASSERT_TRUE(rig.model().selected()->edits.manualSegments().has_value());
    EXPECT_EQ(rig.model().selected()->edits.manualSegments()->size(), 5u);
}

TEST(WindowKeys, EachKeyActsOnce) {
    InterfaceRig rig;
    prepare(rig);
    test::activate(rig);
    // A second split at the same cursor would be refused, with its reason in the status.
    test::pressKey(rig, Qt::Key_B, QStringLiteral("b"));
    EXPECT_EQ(segmentCount(rig.model()), 5u);
    EXPECT_EQ(rig.model().status(), std::nullopt);
    // Two steps to take back: one key takes one.
    rig.model().player().stop(12000);
    rig.model().setSegmentIndex(3);
    rig.model().edit(ClipCommand::split);
    rig.runTasks();
    ASSERT_EQ(segmentCount(rig.model()), 6u);
    test::pressKey(rig, Qt::Key_Z, QStringLiteral("z"), Qt::ControlModifier);
    EXPECT_EQ(segmentCount(rig.model()), 5u);
    EXPECT_TRUE(rig.model().selected()->edits.canUndo());
    // Space toggles: twice is play, then pause.
    test::pressKey(rig, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_TRUE(rig.model().player().loading() || rig.model().player().playing());
    test::pressKey(rig, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_FALSE(rig.model().player().loading() || rig.model().player().playing());
}

TEST(WindowKeys, SpaceNeverPressesAButton) {
    InterfaceRig rig;
    prepare(rig);
    rig.model().edit(ClipCommand::split);
    rig.runTasks();
    test::activate(rig);
    // A click takes no focus; and a button that has it anyway does not take Space.
    auto* reset = rig.find<QuenvaleButton>(QStringLiteral("恢复自动分段"));
    QTest::mouseClick(reset, Qt::LeftButton);
    rig.runTasks();
    EXPECT_NE(QApplication::focusWidget(), reset);
    rig.model().player().stop(2000);
    rig.model().edit(ClipCommand::split);
    rig.runTasks();
    auto* again = rig.find<QuenvaleButton>(QStringLiteral("恢复自动分段"));
    again->setFocusPolicy(Qt::StrongFocus);
    again->setFocus(Qt::OtherFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), again);
    test::pressKey(rig, Qt::Key_Space, QStringLiteral(" "));
    rig.runTasks();
    EXPECT_TRUE(rig.model().selected()->edits.manualSegments().has_value()) << "the button was not pressed";
    EXPECT_TRUE(rig.model().player().loading() || rig.model().player().playing());
}

TEST(WindowKeys, EveryKeyPassesWhileSomethingElseHasTheKeyboard) {
    struct Case {
        const char* what;
        std::function<std::function<void()>(InterfaceRig&)> open;  // opens it; gives back what closes it
    };
    const Case cases[] = {
        {"an alert",
         [](InterfaceRig& rig) {
             rig.model().setAlert("无法读取命名预设。");
             rig.processEvents();
             EXPECT_FALSE(rig.alertText().isEmpty());
             return std::function<void()>([&rig] { rig.model().setAlert(std::nullopt); });
         }},
        {"a file dialog",
         [](InterfaceRig& rig) {
             auto* dialog = new QFileDialog(&rig.window(), QStringLiteral("选择输出目录"));
             dialog->setOption(QFileDialog::DontUseNativeDialog);
             dialog->setAttribute(Qt::WA_DeleteOnClose);
             dialog->open();
             rig.processEvents();
             return std::function<void()>([dialog] { dialog->close(); });
         }},
        {"a popup",
         [](InterfaceRig& rig) {
             auto* unit = rig.find<QComboBox>(accessible::unitMenu);
             unit->showPopup();
             rig.processEvents();
             EXPECT_NE(QApplication::activePopupWidget(), nullptr);
             return std::function<void()>([unit] { unit->hidePopup(); });
         }},
        {"another window",
         [](InterfaceRig& rig) {
             auto* other = new QWidget;
             other->resize(200, 100);
             other->show();
             other->activateWindow();
             EXPECT_TRUE(QTest::qWaitForWindowActive(other));
             EXPECT_NE(QApplication::activeWindow(), &rig.window());
             return std::function<void()>([other] { delete other; });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceRig rig;
        prepare(rig);
        rig.model().edit(ClipCommand::split);
        rig.runTasks();
        test::activate(rig);
        const std::function<void()> close = c.open(rig);
        for (const auto& [key, text, modifiers] :
             {std::tuple{Qt::Key_B, QStringLiteral("b"), Qt::KeyboardModifiers()}, std::tuple{Qt::Key_A, QStringLiteral("a"), Qt::KeyboardModifiers()},
              std::tuple{Qt::Key_Delete, QString(), Qt::KeyboardModifiers()}, std::tuple{Qt::Key_Space, QStringLiteral(" "), Qt::KeyboardModifiers()},
              std::tuple{Qt::Key_Z, QStringLiteral("z"), Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
            test::pressKeyTo(rig.window().windowHandle(), key, text, modifiers);
        }
        rig.processEvents();
        EXPECT_EQ(segmentCount(rig.model()), 5u);
        EXPECT_TRUE(rig.model().selected()->edits.canUndo());
        EXPECT_FALSE(rig.model().player().loading() || rig.model().player().playing());
        close();
        rig.processEvents();
        // Once it is gone the keys work again.
        test::activate(rig);
        test::pressKey(rig, Qt::Key_Z, QStringLiteral("z"), Qt::ControlModifier);
        EXPECT_EQ(segmentCount(rig.model()), 4u);
    }
}

}  // namespace
}  // namespace quenvale
