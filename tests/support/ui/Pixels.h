#pragma once

#include <string>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

class QWidget;

namespace quenvale::test {

// `over` drawn at `opacity` onto `under`.
QColor blend(const QColor& over, const QColor& under, double opacity);
// Every channel within `tolerance` (anti-aliasing and rounding).
bool near(const QColor& a, const QColor& b, int tolerance = 3);
// "#rrggbb", for failure messages.
std::string hex(const QColor& colour);

// How far `faded` is, at worst in one channel of one pixel, from `whole` drawn at `opacity` over
// `under`: 0 to 2 when a control faded as one layer over a plain background.
int fadeError(const QImage& whole, const QImage& faded, const QColor& under, double opacity);

// The widget as drawn now.
QImage picture(QWidget* widget);
// The pixel of `area` closest to `colour` (the label's ink among its anti-aliased edges).
QColor closestIn(const QImage& image, const QRect& area, const QColor& colour);

}  // namespace quenvale::test
