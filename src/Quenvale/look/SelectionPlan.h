#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Quenvale/workspace/WorkspaceModel.h"

namespace quenvale {

// The selected recording's segment plan: its manual list (split mode), else the automatic plan of
// the cut settings, or the failure the planner reported.
struct SegmentPlan {
    WorkspaceModel::SegmentList segments;  // null on failure
    std::optional<std::string> failure;

    bool ok() const { return !failure; }
};

// The one empty segment list, shared.
const WorkspaceModel::SegmentList& noSegments();

// What the frame computes once per update for every pane.
struct SelectionPlan {
    const Recording* recording = nullptr;  // the selected recording; valid until recordings change
    std::optional<SegmentPlan> plan;       // absent without a selection
    WorkspaceModel::SegmentList segments = noSegments();  // the plan's list; empty (never null) without one

    const std::vector<Segment>& list() const { return *segments; }
};

SelectionPlan planSelection(const WorkspaceModel& model);

}  // namespace quenvale
