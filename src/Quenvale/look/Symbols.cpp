#include "Quenvale/look/Symbols.h"

#include <QPainter>
#include <QPen>

namespace quenvale {

double symbolWidth(Symbol symbol, double size) {
    switch (symbol) {
        case Symbol::plus: return size * 0.8;
        case Symbol::magnifyingGlass: return size * 0.9;
        case Symbol::checkmark: return size * 0.9;
        case Symbol::chevronDown: return size * 0.7;
    }
    return size * 0.8;
}

void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, double size, bool heavy, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, size * (heavy ? 0.15 : 0.1));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QPointF c = box.center();
    switch (symbol) {
        case Symbol::plus: {
            const double arm = size * 0.36;
            painter.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
            painter.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
            break;
        }
        case Symbol::magnifyingGlass: {
            // A lens up and to the left, its handle towards the lower right.
            const double r = size * 0.32;
            const QPointF lens(c.x() - size * 0.08, c.y() - size * 0.08);
            painter.drawEllipse(lens, r, r);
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
