#pragma once

#include <QKeySequence>
#include <QString>

#include "Quenvale/workspace/WorkspaceModel.h"

namespace quenvale {

// The File menu's commands, in menu order.
enum class MenuCommand {
    openWorkspace,
    importRecordings,
    applyFileNames,
    exportCurrent,
    exportAll,
    saveWorkspace,
    saveWorkspaceAs,
    quit,
};

inline constexpr MenuCommand allMenuCommands[] = {
    MenuCommand::openWorkspace, MenuCommand::importRecordings, MenuCommand::applyFileNames,
    MenuCommand::exportCurrent, MenuCommand::exportAll,        MenuCommand::saveWorkspace,
    MenuCommand::saveWorkspaceAs, MenuCommand::quit,
};

QString titleOf(MenuCommand command);
// The letter that chooses the command in the open menu. The two workflows never show "应用文件改名"
// and the export commands together, and every letter is used once in each.
QChar accessKeyOf(MenuCommand command);
QKeySequence shortcutOf(MenuCommand command);

// Whether a command is in the menu and can be chosen, from the model's state. The rename workflow
// shows "应用文件改名" in place of the two export commands, so that Ctrl+E means one thing at a time.
struct MenuItemState {
    bool visible = true;
    bool enabled = true;

    bool operator==(const MenuItemState&) const = default;
};
MenuItemState menuItemState(MenuCommand command, const WorkspaceModel& model);

}  // namespace quenvale
