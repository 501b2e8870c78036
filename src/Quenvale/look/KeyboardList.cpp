#include "Quenvale/look/KeyboardList.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalBlocker>

#include "Quenvale/look/FocusBorder.h"
#include "Quenvale/look/KeyboardButton.h"

namespace quenvale {

template <class View>
KeyboardChosenRows<View>::KeyboardChosenRows(QWidget* parent) : View(parent) {
    this->setFocusPolicy(Qt::TabFocus);
    // Tab leaves the rows: it never walks from cell to cell.
    this->setTabKeyNavigation(false);
    showFocusBorder(this, FocusBorderShape::rectangle);
}

template <class View>
void KeyboardChosenRows<View>::setChosenRow(std::optional<int> row) {
    QItemSelectionModel* selection = this->selectionModel();
    if (!selection || !this->model()) return;
    // The rows' one column.
    const QModelIndex index = row ? this->model()->index(*row, 0, this->rootIndex()) : QModelIndex();
    if (selection->currentIndex() == index) return;
    // Quietly: the view would scroll to it, and a change made by the model is no move of the user's.
    const QSignalBlocker block(selection);
    selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

template <class View>
void KeyboardChosenRows<View>::takeKeyboardFromOthers() {
    if (QWidget* focus = QApplication::focusWidget(); focus && focus != this) focus->clearFocus();
}

template <class View>
void KeyboardChosenRows<View>::keyPressEvent(QKeyEvent* event) {
    using Action = QAbstractItemView::CursorAction;
    std::optional<Action> action;
    switch (event->key()) {
        case Qt::Key_Up: action = QAbstractItemView::MoveUp; break;
        case Qt::Key_Down: action = QAbstractItemView::MoveDown; break;
        case Qt::Key_Home: action = QAbstractItemView::MoveHome; break;
        case Qt::Key_End: action = QAbstractItemView::MoveEnd; break;
        case Qt::Key_PageUp: action = QAbstractItemView::MovePageUp; break;
        case Qt::Key_PageDown: action = QAbstractItemView::MovePageDown; break;
        default: break;
    }
    if (!action || !withoutModifiers(*event)) {
        View::keyPressEvent(event);
        return;
    }
    event->accept();
    // A table's Home and End stay in the row unless Control is held; the rows' ends are meant here.
    const bool ends = *action == QAbstractItemView::MoveHome || *action == QAbstractItemView::MoveEnd;
    const QModelIndex to = this->moveCursor(*action, ends ? Qt::ControlModifier : event->modifiers());
    if (!to.isValid() || to == this->currentIndex()) return;
    this->scrollTo(to);
    if (choose_) choose_(to.row());
    // The next key moves on from here, also when it comes before the sync that shows this choice
    // (keys held down or typed quickly arrive several in one turn of the event loop).
    setChosenRow(to.row());
}

template class KeyboardChosenRows<QListView>;
template class KeyboardChosenRows<QTableView>;

}  // namespace quenvale
