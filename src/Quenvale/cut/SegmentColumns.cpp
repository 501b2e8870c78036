/*
 * Lays out and paints one line of five text columns, and wraps the same painting in a widget. The
 * painting and the name shortening take their rectangles from one geometry function, so a name
 * shortened for a given line width matches what is drawn there. The widget keeps its texts and
 * number width, asks for a repaint when either changes, and repeats the fixed part of the geometry
 * as a sum for its size hints.
 */
#include "Quenvale/cut/SegmentColumns.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>

namespace quenvale {

SegmentColumnGeometry segmentColumnGeometry(const QRectF& line, double numberWidth) {
    using C = SegmentColumns;
    // Each column starts one spacing after the previous one ends. With a line from 0 and a number
    // width of 29, the number spans 0 to 29, start 38 to 117, end 126 to 205, duration 214 to 293,
    // and the name text begins at 302 + 4 = 306.
    SegmentColumnGeometry g;
    double x = line.left();
    auto next = [&](double width) {
        const QRectF r(x, line.top(), width, line.height());
        x += width + C::spacing;
        return r;
    };
    g.number = next(numberWidth);
    g.start = next(C::timeWidth);
    g.end = next(C::timeWidth);
    g.duration = next(C::timeWidth);
    const double nameLeft = x + C::nameInset;
    // A line too narrow for the fixed columns gives the name zero width, not a negative one.
    g.name = QRectF(nameLeft, line.top(), std::max(0.0, line.right() - nameLeft), line.height());
    return g;
}

double segmentNumberWidth(const QString& widestNumber, const QFont& font) {
    return std::max(SegmentColumns::numberWidth, std::ceil(QFontMetricsF(font).horizontalAdvance(widestNumber)));
}

QString shownSegmentName(const QString& name, const QFont& font, double lineWidth, double numberWidth) {
    // Only the name's width is read, so the line's position and height do not matter here.
    const SegmentColumnGeometry g = segmentColumnGeometry(QRectF(0, 0, lineWidth, 1), numberWidth);
    return QFontMetricsF(font).elidedText(name, Qt::ElideMiddle, g.name.width());
}

void paintSegmentColumns(QPainter& painter, const QRectF& line, const SegmentColumnTexts& texts, double numberWidth) {
    const SegmentColumnGeometry g = segmentColumnGeometry(line, numberWidth);
    const int leading = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    const int trailing = Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine;
    const QFontMetricsF metrics(painter.font());
    // A text too long for its column stays on one line, cut at the column's edge.
    painter.save();
    // Setting a clip replaces the one before, so each column must set its own before its text is
    // drawn.
    painter.setClipRect(g.number);
    painter.drawText(g.number, leading, texts.number);
    painter.setClipRect(g.start);
    painter.drawText(g.start, trailing, texts.start);
    painter.setClipRect(g.end);
    painter.drawText(g.end, trailing, texts.end);
    painter.setClipRect(g.duration);
    painter.drawText(g.duration, trailing, texts.duration);
    painter.setClipRect(g.name);
    painter.drawText(g.name, leading, metrics.elidedText(texts.name, Qt::ElideMiddle, g.name.width()));
    painter.restore();
}

SegmentColumns::SegmentColumns(SegmentColumnTexts texts, QWidget* parent) : QWidget(parent), texts_(std::move(texts)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SegmentColumns::setTexts(SegmentColumnTexts texts) {
    if (texts_ == texts) return;
    texts_ = std::move(texts);
    update();
}

void SegmentColumns::setNumberWidth(double width) {
    if (numberWidth_ == width) return;
    numberWidth_ = width;
    // The size hints include the number width, so the layout has to ask for them again.
    updateGeometry();
    update();
}

QSize SegmentColumns::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double fixed = numberWidth_ + 3 * timeWidth + 4 * spacing + nameInset;
    return {int(std::ceil(fixed + metrics.horizontalAdvance(texts_.name))), int(std::ceil(metrics.height()))};
}

QSize SegmentColumns::minimumSizeHint() const {
    // The name is left out, so a layout may squeeze it away entirely while the other columns keep
    // their widths.
    return {int(std::ceil(numberWidth_ + 3 * timeWidth + 4 * spacing + nameInset)), int(std::ceil(QFontMetricsF(font()).height()))};
}

void SegmentColumns::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    paintSegmentColumns(painter, QRectF(rect()), texts_, numberWidth_);
}

}  // namespace quenvale
