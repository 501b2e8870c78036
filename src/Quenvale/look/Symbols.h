#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace quenvale {

// The small symbols of buttons, drawn as lines so that they take the label's colour and weight.
enum class Symbol { plus, folder, xmark, arrowUpRight, magnifyingGlass, checkmark, chevronDown };

// Paints `symbol` centred in `box`, sized for a font of `size` at a bold (`heavy`) or normal stroke.
void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, double size, bool heavy, const QColor& color);

// The width a symbol takes beside a label of the font size `size`.
double symbolWidth(Symbol symbol, double size);

}  // namespace quenvale
