/*
 * Gives Return and Enter one meaning on buttons and drop-downs. Buttons reach pressOnReturn from
 * their key handler, drop-downs are watched by an event filter, and both paths ask isReturn
 * whether the key counts. Both kinds of control are also marked for the focus border here.
 */
#include "Quenvale/look/KeyboardButton.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QToolButton>

namespace quenvale {

namespace {

// Opens the drop-down it watches on Return and Enter.
class ReturnOpens : public QObject {
public:
    // The drop-down is the filter's parent and deletes it, so the filter needs no other owner.
    explicit ReturnOpens(QComboBox* dropDown) : QObject(dropDown), dropDown_(dropDown) { dropDown->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != dropDown_ || event->type() != QEvent::KeyPress) return false;
        // An editable or empty drop-down keeps the key for its own handling, since false lets the
        // event through.
        if (!isReturn(*static_cast<QKeyEvent*>(event)) || dropDown_->isEditable() || dropDown_->count() == 0) return false;
        dropDown_->showPopup();
        return true;
    }

private:
    QComboBox* dropDown_;
};

}  // namespace

// Keypad Enter passes because its flag is masked out; Ctrl+Return leaves Control set and fails.
bool withoutModifiers(const QKeyEvent& event) { return (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier; }

bool isReturn(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) && withoutModifiers(event);
}

KeyboardButton::KeyboardButton(QWidget* parent, FocusBorderShape border) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    showFocusBorder(this, border);
}

void KeyboardButton::keyPressEvent(QKeyEvent* event) {
    if (pressOnReturn(*this, *event)) return;
    QAbstractButton::keyPressEvent(event);
}

bool pressOnReturn(QAbstractButton& button, QKeyEvent& event) {
    if (!isReturn(event)) return false;
    // Taken also when held down: a repeat neither presses again nor reaches the dialog around.
    event.accept();
    // A disabled button takes the key too, without being pressed.
    if (event.isAutoRepeat() || !button.isEnabled()) return true;
    auto* tool = qobject_cast<QToolButton*>(&button);
    if (tool && tool->menu()) {
        tool->showMenu();
    } else {
        button.click();
    }
    return true;
}

void openOnReturn(QComboBox* dropDown) {
    new ReturnOpens(dropDown);
    showFocusBorder(dropDown, FocusBorderShape::darkSurface);
}

}  // namespace quenvale
