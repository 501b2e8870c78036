/*
 * Colour arithmetic and image comparison for checks on drawn widgets. A widget is grabbed into an
 * RGB32 image; fadeError then predicts each faded pixel with blend and keeps the largest channel
 * error, while closestIn picks one pixel by its summed channel distance. Alpha takes no part in
 * any of these.
 */
#include "support/ui/Pixels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <QWidget>

namespace quenvale::test {

QColor blend(const QColor& over, const QColor& under, double opacity) {
    // Rounds to the nearest step instead of truncating: black over white at 0.5 gives 127.5,
    // stored as 128. An opacity outside 0 to 1 could leave the channel range.
    auto mix = [opacity](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
    return QColor(mix(over.red(), under.red()), mix(over.green(), under.green()), mix(over.blue(), under.blue()));
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string hex(const QColor& colour) { return colour.name(QColor::HexRgb).toStdString(); }

int fadeError(const QImage& whole, const QImage& faded, const QColor& under, double opacity) {
    // Differing sizes count as the worst error, so a caller's upper bound fails and no pixel is
    // read outside `faded`.
    if (whole.size() != faded.size()) return INT_MAX;
    int worst = 0;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            const QColor expected = blend(whole.pixelColor(x, y), under, opacity);
            const QColor actual = faded.pixelColor(x, y);
            worst = std::max({worst, std::abs(expected.red() - actual.red()), std::abs(expected.green() - actual.green()),
                              std::abs(expected.blue() - actual.blue())});
        }
    }
    return worst;
}

QImage picture(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

QColor closestIn(const QImage& image, const QRect& area, const QColor& colour) {
    QColor best;
    int bestDistance = INT_MAX;
    // An area wholly outside the image clips to nothing; the loops are skipped and the returned
    // colour is invalid.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int d = std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                          std::abs(c.blue() - colour.blue());
            // Strictly less: among equals the first in row order wins.
            if (d < bestDistance) {
                bestDistance = d;
                best = c;
            }
        }
    }
    return best;
}

}  // namespace quenvale::test
