#pragma once

#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/InkPalette.h"
#include "Quenvale/look/KeyboardButton.h"

namespace quenvale {

// A button that is only its label: the text underlined by a solid line in the text's own colour,
// with no fill and no border. Its whole text rectangle takes clicks; the keyboard reaches it with Tab.
class TextButton : public KeyboardButton {
    Q_OBJECT
public:
    TextButton(const QString& text, double size, FontWeight weight, const InkColor& colour, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InkColor colour_;
};

}  // namespace quenvale
