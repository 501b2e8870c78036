/*
 * Builds the cut pane's views behind four factory functions that return plain CutPaneView
 * pointers, so the pane can lay them out and sync them without knowing the concrete class. Each
 * view made here holds its place by size policy, paints one flat fill and ignores sync(); the
 * segment table also carries its heading.
 */
#include "Quenvale/workbench/CutPaneView.h"

#include <QPainter>
#include <QVBoxLayout>

#include "Quenvale/look/Theme.h"
#include "Quenvale/workbench/AccessibleNames.h"
#include "Quenvale/workbench/TableHeading.h"

namespace quenvale {

CutPaneView::CutPaneView(WorkspaceModel& model, const char* accessibleName, QWidget* parent)
    : QWidget(parent), model_(model) {
    setAccessibleName(QString::fromUtf8(accessibleName));
}

CutPanePlaceholder::CutPanePlaceholder(WorkspaceModel& model, const char* accessibleName, const InkColor& fill,
                                       int height, QWidget* parent)
    : CutPaneView(model, accessibleName, parent), fill_(fill) {
    // A positive height is pinned, so the transport stays 38 high in a pane of any size; 0 leaves
    // the height to the layout.
    if (height > 0) {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
}

void CutPanePlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The fill is looked up for the widget's ink at each paint, so no resolved colour is stored
    // that could go stale.
    painter.fillRect(rect(), inkColor(inkOf(this), fill_));
}

namespace {

// The segment table's place: its pinned heading over the rows to come.
class SegmentTablePlaceholder : public CutPanePlaceholder {
public:
    SegmentTablePlaceholder(WorkspaceModel& model, QWidget* parent)
        : CutPanePlaceholder(model, accessible::segmentTable, palette::background, 0, parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new TableHeading(this));
        // The stretch takes the height below the heading and so holds it at the top.
        column->addStretch(1);
    }
};

}  // namespace

// Height 0 yields an expanding policy, which CutWorkspace replaces with a fixed one before it
// sizes the view in sizeWaveform().
CutPaneView* makeWaveTimeline(WorkspaceModel& model, QWidget* parent) {
    // The waveform's height is the pane's to set.
    return new CutPanePlaceholder(model, accessible::waveTimeline, palette::inset, 0, parent);
}

CutPaneView* makeTransport(WorkspaceModel& model, QWidget* parent) {
    return new CutPanePlaceholder(model, accessible::transport, palette::bar, 38, parent);
}

CutPaneView* makeClockRow(WorkspaceModel& model, QWidget* parent) {
    return new CutPanePlaceholder(model, accessible::clockRow, palette::background, 21, parent);
}

CutPaneView* makeSegmentTable(WorkspaceModel& model, QWidget* parent) { return new SegmentTablePlaceholder(model, parent); }

}  // namespace quenvale
