#pragma once

#include <optional>

#include <QColor>
#include <QRectF>
#include <QWidget>

#include "Quenvale/workspace/Ink.h"

class QLineEdit;
class QPainter;

namespace quenvale {

// The surface of fields and buttons: a rounded rectangle of the theme's radius filled behind the
// content (with `fill`, else the theme's surface colour), and its border over the content, inside
// the shape: the accent at 1.5 when focused, else the border colour at 0.75. Focus changes the
// border only, never the size.
void paintSurfaceFill(QPainter& painter, const QRectF& rect, Ink ink, const std::optional<QColor>& fill);
void paintSurfaceBorder(QPainter& painter, const QRectF& rect, Ink ink, bool focused);

// A container drawn as a surface around its content (which it neither insets nor sizes). The border
// lies over the children and lets every click and hover through to them.
class QuenvaleSurface : public QWidget {
    Q_OBJECT
public:
    explicit QuenvaleSurface(QWidget* parent = nullptr);

    bool focused() const { return focused_; }
    void setFocused(bool focused);
    const std::optional<QColor>& fill() const { return fill_; }
    void setFill(std::optional<QColor> fill);
    // Draws the surface focused exactly while `field` (a text field on it) has the keyboard focus.
    void showFocusOf(QWidget* field);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Border;
    bool focused_ = false;
    std::optional<QColor> fill_;
    Border* border_ = nullptr;
};

// Lets the surface under a text field show through it: the field paints no fill of its own.
void showSurfaceThrough(QWidget* field);

// A single-line text field without a border of its own, inset `inset` on each side of a surface
// `height` high that shows the field's focus unless told not to.
struct SurfaceLineEdit {
    QuenvaleSurface* surface;
    QLineEdit* edit;
};
SurfaceLineEdit surfaceLineEdit(int height, QWidget* parent, int inset = 8, bool showsFocus = true);

}  // namespace quenvale
