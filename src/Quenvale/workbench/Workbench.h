#pragma once

#include <functional>
#include <optional>

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "Quenvale/look/ModelSync.h"
#include "Quenvale/workbench/WorkbenchLayout.h"
#include "QuenvaleCore/naming/UCSCategory.h"

class QHBoxLayout;
class QVBoxLayout;

namespace quenvale {

class WorkbenchFooter;
class WorkbenchHeader;
class Pane;

// The whole content of the window: the header over either the rename workspace or the cut
// workflow's three panes and footer; the drop target for files dropped anywhere on it; the model's
// alerts. It syncs every pane once per event-loop turn after the model changed, computing the
// selected recording's segment plan once for all of them.
class Workbench : public QWidget {
    Q_OBJECT
public:
    // `catalogue` is the one the naming views offer and check CatIDs against.
    explicit Workbench(WorkspaceModel& model, QWidget* parent = nullptr,
                       const UCSCatalogue& catalogue = UCSCatalogue::shared());
    ~Workbench() override;

    static constexpr int minimumContentWidth = 1060;
    static constexpr int minimumContentHeight = 643;

    // Runs after every sync of the panes (the window's menu follows the model there too).
    void setAfterSync(std::function<void(const ModelChanges&)> afterSync) { afterSync_ = std::move(afterSync); }
    ModelSync& modelSync() { return *sync_; }

    bool dropTarget() const { return dropTarget_; }
    // The alert on screen, if any.
    QMessageBox* alertBox() const { return alertBox_.data(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    class DropHighlight;

    void sync(const ModelChanges& changes);
    void buildWorkArea(bool renaming);
    // False when the centre already is what it should be.
    bool buildCentre(bool cut);
    void settle();
    void sizePanes();
    void syncAlert();
    void setDropTarget(bool target);

    WorkspaceModel& model_;
    const UCSCatalogue& catalogue_;
    ModelSync* sync_;
    std::function<void(const ModelChanges&)> afterSync_;

    WorkbenchHeader* header_;
    QVBoxLayout* workLayout_;
    QWidget* workArea_ = nullptr;
    std::optional<bool> renaming_;

    // The cut workflow's panes (null in the rename workflow).
    Pane* recordingList_ = nullptr;
    QVBoxLayout* centreSlot_ = nullptr;
    Pane* centre_ = nullptr;
    std::optional<bool> centreIsCut_;
    Pane* inspector_ = nullptr;
    WorkbenchFooter* footer_ = nullptr;
    // The rename workflow's pane (null in the cut workflow).
    Pane* renameWorkspace_ = nullptr;

    DropHighlight* highlight_;
    bool dropTarget_ = false;
    QPointer<QMessageBox> alertBox_;
};

}  // namespace quenvale
