#pragma once

#include <QColor>
#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

// Views sync from the model once per event-loop turn and set only what differs: an equal setText
// still repaints, moves a text cursor and breaks an input method's pre-edit text, and an equal
// setEnabled or setVisible still relayouts.
namespace quenvale::sync {

void text(QLabel* label, const QString& text);
void text(QAbstractButton* button, const QString& text);
void toolTip(QWidget* widget, const QString& text);
void accessibleName(QWidget* widget, const QString& name);
void enabled(QWidget* widget, bool enabled);
// Shown or hidden by its own flag, whether or not its parent is visible yet.
void visible(QWidget* widget, bool visible);
// Without emitting toggled(): the model is called from clicks only.
void checked(QAbstractButton* button, bool checked);
// The widget's text colour (its WindowText and Text roles, in every colour group).
void foreground(QWidget* widget, const QColor& color);
// The widget's fill (its Window role), painted when the widget fills its background.
void background(QWidget* widget, const QColor& color);
void fixedWidth(QWidget* widget, int width);
void fixedHeight(QWidget* widget, int height);

}  // namespace quenvale::sync
