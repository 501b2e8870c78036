/*
 * Paints one symbol in a fixed box as wide as symbolWidth and as high as the font size, looking
 * its theme colour up at each paint so that no colour goes stale.
 */
#include "Quenvale/look/SymbolLabel.h"

#include <cmath>

#include <QPainter>

#include "Quenvale/look/Theme.h"

namespace quenvale {

SymbolLabel::SymbolLabel(Symbol symbol, double size, FontWeight weight, const InkColor& colour, QWidget* parent)
    : QWidget(parent), symbol_(symbol), size_(size), weight_(weight), colour_(colour) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    // Mouse events pass through to what lies beneath, so a symbol laid over a button does not
    // swallow its clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SymbolLabel::sizeHint() const {
    return {int(std::ceil(symbolWidth(symbol_, size_))), int(std::ceil(size_))};
}

void SymbolLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool heavy = weight_ == FontWeight::semibold || weight_ == FontWeight::bold;
    QColor colour = inkColor(inkOf(this), colour_);
    // Inside a disabled pane a symbol fades like the text beside it.
    if (!isEnabled()) colour = palette().color(QPalette::Disabled, QPalette::WindowText);
    paintSymbol(painter, symbol_, QRectF(rect()), size_, heavy, colour);
}

}  // namespace quenvale
