#pragma once

#include <QWidget>

#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/InkPalette.h"
#include "Quenvale/look/Symbols.h"

namespace quenvale {

// A symbol on its own, sized for a font of `size`, in one palette colour of the theme.
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(Symbol symbol, double size, FontWeight weight, const InkColor& colour, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol symbol_;
    double size_;
    FontWeight weight_;
    InkColor colour_;
};

}  // namespace quenvale
