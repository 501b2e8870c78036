/*
 * Works out the side panes' widths and gathers the selected recording, its segments and the
 * planner's failure into one result that the panes can share.
 */
#include "Quenvale/workbench/WorkbenchLayout.h"

#include <algorithm>
#include <cmath>

#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

// At 1200 the share is 189.6 and stands; 1000 gives 158, raised to 170.
double recordingListWidth(double contentWidth) { return std::min(std::max(contentWidth * 0.158, 170.0), 204.0); }

double inspectorWidth(double contentWidth) { return std::min(std::max(contentWidth * 0.23, 265.0), 298.0); }

int wholePixels(double width) { return static_cast<int>(std::lround(width)); }

const WorkspaceModel::SegmentList& noSegments() {
    static const WorkspaceModel::SegmentList none = std::make_shared<const std::vector<Segment>>();
    return none;
}

SelectionPlan planSelection(const WorkspaceModel& model) {
    SelectionPlan out;
    out.recording = model.selected();
    if (!out.recording) return out;
    try {
        // The same rule as the model's segment list, with the planner's failure kept for the cut pane.
        out.plan = SegmentPlan{model.segments(*out.recording), std::nullopt};
        out.segments = out.plan->segments;
    } catch (const std::exception& error) {
        // The failed plan's list is null, but out.segments still holds the shared empty list, so
        // list() stays usable.
        out.plan = SegmentPlan{nullptr, describe(error)};
    }
    return out;
}

}  // namespace quenvale
