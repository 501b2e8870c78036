#pragma once

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "NamingTestRig.h"
#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/naming/FileRenameWorkspace.h"
#include "Quenvale/naming/RenameFileList.h"
#include "Quenvale/naming/RenameFooter.h"
#include "Quenvale/naming/RenameInspector.h"
#include "Quenvale/naming/RenameNames.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/Typing.h"

namespace quenvale::test {

// The window in the rename workflow over recordings written to a temporary folder (UCS names are
// recognised by the shipped catalogue), with the locale of searches pinned and shortcuts to the
// workspace's parts.
class RenameViewTest : public ::testing::Test {
protected:
    void SetUp() override { rig.start(); }

    // Writes and loads recordings, in this order, then shows the rename workflow.
    void load(std::initializer_list<const char*> names) {
        for (const char* name : names) rig.addRecording(name);
        enter();
    }
    void enter() {
        rig.model().chooseFileRenamer(true);
        rig.processEvents();
    }
    std::filesystem::path path(const std::string& name) const { return rig.path(name); }

    FileRenameWorkspace& workspace() { return *rig.find<FileRenameWorkspace>(accessible::fileRenameWorkspace); }
    RenameFileList& list() { return *workspace().fileList(); }
    RenameInspector& inspector() { return *workspace().inspector(); }
    RenameFooter& footer() { return *workspace().footer(); }
    RenameFileTable& table() { return *list().table(); }
    QLineEdit* field(UCSFileField f) {
        RenameFieldEditor* editor = inspector().editor(f);
        return editor ? editor->edit() : nullptr;
    }

    // Sets the model's selection as another part of the program would.
    void choose(std::initializer_list<const char*> names) {
        std::set<std::filesystem::path> ids;
        for (const char* name : names) ids.insert(path(name));
        rig.model().setRenameSelection(ids);
        rig.processEvents();
    }
    // Edits a field of the chosen recordings through the model.
    void edit(std::initializer_list<const char*> names, UCSFileField f, const std::string& value) {
        const std::set<std::filesystem::path> before = rig.model().renameSelection();
        choose(names);
        rig.model().editFileNames(f, value);
        rig.model().setRenameSelection(before);
        rig.processEvents();
    }

    // The file names of the table's rows, top down.
    std::vector<std::string> shownNames() {
        std::vector<std::string> out;
        for (const RenameTableModel::Row& row : list().rows()->rows()) out.push_back(row.name);
        return out;
    }
    // The file names of the model's selection, in list order.
    std::vector<std::string> chosenNames() {
        std::vector<std::string> out;
        for (const Recording* r : rig.model().selectedForRenaming()) out.push_back(r->id().filename().string());
        return out;
    }
    // The file names of the rows the table shows selected, top down.
    std::vector<std::string> tableSelection() {
        std::vector<int> rows;
        for (const QModelIndex& index : table().selectionModel()->selectedRows()) rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> out;
        for (int row : rows) out.push_back(list().rows()->rows()[std::size_t(row)].name);
        return out;
    }
    int rowOf(const std::string& name) {
        const auto& rows = list().rows()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].name == name) return int(i);
        }
        ADD_FAILURE() << name << " is not shown";
        return -1;
    }
    void clickRow(const std::string& name, Qt::KeyboardModifiers modifiers = {}) {
        const QRect cell = table().visualRect(list().rows()->index(rowOf(name), 0));
        QTest::mouseClick(table().viewport(), Qt::LeftButton, modifiers, cell.center());
        rig.processEvents();
    }
    // The filter's text replaced as a user would: select it all, then type (every key an edit).
    void typeFilter(const QString& text) {
        QLineEdit* filter = list().filter();
        filter->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(filter, Qt::Key_Backspace);
        } else {
            typeText(filter, text);
        }
        rig.processEvents();
    }
    std::string value(const char* name, UCSFileField f) {
        for (const Recording& r : rig.model().recordings()) {
            if (r.id() == path(name)) return r.existingName.value(f);
        }
        ADD_FAILURE() << name << " is not loaded";
        return {};
    }
    std::string proposed(const char* name) {
        for (const Recording& r : rig.model().recordings()) {
            if (r.id() == path(name)) return r.existingName.proposedName();
        }
        ADD_FAILURE() << name << " is not loaded";
        return {};
    }
    void focus(QWidget* widget) {
        rig.window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.window()));
        widget->setFocus(Qt::OtherFocusReason);
        rig.processEvents();
        ASSERT_EQ(QApplication::focusWidget(), widget);
    }

    // Something that makes the window sync, done somewhere else than in the field under test.
    struct SyncCause {
        const char* what;
        std::function<void()> cause;
    };
    // Starts an input method's composition of `text` in the focused `field`; the cursor's place
    // while it is composed (after the pre-edit text).
    QRect compose(QLineEdit* field, const QString& text) {
        const QRect plain = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        preedit(field, text);
        const QRect composing = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        EXPECT_GT(composing.x(), plain.x()) << "the pre-edit text stands before the cursor";
        return composing;
    }
    // Runs every cause and the syncs it leads to; after each, `field` still has the focus, shows
    // `committed` and the composition where it was, and `also` holds.
    void expectCompositionSurvives(QLineEdit* field, const QString& committed, const QRect& cursor,
                                   const std::vector<SyncCause>& causes, const std::function<void()>& also = {}) {
        for (const SyncCause& c : causes) {
            SCOPED_TRACE(c.what);
            c.cause();
            rig.processEvents();
            EXPECT_EQ(field->text(), committed);
            EXPECT_EQ(field->inputMethodQuery(Qt::ImCursorRectangle).toRect(), cursor) << "the pre-edit text is still there";
            EXPECT_EQ(QApplication::focusWidget(), field);
            if (also) also();
        }
    }

    InterfaceRig rig{InterfaceRig::Start::later};
};

// UCS names of the shipped catalogue's CatIDs, and plain ones.
namespace renameFiles {
inline constexpr const char* heavyRain = "RAINWood_Heavy Rain_ZHL_NorthPark.wav";
inline constexpr const char* lightRain = "RAINWood_Light Rain_ZHL_NorthPark.wav";
inline constexpr const char* dawn = "AMBForst_Dawn Chorus_ZHL_NorthPark.wav";
inline constexpr const char* wind = "AMBForst_Wind in Pines_LMY_Hills.wav";
inline constexpr const char* fieldNote = "场记 02 雨声.wav";
inline constexpr const char* take = "TAKE_0017.wav";
}  // namespace renameFiles

}  // namespace quenvale::test
