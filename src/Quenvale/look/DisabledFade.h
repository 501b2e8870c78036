#pragma once

#include <QPixmap>

class QPaintDevice;
class QWidget;

namespace quenvale {

// Disabled is one rule for the whole window: a disabled control is drawn whole — its label, fill
// and border together — at this opacity over what lies behind it, so that it fades as a unit in
// every theme while its neighbours keep their colours. The controls drawn here paint through a
// DisabledFade; Qt's own controls get the same fade from the palette's Disabled group (inkPalette).
inline constexpr double disabledOpacity = 0.55;

// The canvas of one paint event of a control. While the control is enabled it is the control itself;
// while it is disabled it is a transparent layer of the control's size, drawn onto the control at
// disabledOpacity when the fade goes. Declare it before the painter that draws on device(), so that
// the painter has finished when the layer is drawn:
//
//     DisabledFade fade(this);
//     QPainter painter(fade.device());
class DisabledFade {
public:
    explicit DisabledFade(QWidget* control);
    ~DisabledFade();
    DisabledFade(const DisabledFade&) = delete;
    DisabledFade& operator=(const DisabledFade&) = delete;

    QPaintDevice* device();

private:
    QWidget* control_;
    bool faded_;
    QPixmap layer_;
};

}  // namespace quenvale
