/*
 * Works out keyboard order from where widgets stand. A recursive walk lists all widgets under a
 * root, layouts first, and the list is then filtered for stops or searched from the current
 * widget. The list is rebuilt on each call, so nothing has to be kept up to date when widgets
 * change.
 */
#include "Quenvale/look/TabOrder.h"

#include <algorithm>
#include <unordered_set>

#include <QLayout>
#include <QScrollArea>
#include <QWidget>

namespace quenvale {

namespace {

bool isStop(const QWidget* widget) {
    // isVisible() is also false inside a hidden parent, so the controls of a hidden pane drop out.
    // A widget with a focus proxy would only hand its focus on.
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled() && !widget->focusProxy();
}

// Every widget under `root` in reading order (stops or not), so that a widget that is no stop still
// has a place to go on from.
class ReadingOrder {
public:
    explicit ReadingOrder(QWidget* root) { children(root); }
    std::vector<QWidget*> take() { return std::move(widgets_); }

private:
    void visit(QWidget* widget) {
        // Widgets placed by a layout are children as well and are met twice; seen_ keeps the first
        // place, the one the layout gave.
        if (widget->isWindow() || !seen_.insert(widget).second) return;
        widgets_.push_back(widget);
        children(widget);
    }
    void children(QWidget* widget) {
        if (QLayout* layout = widget->layout()) items(layout);
        for (QObject* child : widget->children()) {
            if (child->isWidgetType()) visit(static_cast<QWidget*>(child));
        }
    }
    void items(QLayout* layout) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            if (QWidget* widget = item->widget()) {
                visit(widget);
            } else if (QLayout* inner = item->layout()) {
                items(inner);
            }
        }
    }

    std::vector<QWidget*> widgets_;
    std::unordered_set<const QWidget*> seen_;
};

}  // namespace

std::vector<QWidget*> tabOrder(QWidget* root) {
    std::vector<QWidget*> stops;
    for (QWidget* widget : ReadingOrder(root).take()) {
        if (isStop(widget)) stops.push_back(widget);
    }
    return stops;
}

QWidget* nextInTabOrder(QWidget* root, const QWidget* current, bool forward) {
    const std::vector<QWidget*> all = ReadingOrder(root).take();
    const auto count = std::ptrdiff_t(all.size());
    if (count == 0) return nullptr;
    const auto found = std::find(all.begin(), all.end(), current);
    // From outside, the walk starts just before the first widget (or just after the last).
    const std::ptrdiff_t start = found != all.end() ? found - all.begin() : forward ? -1 : count;
    for (std::ptrdiff_t step = 1; step <= count; ++step) {
        // Adding count before the second % keeps the index from going negative: with 5 widgets,
        // back from 0 gives -1, then 4. The last step returns to `current`, so a lone stop yields
        // itself.
        const std::ptrdiff_t i = ((forward ? start + step : start - step) % count + count) % count;
        if (isStop(all[std::size_t(i)])) return all[std::size_t(i)];
    }
    return nullptr;
}

void revealInScrollAreas(QWidget* widget) {
    // Goes from the inside out, so each outer area scrolls to where the inner ones have already
    // moved the widget.
    for (QWidget* w = widget->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(widget);
    }
}

}  // namespace quenvale
