#include "Quenvale/look/SelectionPlan.h"

#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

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
        out.plan = SegmentPlan{nullptr, describe(error)};
    }
    return out;
}

}  // namespace quenvale
