/*
 * Draws a push button whose label is an optional symbol, the text and another optional symbol,
 * centred on a filled and bordered surface. The setters store the change, then ask for a new
 * layout and a repaint. Size hints and painting both measure through contentWidth(), which uses
 * font(), so the font must be set again whenever prominent_ changes.
 */
#include "Quenvale/look/QuenvaleButton.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include "Quenvale/look/DisabledFade.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

QuenvaleButton::QuenvaleButton(const QString& text, QWidget* parent) : KeyboardButton(parent) {
    setText(text);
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

void QuenvaleButton::setTrailingSymbol(Symbol symbol, double size, FontWeight weight, double spacing) {
    trailing_ = LeadingSymbol{symbol, size, weight, spacing};
    updateGeometry();
    update();
}

void QuenvaleButton::setTextElideMode(Qt::TextElideMode mode) {
    if (elide_ == mode) return;
    elide_ = mode;
    updateGeometry();
    update();
}

QFont QuenvaleButton::labelFont() const { return uiFont(12, prominent_ ? FontWeight::semibold : FontWeight::medium); }

double QuenvaleButton::symbolsWidth() const {
    double width = 0;
    // The spacing counts only beside text: a symbol 12 wide with spacing 4 takes 16 next to a text
    // and 12 alone.
    if (symbol_) width += symbolWidth(symbol_->symbol, symbol_->size) + (text().isEmpty() ? 0 : symbol_->spacing);
    if (trailing_) width += symbolWidth(trailing_->symbol, trailing_->size) + (text().isEmpty() ? 0 : trailing_->spacing);
    return width;
}

double QuenvaleButton::contentWidth(const QString& label) const {
    return QFontMetricsF(font()).horizontalAdvance(label) + symbolsWidth();
}

QString QuenvaleButton::shownText() const {
    if (elide_ == Qt::ElideNone) return text();
    // The room left for the text alone can be negative: 30 wide with symbols taking 16 gives 30 -
    // 20 - 16 = -6, which is raised to 0 before eliding.
    const double room = width() - 2 * labelInset - symbolsWidth();
    if (contentWidth(text()) <= width() - 2 * labelInset) return text();
    return QFontMetricsF(font()).elidedText(text(), elide_, std::max(0.0, room));
}

// Rounded up so that no fraction of the content is lost: 56.3 gives 57 + 20 = 77.
QSize QuenvaleButton::sizeHint() const { return {int(std::ceil(contentWidth(text()))) + 2 * labelInset, buttonHeight}; }

QSize QuenvaleButton::minimumSizeHint() const {
    if (elide_ == Qt::ElideNone) return sizeHint();
    // Room for the symbols and an ellipsis.
    return {int(std::ceil(contentWidth(QStringLiteral("…")))) + 2 * labelInset, buttonHeight};
}

void QuenvaleButton::changeEvent(QEvent* event) {
    // The base class goes first: on disabling it releases a held button, so the repaint no longer
    // finds it down.
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) update();
}

void QuenvaleButton::paintButton(QPainter& painter, Ink ink, bool enabled) const {
    const QRectF area(rect());
    std::optional<QColor> fill;
    // The press is tested first, so it shows on a prominent button too. If neither case holds,
    // fill stays empty and the surface colour is used.
    if (isDown()) {
        fill = inkColor(ink, palette::bar);
    } else if (prominent_ && enabled) {
        fill = inkColor(ink, prominentFill);
    }
    paintSurfaceFill(painter, area, ink, fill);

    const QColor label = prominent_ && enabled && ink == Ink::feishu ? QColor(Qt::white) : inkColor(ink, palette::text);
    const QString shown = shownText();
    const double width = contentWidth(shown);
    // x moves right past each part as it is drawn. With 100 wide and content 60 it starts at 20
    // and ends at 80, leaving equal margins.
    double x = (area.width() - width) / 2;
    auto paintOne = [&](const LeadingSymbol& s) {
        const double w = symbolWidth(s.symbol, s.size);
        const bool heavy = s.weight == FontWeight::semibold || s.weight == FontWeight::bold;
        paintSymbol(painter, s.symbol, QRectF(x, 0, w, area.height()), s.size, heavy, label);
        x += w;
    };
    if (symbol_) {
        paintOne(*symbol_);
        x += shown.isEmpty() ? 0 : symbol_->spacing;
    }
    painter.setFont(font());
    painter.setPen(label);
    const double textWidth = QFontMetricsF(font()).horizontalAdvance(shown);
    painter.drawText(QRectF(x, 0, textWidth + 1, area.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     shown);
    x += textWidth;
    if (trailing_) {
        x += shown.isEmpty() ? 0 : trailing_->spacing;
        paintOne(*trailing_);
    }
    paintSurfaceBorder(painter, area, ink, false);
}

void QuenvaleButton::paintEvent(QPaintEvent*) {
    // The fade must outlive the painter: locals are destroyed in reverse order, so painting on its
    // device has ended before the fade itself goes.
    DisabledFade fade(this);
    QPainter painter(fade.device());
    paintButton(painter, inkOf(this), isEnabled());
}

}  // namespace quenvale
