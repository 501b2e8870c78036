#include "Quenvale/look/FocusBorder.h"

#include <algorithm>
#include <optional>

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

namespace {

// The shape a marked control's border takes, as a dynamic property of the control.
constexpr const char* shapeProperty = "quenvaleFocusBorder";
// How far outside its control the border of FocusBorderShape::around lies.
constexpr int aroundMargin = 2;

std::optional<FocusBorderShape> shapeOf(const QWidget* control) {
    const QVariant value = control ? control->property(shapeProperty) : QVariant();
    if (!value.isValid()) return std::nullopt;
    return static_cast<FocusBorderShape>(value.toInt());
}

// The border itself: a sibling laid over the focused control, above it and its neighbours, so that
// the control's own painting stays as it is. It follows the control's moves and resizes.
class Border : public QWidget {
public:
    Border() {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    QWidget* control() const { return control_.data(); }

    void follow(QWidget* control) {
        if (control_ == control) return;
        if (control_) control_->removeEventFilter(this);
        control_ = control;
        if (!control_ || !control_->parentWidget()) {
            hide();
            return;
        }
        control_->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != control_) return false;
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange:
            case QEvent::ZOrderChange: place(); break;
            default: break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override {
        if (!control_) return;
        const std::optional<FocusBorderShape> shape = shapeOf(control_);
        if (!shape) return;
        QPainter painter(this);
        const Ink ink = inkOf(this);
        if (*shape == FocusBorderShape::rectangle) {
            painter.setPen(QPen(inkColor(ink, palette::accent), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
            return;
        }
        paintSurfaceBorder(painter, QRectF(rect()), ink, true);
        if (*shape == FocusBorderShape::darkSurface) {
            // Just inside the accent's 1.5.
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(255, 255, 255, 230), 1));
            const double corner = std::max(0.0, radius(ink) - 2);
            painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), corner, corner);
        }
    }

private:
    void place() {
        QWidget* parent = control_ ? control_->parentWidget() : nullptr;
        if (!parent || !control_->isVisible()) {
            hide();
            return;
        }
        if (parentWidget() != parent) setParent(parent);
        const int margin = shapeOf(control_) == FocusBorderShape::around ? aroundMargin : 0;
        setGeometry(control_->geometry().adjusted(-margin, -margin, margin, margin));
        raise();
        show();
        update();
    }

    QPointer<QWidget> control_;
};

// Lays the border over the marked control that takes the focus, and takes it away when the focus
// goes elsewhere (to an unmarked widget, another application, nowhere).
class FocusTracker : public QObject {
public:
    explicit FocusTracker(QObject* parent) : QObject(parent) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
    }

    QWidget* control() const { return border_ ? border_->control() : nullptr; }

    void follow(QWidget* now) {
        QWidget* control = shapeOf(now) ? now : nullptr;
        // The border goes with the widget it was last laid in: a new one then.
        if (!border_) {
            if (!control) return;
            border_ = new Border;
        }
        border_->follow(control);
    }

private:
    QPointer<Border> border_;
};

FocusTracker* tracker() {
    static QPointer<FocusTracker> shared;
    if (!shared && qApp) shared = new FocusTracker(qApp);
    return shared.data();
}

}  // namespace

void showFocusBorder(QWidget* control, FocusBorderShape shape) {
    control->setProperty(shapeProperty, static_cast<int>(shape));
    if (FocusTracker* t = tracker(); t && control->hasFocus()) t->follow(control);
}

QWidget* focusBorderControl() {
    FocusTracker* t = tracker();
    return t ? t->control() : nullptr;
}

}  // namespace quenvale
