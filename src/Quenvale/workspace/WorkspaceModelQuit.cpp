#include "Quenvale/workspace/WorkspaceModel.h"

namespace quenvale {

WorkspaceDocument WorkspaceModel::workOf(WorkspaceDocument document) {
    // Where the user is looking and how the window shows it: moving around a workspace, listening
    // to it or changing the theme is no work a quit could lose.
    const WorkspaceDocument viewing;
    document.selectedPath = viewing.selectedPath;
    document.selectedSegment = viewing.selectedSegment;
    document.cursor = viewing.cursor;
    document.monitor = viewing.monitor;
    document.appearance = viewing.appearance;
    document.expandedNaming = viewing.expandedNaming;
    document.fileRenamer = viewing.fileRenamer;
    document.renameSelection = viewing.renameSelection;
    return document;
}

bool WorkspaceModel::hasUnsavedWork() const {
    assertMainThread(platform_.queue);
    if (recordings_.empty()) return false;
    return !savedWork_ || workOf(WorkspaceDocument(*this)) != *savedWork_;
}

void WorkspaceModel::prepareQuit(std::function<void()> quit) {
    assertMainThread(platform_.queue);
    if (quitAsked_) return;
    if (savingWorkspace_) {
        // What the running save has written cannot be judged yet: its outcome decides, the program
        // ending once the work is on disk and staying to show why when it is not.
        quitAsked_ = true;
        quitAfterSave_ = std::move(quit);
        return;
    }
    if (!hasUnsavedWork()) {
        quit();
        return;
    }
    quitAsked_ = true;
    ConfirmationRequest request;
    request.message = quitQuestion;
    request.informative = quitConsequence;
    request.buttons = quitAnswers;
    request.destructiveButton = 1;
    request.cancelButton = 2;
    request.attachedToMainWindow = platform_.windows.hasMainWindow();
    platform_.dialogs.confirm(request, [this, life = life_.weak(), quit = std::move(quit)](std::size_t answer) {
        if (life.expired()) return;
        if (answer != 0) {
            quitAsked_ = false;
            if (answer == 1) quit();
            return;
        }
        // A save refused as busy would otherwise leave the user wondering why nothing happened.
        if (workspaceBusy()) {
            quitAsked_ = false;
            changes_.assign(alert_, std::optional<std::string>(restoreWhileBusyMessage), Property::alert);
            return;
        }
        // The program ends only once the file is known to be written, whenever that is.
        saveWorkspace(false, [this, life = life_.weak(), quit](bool saved) {
            if (life.expired()) return;
            quitAsked_ = false;
            if (saved) quit();
        });
    });
}

}  // namespace quenvale
