#pragma once

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "Quenvale/look/Pane.h"
#include "QuenvaleCore/naming/UCSCategory.h"
#include "QuenvaleCore/naming/UCSFileName.h"

namespace quenvale {

class RenameFileList;
class RenameFooter;
class RenameInspector;

// What the user typed and chose in the rename workspace. It lives as long as the workspace is shown
// and is never saved; the selection is not part of it (it is the model's).
struct FileRenameState {
    std::string query;  // the filter, as typed
    bool replaceMode = false;
    UCSFileField replaceField = UCSFileField::fxName;
    std::string needle;
    std::string replacement;
};

// What every part of the workspace shows in one sync, computed once from the model.
struct RenameSnapshot {
    const WorkspaceModel& model;
    Ink ink;
    const FileRenameState& state;
    std::vector<const Recording*> visible;   // the table's rows
    std::vector<const Recording*> selected;  // selectedForRenaming
    std::unordered_set<const Recording*> pending;  // pendingRenames: the one test of "pending" for every part
    std::vector<UCSFileField> fields;        // what the selection can edit
};

// The rename workflow's whole content under the window header: the file list with its filter, table
// and name comparison, the inspector of the selected files' name fields, and the footer with the
// status, undo, restore and apply. Every edit goes to the model; the view keeps only what the user
// typed into the filter and the find and replace fields, and which inspector mode is shown.
class FileRenameWorkspace : public Pane {
    Q_OBJECT
public:
    // `requestSync` asks the window for a sync in the next turn: the view's own state changed.
    FileRenameWorkspace(WorkspaceModel& model, const UCSCatalogue& catalogue, std::function<void()> requestSync,
                        QWidget* parent = nullptr);
    ~FileRenameWorkspace() override;

    void sync(const PaneUpdate& update) override;

    const FileRenameState& state() const { return state_; }
    RenameFileList* fileList() const { return list_; }
    RenameInspector* inspector() const { return inspector_; }
    RenameFooter* footer() const { return footer_; }

    static constexpr int inspectorWidth = 309;
    static constexpr int footerHeight = 45;

private:
    FileRenameState state_;
    std::function<void()> requestSync_;
    RenameFileList* list_;
    RenameInspector* inspector_;
    RenameFooter* footer_;
};

}  // namespace quenvale
