/*
 * Shows the chosen category, or a prompt, on a button that is painted by hand. The setters store
 * the new state and ask for a repaint. The geometry and the shortened title are not kept: layout()
 * works them out from the present width on each call, and both paintEvent() and shownText() take
 * them from there, so the reported text matches the drawn one.
 */
#include "Quenvale/naming/CategoryButton.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>

#include "Quenvale/look/DisabledFade.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/KeyText.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Symbols.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/naming/NamingNames.h"

namespace quenvale {

namespace {

// The length is passed along, so the bytes are not scanned for a terminating zero.
QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Used for measuring as well as painting, so the width reserved in layout() fits the glyph.
constexpr double symbolSize = 11;

}  // namespace

CategoryButton::CategoryButton(QWidget* parent) : KeyboardButton(parent) {
    setFont(uiFont(12));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString::fromUtf8(names::categoryButton));
    // This text is not what gets painted: paintEvent() takes its strings from layout().
    setText(prompt);
}

void CategoryButton::setCategory(const std::optional<UCSCategory>& category) {
    if (category_ == category) return;
    category_ = category;
    // The text assistive technology reads as the button's value; "&" is no mnemonic here.
    setText(menuTitle(category_ ? fromUtf8(category_->id) + QLatin1Char(' ') + fromUtf8(category_->title()) : prompt));
    update();
}

void CategoryButton::setOpen(bool open) {
    if (open_ == open) return;
    open_ = open;
    update();
}

CategoryButton::Layout CategoryButton::layout() const {
    Layout out;
    const QRectF area(rect());
    // The qualified name is needed: the local variable hides the function of the same name within
    // its own initialiser.
    const double symbolWidth = quenvale::symbolWidth(Symbol::magnifyingGlass, symbolSize);
    out.symbol = QRectF(area.right() + 1 - inset - symbolWidth, 0, symbolWidth, area.height());
    const double left = area.left() + inset;
    // The content, then the flexible space with the row's spacing on both sides, then the symbol.
    const double right = out.symbol.left() - spacing;
    if (category_) {
        // Must be the font paintEvent() sets for the CatID, or the title would start too early or
        // too late.
        const QFontMetricsF bold(uiFont(12, FontWeight::semibold));
        const double idWidth = bold.horizontalAdvance(fromUtf8(category_->id));
        out.id = QRectF(left, 0, idWidth, area.height());
        const double titleLeft = out.id.right() + spacing;
        // With the CatID ending at 60 and `right` at 150, the title starts at 66 and gets 150 - 6
        // - 66 = 78. On a narrow button the difference turns negative and is held at 0.
        const double titleWidth = std::max(0.0, right - spacing - titleLeft);
        out.title = QRectF(titleLeft, 0, titleWidth, area.height());
        out.titleText = QFontMetricsF(font()).elidedText(fromUtf8(category_->title()), Qt::ElideRight, titleWidth);
    } else {
        const double width = std::max(0.0, right - spacing - left);
        out.title = QRectF(left, 0, width, area.height());
        out.titleText = QFontMetricsF(font()).elidedText(prompt, Qt::ElideRight, width);
    }
    return out;
}

QString CategoryButton::shownText() const {
    const Layout l = layout();
    return category_ ? fromUtf8(category_->id) + QLatin1Char(' ') + l.titleText : l.titleText;
}

QSize CategoryButton::sizeHint() const { return {200, buttonHeight}; }

// Only the two insets, 16 wide: the title's width may shrink to nothing, so a long category never
// forces the row wider.
QSize CategoryButton::minimumSizeHint() const { return {2 * inset, buttonHeight}; }

void CategoryButton::paintEvent(QPaintEvent*) {
    const Ink ink = inkOf(this);
    DisabledFade fade(this);
    QPainter painter(fade.device());
    const QRectF area(rect());
    paintSurfaceFill(painter, area, ink, std::nullopt);
    const Layout l = layout();
    const QColor text = inkColor(ink, palette::text);
    const int align = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    if (category_) {
        painter.setFont(uiFont(12, FontWeight::semibold));
        painter.setPen(text);
        painter.drawText(l.id, align, fromUtf8(category_->id));
        painter.setFont(font());
        painter.setPen(inkColor(ink, palette::secondaryText));
        painter.drawText(l.title, align, l.titleText);
    } else {
        painter.setFont(font());
        painter.setPen(inkColor(ink, palette::mutedText));
        painter.drawText(l.title, align, l.titleText);
    }
    paintSymbol(painter, Symbol::magnifyingGlass, l.symbol, symbolSize, false, inkColor(ink, palette::mutedText));
    // Painted last, so that the border lies over the fill and the content.
    paintSurfaceBorder(painter, area, ink, open_);
}

}  // namespace quenvale
