/*
 * Draws each symbol from strokes placed around the centre of its box, with lengths that are
 * fractions of the font size, so it scales without bitmaps. symbolWidth tells callers how much
 * room to reserve, while paintSymbol neither clips to the box nor shrinks to fit it. The caller's
 * painter comes back with its former state.
 */
#include "Quenvale/look/Symbols.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace quenvale {

double symbolWidth(Symbol symbol, double size) {
    switch (symbol) {
        case Symbol::plus: return size * 0.8;
        case Symbol::folder: return size * 1.15;
        case Symbol::xmark: return size * 0.7;
        case Symbol::arrowUpRight: return size * 0.75;
        case Symbol::magnifyingGlass: return size * 0.9;
        case Symbol::checkmark: return size * 0.9;
        case Symbol::chevronDown: return size * 0.7;
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return size;
}

void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, double size, bool heavy, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the font: at size 20 it is 2 wide, or 3 when heavy. Half of it lies
    // outside the drawn line, so shapes reach a little past their coordinates.
    QPen pen(color, size * (heavy ? 0.15 : 0.1));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Offsets below are from this centre, with y growing downwards, so minus means up.
    const QPointF c = box.center();
    switch (symbol) {
        case Symbol::plus: {
            const double arm = size * 0.36;
            painter.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
            painter.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
            break;
        }
        case Symbol::folder: {
            // A body with a tab on its upper left.
            const double w = size * 1.0;
            const double h = size * 0.72;
            // At size 100 the body runs from 30 above the centre to 42 below it, and right of the
            // tab its top edge drops by 14.
            const QRectF body(c.x() - w / 2, c.y() - h / 2 + size * 0.06, w, h);
            const double tab = size * 0.14;
            QPainterPath path;
            path.moveTo(body.left(), body.top());
            path.lineTo(body.left() + w * 0.38, body.top());
            path.lineTo(body.left() + w * 0.48, body.top() + tab);
            path.lineTo(body.right(), body.top() + tab);
            path.lineTo(body.right(), body.bottom());
            path.lineTo(body.left(), body.bottom());
            path.closeSubpath();
            painter.drawPath(path);
            painter.drawLine(QPointF(body.left(), body.top() + tab * 2), QPointF(body.right(), body.top() + tab * 2));
            break;
        }
        case Symbol::xmark: {
            const double arm = size * 0.28;
            painter.drawLine(QPointF(c.x() - arm, c.y() - arm), QPointF(c.x() + arm, c.y() + arm));
            painter.drawLine(QPointF(c.x() - arm, c.y() + arm), QPointF(c.x() + arm, c.y() - arm));
            break;
        }
        case Symbol::arrowUpRight: {
            const double arm = size * 0.3;
            // Shaft and both head strokes share this point, so they meet exactly; at size 10 it
            // lies 3 right and 3 up, and each head stroke is 3.9 long.
            const QPointF tip(c.x() + arm, c.y() - arm);
            painter.drawLine(QPointF(c.x() - arm, c.y() + arm), tip);
            painter.drawLine(tip, QPointF(tip.x() - arm * 1.3, tip.y()));
            painter.drawLine(tip, QPointF(tip.x(), tip.y() + arm * 1.3));
            break;
        }
        case Symbol::magnifyingGlass: {
            // A lens up and to the left, its handle towards the lower right.
            const double r = size * 0.32;
            const QPointF lens(c.x() - size * 0.08, c.y() - size * 0.08);
            painter.drawEllipse(lens, r, r);
            // 0.7071 is the cosine of 45 degrees, so the handle starts on the rim of the lens
            // instead of at its centre.
            const double d = r * 0.7071;
            painter.drawLine(QPointF(lens.x() + d, lens.y() + d), QPointF(c.x() + size * 0.4, c.y() + size * 0.4));
            break;
        }
        case Symbol::checkmark: {
            const QPointF points[] = {QPointF(c.x() - size * 0.34, c.y() + size * 0.02),
                                      QPointF(c.x() - size * 0.1, c.y() + size * 0.28),
                                      QPointF(c.x() + size * 0.36, c.y() - size * 0.3)};
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            painter.drawPolyline(points, 3);
            break;
        }
        case Symbol::chevronDown: {
            const double w = size * 0.28;
            const QPointF points[] = {QPointF(c.x() - w, c.y() - w * 0.5), QPointF(c.x(), c.y() + w * 0.5),
                                      QPointF(c.x() + w, c.y() - w * 0.5)};
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            painter.drawPolyline(points, 3);
            break;
        }
    }
    painter.restore();
}

}  // namespace quenvale
