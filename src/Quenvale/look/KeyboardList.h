#pragma once

#include <functional>
#include <optional>

#include <QListView>
#include <QTableView>

namespace quenvale {

// A list whose rows are chosen rather than selected (a recording, a segment), as the keyboard
// reaches it: Tab stops on it, it shows the theme's focus border, and Up, Down, Home, End, Page Up
// and Page Down choose the row they move to, as a click on that row does. Moves start from the
// row its owner says is chosen now, or from the row the last key moved to until the owner says
// again; with none, at the first row. `View` is the item view it is drawn by (a one-column table
// lays out long lists faster than a list view does).
template <class View>
class KeyboardChosenRows : public View {
public:
    explicit KeyboardChosenRows(QWidget* parent = nullptr);

    // Called with the row a key moves to.
    void setChoose(std::function<void(int row)> choose) { choose_ = std::move(choose); }
    // The chosen row, where the next move starts: the view's current index, set quietly.
    void setChosenRow(std::optional<int> row);
    // Called as a row is chosen, by click or key: whatever control elsewhere in the window has the
    // keyboard gives it up, so that a field being edited ends its editing and the window keys act on
    // the row chosen, instead of typing into a field that now shows that row's values. The rows keep
    // the focus that the keys moving through them have.
    void takeKeyboardFromOthers();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void(int)> choose_;
};

using KeyboardList = KeyboardChosenRows<QListView>;
using KeyboardTable = KeyboardChosenRows<QTableView>;

extern template class KeyboardChosenRows<QListView>;
extern template class KeyboardChosenRows<QTableView>;

}  // namespace quenvale
