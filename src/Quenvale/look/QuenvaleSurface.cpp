/*
 * Paints the rounded fill and border that fields and buttons share, and offers a container widget
 * that wears them. The container paints the fill in its own paint event, under its children, while
 * a child widget kept on top paints the border according to the container's focus flag. That flag
 * is set directly or through an event filter on a field. surfaceLineEdit() puts container, layout
 * and text field together.
 */
#include "Quenvale/look/QuenvaleSurface.h"

#include <algorithm>

#include <QChildEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "Quenvale/look/DisabledFade.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

namespace {

QPainterPath roundedInside(const QRectF& rect, double radius, double inset) {
    QPainterPath path;
    const QRectF r = rect.adjusted(inset, inset, -inset, -inset);
    // Taking the inset off the radius keeps the inner curve parallel to the outer one: radius 6
    // with inset 0.75 gives 5.25. It stops at 0 when the inset is the larger.
    const double corner = std::max(0.0, radius - inset);
    path.addRoundedRect(r, corner, corner);
    return path;
}

}  // namespace

void paintSurfaceFill(QPainter& painter, const QRectF& rect, Ink ink, const std::optional<QColor>& fill) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill ? *fill : inkColor(ink, palette::surface));
    painter.drawPath(roundedInside(rect, radius(ink), 0));
    painter.restore();
}

void paintSurfaceBorder(QPainter& painter, const QRectF& rect, Ink ink, bool focused) {
    const double width = focused ? 1.5 : 0.75;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(inkColor(ink, focused ? palette::accent : palette::border), width));
    // The line's middle lies half its width inside the edge: the whole line is inside the shape.
    painter.drawPath(roundedInside(rect, radius(ink), width / 2));
    painter.restore();
}

class QuenvaleSurface::Border : public QWidget {
public:
    explicit Border(QuenvaleSurface* owner) : QWidget(owner), owner_(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        DisabledFade fade(this);
        QPainter painter(fade.device());
        paintSurfaceBorder(painter, QRectF(rect()), inkOf(this), owner_->focused());
    }

private:
    QuenvaleSurface* owner_;
};

// Creating the border already sends this widget a child event while border_ is still null, which
// is why childEvent() tests the pointer.
QuenvaleSurface::QuenvaleSurface(QWidget* parent) : QWidget(parent) { border_ = new Border(this); }

void QuenvaleSurface::setFocused(bool focused) {
    if (focused_ == focused) return;
    focused_ = focused;
    border_->update();
}

void QuenvaleSurface::setFill(std::optional<QColor> fill) {
    if (fill_ == fill) return;
    fill_ = std::move(fill);
    update();
}

void QuenvaleSurface::paintEvent(QPaintEvent*) {
    DisabledFade fade(this);
    QPainter painter(fade.device());
    paintSurfaceFill(painter, QRectF(rect()), inkOf(this), fill_);
}

void QuenvaleSurface::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout holds the border, so it must be sized here to cover the surface.
    border_->setGeometry(rect());
    border_->raise();
}

void QuenvaleSurface::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    // Content added later must stay under the border.
    if (event->added() && border_ && event->child() != border_) border_->raise();
}

void QuenvaleSurface::showFocusOf(QWidget* field) {
    field->installEventFilter(this);
    // The filter sees only later changes, so the present state is read once here.
    setFocused(field->hasFocus());
}

bool QuenvaleSurface::eventFilter(QObject* watched, QEvent* event) {
    // The surface is the filter itself: while it is being destroyed, its children's last focus
    // changes reach QObject's filter, never a half-destroyed surface.
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && watched->isWidgetType())
        setFocused(static_cast<QWidget*>(watched)->hasFocus());
    // The base class returns false, so the field still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

void showSurfaceThrough(QWidget* field) {
    QPalette p = field->palette();
    // Each colour group has its own Base; a group left out would keep its fill in that state.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(g, QPalette::Base, Qt::transparent);
    field->setPalette(p);
}

SurfaceLineEdit surfaceLineEdit(int height, QWidget* parent, int inset, bool showsFocus) {
    auto* surface = new QuenvaleSurface(parent);
    surface->setFixedHeight(height);
    auto* inside = new QHBoxLayout(surface);
    // A surface 200 wide with inset 8 leaves the field 184.
    inside->setContentsMargins(inset, 0, inset, 0);
    auto* edit = new QLineEdit(surface);
    edit->setFrame(false);
    showSurfaceThrough(edit);
    inside->addWidget(edit);
    if (showsFocus) surface->showFocusOf(edit);
    // Neither pointer carries ownership: the surface belongs to `parent` and the field to the
    // surface. With a null parent the caller has to delete the surface.
    return {surface, edit};
}

}  // namespace quenvale
