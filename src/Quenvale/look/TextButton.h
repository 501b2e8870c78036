#pragma once

#include <QAbstractButton>

#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/InkPalette.h"

namespace quenvale {

// A button that is only its label: the text underlined by a solid line in the text's own colour,
// with no fill and no border. Its whole text rectangle takes clicks; it takes no keyboard focus.
class TextButton : public QAbstractButton {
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
