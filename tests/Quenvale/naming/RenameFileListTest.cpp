/*
 * Drives the rename view's file list through a real window: files are loaded, then clicks, key
 * strokes or direct model edits are made, and the rows shown, the table's own selection and the
 * model's rename selection are compared. Those three can differ on purpose, since a filter hides
 * rows and a pending name can push a selected file out of view. Events have to be processed after
 * a change before the widgets are read, because the view catches up with the model only then. The
 * last test needs no window: it feeds row lists straight to the table model and counts the signals
 * that come out.
 */
#include "Quenvale/naming/RenameFileList.h"

#include <QLabel>
#include <QSignalSpy>

#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/look/WrappingText.h"
#include "Quenvale/workbench/Workbench.h"
#include "RenameTestRig.h"
#include "support/Recordings.h"
#include "support/ui/Typing.h"

namespace quenvale {
namespace {

using namespace test::renameFiles;
using test::qs;
using Access = test::WorkspaceModelAccess;
using Names = std::vector<std::string>;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class RenameFileListTest : public test::RenameViewTest {};

TEST_F(RenameFileListTest, HeadingTableAndComparisonShowTheFiles) {
    load({heavyRain, fieldNote});
    EXPECT_EQ(list().count()->text(), QStringLiteral("2 个"));
    EXPECT_EQ(shownNames(), (Names{heavyRain, fieldNote}));
    EXPECT_EQ(list().rows()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("原文件名"));
    EXPECT_EQ(list().rows()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("改名预览"));
    // The header is measured as what remains once the comparison, the table and 2 further pixels
    // are taken from the list's height, so extra spacing anywhere in the column fails here.
    EXPECT_EQ(list().height() - list().detail()->height() - 2 - table().height(), RenameFileList::headerHeight);
    EXPECT_EQ(list().filter()->parentWidget()->size(), QSize(146, 24));
    EXPECT_EQ(list().filter()->placeholderText(), QStringLiteral("筛选文件名"));
    EXPECT_EQ(list().removeButton()->toolTip(), QStringLiteral("从工作台移除选中文件"));
    EXPECT_EQ(inspector().width(), 309);
    EXPECT_EQ(footer().height(), 45);
    EXPECT_GE(list().detail()->height(), 70);

    // Nothing pending: "—" in muted text, and the comparison shows the same name twice.
    RenameTableModel& rows = *list().rows();
    EXPECT_EQ(rows.index(0, 1).data().toString(), QStringLiteral("—"));
    EXPECT_EQ(rows.index(0, 1).data(Qt::ForegroundRole).value<QColor>(), inkColor(Ink::live, palette::mutedText));
    EXPECT_EQ(rows.index(0, 0).data(Qt::ToolTipRole).toString(), qs(path(heavyRain).string()));
    EXPECT_FALSE(rows.index(0, 1).data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(list().detailHint()->text(), QStringLiteral("选择文件可查看完整名称"));
    EXPECT_TRUE(list().detailHint()->isVisible());

    // The hint and the comparison take turns: one selected file is enough to hide the hint. With
    // no edit pending the proposed name falls back to the original, while the table marks the same
    // state with a dash.
    clickRow(heavyRain);
    EXPECT_EQ(chosenNames(), Names{heavyRain});
    EXPECT_FALSE(list().detailHint()->isVisible());
    EXPECT_EQ(list().detailTitle()->text(), QStringLiteral("文件名对照"));
    EXPECT_EQ(list().originalName()->text(), qs(heavyRain));
    EXPECT_EQ(list().proposedName()->text(), qs(heavyRain));

    // A pending name: the proposed name in medium weight with its tooltip.
    rig.model().editFileNames(UCSFileField::creatorID, "LMY");
    // The edit goes to the model, not through a field, so the table and the comparison show it
    // only after this.
    rig.processEvents();
    // The new creator lands in the third part between underscores. The same string is expected in
    // the cell, its tooltip and the comparison.
    const QString renamed = QStringLiteral("RAINWood_Heavy Rain_LMY_NorthPark.wav");
    EXPECT_EQ(rows.index(0, 1).data().toString(), renamed);
    EXPECT_EQ(rows.index(0, 1).data(Qt::ToolTipRole).toString(), renamed);
    EXPECT_EQ(rows.index(0, 1).data(Qt::FontRole).value<QFont>(), uiFont(12, FontWeight::medium));
    EXPECT_EQ(list().proposedName()->text(), renamed);
    EXPECT_EQ(list().originalName()->text(), qs(heavyRain));
}

TEST_F(RenameFileListTest, ALongNameWrapsInTheComparisonAndIsCutInTheMiddleInTheTable) {
    // The 150 letters hold no space or other place to break, so a label that wraps only between
    // words would stay on one line and push the pane wider. The whole name has 177 characters.
    const std::string longName = "RAINWood_" + std::string(150, 'W') + "_ZHL_NorthPark.wav";
    load({longName.c_str(), take});
    clickRow(longName);
    EXPECT_EQ(table().textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(list().originalName()->text(), qs(longName));
    EXPECT_GE(list().originalName()->lineCount(), 2) << "wrapped inside the word";
    EXPECT_GE(list().proposedName()->lineCount(), 2);
    // The label's right edge is translated into the list's coordinates, which shows that the
    // wrapped text ends inside the list and is not clipped by it.
    EXPECT_LE(list().originalName()->mapTo(&list(), QPoint(list().originalName()->width(), 0)).x(), list().width());
    EXPECT_EQ(inspector().width(), 309) << "the pane did not widen";
    // List, 1 pixel and inspector add up to the whole workbench, so neither side has grown at the
    // other's expense.
    EXPECT_EQ(list().width() + 1 + 309, rig.workbench().width());
}

// No match is a different state from no files: the table stays and merely has no rows. The file
// clicked before is filtered away, so it leaves the model's selection and the remove button goes
// dead with it.
TEST_F(RenameFileListTest, AFilterThatMatchesNothingLeavesAnEmptyTable) {
    load({heavyRain, fieldNote});
    clickRow(heavyRain);
    typeFilter(QStringLiteral("zzz"));
    EXPECT_TRUE(table().isVisible()) << "not the empty state";
    EXPECT_FALSE(list().emptyState()->isVisible());
    EXPECT_EQ(shownNames(), Names{});
    EXPECT_EQ(list().count()->text(), QStringLiteral("0 个"));
    EXPECT_FALSE(list().selectAllButton()->isEnabled());
    EXPECT_TRUE(rig.model().renameSelection().empty());
    EXPECT_FALSE(list().removeButton()->isEnabled());
}

TEST_F(RenameFileListTest, FilterRows) {
    load({heavyRain, fieldNote, take, dawn});
    // Gives one file a pending name whose words are not in its original name, so a hit on them can
    // come only from the proposed name.
    edit({take}, UCSFileField::stem, "Thunder Roll");
    struct Case {
        const char* query;
        Names shown;
    };
    const Case cases[] = {
        {"rain", {heavyRain}},                // blind to case; "雨声" is not "rain"
        {"THUNDER", {take}},                  // the proposed name only
        {" ", {heavyRain, fieldNote, dawn, take}},  // a space is a filter: TAKE_0017 now has one pending
        {"雨", {fieldNote}},
        {"dawn chorus", {dawn}},              // one term, not two
        {"chorus dawn", {}},
        {".wav", {heavyRain, fieldNote, take, dawn}},
    };
    // The cases run on one window without clearing in between. Each query replaces the last, so
    // rows hidden by one case have to come back for the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        typeFilter(QString::fromUtf8(c.query));
        std::vector<std::string> expected = c.shown;
        // In list order whatever the case lists.
        Names ordered;
        // Walks the files in the order they were loaded and keeps the expected ones. The space
        // case lists dawn before take, for example, but is compared as heavyRain, fieldNote, take,
        // dawn.
        for (const char* name : {heavyRain, fieldNote, take, dawn}) {
            if (std::find(expected.begin(), expected.end(), name) != expected.end()) ordered.push_back(name);
        }
        EXPECT_EQ(shownNames(), ordered);
        EXPECT_EQ(list().count()->text(), QString::number(ordered.size()) + QStringLiteral(" 个"));
    }
}

// The counterpart of the space case above: here take has no pending name, and its original has no
// space, so it drops out.
TEST_F(RenameFileListTest, ASingleSpaceFiltersNamesWithoutOne) {
    load({heavyRain, take, fieldNote});
    typeFilter(QStringLiteral(" "));
    EXPECT_EQ(shownNames(), (Names{heavyRain, fieldNote}));
}

// A filter typed by the user narrows the model's selection for good. Rows return when the filter
// is cleared, but their selection does not, so a file that was out of sight is not silently
// renamed or removed with the others.
TEST_F(RenameFileListTest, TypingAFilterCutsTheSelectionAndClearingItDoesNotBringItBack) {
    load({heavyRain, fieldNote, lightRain, take});
    choose({heavyRain, fieldNote, lightRain, take});
    QLineEdit* filter = list().filter();
    QTest::keyClicks(filter, QStringLiteral("rai"));
    rig.processEvents();
    EXPECT_EQ(shownNames(), (Names{heavyRain, lightRain}));
    EXPECT_EQ(chosenNames(), (Names{heavyRain, lightRain}));
    EXPECT_EQ(tableSelection(), (Names{heavyRain, lightRain}));

    // One backspace for each letter of "rai", which leaves the filter empty.
    for (int i = 0; i < 3; ++i) QTest::keyClick(filter, Qt::Key_Backspace);
    rig.processEvents();
    EXPECT_EQ(shownNames(), (Names{heavyRain, fieldNote, lightRain, take}));
    EXPECT_EQ(chosenNames(), (Names{heavyRain, lightRain}));
    EXPECT_EQ(tableSelection(), (Names{heavyRain, lightRain}));
}

TEST_F(RenameFileListTest, SelectAllUnderAFilterSelectsOnlyTheVisibleRows) {
    load({heavyRain, fieldNote, lightRain, take});
    typeFilter(QStringLiteral("rain"));
    // Starts from one selected row, so the button has to extend an existing selection. The result
    // is in list order, with heavyRain first although lightRain was clicked first.
    clickRow(lightRain);
    QTest::mouseClick(list().selectAllButton(), Qt::LeftButton);
    rig.processEvents();
    EXPECT_EQ(chosenNames(), (Names{heavyRain, lightRain}));
    EXPECT_EQ(tableSelection(), (Names{heavyRain, lightRain}));

    // With the filter gone the same button reaches all four files, so its scope follows the rows
    // shown at the moment of the click.
    typeFilter(QString());
    QTest::mouseClick(list().selectAllButton(), Qt::LeftButton);
    rig.processEvents();
    EXPECT_EQ(chosenNames(), (Names{heavyRain, fieldNote, lightRain, take}));
}

TEST_F(RenameFileListTest, RemovingThreeThenTheLast) {
    load({heavyRain, fieldNote, lightRain, take});
    // Makes the cut workflow point at a file that is about to be removed, which forces its
    // selection to move to the one survivor.
    rig.model().select(path(fieldNote));
    choose({take, heavyRain, fieldNote});
    QTest::mouseClick(list().removeButton(), Qt::LeftButton);
    rig.processEvents();
    // Stops the test on a wrong count, since the next line takes the front of the list and that is
    // undefined on an empty one.
    ASSERT_EQ(rig.model().recordings().size(), 1u);
    EXPECT_EQ(rig.model().recordings().front().id(), path(lightRain));
    EXPECT_EQ(shownNames(), Names{lightRain});
    EXPECT_TRUE(rig.model().renameSelection().empty());
    EXPECT_EQ(rig.model().selectedID(), path(lightRain)) << "the cut workflow's selection moved on to what is left";
    EXPECT_FALSE(list().removeButton()->isEnabled());
    EXPECT_TRUE(std::filesystem::exists(path(heavyRain))) << "nothing changes on disk";

    // The removal emptied the selection and disabled the button, so the last file has to be
    // selected before it can be removed. An empty workspace then swaps the table for the empty
    // state, unlike a filter without matches.
    clickRow(lightRain);
    QTest::mouseClick(list().removeButton(), Qt::LeftButton);
    rig.processEvents();
    EXPECT_TRUE(rig.model().recordings().empty());
    EXPECT_FALSE(table().isVisible());
    EXPECT_TRUE(list().emptyState()->isVisible());
    EXPECT_TRUE(rig.has("将要改名的 WAV 拖到这里"));
    EXPECT_EQ(list().count()->text(), QStringLiteral("0 个"));
    EXPECT_FALSE(list().selectAllButton()->isEnabled());

    // The button in the empty state asks for an open panel. The fake records the request, so the
    // test can count it and read its title.
    QTest::mouseClick(rig.find("选择录音…"), Qt::LeftButton);
    rig.processEvents();
    ASSERT_EQ(rig.fake.panels.openRequests.size(), 1u);
    EXPECT_EQ(rig.fake.panels.openRequests.front().title, "导入录音");
}

TEST_F(RenameFileListTest, TheComparisonShowsTheFirstSelectedInListOrder) {
    load({heavyRain, fieldNote, lightRain});
    edit({heavyRain}, UCSFileField::creatorID, "LMY");
    // Clicks against list order: lightRain first, then heavyRain. The comparison must still pick
    // heavyRain, because it goes by position in the list and not by time of selection.
    clickRow(lightRain);
    clickRow(heavyRain, Qt::ControlModifier);
    EXPECT_EQ(chosenNames(), (Names{heavyRain, lightRain}));
    EXPECT_EQ(list().detailTitle()->text(), QStringLiteral("所选文件示例"));
    EXPECT_EQ(list().originalName()->text(), qs(heavyRain)) << "not the file clicked last";
    EXPECT_EQ(list().proposedName()->text(), QStringLiteral("RAINWood_Heavy Rain_LMY_NorthPark.wav"));
    EXPECT_EQ(list().detailFolder()->text(), qs(rig.folder().string()));

    // A second Ctrl-click takes heavyRain out again. With one file left the title returns to the
    // one for a single file and the comparison moves to lightRain.
    clickRow(heavyRain, Qt::ControlModifier);
    EXPECT_EQ(list().detailTitle()->text(), QStringLiteral("文件名对照"));
    EXPECT_EQ(list().originalName()->text(), qs(lightRain));
}

TEST_F(RenameFileListTest, TheFolderIsWrittenFromHomeOnlyInsideIt) {
    // The environment belongs to the whole process, so the old value is kept here and put back at
    // the end. The checks in between do not abort the test, so a failed one still reaches the
    // restore.
    const QByteArray savedHome = qgetenv("HOME");
    const std::filesystem::path home = rig.folder() / "anna";
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    struct Case {
        std::filesystem::path file;
        std::string shown;
    };
    // The third case is the trap: "annabel" begins with the same letters as the home folder
    // "anna", and a plain comparison of text would shorten it to "~bel". Home itself becomes a
    // bare "~", and a folder above it stays in full.
    const Case cases[] = {
        {home / "Takes" / "Day 2" / "a.wav", "~/Takes/Day 2"},
        {home / "b.wav", "~"},
        {rig.folder() / "annabel" / "c.wav", (rig.folder() / "annabel").string()},
        {rig.folder() / "d.wav", rig.folder().string()},
    };
    for (const Case& c : cases)
        Access::append(rig.model(), {test::importedRecording(test::describedRecording(c.file, 2, 1000, 16, 1000))});
    enter();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        // Selects a single file each time, so the folder shown can only be that file's.
        rig.model().setRenameSelection({c.file});
        rig.processEvents();
        EXPECT_EQ(list().detailFolder()->text(), qs(c.shown));
    }
    qputenv("HOME", savedHome);
}

// No rename selection is made here. On entering, the recording selected for cutting is taken over,
// and the table, the comparison and the inspector's count all have to agree on it.
TEST_F(RenameFileListTest, EnteringWithAnEmptySelectionShowsTheCutWorkflowsRecording) {
    rig.addRecording(heavyRain);
    rig.addRecording(fieldNote);
    rig.model().select(path(fieldNote));
    rig.runTasks();
    enter();
    EXPECT_EQ(chosenNames(), Names{fieldNote});
    EXPECT_EQ(tableSelection(), Names{fieldNote});
    EXPECT_EQ(list().originalName()->text(), qs(fieldNote));
    EXPECT_EQ(inspector().selectedCount()->text(), QStringLiteral("已选 1 个"));
}

// ----- The table and the model's selection

TEST_F(RenameFileListTest, TypingIntoAFieldKeepsEveryRowSelectedAndTheFocus) {
    // Three of the four files get selected; fieldNote stays out as the control that must keep its
    // name.
    load({heavyRain, fieldNote, lightRain, dawn});
    clickRow(heavyRain);
    clickRow(lightRain, Qt::ControlModifier);
    clickRow(dawn, Qt::ControlModifier);
    ASSERT_EQ(chosenNames(), (Names{heavyRain, lightRain, dawn}));
    QLineEdit* fx = field(UCSFileField::fxName);
    ASSERT_NE(fx, nullptr);
    focus(fx);
    // Created after the clicks, so it counts only the resets that typing causes.
    QSignalSpy resets(list().rows(), &QAbstractItemModel::modelReset);

    // Each of the four letters renames three files and refreshes the table. A model reset would
    // clear the view's selection, and a rebuilt inspector would lose the field being typed in.
    test::typeText(fx, QStringLiteral("Rain"));
    rig.processEvents();
    EXPECT_EQ(chosenNames(), (Names{heavyRain, lightRain, dawn}));
    EXPECT_EQ(tableSelection(), (Names{heavyRain, lightRain, dawn}));
    for (const char* name : {heavyRain, lightRain, dawn}) EXPECT_EQ(value(name, UCSFileField::fxName), "Rain") << name;
    EXPECT_EQ(value(fieldNote, UCSFileField::stem), "场记 02 雨声");
    EXPECT_EQ(QApplication::focusWidget(), fx) << "the same field, not one built anew";
    EXPECT_EQ(field(UCSFileField::fxName), fx);
    EXPECT_EQ(fx->text(), QStringLiteral("Rain"));
    // The cursor stands after the fourth letter, where the typing left it.
    EXPECT_EQ(fx->cursorPosition(), 4);
    EXPECT_EQ(resets.count(), 0) << "names changed, not rows";

    // A Ctrl-click adds to the model's set.
    clickRow(fieldNote, Qt::ControlModifier);
    EXPECT_EQ(chosenNames(), (Names{heavyRain, fieldNote, lightRain, dawn}));
    EXPECT_EQ(tableSelection(), (Names{heavyRain, fieldNote, lightRain, dawn}));
    // And takes from it.
    clickRow(lightRain, Qt::ControlModifier);
    EXPECT_EQ(chosenNames(), (Names{heavyRain, fieldNote, dawn}));
}

// A row can vanish because the filter changed or because its name did. Only the first cuts the
// selection; here the file being edited must stay selected, or typing its new name would stop
// halfway.
TEST_F(RenameFileListTest, ARowItsNewNameHidesStaysSelected) {
    load({heavyRain, lightRain, take});
    // Both files match "thunder" through their pending names alone, so editing one of those names
    // can make its row disappear.
    edit({heavyRain, lightRain}, UCSFileField::fxName, "Thunder");
    typeFilter(QStringLiteral("thunder"));
    ASSERT_EQ(shownNames(), (Names{heavyRain, lightRain}));
    clickRow(heavyRain);
    QLineEdit* fx = field(UCSFileField::fxName);
    ASSERT_NE(fx, nullptr);
    focus(fx);
    // Typing now replaces "Thunder" as a whole. The first letter, "W", already takes the row out
    // of the filter, and the remaining "ind" must still reach the hidden file.
    fx->selectAll();
    test::typeText(fx, QStringLiteral("Wind"));
    rig.processEvents();

    EXPECT_EQ(shownNames(), Names{lightRain}) << "its new name no longer matches";
    EXPECT_EQ(chosenNames(), Names{heavyRain}) << "leaving the table is no deselection";
    EXPECT_EQ(value(heavyRain, UCSFileField::fxName), "Wind") << "every keystroke reached it";
    EXPECT_EQ(QApplication::focusWidget(), fx);
    EXPECT_EQ(inspector().selectedCount()->text(), QStringLiteral("已选 1 个"));
    EXPECT_EQ(list().originalName()->text(), qs(heavyRain));

    // A Ctrl-click on a row shown adds to the selection, the hidden file staying in it.
    clickRow(lightRain, Qt::ControlModifier);
    EXPECT_EQ(chosenNames(), (Names{heavyRain, lightRain}));
    // Keys that select nothing leave it so.
    QTest::keyClick(&table(), Qt::Key_Tab);
    rig.processEvents();
    EXPECT_EQ(chosenNames(), (Names{heavyRain, lightRain}));
    // A plain click replaces the whole selection, also on the one row shown selected.
    clickRow(lightRain);
    EXPECT_EQ(chosenNames(), Names{lightRain});
    // Select all in the table selects the rows shown, as "全选" does.
    rig.model().setRenameSelection({path(heavyRain)});
    // The model now holds only the hidden file. Ctrl+A must therefore drop it and take the one
    // visible row, not merely add to what was selected.
    rig.processEvents();
    QTest::keyClick(&table(), Qt::Key_A, Qt::ControlModifier);
    rig.processEvents();
    EXPECT_EQ(chosenNames(), Names{lightRain});
}

TEST_F(RenameFileListTest, SelectionsMadeElsewhereReachTheTableWithoutEchoes) {
    load({heavyRain, fieldNote, lightRain});
    // Listens only after loading, so what it sees comes from the selection made next. If the table
    // answered that change by writing its own selection back, a second delivery would show up.
    test::ModelDeliveries deliveries(rig.model(), {WorkspaceModel::Property::renameSelection});
    choose({lightRain, heavyRain});
    EXPECT_EQ(tableSelection(), (Names{heavyRain, lightRain}));
    EXPECT_EQ(deliveries.seen.size(), 1u) << "the table wrote nothing back";

    // A removal elsewhere, then a rename of the rows: the table follows, the set stays the model's.
    rig.model().remove(path(fieldNote));
    // The removed row lay between the two selected ones, so the lower one moves up a place; its
    // selection has to move with it.
    rig.processEvents();
    EXPECT_EQ(tableSelection(), (Names{heavyRain, lightRain}));
    EXPECT_EQ(chosenNames(), (Names{heavyRain, lightRain}));

    // Replaces the recordings with none at once, without going through single removals. No
    // selected row may linger in the table.
    Access::assignRecordings(rig.model(), {});
    rig.processEvents();
    EXPECT_TRUE(tableSelection().empty());
}

TEST_F(RenameFileListTest, ShiftClickSelectsARange) {
    // Four rows leave the lower end of the table free, which the last click relies on: it lands 5
    // pixels above the viewport's bottom edge.
    load({heavyRain, fieldNote, lightRain, take});
    clickRow(fieldNote);
    // The plain click before sets the anchor, so the range runs from fieldNote to take and picks
    // up lightRain in between.
    clickRow(take, Qt::ShiftModifier);
    EXPECT_EQ(chosenNames(), (Names{fieldNote, lightRain, take}));
    // A click on the table's empty area clears it.
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, QPoint(20, table().viewport()->height() - 5));
    rig.processEvents();
    EXPECT_TRUE(chosenNames().empty());
}

// ----- An input method's composition

TEST_F(RenameFileListTest, ACompositionInTheFilterSurvivesSyncsCausedElsewhere) {
    // Text still being composed belongs to the input method and is not yet part of the field's
    // text. Writing the field anew during a refresh would throw it away, so changes from elsewhere
    // must leave the field alone.
    load({heavyRain, fieldNote, lightRain});
    QLineEdit* filter = list().filter();
    focus(filter);
    // Commits one character first, so the composition starts behind real text and the filter is
    // already active.
    test::commit(filter, QStringLiteral("雨"));
    rig.processEvents();
    ASSERT_EQ(shownNames(), Names{fieldNote});
    const QRect cursor = compose(filter, QStringLiteral("sheng"));
    // Runs each change while "sheng" is still uncommitted, with the committed text and the cursor
    // rectangle to hold against. The changes touch different parts of the view, and none of them
    // takes away the row that matches.
    expectCompositionSurvives(filter, QStringLiteral("雨"), cursor,
                              {
                                  {"a status line", [&] { Access::setStatus(rig.model(), "已撤回上一步"); }},
                                  {"a selection", [&] { rig.model().setRenameSelection({path(fieldNote)}); }},
                                  {"a pending name", [&] { edit({heavyRain}, UCSFileField::creatorID, "LMY"); }},
                                  {"a theme", [&] { rig.model().setAppearance(Ink::wechat); }},
                                  {"a removal", [&] { rig.model().remove(path(lightRain)); }},
                              });
    // The commit takes the place of the composed letters: the text becomes "雨声" with no trace of
    // "sheng", and the same query reaches the workspace's state.
    test::commit(filter, QStringLiteral("声"));
    rig.processEvents();
    EXPECT_EQ(filter->text(), QStringLiteral("雨声"));
    EXPECT_EQ(workspace().state().query, "雨声");
    EXPECT_EQ(shownNames(), Names{fieldNote});
}

// ----- The rows as the view gets them

TEST(RenameTableModel, OnlyAChangeOfTheRowsIsStructural) {
    using Row = RenameTableModel::Row;
    // Views keep selection and position through inserted, removed or changed rows but lose the
    // selection on a reset, so the model has to report the smallest change that fits.
    RenameTableModel rows;
    const Row a{"/t/a.wav", "a.wav", "a.wav", false};
    const Row b{"/t/b.wav", "b.wav", "b.wav", false};
    const Row c{"/t/c.wav", "c.wav", "c.wav", false};
    const Row d{"/t/d.wav", "d.wav", "d.wav", false};
    // Keeps the path of b and changes only its proposed name and pending flag, so it stands for
    // the same file with an edit.
    Row bRenamed = b;
    bRenamed.proposed = "b2.wav";
    bRenamed.pending = true;
    // Fills the model before the spies exist, so this first load is not counted.
    rows.sync({a, b, c, d}, Ink::live);

    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
    // Returns resets, removals, insertions and changes in that order and clears the spies, so each
    // call covers only the sync before it.
    auto counts = [&] {
        std::vector<qsizetype> out{resets.count(), removed.count(), inserted.count(), changed.count()};
        resets.clear();
        removed.clear();
        inserted.clear();
        changed.clear();
        return out;
    };
    using Counts = std::vector<qsizetype>;

    rows.sync({a, b, c, d}, Ink::live);
    EXPECT_EQ(counts(), (Counts{0, 0, 0, 0})) << "nothing changed";
    rows.sync({a, bRenamed, c, d}, Ink::live);
    EXPECT_EQ(counts(), (Counts{0, 0, 0, 1})) << "a proposed name";
    // b and c are neighbours, so they leave in one signal that spans both rows.
    rows.sync({a, d}, Ink::live);
    EXPECT_EQ(counts(), (Counts{0, 1, 0, 0})) << "one run of two rows left";
    EXPECT_EQ(rows.rowCount(), 2);
    rows.sync({a, b, c, d}, Ink::live);
    EXPECT_EQ(counts(), (Counts{0, 0, 1, 0})) << "one run came back";
    // a and c have b between them, so each goes in a removal of its own.
    rows.sync({b, d}, Ink::live);
    EXPECT_EQ(counts(), (Counts{0, 2, 0, 0})) << "two runs left";
    // Going from b, d to d, b, a swaps the order and adds a row. Neither insertions nor removals
    // alone can do that, so the model starts over.
    rows.sync({d, b, a}, Ink::live);
    EXPECT_EQ(counts(), (Counts{1, 0, 0, 0})) << "neither: a reset";
    // The count is the same and only the middle row differs, so c takes over b's place as changed
    // data. Row identity is by position here, and no reset is needed.
    rows.sync({d, c, a}, Ink::live);
    EXPECT_EQ(counts(), (Counts{0, 0, 0, 1})) << "the same places, another file in one";
    // The rows are equal to the last ones, so the signal comes from the theme alone. Without it
    // the view would keep painting the dashes in the old colour.
    rows.sync({d, c, a}, Ink::feishu);
    EXPECT_EQ(counts(), (Counts{0, 0, 0, 1})) << "a theme recolours the dashes";
    EXPECT_EQ(rows.index(0, 1).data(Qt::ForegroundRole).value<QColor>(), inkColor(Ink::feishu, palette::mutedText));
    EXPECT_EQ(rows.index(0, 0).data().toString(), QStringLiteral("d.wav"));
    EXPECT_EQ(rows.index(2, 0).data().toString(), QStringLiteral("a.wav"));
}

}  // namespace
}  // namespace quenvale
