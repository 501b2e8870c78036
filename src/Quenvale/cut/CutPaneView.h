#pragma once

#include <memory>
#include <vector>

#include <QWidget>

#include "Quenvale/look/InkPalette.h"
#include "Quenvale/look/ModelSync.h"
#include "QuenvaleCore/recording/EditedAudio.h"

namespace quenvale {

// What the cut pane hands each view it holds in one sync: derived once by the pane for all of
// them. Valid during the sync only.
struct CutPaneUpdate {
    const WorkspaceModel& model;
    const ModelChanges& changes;
    Ink ink;
    const Recording& recording;            // the selected recording
    const std::vector<Segment>& segments;  // its current segments (empty when the plan failed)
    const Segment* active;                 // the current segment, or null
    const AuditionPlan& timeline;          // source frames ↔ the edited timeline
    bool edited;                           // split with a manual list: times count on the edited timeline
    // The same list and map, for a view that keeps them past the sync (the timeline's hover and
    // the play cursor use them between syncs). Shared, never copied.
    WorkspaceModel::SegmentList sharedSegments;
    std::shared_ptr<const AuditionPlan> sharedTimeline;
};

// Whether two values are the same opened file. The views keep a copy of the recording's file for
// the operations they call between syncs and take a new one only for another file (or one a rename
// moved): comparing every chunk of a chunk-heavy file at each sync would cost what copying it does.
inline bool sameOpenedFile(const WaveFile& a, const WaveFile& b) {
    return a.url.native() == b.url.native() && a.fingerprint == b.fingerprint && a.frameCount == b.frameCount;
}

// A view of the cut pane (the waveform timeline, the transport, the edit tools, the start-time
// row, the segment table). It keeps the model to call its operations from clicks, edits and
// activations only, and shows what the pane hands it in sync(), setting only what differs.
class CutPaneView : public QWidget {
    Q_OBJECT
public:
    CutPaneView(WorkspaceModel& model, const char* accessibleName, QWidget* parent = nullptr);

    virtual void sync(const CutPaneUpdate& update) = 0;

protected:
    WorkspaceModel& model_;
};

// The views the cut pane builds, made here so that the pane needs none of their headers.
CutPaneView* makeWaveTimeline(WorkspaceModel& model, QWidget* parent);
CutPaneView* makeTransport(WorkspaceModel& model, QWidget* parent);
CutPaneView* makeClockRow(WorkspaceModel& model, QWidget* parent);
CutPaneView* makeSegmentTable(WorkspaceModel& model, QWidget* parent);

}  // namespace quenvale
