/*
 * Shows one symbol as a passive widget, sized from its font size and painted in a colour looked up
 * for the current ink at each paint.
 */
#include "Quenvale/look/SymbolLabel.h"

#include <cmath>

#include <QPainter>

#include "Quenvale/look/DisabledFade.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

SymbolLabel::SymbolLabel(Symbol symbol, double size, FontWeight weight, const InkColor& colour, QWidget* parent)
    : QWidget(parent), symbol_(symbol), size_(size), weight_(weight), colour_(colour) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    // Clicks and hovers go to the widget beneath, so a symbol placed on a button does not block
    // it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SymbolLabel::sizeHint() const {
    // Both sides are rounded up to whole pixels: a size of 11.5 gives a height of 12.
    return {int(std::ceil(symbolWidth(symbol_, size_))), int(std::ceil(size_))};
}

void SymbolLabel::paintEvent(QPaintEvent*) {
    // Inside a disabled control a symbol fades with the text beside it.
    DisabledFade fade(this);
    QPainter painter(fade.device());
    const bool heavy = weight_ == FontWeight::semibold || weight_ == FontWeight::bold;
    paintSymbol(painter, symbol_, QRectF(rect()), size_, heavy, inkColor(inkOf(this), colour_));
}

}  // namespace quenvale
