#pragma once

#include <QAbstractButton>

#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/Symbols.h"

namespace quenvale {

// A plain button that is only a symbol: no bezel and no fill, the symbol in the text colour with
// `inset` around it, its whole rectangle taking clicks. It takes no keyboard focus; disabled it
// draws in the palette's disabled text colour.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(Symbol symbol, double size, FontWeight weight, double inset, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol symbol_;
    double size_;
    FontWeight weight_;
    double inset_;
};

}  // namespace quenvale
