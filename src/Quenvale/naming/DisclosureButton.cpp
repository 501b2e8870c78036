/*
 * Draws a flat, checkable tool button whose arrow follows the state its owner sets. Only setOpen
 * turns the arrow, so a click changes the checked flag at first and the arrow waits until the
 * owner calls back with the state to show.
 */
#include "Quenvale/naming/DisclosureButton.h"

#include <QStyleOptionToolButton>
#include <QStylePainter>

#include "Quenvale/look/DisabledFade.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/KeyboardButton.h"
#include "Quenvale/look/Sync.h"

namespace quenvale {

DisclosureButton::DisclosureButton(const QString& title, QWidget* parent) : QToolButton(parent) {
    setText(title);
    setCheckable(true);
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setArrowType(Qt::RightArrow);
    setFont(uiFont(12, FontWeight::medium));
    setFocusPolicy(Qt::TabFocus);
    showFocusBorder(this, FocusBorderShape::around);
}

void DisclosureButton::keyPressEvent(QKeyEvent* event) {
    // pressOnReturn has the first look at the key; QToolButton gets it only when that returns
    // false.
    if (pressOnReturn(*this, *event)) return;
    QToolButton::keyPressEvent(event);
}

void DisclosureButton::setOpen(bool open) {
    sync::checked(this, open);
    const Qt::ArrowType arrow = open ? Qt::DownArrow : Qt::RightArrow;
    if (arrowType() != arrow) setArrowType(arrow);
}

void DisclosureButton::paintEvent(QPaintEvent*) {
    // Declared before the painter, which draws on the fade's device: destruction runs in reverse,
    // so the painter ends while that device still exists.
    DisabledFade fade(this);
    QStylePainter painter(fade.device(), this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The label alone: checked, pressed or hovered, the group's toggle draws no panel.
    option.state &= ~(QStyle::State_On | QStyle::State_Sunken | QStyle::State_Raised | QStyle::State_MouseOver);
    option.rect = rect();
    painter.drawControl(QStyle::CE_ToolButtonLabel, option);
}

}  // namespace quenvale
