/*
 * Checks who gets a Ctrl shortcut while a text field has the focus: the menu when its command is
 * enabled, the field when it is off. Each test starts from focusedField, and Fired counts how
 * often a menu action is triggered. The cursor position shows whether the field acted, since its
 * own Ctrl+E moves the cursor to the line's end.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTest>

#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/look/AccessibleNames.h"
#include "support/ui/InterfaceRig.h"

namespace quenvale {
namespace {

using test::InterfaceRig;

// A text field in the window, focused, holding "abc" with the cursor at its start.
QLineEdit* focusedField(InterfaceRig& rig) {
    // The parent given here owns the field and deletes it, so the tests never do.
    auto* field = new QLineEdit(rig.find(QString::fromUtf8(accessible::recordingList)));
    field->setGeometry(10, 50, 150, 24);
    field->show();
    rig.window().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&rig.window()));
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("abc"));
    // With the cursor at 0, a move to the line's end shows as a jump to 3.
    QTest::keyClick(field, Qt::Key_Home);
    EXPECT_EQ(field->text(), QStringLiteral("abc"));
    EXPECT_EQ(field->cursorPosition(), 0);
    return field;
}

struct Fired {
    // The connection captures this, so a Fired has to stay where it was built, and its action must
    // not trigger after it is gone.
    explicit Fired(QAction* action) { QObject::connect(action, &QAction::triggered, [this] { ++count; }); }
    int count = 0;
};

TEST(MenuKeysInFields, TheMenuTakesItsShortcutsFromAFocusedField) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    InterfaceRig rig;
    rig.model().select(rig.addRecording("a.wav").url);
    rig.runTasks();
    QLineEdit* field = focusedField(rig);

    Fired exported(rig.action(MenuCommand::exportCurrent));
    Fired saved(rig.action(MenuCommand::saveWorkspace));
    QTest::keyClick(field, Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(exported.count, 1);
    EXPECT_EQ(saved.count, 1);
    EXPECT_EQ(field->cursorPosition(), 0) << "the field's own Ctrl+E (to the line's end) did not run";
    EXPECT_EQ(field->text(), QStringLiteral("abc"));

    // Other keys still reach the field.
    QTest::keyClick(field, Qt::Key_Z);
    EXPECT_EQ(field->text(), QStringLiteral("zabc"));
}

TEST(MenuKeysInFields, AnInactiveCommandLeavesTheKeyToTheField) {
    InterfaceRig rig;
    QLineEdit* field = focusedField(rig);
    // Nothing is selected: "导出当前录音…" is off, so Ctrl+E is the field's again.
    ASSERT_FALSE(rig.action(MenuCommand::exportCurrent)->isEnabled());
    QTest::keyClick(field, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(field->cursorPosition(), 3) << "X11 fields move to the line's end on Ctrl+E";
}

TEST(MenuKeysInFields, FieldsLeaveDroppedFilesToTheWindow) {
    InterfaceRig rig;
    QLineEdit* field = focusedField(rig);
    // A QLineEdit accepts drops by default; with that turned off, Qt passes a dragged file on to a
    // parent that takes it.
    EXPECT_FALSE(field->acceptDrops());
}

}  // namespace
}  // namespace quenvale
