/*
 * Sizes and paints a button that consists of one symbol, with the same inset used for its square
 * size hint and its drawing box.
 */
#include "Quenvale/look/SymbolButton.h"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "Quenvale/look/DisabledFade.h"

namespace quenvale {

SymbolButton::SymbolButton(Symbol symbol, double size, FontWeight weight, double inset, QWidget* parent)
    : KeyboardButton(parent, FocusBorderShape::around), symbol_(symbol), size_(size), weight_(weight), inset_(inset) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolButton::sizeHint() const {
    // The side is at least 0.8 of the font size: at size 12 with inset 5, a symbol 7.3 wide gives
    // 9.6 + 10 = 19.6, so 20.
    const int side = int(std::ceil(std::max(symbolWidth(symbol_, size_), size_ * 0.8) + 2 * inset_));
    return {side, side};
}

void SymbolButton::paintEvent(QPaintEvent*) {
    DisabledFade fade(this);
    QPainter painter(fade.device());
    const bool heavy = weight_ == FontWeight::semibold || weight_ == FontWeight::bold;
    // The Active group is read in every state, so a disabled palette colour does not add to the
    // fade.
    const QColor colour = palette().color(QPalette::Active, QPalette::WindowText);
    paintSymbol(painter, symbol_, QRectF(rect()).adjusted(inset_, inset_, -inset_, -inset_), size_, heavy, colour);
}

}  // namespace quenvale
