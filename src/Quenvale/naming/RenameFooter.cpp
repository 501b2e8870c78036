/*
 * Builds the bar once in the constructor; from then on sync() reads a RenameSnapshot and sets the
 * texts, the visibility and the enabled state from it. The buttons decide nothing themselves: a
 * click goes straight to one call on the model, and the bar shows the outcome at the next sync.
 * The model is held by reference, so it has to outlive the widget.
 */
#include "Quenvale/naming/RenameFooter.h"

#include <QHBoxLayout>
#include <QPainter>

#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/naming/FileRenameRules.h"
#include "Quenvale/naming/RenameNames.h"

namespace quenvale {

QString RenameFooter::applyTitle(std::size_t pending) {
    if (pending == 0) return QStringLiteral("应用改名");
    return QStringLiteral("应用 ") + QString::number(qulonglong(pending)) + QStringLiteral(" 项改名");
}

RenameFooter::RenameFooter(WorkspaceModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setAccessibleName(QString::fromUtf8(names::renameFooter));
    setFixedHeight(FileRenameWorkspace::footerHeight);
    setFont(uiFont(12));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(13, 0, 13, 0);
    row->setSpacing(10);
    status_ = new ElidedLabel(Qt::ElideRight, this);
    status_->setFont(uiFont(12));
    status_->setText(idleStatus);
    status_->setAccessibleName(QString::fromUtf8(accessible::status));
    row->addWidget(status_);
    undo_ = new QuenvaleButton(undoTitle, this);
    connect(undo_, &QAbstractButton::clicked, this, [this] { model_.undoFileNames(); });
    undo_->hide();
    row->addWidget(undo_);
    // A flexible space of at least 4 (with the row's spacing on both sides).
    row->addItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    restore_ = new QuenvaleButton(restoreTitle, this);
    connect(restore_, &QAbstractButton::clicked, this, [this] { model_.discardNameChanges(); });
    restore_->hide();
    row->addWidget(restore_);
    // Starts as a sync with nothing pending would leave it: the title without a number, and
    // disabled.
    apply_ = new QuenvaleButton(applyTitle(0), this);
    apply_->setProminent(true);
    apply_->setEnabled(false);
    connect(apply_, &QAbstractButton::clicked, this, [this] { model_.applyFileNames(); });
    row->addWidget(apply_);
}

void RenameFooter::sync(const RenameSnapshot& snapshot) {
    const WorkspaceModel& model = snapshot.model;
    // The status line stays legible while the whole content is disabled by a running rename.
    sync::foreground(status_, inkColor(snapshot.ink, palette::secondaryText));
    // A running rename comes first and covers any status the model still holds; the idle line
    // appears only when there is neither.
    const QString line = model.renaming() ? renamingStatus
                         : model.status() ? QString::fromStdString(*model.status())
                                          : idleStatus;
    sync::text(status_, line);

    // The count covers the pending renames of the whole snapshot, while restore below looks at the
    // selected files only. With 3 pending and one unchanged file selected, apply reads "应用 3 项改名"
    // and both undo and restore are hidden.
    const std::size_t pending = snapshot.pending.size();
    const bool busy = model.workspaceBusy();
    // Undo only with nothing pending; off while the model is busy, when it would ignore it.
    sync::visible(undo_, !model.lastRename().empty() && pending == 0);
    sync::enabled(undo_, !busy);
    sync::visible(restore_, anyChanges(snapshot.selected));
    sync::text(apply_, applyTitle(pending));
    sync::enabled(apply_, pending > 0 && !busy);
}

// The ink is looked up at each paint, so no colour is stored that a sync would have to renew.
void RenameFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), inkColor(inkOf(this), palette::footer));
}

}  // namespace quenvale
