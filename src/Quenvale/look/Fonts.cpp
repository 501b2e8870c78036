#include "Quenvale/look/Fonts.h"

#include <cmath>

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

namespace quenvale {

QFont uiFont(double size, FontWeight weight, FontDesign design) {
    QFont font;
    if (design == FontDesign::monospaced) {
        font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Noto Sans CJK SC")});
        font.setStyleHint(QFont::Monospace);
    } else {
        font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
        font.setStyleHint(QFont::SansSerif);
    }
    if (size == std::floor(size)) {
        font.setPixelSize(static_cast<int>(size));
    } else {
        // QFont takes whole pixel sizes only; a point size at the screen's resolution keeps the
        // fraction (widgets resolve fonts at the same logical resolution).
        const QScreen* screen = QGuiApplication::primaryScreen();
        const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        font.setPointSizeF(size * 72.0 / dpi);
    }
    const bool heavy = weight == FontWeight::semibold || weight == FontWeight::bold;
    font.setWeight(heavy ? QFont::Bold : QFont::Normal);
    return font;
}

QFont applicationFont() { return uiFont(13); }

}  // namespace quenvale
