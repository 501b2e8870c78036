#include "Quenvale/look/QuenvaleButton.h"

#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>

#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

QuenvaleButton::QuenvaleButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(labelFont());
}

void QuenvaleButton::setProminent(bool prominent) {
    if (prominent_ == prominent) return;
    prominent_ = prominent;
    setFont(labelFont());
    updateGeometry();
    update();
}

void QuenvaleButton::setLeadingSymbol(Symbol symbol, double size, FontWeight weight, double spacing) {
    symbol_ = LeadingSymbol{symbol, size, weight, spacing};
    updateGeometry();
    update();
}

QFont QuenvaleButton::labelFont() const { return uiFont(12, prominent_ ? FontWeight::semibold : FontWeight::medium); }

double QuenvaleButton::contentWidth() const {
    double width = QFontMetricsF(font()).horizontalAdvance(text());
    if (symbol_) width += symbolWidth(symbol_->symbol, symbol_->size) + (text().isEmpty() ? 0 : symbol_->spacing);
    return width;
}

QSize QuenvaleButton::sizeHint() const { return {int(std::ceil(contentWidth())) + 2 * labelInset, buttonHeight}; }

QSize QuenvaleButton::minimumSizeHint() const { return sizeHint(); }

void QuenvaleButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}

void QuenvaleButton::paintButton(QPainter& painter, Ink ink, bool enabled) const {
    const QRectF area(rect());
    std::optional<QColor> fill;
    if (isDown()) {
        fill = inkColor(ink, palette::bar);
    } else if (prominent_ && enabled) {
        fill = inkColor(ink, prominentFill);
    }
    paintSurfaceFill(painter, area, ink, fill);

    const QColor label = prominent_ && enabled && ink == Ink::feishu ? QColor(Qt::white) : inkColor(ink, palette::text);
    const double width = contentWidth();
    double x = (area.width() - width) / 2;
    if (symbol_) {
        const double w = symbolWidth(symbol_->symbol, symbol_->size);
        const bool heavy = symbol_->weight == FontWeight::semibold || symbol_->weight == FontWeight::bold;
        paintSymbol(painter, symbol_->symbol, QRectF(x, 0, w, area.height()), symbol_->size, heavy, label);
        x += w + symbol_->spacing;
    }
    painter.setFont(font());
    painter.setPen(label);
    painter.drawText(QRectF(x, 0, area.width() - x, area.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     text());
    paintSurfaceBorder(painter, area, ink, false);
}

void QuenvaleButton::paintEvent(QPaintEvent*) {
    const Ink ink = inkOf(this);
    const bool enabled = isEnabled();
    QPainter painter(this);
    if (enabled) {
        paintButton(painter, ink, true);
        return;
    }
    // Label, fill and border fade together: drawn into one layer first, the layer at 0.55.
    const qreal ratio = devicePixelRatioF();
    QPixmap layer(size() * ratio);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        paintButton(layerPainter, ink, false);
    }
    painter.setOpacity(disabledOpacity);
    painter.drawPixmap(0, 0, layer);
}

}  // namespace quenvale
