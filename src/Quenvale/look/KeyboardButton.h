#pragma once

#include <QAbstractButton>

#include "Quenvale/look/FocusBorder.h"

class QComboBox;
class QKeyEvent;

namespace quenvale {

// A button of the interface as the keyboard reaches it: Tab and Shift+Tab stop on it (a click
// leaves the keyboard focus where it was, so that the window keys keep working after it), it shows
// the theme's focus border while it has the focus, and Return and Enter press it. In the main
// window Space is the audition key and never presses it (the window keys decide that); elsewhere
// Space presses it as it presses every button.
class KeyboardButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit KeyboardButton(QWidget* parent = nullptr, FocusBorderShape border = FocusBorderShape::surface);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A key pressed alone: without Shift, Control, Alt or Meta (the keypad's own flag aside, which
// Enter and the keypad's arrows carry).
bool withoutModifiers(const QKeyEvent& event);
// Return or Enter pressed alone.
bool isReturn(const QKeyEvent& event);

// Return or Enter pressed alone presses `button`: a button with a menu opens it. True when the key
// was taken.
bool pressOnReturn(QAbstractButton& button, QKeyEvent& event);

// Return and Enter open the list of a drop-down that has the keyboard focus: Space, which opens it
// elsewhere, is the window's audition key. The drop-down shows the theme's focus border.
void openOnReturn(QComboBox* dropDown);

}  // namespace quenvale
