/*
 * Checks the File menu of a built window against the model behind it, along with the keys and the
 * header button that lead to the same commands. A rig supplies the window and fake panels. A test
 * changes the model, calls processEvents so that the change reaches the widgets, and calls
 * runTasks where queued work such as an import or a rename has to finish first. Item states are
 * compared on the QAction and on menuItemState, so the two must agree. Panel requests are only
 * recorded, and the test answers them itself.
 */
#include "Quenvale/workbench/MenuCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/SegmentedSwitch.h"
#include "support/WavBuilder.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"

namespace quenvale {
namespace {

using test::InterfaceRig;
using Access = test::WorkspaceModelAccess;
using C = MenuCommand;

TEST(MenuCommands, TitlesAndShortcutsInMenuOrder) {
    InterfaceRig rig;
    const QList<QMenu*> menus = rig.window().menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(rig.window().menuBar()->actions().size(), 1) << "a File menu and no Edit menu: Ctrl+Z belongs to the window";
    QMenu* file = rig.window().menuBar()->actions().front()->menu();
    ASSERT_NE(file, nullptr);
    // Chinese menus on Linux put the access key in brackets after the title.
    EXPECT_EQ(file->title(), QStringLiteral("文件(&F)"));
    QStringList shown;
    for (QAction* action : file->actions()) {
        // A separator is written as "-". The shortcut's toString() gives the portable form, so the
        // expected "Ctrl+S" does not depend on the platform's or the language's key names.
        shown << (action->isSeparator() ? QStringLiteral("-") : action->text() + QLatin1Char(' ') + action->shortcut().toString());
    }
    // Hidden items are listed too, which is why Ctrl+E appears twice. The two commands can share
    // it because no state in the table below shows both at once.
    EXPECT_EQ(shown, (QStringList{
                         QStringLiteral("打开工作台(&O)… Ctrl+Shift+O"),
                         QStringLiteral("导入录音(&I)… Ctrl+O"),
                         QStringLiteral("-"),
                         QStringLiteral("应用文件改名(&R) Ctrl+E"),
                         QStringLiteral("导出当前录音(&E)… Ctrl+E"),
                         QStringLiteral("导出全部录音(&L)… Ctrl+Shift+E"),
                         QStringLiteral("-"),
                         QStringLiteral("保存工作台(&S) Ctrl+S"),
                         QStringLiteral("工作台另存为(&A)… Ctrl+Shift+S"),
                         QStringLiteral("-"),
                         QStringLiteral("退出(&Q) Ctrl+Q"),
                     }));
}

// What each command looks like in one model state: hidden, off or on.
enum Item { hidden, off, on };

// One model state and what it should do to the menu. The rows are filled by position, so the order
// of the seven items here must match the columns of the table. Quit has no column, as it is
// expected to be on in each state.
struct StateCase {
    const char* what;
    std::function<void(InterfaceRig&)> set;
    Item open, import, apply, current, all, save, saveAs;
};

// Adds two recordings, so that exporting the current one and exporting all are different commands.
// Without `select` no recording is current. The tasks run last, so that work queued by the
// additions and the selection is done before a case sets its own flag.
void loaded(InterfaceRig& rig, bool select) {
    const WaveFile a = rig.addRecording("a.wav");
    rig.addRecording("b.wav");
    if (select) rig.model().select(a.url);
    rig.runTasks();
}

TEST(MenuCommands, EachItemFollowsTheModel) {
    const StateCase cases[] = {
        {"nothing loaded", [](InterfaceRig&) {}, on, on, hidden, off, off, off, off},
        {"loaded, nothing selected", [](InterfaceRig& r) { loaded(r, false); }, on, on, hidden, off, on, on, on},
        {"one selected", [](InterfaceRig& r) { loaded(r, true); }, on, on, hidden, on, on, on, on},
        {"a cover loads",
         [](InterfaceRig& r) {
             loaded(r, true);
             Access::setLoadingArtwork(r.model(), true);
         },
         off, on, hidden, off, off, off, off},
        {"an import runs",
         [](InterfaceRig& r) {
             loaded(r, true);
             Access::setImportsInFlight(r.model(), 1);
         },
         off, on, hidden, on, on, off, off},
        {"an export runs",
         [](InterfaceRig& r) {
             loaded(r, true);
             Access::setExporting(r.model(), true);
         },
         off, on, hidden, off, off, off, off},
        {"a save runs (the exports follow only their own conditions)",
         [](InterfaceRig& r) {
             loaded(r, true);
             Access::setSavingWorkspace(r.model(), true);
         },
         off, on, hidden, on, on, off, off},
        {"a workspace opens",
         [](InterfaceRig& r) {
             loaded(r, true);
             Access::setOpeningWorkspace(r.model(), true);
         },
         off, off, hidden, off, off, off, off},
        {"a rename runs (the exports follow only their own conditions)",
         [](InterfaceRig& r) {
             loaded(r, true);
             Access::setRenaming(r.model(), true);
         },
         off, off, hidden, on, on, off, off},
        {"rename workflow, no name changed",
         [](InterfaceRig& r) {
             loaded(r, true);
             Access::setShowsFileRenamer(r.model(), true);
         },
         on, on, off, hidden, hidden, on, on},
        {"rename workflow, a name changed",
         [](InterfaceRig& r) {
             loaded(r, true);
             r.model().chooseFileRenamer(true);
             r.model().editFileNames(UCSFileField::stem, "新名字");
         },
         on, on, on, hidden, hidden, on, on},
        {"rename workflow while a rename runs",
         [](InterfaceRig& r) {
             loaded(r, true);
             Access::setShowsFileRenamer(r.model(), true);
             Access::setRenaming(r.model(), true);
         },
         off, off, off, hidden, hidden, off, off},
    };
    // Each case gets a rig of its own, so a flag set for one state cannot reach the next.
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceRig rig;
        c.set(rig);
        // The actions are read only after the events have run; before that they could still show
        // the state from before `set`.
        rig.processEvents();
        const std::pair<C, Item> expected[] = {{C::openWorkspace, c.open},  {C::importRecordings, c.import},
                                               {C::applyFileNames, c.apply}, {C::exportCurrent, c.current},
                                               {C::exportAll, c.all},        {C::saveWorkspace, c.save},
                                               {C::saveWorkspaceAs, c.saveAs}, {C::quit, on}};
        for (const auto& [command, item] : expected) {
            QAction* action = rig.action(command);
            // Visibility is asked first, because a hidden item counts as hidden whether or not it
            // is enabled. The QAction's own flag is read, so the menu need not be open.
            const Item shown = !action->isVisible() ? hidden : action->isEnabled() ? on : off;
            EXPECT_EQ(shown, item) << titleOf(command).toStdString();
            // The same expectation on the plain function, without a widget: a failure here as well
            // as above points to the rule, a failure above alone to the action not following it.
            const MenuItemState state = menuItemState(command, rig.model());
            EXPECT_EQ(!state.visible ? hidden : state.enabled ? on : off, item) << titleOf(command).toStdString();
        }
    }
}

}  // namespace
}  // namespace quenvale

namespace quenvale {
namespace {

// The window active, as the user's keys need it.
void activate(InterfaceRig& rig) {
    rig.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.window()));
}

// Counts the requests for an output folder so far. Answered ones stay in the list, so the count
// only grows and a test compares it before and after a key press.
std::size_t folderPanels(InterfaceRig& rig) {
    std::size_t n = 0;
    for (const OpenPanelRequest& r : rig.fake.panels.openRequests) n += r.title == "选择输出目录" ? 1 : 0;
    return n;
}

TEST(MenuCommands, CtrlEFollowsTheWorkflow) {
    InterfaceRig rig;
    const WaveFile wave = rig.addRecording("a.wav");
    rig.nameForExport(wave.url);
    rig.model().select(wave.url);
    rig.runTasks();
    activate(rig);
    // Segment 0 is the cut workflow and segment 1 the rename workflow, as the checks after each
    // click confirm.
    auto* workflow = rig.find<SegmentedSwitch>(QString::fromUtf8(accessible::workflowSwitch));
    const auto press = [&](Qt::KeyboardModifiers modifiers) {
        QTest::keyClick(&rig.window(), Qt::Key_E, modifiers);
        rig.processEvents();
    };

    // Cut workflow: the current recording's export, which first asks for a folder.
    press(Qt::ControlModifier);
    EXPECT_EQ(folderPanels(rig), 1u);
    // Answering with none cancels the panel. No folder comes of it, and the next export asks
    // again.
    rig.fake.panels.answerOpen(std::nullopt);
    rig.processEvents();

    // Rename workflow, chosen in the header: Ctrl+E applies the names, no export answers.
    QTest::mouseClick(workflow->segment(1), Qt::LeftButton);
    rig.processEvents();
    ASSERT_TRUE(rig.model().showsFileRenamer());
    rig.model().editFileNames(UCSFileField::stem, "b");
    rig.processEvents();
    // The shifted key goes first: after Ctrl+E a rename would already be running, and the check
    // could not tell which key had started it.
    press(Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(rig.model().renaming()) << "Ctrl+Shift+E does nothing here";
    press(Qt::ControlModifier);
    // Checked before the tasks run, while the rename is still under way; the file gets its new
    // name in runTasks. The edited stem "b" keeps the extension, giving b.wav.
    EXPECT_TRUE(rig.model().renaming());
    rig.runTasks();
    EXPECT_TRUE(std::filesystem::exists(rig.path("b.wav")));
    EXPECT_FALSE(std::filesystem::exists(rig.path("a.wav")));
    // Still the one request from the cut workflow, so neither key press reached an export.
    EXPECT_EQ(folderPanels(rig), 1u);

    // And back: Ctrl+E exports again, Ctrl+Shift+E exports all.
    QTest::mouseClick(workflow->segment(0), Qt::LeftButton);
    rig.processEvents();
    ASSERT_FALSE(rig.model().showsFileRenamer());
    press(Qt::ControlModifier);
    EXPECT_EQ(folderPanels(rig), 2u);
    rig.fake.panels.answerOpen(std::nullopt);
    rig.processEvents();
    press(Qt::ControlModifier | Qt::ShiftModifier);
    // Both exports ask with the same panel title, so the one counter serves for both: 2 after
    // Ctrl+E, 3 after Ctrl+Shift+E.
    EXPECT_EQ(folderPanels(rig), 3u);
}

TEST(MenuCommands, TheHeadersImportButtonOpensTheImportPanel) {
    InterfaceRig rig;
    QTest::mouseClick(rig.find(QStringLiteral("导入录音")), Qt::LeftButton);
    rig.processEvents();
    ASSERT_EQ(rig.fake.panels.openRequests.size(), 1u);
    EXPECT_EQ(rig.fake.panels.openRequests.back().title, "导入录音");
    // The file has to exist before the answer names it, because the import that follows reads it.
    test::simpleWav().write(rig.path("chosen.wav"));
    rig.fake.panels.answerOpen(std::vector<std::filesystem::path>{rig.path("chosen.wav")});
    rig.runTasks();
    ASSERT_EQ(rig.model().recordings().size(), 1u);
    EXPECT_TRUE(rig.has(QString::fromUtf8(accessible::cutWorkspace))) << "the imported recording is selected";
}

}  // namespace
}  // namespace quenvale
