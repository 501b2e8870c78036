/*
 * Drives the rename workspace on a live X11 display and checks that an edit in the inspector
 * reaches the files selected in the table and no others. SetUp adds three recordings and switches
 * to the renamer. The tests then select rows with clickRow, act on an inspector field by keys or
 * by its context menu, and read the outcome back from the model with chosen() and value().
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/naming/FileRenameWorkspace.h"
#include "Quenvale/naming/RenameFileList.h"
#include "Quenvale/naming/RenameInspector.h"
#include "support/ui/InterfaceRig.h"

namespace quenvale {
namespace {

using test::InterfaceRig;

// Underscores separate the fields. Only the dawn name has a fifth part, "Wide", its user data, so
// clearing that field has something to remove in that file alone.
constexpr const char* heavy = "RAINWood_Heavy Rain_ZHL_NorthPark.wav";
constexpr const char* light = "RAINWood_Light Rain_ZHL_NorthPark.wav";
constexpr const char* dawn = "AMBForst_Dawn Chorus_ZHL_NorthPark_Wide.wav";

// The rename workspace driven through the window system: presses, keys and the context menu go
// where the display sends them.
class RenameWorkspaceXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        rig.start();
        // The tests count on the table rows following this order: 0 heavy, 1 light, 2 dawn.
        for (const char* name : {heavy, light, dawn}) rig.addRecording(name);
        rig.model().chooseFileRenamer(true);
        rig.window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.window()));
        rig.processEvents();
    }
    FileRenameWorkspace& workspace() { return *rig.find<FileRenameWorkspace>(accessible::fileRenameWorkspace); }
    QWindow* window() { return rig.window().windowHandle(); }
    // Uses the window the widget lies in, so the same helper serves the main window and a context
    // menu, which is a window of its own.
    void click(QWidget* widget, QPoint at, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(widget->window()->windowHandle(), button, modifiers, widget->mapTo(widget->window(), at));
        rig.processEvents();
    }
    // Without a modifier the click starts a new selection; with Ctrl it adds the row to the
    // present one.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
        RenameFileTable* table = workspace().fileList()->table();
        click(table->viewport(), table->visualRect(table->model()->index(row, 0)).center(), Qt::LeftButton, modifiers);
    }
    std::vector<std::string> chosen() {
        std::vector<std::string> out;
        for (const Recording* r : rig.model().selectedForRenaming()) out.push_back(r->id().filename().string());
        return out;
    }
    // Finds the recording by the file name in id(), which stays the same while edits change
    // existingName. An unknown name gives an empty string, just as an empty field does.
    std::string value(const char* name, UCSFileField field) {
        for (const Recording& r : rig.model().recordings()) {
            if (r.id().filename() == name) return r.existingName.value(field);
        }
        return {};
    }

    InterfaceRig rig{InterfaceRig::Start::later};
};

TEST_F(RenameWorkspaceXvfb, KeysTypedIntoAFieldReachEverySelectedFile) {
    clickRow(0);
    clickRow(1, Qt::ControlModifier);
    clickRow(2, Qt::ControlModifier);
    ASSERT_EQ(chosen().size(), 3u);
    QLineEdit* fx = workspace().inspector()->editor(UCSFileField::fxName)->edit();
    click(fx, fx->rect().center());
    ASSERT_EQ(QApplication::focusWidget(), fx);
    // Through the window, as the display sends them: the window's own keys leave them to the field.
    for (char c : std::string("Rain")) QTest::keyClick(window(), c);
    rig.processEvents();
    // The files began with Heavy Rain, Light Rain and Dawn Chorus here. Exactly "Rain" in each
    // means the typed text replaced those values and was not added to them.
    for (const char* name : {heavy, light, dawn}) EXPECT_EQ(value(name, UCSFileField::fxName), "Rain") << name;
    // Every key changes the recordings. If that disturbed the selection or the focus, the
    // following keys would miss some files or the field.
    EXPECT_EQ(chosen().size(), 3u);
    EXPECT_EQ(QApplication::focusWidget(), fx);
    QTest::keyClick(window(), Qt::Key_Backspace);
    rig.processEvents();
    EXPECT_EQ(value(light, UCSFileField::fxName), "Rai");
}

TEST_F(RenameWorkspaceXvfb, ARightClickOffersOnlyTheClearCommand) {
    clickRow(0);
    clickRow(2, Qt::ControlModifier);
    QLineEdit* userData = workspace().inspector()->editor(UCSFileField::userData)->edit();
    click(userData, userData->rect().center(), Qt::RightButton);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The usual context menu of a QLineEdit has several entries, such as Copy and Paste; a single
    // one shows that it was replaced.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("清空所选文件的这个字段(&C)"));
    click(menu, menu->actionGeometry(menu->actions().front()).center());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(value(dawn, UCSFileField::userData), "");
    EXPECT_EQ(value(heavy, UCSFileField::userData), "");
    EXPECT_EQ(value(light, UCSFileField::userData), "") << "not selected, and empty anyway";
    // The dawn file is skipped because its "Wide" was really removed. The heavy file was selected
    // too, but its field was already empty, so clearing it must not count as a change.
    for (const Recording& r : rig.model().recordings()) {
        if (r.id().filename() == dawn) continue;
        EXPECT_TRUE(r.existingName.changes().empty()) << r.id();
    }
}

}  // namespace
}  // namespace quenvale
