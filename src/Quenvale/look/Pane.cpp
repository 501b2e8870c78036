#include "Quenvale/look/Pane.h"

#include <QApplication>
#include <QPainter>

#include "Quenvale/look/Theme.h"

namespace quenvale {

Pane::Pane(WorkspaceModel& model, const char* accessibleName, QWidget* parent)
    : QWidget(parent), model_(model) {
    setAccessibleName(QString::fromUtf8(accessibleName));
}

void discardLater(QWidget* widget) {
    if (!widget) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == widget || widget->isAncestorOf(focus))) focus->clearFocus();
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

PanePlaceholder::PanePlaceholder(WorkspaceModel& model, const char* accessibleName, const InkColor& fill, QWidget* parent)
    : Pane(model, accessibleName, parent), fill_(fill) {}

void PanePlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), inkColor(inkOf(this), fill_));
}

}  // namespace quenvale
