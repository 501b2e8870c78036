/*
 * Drives the rename inspector and its footer in a running window and checks what the widgets show,
 * which names are pending and what happens to the files on disk. A test usually loads recordings,
 * selects some, changes a field by typing or through the model, and then reads the result back
 * from both sides. Edits stay pending in each recording's `existingName` until the apply button
 * queues a rename, which runs in `rig.runTasks()`. Widgets follow the model only once events are
 * processed, so the helpers end with `rig.processEvents()`, and a test that changes the model
 * directly has to call it before reading a widget.
 */
#include "Quenvale/naming/RenameInspector.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollArea>

#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/SegmentedSwitch.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/naming/CategoryChooser.h"
#include "Quenvale/naming/CategoryPopup.h"
#include "Quenvale/naming/NameField.h"
#include "Quenvale/workbench/Workbench.h"
#include "RenameTestRig.h"
#include "support/FolderSnapshot.h"
#include "support/ui/Pixels.h"
#include "support/ui/Typing.h"

namespace quenvale {
namespace {

using namespace test::renameFiles;
using test::qs;
using Access = test::WorkspaceModelAccess;
using Names = std::vector<std::string>;
using Field = UCSFileField;

// The fifth part, "Wide", fills the user data field. The shared fixture names stop at the source,
// so a test that clears user data needs this one.
constexpr const char* wide = "AMBForst_Birds_ZHL_Park_Wide.wav";

// These helpers work the inspector with mouse and keys, whereas `choose` and `edit` of the base
// class go straight to the model. A test picks between them by whether the widget's own handling
// is under test.
class RenameInspectorTest : public test::RenameViewTest {
protected:
    // Segment 0 shows the field editors and segment 1 find and replace. The needle, replacement
    // and field menu are typed into and clicked on, so tests call this before using them.
    void replaceMode() {
        QTest::mouseClick(inspector().modeSwitch()->segment(1), Qt::LeftButton);
        rig.processEvents();
    }
    // The position of a title in this list is the index that `chooseInMenu` takes.
    QStringList menuItems() {
        QStringList out;
        QComboBox* menu = inspector().replaceFieldMenu();
        for (int i = 0; i < menu->count(); ++i) out << menu->itemText(i);
        return out;
    }
    // Picks an entry of the field menu from its open list, as a user does.
    void chooseInMenu(int index) {
        QComboBox* menu = inspector().replaceFieldMenu();
        menu->showPopup();
        rig.processEvents();
        QAbstractItemView* view = menu->view();
        // `visualRect` answers in viewport coordinates, so the click has to go to the viewport and
        // not to the view itself.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(index, 0)).center());
        rig.processEvents();
    }
    // Replaces both texts by keystrokes, so the inspector sees edits as from a user. Selecting all
    // first makes the typing overwrite what an earlier call left there.
    void setNeedle(const QString& needle, const QString& replacement) {
        for (auto [edit, text] : {std::pair{inspector().needle(), needle}, std::pair{inspector().replacement(), replacement}}) {
            edit->selectAll();
            // Typing an empty text would send no key and leave the old text selected but intact,
            // so Backspace removes it.
            if (text.isEmpty()) {
                QTest::keyClick(edit, Qt::Key_Backspace);
            } else {
                test::typeText(edit, text);
            }
        }
        rig.processEvents();
    }
    // Sends the event straight to the edit and returns with the menu still open. The result is
    // null when no popup is active or the popup is not a QMenu, so the caller checks it before
    // use, and it closes the menu itself.
    QMenu* openContextMenu(QLineEdit* edit) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit->mapToGlobal(QPoint(5, 5)));
        QCoreApplication::sendEvent(edit, &event);
        rig.processEvents();
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // Events are processed but queued tasks are not run: after a click on the apply button the
    // rename is still waiting, and the test can look at the window in that state.
    void click(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        rig.processEvents();
    }
};

// A selection of only UCS names gets the eight UCS editors, one of only plain names gets the stem
// editor, and an empty or mixed one gets a message in place of the editors.
TEST_F(RenameInspectorTest, WhatTheSelectionCanEdit) {
    load({heavyRain, fieldNote, take, dawn});
    struct Case {
        std::vector<const char*> chosen;
        const char* message;  // none: editors
        const char* caption;
        std::vector<Field> fields;
    };
    // The order matters, since the vectors are compared element by element. The replace menu lists
    // its titles in the same order, which is why index 4 there is the creator.
    const std::vector<Field> ucs{Field::categoryID, Field::userCategory, Field::vendorCategory, Field::fxName,
                                 Field::creatorID,  Field::sourceID,     Field::userData,       Field::number};
    const Case cases[] = {
        {{}, "选择一条或多条录音", nullptr, {}},
        {{heavyRain, fieldNote}, "所选文件混合了 UCS 和普通名称，请分别选择。", nullptr, {}},
        {{fieldNote, take}, nullptr, "普通文件名 · 保留原扩展名", {Field::stem}},
        {{take}, nullptr, "普通文件名 · 保留原扩展名", {Field::stem}},
        {{heavyRain, dawn}, nullptr, "已识别 UCS 字段", ucs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.size());
        // Does by hand what `choose` does, because that helper takes an initializer list and the
        // names here come from a vector.
        std::set<std::filesystem::path> ids;
        for (const char* name : c.chosen) ids.insert(path(name));
        rig.model().setRenameSelection(ids);
        rig.processEvents();
        EXPECT_EQ(inspector().selectedCount()->text(), QStringLiteral("已选 ") + QString::number(c.chosen.size()) + QStringLiteral(" 个"));
        // Message and scroll area exclude each other. With a message showing there are no editors
        // to compare, so the rest of the loop body is skipped.
        if (c.message) {
            EXPECT_TRUE(inspector().message()->isVisible());
            EXPECT_FALSE(inspector().scroll()->isVisible());
            EXPECT_EQ(inspector().message()->text(), QString::fromUtf8(c.message));
            continue;
        }
        EXPECT_FALSE(inspector().message()->isVisible());
        EXPECT_EQ(inspector().caption()->text(), QString::fromUtf8(c.caption));
        std::vector<Field> shown;
        for (RenameFieldEditor* e : inspector().editors()) shown.push_back(e->field());
        EXPECT_EQ(shown, c.fields);
    }
}

// Each title serves three purposes: the visible caption, the accessible name, and the key by which
// `rig.find` reaches the edit. Changing one in the inspector therefore affects how the edit is
// looked up.
TEST_F(RenameInspectorTest, EditorTitlesCodesAndTheCategoryButton) {
    load({heavyRain, fieldNote});
    struct Case {
        Field field;
        const char* title;
        const char* code;
    };
    const Case cases[] = {
        {Field::categoryID, "音效分类", "CatID"},         {Field::userCategory, "自定义分类", "UserCategory"},
        {Field::vendorCategory, "素材库子类", "VendorCategory"}, {Field::fxName, "声音名称", "FXName"},
        {Field::creatorID, "录音者", "CreatorID"},         {Field::sourceID, "项目或素材库", "SourceID"},
        {Field::userData, "附加信息", "UserData"},         {Field::number, "尾部编号", ""},
    };
    choose({heavyRain});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        RenameFieldEditor* editor = inspector().editor(c.field);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->caption()->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(editor->caption()->field(), QString::fromUtf8(c.code));
        EXPECT_EQ(editor->edit()->accessibleName(), QString::fromUtf8(c.title));
        EXPECT_EQ(rig.find<QLineEdit>(QString::fromUtf8(c.title)), editor->edit());
        EXPECT_EQ(editor->edit()->parentWidget()->height(), 26);
        // `categoryButton()` is null for the other fields, so code that uses it must ask the CatID
        // editor.
        EXPECT_EQ(editor->categoryButton() != nullptr, c.field == Field::categoryID);
    }
    EXPECT_EQ(inspector().editor(Field::categoryID)->categoryButton()->text(), QStringLiteral("选分类…"));

    choose({fieldNote});
    RenameFieldEditor* stem = inspector().editor(Field::stem);
    ASSERT_NE(stem, nullptr);
    EXPECT_EQ(stem->caption()->title(), QStringLiteral("文件名"));
    EXPECT_EQ(stem->caption()->field(), QString()) << "no code beside it";
    // The edit holds the name without ".wav"; the extension is kept apart and cannot be typed over
    // here.
    EXPECT_EQ(stem->edit()->text(), QStringLiteral("场记 02 雨声"));
}

// An edit shows a value only when all selected files share it. Otherwise its text is empty and the
// placeholder tells the two reasons apart: "多个值" when the files differ, "空" when the field is
// empty in all of them.
TEST_F(RenameInspectorTest, SharedValuesEmptyValuesAndMixedOnes) {
    load({heavyRain, lightRain, dawn});
    choose({heavyRain, lightRain});
    struct Case {
        Field field;
        const char* text;
        const char* prompt;
    };
    const Case cases[] = {
        {Field::fxName, "", "多个值"},       // Heavy Rain, Light Rain
        {Field::categoryID, "RAINWood", "空"},  // the same CatID: shown, its prompt never seen
        {Field::creatorID, "ZHL", "空"},
        {Field::userData, "", "空"},         // empty in both
        {Field::number, "", "空"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.field)));
        EXPECT_EQ(field(c.field)->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(field(c.field)->placeholderText(), QString::fromUtf8(c.prompt));
    }
    // RAINWood against AMBForst: the CatID that was shared a moment ago now differs, so the text
    // has to disappear as well as the prompt change.
    choose({heavyRain, dawn});
    EXPECT_EQ(field(Field::categoryID)->placeholderText(), QStringLiteral("多个值"));
    EXPECT_EQ(field(Field::categoryID)->text(), QString());
}

// The three sound names differ, so the edit starts empty and a single key makes up the whole new
// value. It replaces each name and is not appended to it.
TEST_F(RenameInspectorTest, OneLetterInAMixedFieldSetsItInEverySelectedFile) {
    load({heavyRain, lightRain, dawn});
    choose({heavyRain, lightRain, dawn});
    QLineEdit* fx = field(Field::fxName);
    focus(fx);
    test::typeText(fx, QStringLiteral("R"));
    rig.processEvents();
    for (const char* name : {heavyRain, lightRain, dawn}) EXPECT_EQ(value(name, Field::fxName), "R") << name;
    // The write makes the files agree, so the field is no longer mixed: it shows the shared value,
    // and its prompt changes from "多个值" to "空".
    EXPECT_EQ(fx->text(), QStringLiteral("R"));
    EXPECT_EQ(fx->placeholderText(), QStringLiteral("空"));
    EXPECT_EQ(proposed(heavyRain), "RAINWood_R_ZHL_NorthPark.wav");

    // The field's own keys stay: select all and delete empties it everywhere.
    QTest::keyClick(fx, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(fx, Qt::Key_Delete);
    rig.processEvents();
    // Deleting the text writes an empty value to each file. It must not be taken for a mixed field
    // that nobody has touched, although both look empty in the edit.
    for (const char* name : {heavyRain, lightRain, dawn}) EXPECT_EQ(value(name, Field::fxName), "") << name;
    EXPECT_EQ(inspector().problem()->text(), QStringLiteral("声音名称不能为空。"));
}

TEST_F(RenameInspectorTest, TheContextMenuClearsTheFieldInEverySelectedFile) {
    load({heavyRain, wide, dawn});
    choose({heavyRain, wide});
    QMenu* menu = openContextMenu(field(Field::userData));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1) << "only the one command";
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("清空所选文件的这个字段(&C)"));
    // Triggering an action does not close its menu, so the menu is closed by hand. An open popup
    // would go on taking the input.
    menu->actions().front()->trigger();
    menu->close();
    rig.processEvents();
    EXPECT_EQ(value(wide, Field::userData), "");
    // The underscore goes with the emptied field: "..._Park_Wide.wav" becomes "..._Park.wav", with
    // no separator left at the end.
    EXPECT_EQ(proposed(wide), "AMBForst_Birds_ZHL_Park.wav");
    // Clearing a field that is already empty must not count as a change. Otherwise heavyRain,
    // which is selected but has no user data, would turn up among the pending renames.
    for (const Recording& r : rig.model().recordings()) {
        if (r.id() == path(wide)) continue;
        EXPECT_TRUE(r.existingName.changes().empty()) << r.id() << " was already empty or not selected";
    }
    EXPECT_EQ(field(Field::userData)->placeholderText(), QStringLiteral("空"));
}

// Goes through the popup twice: first with CatIDs that differ, where nothing is preselected, then
// with the shared one that the first choice produced.
TEST_F(RenameInspectorTest, TheCategoryChooserSetsTheCatIDOfTheSelection) {
    load({heavyRain, dawn, lightRain});
    choose({heavyRain, dawn});
    QAbstractButton* button = inspector().editor(Field::categoryID)->categoryButton();
    click(button);
    CategoryPopup* popup = inspector().categoryPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->chooser()->selected(), QString()) << "the CatIDs differ";
    test::typeText(popup->chooser()->searchField(), QStringLiteral("AMBForst"));
    rig.processEvents();
    QListView* rows = popup->chooser()->resultList();
    ASSERT_GE(rows->model()->rowCount(), 1);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualRect(rows->model()->index(0, 0)).center());
    rig.processEvents();
    // Picking a row ends the popup, so `popup` and `rows` are not used beyond this point. The
    // second round asks the inspector for the new popup.
    EXPECT_EQ(inspector().categoryPopup(), nullptr);
    EXPECT_EQ(value(heavyRain, Field::categoryID), "AMBForst");
    EXPECT_EQ(value(dawn, Field::categoryID), "AMBForst");
    EXPECT_EQ(value(lightRain, Field::categoryID), "RAINWood") << "not selected";
    EXPECT_EQ(field(Field::categoryID)->text(), QStringLiteral("AMBForst"));

    click(button);
    ASSERT_NE(inspector().categoryPopup(), nullptr);
    EXPECT_EQ(inspector().categoryPopup()->chooser()->selected(), QStringLiteral("AMBForst"));
    inspector().categoryPopup()->close();
    rig.processEvents();
}

// The count covers selected files whose field holds the needle, and the button is enabled only if
// at least one name would really change. The two can disagree: "Rain" to "Rain" matches two files
// but changes none.
TEST_F(RenameInspectorTest, FindAndReplaceCountsAndTheUpdateButton) {
    load({heavyRain, lightRain, dawn, wind});
    choose({heavyRain, lightRain, dawn});
    replaceMode();
    EXPECT_FALSE(inspector().editors().front()->isVisible());
    EXPECT_TRUE(inspector().replaceControls()->isVisible());
    EXPECT_EQ(inspector().replaceFieldMenu()->currentText(), QStringLiteral("声音名称"));
    struct Case {
        const char* needle;
        const char* replacement;
        std::size_t count;
        bool enabled;
    };
    const Case cases[] = {
        {"", "x", 0, false},
        {"Rain", "Drizzle", 2, true},
        {"rain", "Drizzle", 0, false},  // "Heavy Rain" does not hold "rain"
        {"Rain", "Rain", 2, false},     // nothing would change
        {"Chorus", "", 1, true},
        {"in", "", 2, true},            // Rain twice; the unselected "Wind in Pines" is not counted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.needle) + " → " + c.replacement);
        setNeedle(QString::fromUtf8(c.needle), QString::fromUtf8(c.replacement));
        EXPECT_EQ(inspector().replaceButton()->text(), RenameInspector::replaceTitle(c.count));
        EXPECT_EQ(inspector().replaceButton()->isEnabled(), c.enabled);
    }
    // The loop compares the button with `replaceTitle` itself, so a wrong wording would pass there
    // on both sides. This literal pins the text.
    EXPECT_EQ(RenameInspector::replaceTitle(2), QStringLiteral("更新 2 个文件的预览"));

    // An empty replacement deletes every occurrence; the texts stay for the next press.
    setNeedle(QStringLiteral(" Rain"), QString());
    // The needle begins with a space, so "Heavy Rain" becomes "Heavy" with no blank left at the
    // end.
    click(inspector().replaceButton());
    EXPECT_EQ(value(heavyRain, Field::fxName), "Heavy");
    EXPECT_EQ(value(lightRain, Field::fxName), "Light");
    EXPECT_EQ(value(dawn, Field::fxName), "Dawn Chorus");
    EXPECT_EQ(value(wind, Field::fxName), "Wind in Pines");
    EXPECT_EQ(inspector().needle()->text(), QStringLiteral(" Rain"));
    // The needle is still in place but no selected name holds it any more, so the count falls from
    // 2 to 0 and a second press is impossible.
    EXPECT_EQ(inspector().replaceButton()->text(), RenameInspector::replaceTitle(0));
    EXPECT_FALSE(inspector().replaceButton()->isEnabled());
}

// The field stored in the workspace state and the one shown in the menu can differ. A plain
// selection offers only the stem, but the stored UCS field waits until UCS files are selected
// again.
TEST_F(RenameInspectorTest, TheReplacedFieldSurvivesAPlainSelection) {
    load({heavyRain, fieldNote, lightRain});
    choose({heavyRain, lightRain});
    replaceMode();
    const QStringList ucsTitles{QStringLiteral("音效分类"), QStringLiteral("自定义分类"), QStringLiteral("素材库子类"),
                                QStringLiteral("声音名称"), QStringLiteral("录音者"),     QStringLiteral("项目或素材库"),
                                QStringLiteral("附加信息"), QStringLiteral("尾部编号")};
    EXPECT_EQ(menuItems(), ucsTitles);
    EXPECT_EQ(inspector().replaceFieldMenu()->currentText(), QStringLiteral("声音名称"));

    choose({fieldNote});
    EXPECT_EQ(menuItems(), QStringList{QStringLiteral("文件名")});
    EXPECT_EQ(workspace().state().replaceField, Field::fxName) << "refilling the menu wrote nothing";
    setNeedle(QStringLiteral("雨"), QStringLiteral("风"));
    // The replacement works on the stem here although the stored field is still the sound name:
    // what the menu shows decides, not the state.
    EXPECT_EQ(inspector().replaceButton()->text(), RenameInspector::replaceTitle(1));
    click(inspector().replaceButton());
    EXPECT_EQ(value(fieldNote, Field::stem), "场记 02 风声");

    choose({heavyRain});
    EXPECT_EQ(inspector().replaceFieldMenu()->currentText(), QStringLiteral("声音名称"));

    // Index 4 is "录音者", counting from 0 in `ucsTitles`. The pick must reach the state, and then
    // survive the detour over a plain file.
    chooseInMenu(4);
    EXPECT_EQ(workspace().state().replaceField, Field::creatorID);
    choose({fieldNote});
    choose({lightRain});
    EXPECT_EQ(inspector().replaceFieldMenu()->currentText(), QStringLiteral("录音者"));

    // The stem chosen for a plain selection gives way to the first UCS field.
    choose({fieldNote});
    // The only entry is already the current one, so the click does not change the index, yet it
    // must still store the stem. A pick by the user counts, while refilling the menu does not.
    chooseInMenu(0);
    EXPECT_EQ(workspace().state().replaceField, Field::stem);
    choose({lightRain});
    // UCS files have no stem entry to return to, so the menu falls back to its first one, the
    // CatID, and not to the creator chosen earlier.
    EXPECT_EQ(inspector().replaceFieldMenu()->currentText(), QStringLiteral("音效分类"));
}

TEST_F(RenameInspectorTest, ModesAreAnExclusivePairAndTheStateLastsWhileShown) {
    load({heavyRain});
    choose({heavyRain});
    EXPECT_TRUE(inspector().modeGroup()->exclusive());
    EXPECT_TRUE(inspector().modeSwitch()->segment(0)->isChecked());
    replaceMode();
    EXPECT_TRUE(inspector().modeSwitch()->segment(1)->isChecked());
    EXPECT_FALSE(inspector().modeSwitch()->segment(0)->isChecked());
    setNeedle(QStringLiteral("Rain"), QStringLiteral("Drizzle"));

    // Another selection keeps the mode and the texts; the cut workflow and back resets them.
    choose({});
    choose({heavyRain});
    EXPECT_TRUE(inspector().replaceControls()->isVisible());
    EXPECT_EQ(inspector().needle()->text(), QStringLiteral("Rain"));
    rig.model().chooseFileRenamer(false);
    rig.processEvents();
    // Entering the workflow again finds the defaults: the field editors, an empty needle and the
    // sound name as the field to replace.
    enter();
    EXPECT_FALSE(workspace().state().replaceMode);
    EXPECT_EQ(workspace().state().needle, "");
    EXPECT_EQ(workspace().state().replaceField, Field::fxName);
    EXPECT_TRUE(inspector().modeSwitch()->segment(0)->isChecked());
}

// `edit` puts the previous selection back when it is done, so one file can be changed while the
// inspector goes on showing all three.
TEST_F(RenameInspectorTest, TheFirstProblemOfTheSelectionInListOrder) {
    load({heavyRain, lightRain, dawn, wind});
    edit({wind}, Field::fxName, "");
    choose({heavyRain, lightRain, dawn});
    EXPECT_FALSE(inspector().problem()->isVisible()) << "the file not selected is not checked here";
    edit({dawn}, Field::fxName, "Dawn_Chorus");
    edit({lightRain}, Field::number, "x1");
    EXPECT_TRUE(inspector().problem()->isVisible());
    // The problem in dawn was made first, but lightRain was loaded before it. List order decides
    // which one is shown, not the order of the edits.
    EXPECT_EQ(inspector().problem()->text(), QStringLiteral("尾部编号只接受数字。"));
    EXPECT_EQ(inspector().problem()->palette().color(QPalette::WindowText), inkColor(Ink::live, palette::problem));
    edit({lightRain}, Field::number, "");
    // With the number cleared, the next problem in the list comes up. An underscore separates
    // fields, so "Dawn_Chorus" would be read as two of them.
    EXPECT_EQ(inspector().problem()->text(), QStringLiteral("「声音名称」中的下划线会改变 UCS 字段位置。"));
    edit({dawn}, Field::fxName, "Dawn Chorus");
    EXPECT_FALSE(inspector().problem()->isVisible());
}

// ----- Footer

TEST_F(RenameInspectorTest, TheApplyButtonCountsEveryPendingFile) {
    // Six files are loaded and five get a pending name: four by their source and one by its stem.
    // `take` stays unchanged, which shows that the count follows pending names and neither the
    // loaded nor the selected files.
    load({heavyRain, lightRain, dawn, wind, fieldNote, take});
    EXPECT_EQ(footer().applyButton()->text(), QStringLiteral("应用改名"));
    EXPECT_FALSE(footer().applyButton()->isEnabled());
    EXPECT_TRUE(footer().applyButton()->prominent());
    edit({heavyRain, lightRain, dawn, wind}, Field::sourceID, "Valley");
    edit({fieldNote}, Field::stem, "雨声");
    choose({});
    EXPECT_EQ(footer().applyButton()->text(), QStringLiteral("应用 5 项改名")) << "with nothing selected";
    EXPECT_TRUE(footer().applyButton()->isEnabled());
    EXPECT_EQ(inspector().message()->text(), QStringLiteral("选择一条或多条录音"));
    choose({take});
    EXPECT_EQ(footer().applyButton()->text(), QStringLiteral("应用 5 项改名"));
    // Busy: off.
    Access::setExporting(rig.model(), true);
    rig.processEvents();
    EXPECT_FALSE(footer().applyButton()->isEnabled());
}

TEST_F(RenameInspectorTest, UndoIsOfferedOnlyWithNothingPendingAndNotWhileBusy) {
    load({heavyRain, lightRain});
    EXPECT_FALSE(footer().undoButton()->isVisible());
    // Puts a finished rename into the model without touching the disk, which is enough for the
    // button to be offered.
    Access::setLastRename(rig.model(), {FileRename(rig.model().recordings().front().wave, "old.wav")});
    rig.processEvents();
    EXPECT_TRUE(footer().undoButton()->isVisible());
    EXPECT_TRUE(footer().undoButton()->isEnabled());
    EXPECT_EQ(footer().undoButton()->text(), QStringLiteral("撤回上次改名"));

    edit({lightRain}, Field::creatorID, "LMY");
    EXPECT_FALSE(footer().undoButton()->isVisible()) << "a name is pending";
    // Setting the value the file name already has takes the pending change away, so undo is
    // offered again without an explicit restore.
    edit({lightRain}, Field::creatorID, "ZHL");
    EXPECT_TRUE(footer().undoButton()->isVisible());

    struct Case {
        const char* what;
        std::function<void(bool)> busy;
    };
    // A pending name hides the button, while a busy model only disables it. Each cause is switched
    // off before the next, so none can pass on the strength of an earlier one.
    const Case cases[] = {
        {"an import", [&](bool on) { Access::setImportsInFlight(rig.model(), on ? 1 : 0); }},
        {"an export", [&](bool on) { Access::setExporting(rig.model(), on); }},
        {"a cover load", [&](bool on) { Access::setLoadingArtwork(rig.model(), on); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.busy(true);
        rig.processEvents();
        EXPECT_TRUE(footer().undoButton()->isVisible());
        EXPECT_FALSE(footer().undoButton()->isEnabled());
        c.busy(false);
        rig.processEvents();
        EXPECT_TRUE(footer().undoButton()->isEnabled());
    }
}

TEST_F(RenameInspectorTest, RestoreDropsThePendingEditsOfTheSelectedFilesOnly) {
    load({heavyRain, lightRain, dawn});
    edit({heavyRain, lightRain}, Field::creatorID, "LMY");
    choose({dawn});
    EXPECT_FALSE(footer().restoreButton()->isVisible()) << "the selected file has nothing pending";
    // One file with a pending edit is enough to show the button, even though dawn has none.
    choose({heavyRain, dawn});
    ASSERT_TRUE(footer().restoreButton()->isVisible());
    EXPECT_EQ(footer().restoreButton()->text(), QStringLiteral("还原所选预览"));
    // Puts another message in the footer first, so that the check below can tell that restoring
    // brings back the default line.
    Access::setStatus(rig.model(), "已撤回上一步");
    click(footer().restoreButton());
    EXPECT_EQ(value(heavyRain, Field::creatorID), "ZHL");
    EXPECT_EQ(value(lightRain, Field::creatorID), "LMY") << "not selected";
    EXPECT_FALSE(footer().restoreButton()->isVisible());
    EXPECT_EQ(footer().status()->text(), QStringLiteral("在文件所在目录改名"));
    EXPECT_EQ(footer().applyButton()->text(), QStringLiteral("应用 1 项改名"));
}

TEST_F(RenameInspectorTest, TheStatusLine) {
    load({heavyRain});
    EXPECT_EQ(footer().status()->text(), QStringLiteral("在文件所在目录改名"));
    Access::setStatus(rig.model(), "已原地改名 2 个文件");
    rig.processEvents();
    EXPECT_EQ(footer().status()->text(), QStringLiteral("已原地改名 2 个文件"));
    // The running rename covers the status text without replacing it: when the flag goes off, the
    // earlier message shows again.
    Access::setRenaming(rig.model(), true);
    rig.processEvents();
    EXPECT_EQ(footer().status()->text(), QStringLiteral("正在改名…"));
    Access::setRenaming(rig.model(), false);
    rig.processEvents();
    EXPECT_EQ(footer().status()->text(), QStringLiteral("已原地改名 2 个文件"));
}

// ----- Renaming on disk

TEST_F(RenameInspectorTest, ApplyRenamesTheFilesAndUndoBringsTheNamesBack) {
    load({heavyRain, lightRain, fieldNote});
    // Selects by clicks and not with `choose`, so the table's own selection is involved. It is
    // compared again after the rename, when the ids have changed along with the paths.
    clickRow(heavyRain);
    clickRow(lightRain, Qt::ControlModifier);
    QLineEdit* creator = field(Field::creatorID);
    focus(creator);
    creator->selectAll();
    test::typeText(creator, QStringLiteral("LMY"));
    rig.processEvents();
    ASSERT_EQ(footer().applyButton()->text(), QStringLiteral("应用 2 项改名"));

    click(footer().applyButton());
    // The rename waits with the fake tasks: the window shows it running.
    EXPECT_TRUE(rig.model().renaming());
    EXPECT_FALSE(rig.workbench().isEnabled());
    EXPECT_EQ(footer().status()->text(), QStringLiteral("正在改名…"));
    // The workbench is disabled at this moment, and Qt would normally draw its text in the
    // disabled colour. Glyph edges are blended, so the test looks for the closest pixel to the
    // expected ink, within 8, instead of an exact match.
    const QColor ink = inkColor(Ink::live, palette::secondaryText);
    const QImage picture = test::picture(footer().status());
    EXPECT_TRUE(test::near(test::closestIn(picture, picture.rect(), ink), ink, 8))
        << "legible while disabled: " << test::hex(test::closestIn(picture, picture.rect(), ink));

    // The files are renamed on disk here; until this call the old names are still in place.
    rig.runTasks();
    const char* heavyNew = "RAINWood_Heavy Rain_LMY_NorthPark.wav";
    const char* lightNew = "RAINWood_Light Rain_LMY_NorthPark.wav";
    EXPECT_TRUE(rig.workbench().isEnabled());
    EXPECT_TRUE(std::filesystem::exists(path(heavyNew)));
    EXPECT_TRUE(std::filesystem::exists(path(lightNew)));
    EXPECT_FALSE(std::filesystem::exists(path(heavyRain)));
    EXPECT_TRUE(std::filesystem::exists(path(fieldNote)));
    EXPECT_EQ(footer().status()->text(), QStringLiteral("已原地改名 2 个文件"));
    // The renamed files keep their places, and fieldNote, which was not selected, keeps its name.
    EXPECT_EQ(shownNames(), (Names{heavyNew, lightNew, fieldNote}));
    EXPECT_EQ(tableSelection(), (Names{heavyNew, lightNew})) << "the selection follows the files";
    // Column 1 shows a dash once a file has no pending name: the new name has become the existing
    // one.
    EXPECT_EQ(list().rows()->index(0, 1).data().toString(), QStringLiteral("—"));
    EXPECT_EQ(footer().applyButton()->text(), QStringLiteral("应用改名"));
    ASSERT_TRUE(footer().undoButton()->isVisible());

    // Undo takes the same path as the rename. The click only queues it, and the files move back in
    // the next `runTasks()`.
    click(footer().undoButton());
    EXPECT_EQ(footer().status()->text(), QStringLiteral("正在改名…"));
    rig.runTasks();
    EXPECT_TRUE(std::filesystem::exists(path(heavyRain)));
    EXPECT_TRUE(std::filesystem::exists(path(lightRain)));
    EXPECT_FALSE(std::filesystem::exists(path(heavyNew)));
    EXPECT_EQ(footer().status()->text(), QStringLiteral("已撤回 2 个文件的改名"));
    EXPECT_FALSE(footer().undoButton()->isVisible()) << "an undo is not undone";
    EXPECT_EQ(shownNames(), (Names{heavyRain, lightRain, fieldNote}));
}

// The inline problem looks at the selection, but applying checks all pending names first. One bad
// name anywhere stops the whole batch, including the valid edit of heavyRain.
TEST_F(RenameInspectorTest, AnInvalidNameOfAFileNotSelectedStopsTheWholeRename) {
    load({heavyRain, lightRain});
    edit({lightRain}, Field::fxName, "");
    choose({heavyRain});
    edit({heavyRain}, Field::creatorID, "LMY");
    EXPECT_FALSE(inspector().problem()->isVisible()) << "the inline problem covers the selection";
    // Taken after the edits, which exist only in the model, and right before the click, so that a
    // difference could come only from applying.
    const test::FolderSnapshot before = test::snapshot(rig.folder());
    click(footer().applyButton());
    rig.runTasks();
    // The alert calls the file by its present name on disk, because the user has not selected it
    // and the proposed name is the invalid one.
    EXPECT_EQ(rig.alertText(), QStringLiteral("「RAINWood_Light Rain_ZHL_NorthPark.wav」\n声音名称不能为空。"));
    EXPECT_EQ(test::snapshot(rig.folder()), before) << "nothing renamed";
    EXPECT_EQ(value(heavyRain, Field::creatorID), "LMY") << "every pending edit stays";
    EXPECT_EQ(footer().applyButton()->text(), QStringLiteral("应用 2 项改名"));
}

// ----- An input method's composition

TEST_F(RenameInspectorTest, ACompositionInAFieldSurvivesSyncsCausedElsewhere) {
    load({heavyRain, lightRain, fieldNote});
    choose({heavyRain});
    QLineEdit* fx = field(Field::fxName);
    focus(fx);
    // Position 5 lies right after "Heavy", in the middle of the text. A sync that set the text
    // again would drop the composition and move the cursor to the end, which shows here but would
    // be missed with the cursor already there.
    fx->setCursorPosition(5);
    const QRect cursor = compose(fx, QStringLiteral("yu"));
    // Runs after each cause. The edit must also be the same object as before, since rebuilding the
    // editors would end the composition even with equal text.
    auto unchanged = [&] {
        EXPECT_EQ(fx->cursorPosition(), 5);
        EXPECT_EQ(field(Field::fxName), fx);
        EXPECT_EQ(value(heavyRain, Field::fxName), "Heavy Rain") << "nothing is written while composing";
    };
    // The causes are not undone between steps, so the later ones run with the import count, the
    // offered undo and the other file's pending name still in place.
    expectCompositionSurvives(
        fx, QStringLiteral("Heavy Rain"), cursor,
        {
            {"a status line", [&] { Access::setStatus(rig.model(), "已撤回上一步"); }},
            {"another file's pending name",
             [&] { Access::updateRecording(rig.model(), path(lightRain), [](Recording& r) { r.existingName.set(Field::creatorID, "LMY"); }); }},
            {"an undo offered", [&] { Access::setLastRename(rig.model(), {FileRename(rig.model().recordings().back().wave, "x.wav")}); }},
            {"an import", [&] { Access::setImportsInFlight(rig.model(), 1); }},
            {"a theme", [&] { rig.model().setAppearance(Ink::feishu); }},
            {"the same selection again", [&] { rig.model().setRenameSelection({path(heavyRain)}); }},
        },
        unchanged);
    // The committed character takes the place of the pre-edit "yu", and only now does the value
    // reach the model. One character was inserted at 5, so the cursor ends at 6.
    test::commit(fx, QStringLiteral("雨"));
    rig.processEvents();
    EXPECT_EQ(fx->text(), QStringLiteral("Heavy雨 Rain"));
    EXPECT_EQ(value(heavyRain, Field::fxName), "Heavy雨 Rain");
    EXPECT_EQ(fx->cursorPosition(), 6);
}

}  // namespace
}  // namespace quenvale
