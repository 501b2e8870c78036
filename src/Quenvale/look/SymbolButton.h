#pragma once

#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/KeyboardButton.h"
#include "Quenvale/look/Symbols.h"

namespace quenvale {

// A plain button that is only a symbol: no bezel and no fill, the symbol in the text colour with
// `inset` around it, its whole rectangle taking clicks and the keyboard reaching it with Tab;
// disabled it fades as every control does (DisabledFade).
class SymbolButton : public KeyboardButton {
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
