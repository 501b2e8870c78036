/*
 * Lays out the rename view and feeds its three parts from one snapshot per sync. The rows, the
 * selection, the pending set and the editable fields are computed once and handed to list,
 * inspector and footer in turn, so the parts cannot disagree within a sync. List and inspector are
 * also given the view state and the sync request; the footer gets the model alone.
 */
#include "Quenvale/naming/FileRenameWorkspace.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/Rule.h"
#include "Quenvale/naming/FileRenameRules.h"
#include "Quenvale/naming/RenameFileList.h"
#include "Quenvale/naming/RenameFooter.h"
#include "Quenvale/naming/RenameInspector.h"

namespace quenvale {

FileRenameWorkspace::FileRenameWorkspace(WorkspaceModel& model, const UCSCatalogue& catalogue,
                                         std::function<void()> requestSync, QWidget* parent)
    : Pane(model, accessible::fileRenameWorkspace, parent), requestSync_(std::move(requestSync)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    list_ = new RenameFileList(model_, state_, requestSync_, this);
    // The list takes all spare width, since the inspector beside it is fixed.
    row->addWidget(list_, 1);
    row->addWidget(new Rule(true, this));
    inspector_ = new RenameInspector(model_, catalogue, state_, requestSync_, this);
    inspector_->setFixedWidth(inspectorWidth);
    row->addWidget(inspector_);
    column->addLayout(row, 1);
    column->addWidget(new Rule(false, this));
    footer_ = new RenameFooter(model_, this);
    column->addWidget(footer_);
}

FileRenameWorkspace::~FileRenameWorkspace() = default;

void FileRenameWorkspace::sync(const PaneUpdate& update) {
    const WorkspaceModel& model = update.model;
    // The snapshot refers to the model and to state_ instead of owning them, so it is good for
    // this call only. The two empty members are filled below; the fields depend on the selection
    // stored here.
    RenameSnapshot snapshot{model, update.ink, state_, visibleRecordings(model.recordings(), state_.query),
                            model.selectedForRenaming(), {}, {}};
    for (const Recording* r : model.pendingRenames()) snapshot.pending.insert(r);
    snapshot.fields = editableFields(snapshot.selected);
    list_->sync(snapshot);
    inspector_->sync(snapshot);
    footer_->sync(snapshot);
}

}  // namespace quenvale
