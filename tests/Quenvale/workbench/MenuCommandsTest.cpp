#include "Quenvale/workbench/MenuCommands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "Quenvale/workbench/QuenvaleWindow.h"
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
    EXPECT_EQ(file->title(), QStringLiteral("文件"));
    QStringList shown;
    for (QAction* action : file->actions()) {
        shown << (action->isSeparator() ? QStringLiteral("-") : action->text() + QLatin1Char(' ') + action->shortcut().toString());
    }
    EXPECT_EQ(shown, (QStringList{
                         QStringLiteral("打开工作台… Ctrl+Shift+O"),
                         QStringLiteral("导入录音… Ctrl+O"),
                         QStringLiteral("-"),
                         QStringLiteral("应用文件改名 Ctrl+E"),
                         QStringLiteral("导出当前录音… Ctrl+E"),
                         QStringLiteral("导出全部录音… Ctrl+Shift+E"),
                         QStringLiteral("-"),
                         QStringLiteral("保存工作台 Ctrl+S"),
                         QStringLiteral("工作台另存为… Ctrl+Shift+S"),
                         QStringLiteral("-"),
                         QStringLiteral("退出 Ctrl+Q"),
                     }));
}

// What each command looks like in one model state: hidden, off or on.
enum Item { hidden, off, on };

struct StateCase {
    const char* what;
    std::function<void(InterfaceRig&)> set;
    Item open, import, apply, current, all, save, saveAs;
};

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
        {"rename workflow while a rename runs",
         [](InterfaceRig& r) {
             loaded(r, true);
             Access::setShowsFileRenamer(r.model(), true);
             Access::setRenaming(r.model(), true);
         },
         off, off, off, hidden, hidden, off, off},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceRig rig;
        c.set(rig);
        rig.processEvents();
        const std::pair<C, Item> expected[] = {{C::openWorkspace, c.open},  {C::importRecordings, c.import},
                                               {C::applyFileNames, c.apply}, {C::exportCurrent, c.current},
                                               {C::exportAll, c.all},        {C::saveWorkspace, c.save},
                                               {C::saveWorkspaceAs, c.saveAs}, {C::quit, on}};
        for (const auto& [command, item] : expected) {
            QAction* action = rig.action(command);
            const Item shown = !action->isVisible() ? hidden : action->isEnabled() ? on : off;
            EXPECT_EQ(shown, item) << titleOf(command).toStdString();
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

    // Cut workflow: the current recording's export, which first asks for a folder.
    QTest::keyClick(&rig.window(), Qt::Key_E, Qt::ControlModifier);
    rig.processEvents();
    EXPECT_EQ(folderPanels(rig), 1u);
    rig.fake.panels.answerOpen(std::nullopt);
    rig.processEvents();

    // Rename workflow: neither export answers, Ctrl+Shift+E included.
    Access::setShowsFileRenamer(rig.model(), true);
    rig.processEvents();
    QTest::keyClick(&rig.window(), Qt::Key_E, Qt::ControlModifier);
    QTest::keyClick(&rig.window(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    rig.processEvents();
    EXPECT_EQ(folderPanels(rig), 1u);

    // And back: Ctrl+E exports again, Ctrl+Shift+E exports all.
    Access::setShowsFileRenamer(rig.model(), false);
    rig.processEvents();
    QTest::keyClick(&rig.window(), Qt::Key_E, Qt::ControlModifier);
    rig.processEvents();
    EXPECT_EQ(folderPanels(rig), 2u);
    rig.fake.panels.answerOpen(std::nullopt);
    rig.processEvents();
    QTest::keyClick(&rig.window(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
    rig.processEvents();
    EXPECT_EQ(folderPanels(rig), 3u);
}

}  // namespace
}  // namespace quenvale
