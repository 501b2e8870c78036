/*
 * Draws an underlined label as a button whose size is the measured text, so the clickable
 * rectangle fits the words.
 */
#include "Quenvale/look/TextButton.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

#include "Quenvale/look/DisabledFade.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

TextButton::TextButton(const QString& text, double size, FontWeight weight, const InkColor& colour, QWidget* parent)
    : KeyboardButton(parent, FocusBorderShape::around), colour_(colour) {
    setText(text);
    QFont font = uiFont(size, weight);
    font.setUnderline(true);
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize TextButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    // Both sizes round up: an advance of 40.2 cut down to 40 could clip the last glyph.
    return {int(std::ceil(metrics.horizontalAdvance(text()))), int(std::ceil(metrics.height()))};
}

void TextButton::paintEvent(QPaintEvent*) {
    // Declared before the painter, so that the painter is destroyed first and has finished drawing
    // when the fade ends.
    DisabledFade fade(this);
    QPainter painter(fade.device());
    QColor colour = inkColor(inkOf(this), colour_);
    if (isDown()) colour.setAlphaF(0.6);
    painter.setFont(font());
    painter.setPen(colour);
    painter.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

}  // namespace quenvale
