#include "Quenvale/workbench/WorkbenchKey.h"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QWindow>

#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/Typing.h"
#include "support/ui/WindowKeys.h"

// The window keys as the keyboard delivers them, through the window: this suite runs offscreen and
// once more on an X server, where windows, focus, modal dialogs and popups are the real ones.
namespace quenvale {
namespace {

using test::InterfaceRig;
using Access = test::WorkspaceModelAccess;



TEST(WindowKeys, ALetterTypedIntoANumberFieldIsText) {
    InterfaceRig rig;
    test::selectFourPieces(rig);
    test::activate(rig);
    auto* target = rig.find<QLineEdit>(accessible::targetField);
    target->setFocus(Qt::MouseFocusReason);
    target->end(false);
    test::pressKey(rig, Qt::Key_B, QStringLiteral("b"));
    test::pressKey(rig, Qt::Key_Space, QStringLiteral(" "));
    rig.processEvents();
    EXPECT_EQ(target->text(), QStringLiteral("5b "));
    EXPECT_EQ(rig.model().target(), "5b ");
    EXPECT_FALSE(rig.model().selected()->edits.manualSegments() != nullptr) << "nothing was cut";
    EXPECT_FALSE(rig.model().player().loading() || rig.model().player().playing());
}

TEST(WindowKeys, HoldingBSplitsOnce) {
    InterfaceRig rig;
    test::selectFourPieces(rig);
    test::activate(rig);
    test::holdKey(rig, Qt::Key_B, QStringLiteral("b"), 4);
    rig.processEvents();
    ASSERT_TRUE(rig.model().selected()->edits.manualSegments() != nullptr);
    EXPECT_EQ(rig.model().selected()->edits.manualSegments()->size(), 5u);
}

TEST(WindowKeys, EachKeyActsOnce) {
    InterfaceRig rig;
    test::selectFourPieces(rig);
    test::activate(rig);
    // A second split at the same cursor would be refused, with its reason in the status.
    test::pressKey(rig, Qt::Key_B, QStringLiteral("b"));
    EXPECT_EQ(test::segmentCount(rig.model()), 5u);
    EXPECT_EQ(rig.model().status(), std::nullopt);
    // Two steps to take back: one key takes one.
    rig.model().player().stop(12000);
    rig.model().setSegmentIndex(3);
    rig.model().edit(ClipCommand::split);
    rig.runTasks();
    ASSERT_EQ(test::segmentCount(rig.model()), 6u);
    test::pressKey(rig, Qt::Key_Z, QStringLiteral("z"), Qt::ControlModifier);
    EXPECT_EQ(test::segmentCount(rig.model()), 5u);
    EXPECT_TRUE(rig.model().selected()->edits.canUndo());
    // Space toggles: twice is play, then pause.
    test::pressKey(rig, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_TRUE(rig.model().player().loading() || rig.model().player().playing());
    test::pressKey(rig, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_FALSE(rig.model().player().loading() || rig.model().player().playing());
}

TEST(WindowKeys, SpaceNeverPressesAButton) {
    InterfaceRig rig;
    test::selectFourPieces(rig);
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
    EXPECT_TRUE(rig.model().selected()->edits.manualSegments() != nullptr) << "the button was not pressed";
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
        test::selectFourPieces(rig);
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
        EXPECT_EQ(test::segmentCount(rig.model()), 5u);
        EXPECT_TRUE(rig.model().selected()->edits.canUndo());
        EXPECT_FALSE(rig.model().player().loading() || rig.model().player().playing());
        close();
        rig.processEvents();
        // Once it is gone the keys work again.
        test::activate(rig);
        test::pressKey(rig, Qt::Key_Z, QStringLiteral("z"), Qt::ControlModifier);
        EXPECT_EQ(test::segmentCount(rig.model()), 4u);
    }
}

// A recording chosen with a click takes the keyboard from whatever control had it: the key typed
// next cuts the recording chosen instead of going into its name, or changing the segment unit.
TEST(WindowKeys, ARecordingChosenByClickTakesTheKeyboardFromTheControlThatHadIt) {
    struct Case {
        const char* what;
        const char* control;  // its accessible name
        Qt::Key key;
        const char* text;
        const char* typed;  // into the control before the click, when it is a field
        bool cuts;
    };
    const Case cases[] = {
        {"the sound name being typed", "声音名称", Qt::Key_B, "b", "Rain", true},
        {"the segment unit reached by Tab", accessible::unitMenu, Qt::Key_Down, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceRig rig;
        test::selectFourPieces(rig);
        // Down on the unit would choose seconds.
        rig.model().setTargetUnit(DurationUnit::minutes);
        const WaveFile other = rig.addRecording("b.wav", 20);
        rig.processEvents();
        test::activate(rig);
        QWidget* control = rig.find(QString::fromUtf8(c.control));
        control->setFocus(Qt::TabFocusReason);
        if (*c.typed) test::typeText(control, QString::fromUtf8(c.typed));
        rig.processEvents();
        ASSERT_EQ(QApplication::focusWidget(), control);

        auto* rows = rig.find<QListView>(accessible::recordingRows);
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(1, 0)).center());
        rig.runTasks();
        ASSERT_EQ(rig.model().selectedID(), other.url);
        rig.model().player().stop(2000);
        rig.processEvents();
        test::pressKey(rig, c.key, QString::fromUtf8(c.text));
        rig.runTasks();

        EXPECT_NE(QApplication::focusWidget(), control);
        EXPECT_EQ(rig.model().selected()->naming.fxName, "") << "nothing typed into the other recording's name";
        EXPECT_EQ(rig.model().recordings().front().naming.fxName, c.typed) << "the first recording keeps what was typed for it";
        EXPECT_EQ(rig.model().targetUnit(), DurationUnit::minutes);
        EXPECT_EQ(rig.model().selected()->edits.manualSegments() != nullptr, c.cuts);
    }
}

// Keys that arrive together, before the window has shown what the first one chose, each move on
// from the row the one before it moved to.
TEST(WindowKeys, ArrowKeysArrivingInOneTurnMoveOneRowEach) {
    struct Case {
        const char* what;
        const char* rows;  // the list's accessible name
        std::function<std::optional<std::int64_t>(const WorkspaceModel&)> chosen;
    };
    const Case cases[] = {
        {"recordings", accessible::recordingRows,
         [](const WorkspaceModel& m) -> std::optional<std::int64_t> {
             for (std::size_t i = 0; i < m.recordings().size(); ++i)
                 if (m.recordings()[i].id() == m.selectedID()) return std::int64_t(i);
             return std::nullopt;
         }},
        {"segments", accessible::segmentRows, [](const WorkspaceModel& m) { return m.segmentIndex(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceRig rig;
        test::selectFourPieces(rig);
        rig.addRecording("b.wav");
        rig.addRecording("c.wav");
        rig.model().setSegmentIndex(0);
        rig.processEvents();
        ASSERT_EQ(c.chosen(rig.model()), std::optional<std::int64_t>(0));
        test::activate(rig);
        QWidget* rows = rig.find(c.rows);
        rows->setFocus(Qt::TabFocusReason);
        QTest::keyClick(rows, Qt::Key_Down);
        QTest::keyClick(rows, Qt::Key_Down);
        EXPECT_EQ(c.chosen(rig.model()), std::optional<std::int64_t>(2));
        rig.processEvents();
        QTest::keyClick(rows, Qt::Key_Up);
        EXPECT_EQ(c.chosen(rig.model()), std::optional<std::int64_t>(1)) << "and on from there once shown";
    }
}

TEST(WindowKeys, TheWindowKeepsTheFocusWhenAFieldGivesItUp) {
    InterfaceRig rig;
    test::selectFourPieces(rig);
    // A field elsewhere in the window, which outlives the cut pane.
    auto* elsewhere = new QLineEdit(rig.find(accessible::header));
    elsewhere->setGeometry(300, 10, 80, 20);
    elsewhere->show();
    test::activate(rig);
    auto isField = [] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; };
    EXPECT_FALSE(isField()) << "no field takes the focus when the window becomes active";

    // Another window comes and goes: the window gets its field back.
    auto* target = rig.find<QLineEdit>(accessible::targetField);
    target->setFocus(Qt::MouseFocusReason);
    auto* other = new QWidget;
    other->resize(100, 100);
    other->show();
    other->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other));
    delete other;
    test::activate(rig);
    EXPECT_EQ(QApplication::focusWidget(), target);

    // The edit ends (a click into the waveform makes the window host clear the field's focus): the
    // window, not the next field, has the focus, and the keys work.
    target->clearFocus();
    rig.processEvents();
    EXPECT_FALSE(isField());
    test::pressKey(rig, Qt::Key_B, QStringLiteral("b"));
    EXPECT_EQ(test::segmentCount(rig.model()), 5u);
    test::pressKey(rig, Qt::Key_Z, QStringLiteral("z"), Qt::ControlModifier);
    ASSERT_EQ(test::segmentCount(rig.model()), 4u);

    // The pane of the focused field goes away: the focus does not move on to the other field.
    rig.find<QLineEdit>(accessible::tailField)->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(isField());
    Access::setShowsFileRenamer(rig.model(), true);
    rig.processEvents();
    EXPECT_FALSE(isField());
    EXPECT_NE(QApplication::focusWidget(), elsewhere);
}

}  // namespace
}  // namespace quenvale
