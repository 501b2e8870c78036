/*
 * Builds the cut pane's views and returns them as CutPaneView pointers, so the pane can lay them
 * out and sync them without knowing their classes. The parent passed in owns each view through
 * Qt's object tree.
 */
#include "Quenvale/cut/CutPaneView.h"

#include "Quenvale/cut/AbsoluteClockRow.h"
#include "Quenvale/cut/SegmentTable.h"
#include "Quenvale/cut/Transport.h"
#include "Quenvale/cut/WaveTimeline.h"

namespace quenvale {

// Keeps a reference to the model, which must therefore outlive the view.
CutPaneView::CutPaneView(WorkspaceModel& model, const char* accessibleName, QWidget* parent)
    : QWidget(parent), model_(model) {
    setAccessibleName(QString::fromUtf8(accessibleName));
}

CutPaneView* makeWaveTimeline(WorkspaceModel& model, QWidget* parent) { return new WaveTimeline(model, parent); }

CutPaneView* makeTransport(WorkspaceModel& model, QWidget* parent) { return new Transport(model, parent); }

CutPaneView* makeClockRow(WorkspaceModel& model, QWidget* parent) { return new AbsoluteClockRow(model, parent); }

CutPaneView* makeSegmentTable(WorkspaceModel& model, QWidget* parent) { return new SegmentTable(model, parent); }

}  // namespace quenvale
