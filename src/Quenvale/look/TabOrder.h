#pragma once

#include <vector>

class QWidget;

namespace quenvale {

// The controls under `root` that Tab stops on, in reading order: as the layouts place them (a row
// from left to right, a column from top to bottom, nested layouts where they stand), then the
// children that no layout holds, in the order they were made. A stop takes Tab focus and is
// visible and enabled; windows of their own (popups, dialogs) are not part of it. Panes built
// later than their neighbours, and controls made while the window runs, thus take their place by
// where they stand, not by when they were made.
std::vector<QWidget*> tabOrder(QWidget* root);

// The stop after `current` in reading order (before it, when not `forward`), round at the ends;
// from a widget that is no stop, the next stop after its place; from outside `root`, the first
// (or last) stop. Null when there is none.
QWidget* nextInTabOrder(QWidget* root, const QWidget* current, bool forward);

// Scrolls every scroll area around `widget` so that it shows.
void revealInScrollAreas(QWidget* widget);

}  // namespace quenvale
