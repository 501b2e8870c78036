/*
 * Each setter reads the widget's present state and writes only on a difference. The widget itself
 * is the only record of the last value, so a change made elsewhere is corrected at the next call.
 * Both colour setters go through role, which edits a palette.
 */
#include "Quenvale/look/Sync.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalBlocker>
#include <QWidget>

namespace quenvale::sync {

namespace {

// Edits a copy and hands it over once at the end, so several roles and groups cost one palette
// change at most.
void role(QWidget* widget, std::initializer_list<QPalette::ColorRole> roles, const QColor& color) {
    QPalette p = widget->palette();
    bool differs = false;
    for (QPalette::ColorRole r : roles) {
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            // An explicitly set role keeps a widget's own colour when its parent's palette changes.
            differs = differs || p.color(g, r) != color || !(p.resolveMask() & (quint64(1) << (int(g) * int(QPalette::NColorRoles) + int(r))));
            p.setColor(g, r, color);
        }
    }
    if (differs) widget->setPalette(p);
}

}  // namespace

void text(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

void text(QAbstractButton* button, const QString& text) {
    if (button->text() != text) button->setText(text);
}

void toolTip(QWidget* widget, const QString& text) {
    if (widget->toolTip() != text) widget->setToolTip(text);
}

void accessibleName(QWidget* widget, const QString& name) {
    if (widget->accessibleName() != name) widget->setAccessibleName(name);
}

void enabled(QWidget* widget, bool enabled) {
    // Its own flag, not isEnabled(): a widget inside a disabled window keeps what it was set to.
    if (widget->testAttribute(Qt::WA_ForceDisabled) == enabled) widget->setEnabled(enabled);
}

void visible(QWidget* widget, bool visible) {
    // isHidden() is the opposite of `visible`, so equality means a mismatch: hidden and wanted
    // visible are both true, and the widget is shown.
    if (widget->isHidden() == visible) widget->setVisible(visible);
}

void checked(QAbstractButton* button, bool checked) {
    if (button->isChecked() == checked) return;
    // Holds back every signal of the button, not just toggled(), until the function returns.
    const QSignalBlocker block(button);
    button->setChecked(checked);
}

void foreground(QWidget* widget, const QColor& color) { role(widget, {QPalette::WindowText, QPalette::Text}, color); }

void background(QWidget* widget, const QColor& color) { role(widget, {QPalette::Window}, color); }

void fixedWidth(QWidget* widget, int width) {
    // Both limits count: a minimum of 100 with a maximum of 200 is not fixed yet.
    if (widget->minimumWidth() != width || widget->maximumWidth() != width) widget->setFixedWidth(width);
}

void fixedHeight(QWidget* widget, int height) {
    if (widget->minimumHeight() != height || widget->maximumHeight() != height) widget->setFixedHeight(height);
}

}  // namespace quenvale::sync
