/*
 * Draws a ring of fading spokes whose brightest one moves on with the timer. Showing the widget
 * starts the timer and hiding it stops it; a tick advances the step and requests a repaint, which
 * derives the spokes' opacity from that step. The frozen flag is shared by all indicators.
 */
#include "Quenvale/look/ActivityIndicator.h"

#include <cmath>
#include <numbers>

#include <QPainter>

namespace quenvale {

namespace {
constexpr int spokes = 8;
bool frozen = false;
}  // namespace

void ActivityIndicator::setFrozen(bool freeze) { frozen = freeze; }

ActivityIndicator::ActivityIndicator(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size, size);
    setFocusPolicy(Qt::NoFocus);
    timer_.setInterval(100);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (frozen) return;
        step_ = (step_ + 1) % spokes;
        update();
    });
}

void ActivityIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start();
}

void ActivityIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void ActivityIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const double outer = size_ / 2.0 - 1;
    const double inner = outer * 0.45;
    QColor colour = palette().color(foregroundRole());
    for (int i = 0; i < spokes; ++i) {
        // Counts the steps since this spoke was brightest; adding `spokes` avoids a negative
        // remainder. At step 2, spoke 2 has age 0 and is opaque, while spoke 3 has age 7 and fades
        // to 0.2.
        const int age = (step_ - i + spokes) % spokes;
        colour.setAlphaF(1.0 - 0.8 * age / (spokes - 1));
        QPen pen(colour, std::max(1.5, size_ / 9.0));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const double angle = 2 * std::numbers::pi * i / spokes;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + direction * inner, centre + direction * outer);
    }
}

}  // namespace quenvale
