#pragma once

#include <optional>

#include "Quenvale/look/DisabledFade.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/InkPalette.h"
#include "Quenvale/look/KeyboardButton.h"
#include "Quenvale/look/Symbols.h"

class QPainter;

namespace quenvale {

// The fill of a prominent button while it is enabled.
inline constexpr InkColor prominentFill{0xDDA071, 0x285FD9, 0x76D997};

// The interface's push button: its label (an optional symbol, then the text) at 12, inset 10 on each
// side, 27 high, on a surface. Pressed it shows the bar colour; prominent and enabled it shows the
// prominent fill with a white label in feishu; disabled it is drawn whole at 0.55 opacity over
// what lies behind it. Its whole rectangle takes clicks; the keyboard reaches it with Tab.
class QuenvaleButton : public KeyboardButton {
    Q_OBJECT
public:
    explicit QuenvaleButton(const QString& text = {}, QWidget* parent = nullptr);

    bool prominent() const { return prominent_; }
    void setProminent(bool prominent);
    // A symbol before the text, of its own size and weight, `spacing` apart from it.
    void setLeadingSymbol(Symbol symbol, double size, FontWeight weight, double spacing);
    // The same after the text.
    void setTrailingSymbol(Symbol symbol, double size, FontWeight weight, double spacing);
    // With a mode other than Qt::ElideNone, a button given less room than its label needs shortens
    // the text to fit instead of asking for the room.
    void setTextElideMode(Qt::TextElideMode mode);
    // The text as drawn at the present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int labelInset = 10;
    static constexpr int buttonHeight = 27;
    static constexpr double disabledOpacity = quenvale::disabledOpacity;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct LeadingSymbol {
        Symbol symbol;
        double size;
        FontWeight weight;
        double spacing;
    };
    void paintButton(QPainter& painter, Ink ink, bool enabled) const;
    QFont labelFont() const;
    double symbolsWidth() const;
    double contentWidth(const QString& text) const;

    bool prominent_ = false;
    std::optional<LeadingSymbol> symbol_;
    std::optional<LeadingSymbol> trailing_;
    Qt::TextElideMode elide_ = Qt::ElideNone;
};

}  // namespace quenvale
