/*
 * Maps each File menu command to its title, access key and shortcut, and works out from the model
 * whether it is shown and can be chosen. The functions keep no state, so a menu has to ask
 * menuItemState() again after the model changes. A new command needs a case in all four switches.
 */
#include "Quenvale/workbench/MenuCommands.h"

namespace quenvale {

QString titleOf(MenuCommand command) {
    switch (command) {
        case MenuCommand::openWorkspace: return QStringLiteral("打开工作台…");
        case MenuCommand::importRecordings: return QStringLiteral("导入录音…");
        case MenuCommand::applyFileNames: return QStringLiteral("应用文件改名");
        case MenuCommand::exportCurrent: return QStringLiteral("导出当前录音…");
        case MenuCommand::exportAll: return QStringLiteral("导出全部录音…");
        case MenuCommand::saveWorkspace: return QStringLiteral("保存工作台");
        case MenuCommand::saveWorkspaceAs: return QStringLiteral("工作台另存为…");
        case MenuCommand::quit: return QStringLiteral("退出");
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets the
    // compiler warn about a command left out.
    return {};
}

QChar accessKeyOf(MenuCommand command) {
    switch (command) {
        case MenuCommand::openWorkspace: return QLatin1Char('O');
        case MenuCommand::importRecordings: return QLatin1Char('I');
        case MenuCommand::applyFileNames: return QLatin1Char('R');
        case MenuCommand::exportCurrent: return QLatin1Char('E');
        case MenuCommand::exportAll: return QLatin1Char('L');
        case MenuCommand::saveWorkspace: return QLatin1Char('S');
        case MenuCommand::saveWorkspaceAs: return QLatin1Char('A');
        case MenuCommand::quit: return QLatin1Char('Q');
    }
    // A null character, meaning no access key.
    return {};
}

QKeySequence shortcutOf(MenuCommand command) {
    switch (command) {
        case MenuCommand::openWorkspace: return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
        case MenuCommand::importRecordings: return QKeySequence(Qt::CTRL | Qt::Key_O);
        // Shares Ctrl+E with exportCurrent. menuItemState() shows one or the other depending on
        // the workflow, never both; the shortcut stays unambiguous only while hidden commands do
        // not react to it.
        case MenuCommand::applyFileNames: return QKeySequence(Qt::CTRL | Qt::Key_E);
        case MenuCommand::exportCurrent: return QKeySequence(Qt::CTRL | Qt::Key_E);
        case MenuCommand::exportAll: return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E);
        case MenuCommand::saveWorkspace: return QKeySequence(Qt::CTRL | Qt::Key_S);
        case MenuCommand::saveWorkspaceAs: return QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
        case MenuCommand::quit: return QKeySequence(Qt::CTRL | Qt::Key_Q);
    }
    return {};
}

MenuItemState menuItemState(MenuCommand command, const WorkspaceModel& model) {
    const bool renameWorkflow = model.showsFileRenamer();
    const bool busy = model.workspaceBusy();
    // Exports wait for the cover to load and for a workspace to open, as well as for a running
    // export.
    const bool exportBlocked = model.exporting() || model.loadingArtwork() || model.openingWorkspace();
    switch (command) {
        case MenuCommand::openWorkspace: return {true, !busy};
        // Tested against two conditions of its own rather than `busy`, since an import may be
        // started in some states that block opening or saving.
        case MenuCommand::importRecordings: return {true, !model.openingWorkspace() && !model.renaming()};
        // Needs at least one pending rename; with none the command is visible in the rename
        // workflow but disabled.
        case MenuCommand::applyFileNames: return {renameWorkflow, !busy && !model.pendingRenames().empty()};
        // One recording is exported, so a selection is needed; exporting all needs only a list
        // that is not empty.
        case MenuCommand::exportCurrent: return {!renameWorkflow, model.selected() != nullptr && !exportBlocked};
        case MenuCommand::exportAll: return {!renameWorkflow, !model.recordings().empty() && !exportBlocked};
        // Both ways of saving share one state, and an empty workspace cannot be saved.
        case MenuCommand::saveWorkspace:
        case MenuCommand::saveWorkspaceAs: return {true, !busy && !model.recordings().empty()};
        case MenuCommand::quit: return {true, true};
    }
    // Here the empty braces give the struct's defaults, visible and enabled, not a hidden item.
    return {};
}

}  // namespace quenvale
