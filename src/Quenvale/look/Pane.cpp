/*
 * Stores a pane's model and accessible name, and detaches widgets whose deletion waits for the
 * event loop.
 */
#include "Quenvale/look/Pane.h"

#include <QApplication>

namespace quenvale {

Pane::Pane(WorkspaceModel& model, const char* accessibleName, QWidget* parent)
    : QWidget(parent), model_(model) {
    setAccessibleName(QString::fromUtf8(accessibleName));
}

void discardLater(QWidget* widget) {
    if (!widget) return;
    QWidget* focus = QApplication::focusWidget();
    // isAncestorOf is false for the widget itself, hence the separate comparison.
    if (focus && (focus == widget || widget->isAncestorOf(focus))) focus->clearFocus();
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

}  // namespace quenvale
