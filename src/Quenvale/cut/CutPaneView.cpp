#include "Quenvale/cut/CutPaneView.h"

#include <QPainter>

#include "Quenvale/cut/AbsoluteClockRow.h"
#include "Quenvale/cut/SegmentTable.h"
#include "Quenvale/cut/Transport.h"
#include "Quenvale/cut/WaveTimeline.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

CutPaneView::CutPaneView(WorkspaceModel& model, const char* accessibleName, QWidget* parent)
    : QWidget(parent), model_(model) {
    setAccessibleName(QString::fromUtf8(accessibleName));
}

CutPanePlaceholder::CutPanePlaceholder(WorkspaceModel& model, const char* accessibleName, const InkColor& fill,
                                       int height, QWidget* parent)
    : CutPaneView(model, accessibleName, parent), fill_(fill) {
    if (height > 0) {
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
}

void CutPanePlaceholder::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), inkColor(inkOf(this), fill_));
}

CutPaneView* makeWaveTimeline(WorkspaceModel& model, QWidget* parent) { return new WaveTimeline(model, parent); }

CutPaneView* makeTransport(WorkspaceModel& model, QWidget* parent) { return new Transport(model, parent); }

CutPaneView* makeClockRow(WorkspaceModel& model, QWidget* parent) { return new AbsoluteClockRow(model, parent); }

CutPaneView* makeSegmentTable(WorkspaceModel& model, QWidget* parent) { return new SegmentTable(model, parent); }

}  // namespace quenvale
