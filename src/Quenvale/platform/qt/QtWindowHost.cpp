/*
 * Answers questions about the main window, held by a pointer that turns null when the window is
 * destroyed, and ends text edits by taking the focus away.
 */
#include "Quenvale/platform/qt/QtWindowHost.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quenvale {

bool QtWindowHost::mainWindowHasSheet() const {
    if (!window_) return false;
    const auto dialogs = window_->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
    // Visibility matters because a closed dialog remains a child until its deferred deletion.
    return std::any_of(dialogs.begin(), dialogs.end(),
                       [](const QDialog* d) { return d->isVisible() && d->windowModality() != Qt::NonModal; });
}

void QtWindowHost::endTextEditing() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    // A spin box holds the focus in place of its inner line edit, so it needs its own test.
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
        qobject_cast<QAbstractSpinBox*>(focus)) {
        focus->clearFocus();
    }
}

}  // namespace quenvale
