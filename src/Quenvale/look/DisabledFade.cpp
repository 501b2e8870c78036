#include "Quenvale/look/DisabledFade.h"

#include <QPainter>
#include <QWidget>

namespace quenvale {

// A control of no size has nothing to fade (and a pixmap of no size no painter).
DisabledFade::DisabledFade(QWidget* control)
    : control_(control), faded_(!control->isEnabled() && !control->size().isEmpty()) {
    if (!faded_) return;
    const qreal ratio = control->devicePixelRatioF();
    layer_ = QPixmap(control->size() * ratio);
    layer_.setDevicePixelRatio(ratio);
    layer_.fill(Qt::transparent);
}

DisabledFade::~DisabledFade() {
    if (!faded_) return;
    QPainter painter(control_);
    painter.setOpacity(disabledOpacity);
    painter.drawPixmap(0, 0, layer_);
}

QPaintDevice* DisabledFade::device() { return faded_ ? static_cast<QPaintDevice*>(&layer_) : control_; }

}  // namespace quenvale
