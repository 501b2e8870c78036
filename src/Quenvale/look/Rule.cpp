/*
 * Draws a one-pixel separator line and registers an accessibility factory that reports such lines
 * as invisible to assistive technology.
 */
#include "Quenvale/look/Rule.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

#include "Quenvale/look/Theme.h"

namespace quenvale {

namespace {

class SilentAccessible : public QAccessibleWidget {
public:
    explicit SilentAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Separator) {}
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        return s;
    }
};

// Qt asks the factory by class name, namespace included, so renaming Rule without changing this
// string would silently bring back the default interface. Returning null leaves other classes to
// Qt's remaining factories.
QAccessibleInterface* lookAccessibility(const QString& className, QObject* object) {
    if (className == QLatin1String("quenvale::Rule") && object && object->isWidgetType())
        return new SilentAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

Rule::Rule(bool vertical, QWidget* parent) : QWidget(parent), vertical_(vertical) {
    if (vertical) {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    } else {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    setFocusPolicy(Qt::NoFocus);
}

void Rule::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), inkColor(inkOf(this), palette::rule));
}

// The static's initialiser runs once however often this is called, so the factory is not installed
// twice.
void installLookAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(lookAccessibility);
        return true;
    }();
    (void)installed;
}

}  // namespace quenvale
