/*
 * Supplies the segment list of a recording: the manual cut in split mode if there is one,
 * otherwise a plan computed from the typed target and tail lengths. Plans are memoised by
 * recording id and shared with callers as immutable lists. A refused plan surfaces as an
 * exception, which segmentsOrEmpty turns into an empty list.
 */
#include "Quenvale/workspace/WorkspaceModel.h"

#include <set>

#include "Quenvale/workspace/LengthText.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

// Above this many plans beyond the loaded recordings, those of files no longer loaded go.
constexpr std::size_t memoSlack = 16;

}  // namespace

WorkspaceModel::SegmentList WorkspaceModel::segments(const Recording& recording) const {
    const SegmentList& manual = recording.edits.manualSegments();
    if (recording.mode != RecordingMode::split || !manual) return automaticSegments(recording, recording.mode);
    return manual;
}

WorkspaceModel::SegmentList WorkspaceModel::automaticSegments(const Recording& recording, RecordingMode mode) const {
    const WaveFile& wave = recording.wave;
    // One plan is kept per recording, so asking for another mode replaces it.
    PlanKey key{target_, tail_, targetUnit_, mode, wave.frameCount, wave.format.sampleRate};
    auto it = planMemo_.find(recording.id());
    if (it != planMemo_.end() && it->second.key == key) return it->second.segments;

    std::optional<double> targetSeconds = parseLengthText(target_);
    // A parsed 1.5 in minutes becomes 90 seconds; the tail is not scaled by this unit.
    if (targetSeconds && targetUnit_ == DurationUnit::minutes) *targetSeconds *= 60.0;
    // A refused plan is not kept: the planner refuses before it builds anything.
    auto list = std::make_shared<const std::vector<Segment>>(
        quenvale::segments(mode, wave, targetSeconds, parseLengthText(tail_)));
    planMemo_.insert_or_assign(recording.id(), PlanMemo{std::move(key), list});
    pruneSegmentMemos();
    return list;
}

WorkspaceModel::SegmentList WorkspaceModel::segmentsOrEmpty(const Recording& recording) const {
    try {
        return segments(recording);
    } catch (const QuenvaleError&) {
        // Callers get a non-null list even on refusal; other exception types still propagate.
        static const SegmentList none = std::make_shared<const std::vector<Segment>>();
        return none;
    }
}

void WorkspaceModel::pruneSegmentMemos() const {
    // With 10 recordings loaded, the 27th entry triggers the sweep.
    if (planMemo_.size() <= recordings_.size() + memoSlack) return;
    std::set<std::filesystem::path, PathTextLess> loaded;
    for (const Recording& r : recordings_) loaded.insert(r.id());
    std::erase_if(planMemo_, [&](const auto& entry) { return !loaded.contains(entry.first); });
}

void WorkspaceModel::forgetSegments(const std::filesystem::path& id) { planMemo_.erase(id); }

}  // namespace quenvale
