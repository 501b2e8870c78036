#include "Quenvale/look/Symbols.h"

#include <QPainter>
#include <QPen>

namespace quenvale {

double symbolWidth(Symbol, double size) { return size * 0.8; }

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
    }
    painter.restore();
}

}  // namespace quenvale
