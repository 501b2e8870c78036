#include "Quenvale/workbench/WorkbenchFooter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/Sync.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/workbench/AccessibleNames.h"

namespace quenvale {

WorkbenchFooter::WorkbenchFooter(WorkspaceModel& model, QWidget* parent)
    : WorkbenchPane(model, accessible::footer, parent), status_(new QLabel(this)) {
    setFixedHeight(barHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(13, 0, 13, 0);
    row->setSpacing(10);
    status_->setTextFormat(Qt::PlainText);
    status_->setFont(uiFont(12));
    status_->setAccessibleName(QString::fromUtf8(accessible::status));
    status_->hide();
    row->addWidget(status_);
    row->addStretch(1);
}

void WorkbenchFooter::sync(const WorkbenchUpdate& update) {
    const auto& status = update.model.status();
    sync::foreground(status_, inkColor(update.ink, palette::secondaryText));
    sync::visible(status_, status.has_value() && !update.model.exporting());
    if (status) sync::text(status_, QString::fromStdString(*status));
}

void WorkbenchFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), inkColor(inkOf(this), palette::footer));
}

}  // namespace quenvale
