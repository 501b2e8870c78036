#pragma once

#include <QToolButton>

namespace quenvale {

// The toggle of a group of further fields: an arrow pointing right while the group is closed and
// down while it is open, then its title, with no button chrome in either state. Checked means open;
// a click (or Return, once Tab has reached it) asks for the other state, and the owner shows what
// its model then holds.
class DisclosureButton : public QToolButton {
    Q_OBJECT
public:
    explicit DisclosureButton(const QString& title, QWidget* parent = nullptr);

    // Shows the group's state without emitting anything.
    void setOpen(bool open);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace quenvale
