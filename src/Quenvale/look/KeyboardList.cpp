#include "Quenvale/look/KeyboardList.h"

#include <QKeyEvent>
#include <QSignalBlocker>

#include "Quenvale/look/FocusBorder.h"

namespace quenvale {

KeyboardList::KeyboardList(QWidget* parent) : QListView(parent) {
    setFocusPolicy(Qt::TabFocus);
    showFocusBorder(this, FocusBorderShape::rectangle);
}

void KeyboardList::setChosenRow(std::optional<int> row) {
    QItemSelectionModel* selection = selectionModel();
    if (!selection || !model()) return;
    const QModelIndex index = row ? model()->index(*row, modelColumn(), rootIndex()) : QModelIndex();
    if (selection->currentIndex() == index) return;
    // Quietly: the view would scroll to it, and a change made by the model is no move of the user's.
    const QSignalBlocker block(selection);
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void KeyboardList::keyPressEvent(QKeyEvent* event) {
    std::optional<CursorAction> action;
    switch (event->key()) {
        case Qt::Key_Up: action = MoveUp; break;
        case Qt::Key_Down: action = MoveDown; break;
        case Qt::Key_Home: action = MoveHome; break;
        case Qt::Key_End: action = MoveEnd; break;
        case Qt::Key_PageUp: action = MovePageUp; break;
        case Qt::Key_PageDown: action = MovePageDown; break;
        default: break;
    }
    if (!action || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QListView::keyPressEvent(event);
        return;
    }
    event->accept();
    const QModelIndex to = moveCursor(*action, event->modifiers());
    if (!to.isValid() || to == currentIndex()) return;
    scrollTo(to);
    if (choose_) choose_(to.row());
}

}  // namespace quenvale
