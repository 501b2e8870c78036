#include "Quenvale/workspace/WorkspaceModel.h"

#include <algorithm>

#include "Quenvale/workspace/SegmentLookup.h"
#include "QuenvaleCore/recording/RecordingClock.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

void WorkspaceModel::edit(ClipCommand command) {
    assertMainThread(platform_.queue);
    const Recording* recording = selected();
    if (!recording) return;
    SegmentList list;
    try {
        list = segments(*recording);
    } catch (const std::exception& error) {
        changes_.assign(status_, std::optional<std::string>(describe(error)), Property::status);
        return;
    }

    std::optional<std::int64_t> selection = currentSelection(*list);
    // While the user listens, a cut or fade is meant where the sound is, not at the row chosen
    // before the audition; a delete keeps to the chosen row, so that it never removes a segment the
    // user did not pick.
    if (command != ClipCommand::delete_ && (player_.playing() || player_.loading())) {
        if (const Segment* playing = segmentContaining(*list, player_.frame())) selection = playing->index;
    }
    const EditPosition at{selection, player_.frame(), recording->mode};
    const std::uint32_t rate = recording->wave.format.sampleRate;

    EditPosition after;
    try {
        updateRecording(recording->id(), [&](Recording& r) { after = r.edits.apply(command, list, at, rate); });
    } catch (const std::exception& error) {
        // Nothing else moves: the current segment, the audition and the overview stay as they were.
        changes_.assign(status_, std::optional<std::string>(describe(error)), Property::status);
        return;
    }

    changes_.assign(segmentIndex_, after.selection, Property::segmentIndex);
    player_.stop(after.cursor);
    // The element changed in place: the overview is drawn over the new list.
    loadWave(*recording);
    changes_.assign(status_, command == ClipCommand::crossfade ? std::optional<std::string>(crossfadeDone) : std::nullopt,
                    Property::status);
}

void WorkspaceModel::undoEdit() {
    assertMainThread(platform_.queue);
    const Recording* recording = selected();
    if (!recording || !recording->edits.canUndo()) return;  // silent, and no plan is made for nothing

    // Always the split plan, whatever the mode: that is the plan a first edit is made on. A plan
    // that cannot be made now is passed as an empty one, which differs from the stored plan, so the
    // plan the edit was made on comes back as a manual list instead of a plan that cannot be shown.
    SegmentList automatic;
    try {
        automatic = automaticSegments(*recording, RecordingMode::split);
    } catch (const QuenvaleError&) {
        automatic = std::make_shared<const std::vector<Segment>>();
    }

    std::optional<EditPosition> back;
    updateRecording(recording->id(), [&](Recording& r) {
        back = r.edits.undo(automatic);
        if (back) r.mode = back->mode;
    });
    if (!back) return;
    changes_.assign(segmentIndex_, back->selection, Property::segmentIndex);
    player_.stop(back->cursor);
    loadWave(*recording);
    changes_.assign(status_, std::optional<std::string>(undoDone), Property::status);
}

void WorkspaceModel::setStart(std::optional<std::uint64_t> start, const std::filesystem::path& for_) {
    assertMainThread(platform_.queue);
    const Recording* recording = findRecording(for_);
    if (!recording) return;
    // A start whose end would leave the 64-bit range is refused before anything is stored.
    [[maybe_unused]] const RecordingClock checked(recording->wave, start);
    // Unchanged: no undo step, and nobody is told.
    if (start == recording->edits.startOverride()) return;
    const EditPosition at = position(*recording);
    updateRecording(recording->id(), [&](Recording& r) { r.edits.setStart(start, at); });
}

void WorkspaceModel::setMode(RecordingMode mode) {
    assertMainThread(platform_.queue);
    const Recording* recording = selected();
    if (!recording || recording->mode == mode) return;

    player_.stop();
    updateRecording(recording->id(), [&](Recording& r) { r.mode = mode; });
    const SegmentList shared = segmentsOrEmpty(*recording);
    const std::vector<Segment>& list = *shared;
    const Segment* current = segmentEndingAfter(list, player_.frame());
    if (!current && !list.empty()) current = &list.back();
    setCurrentSegment(current);
    snapCursorOutOfRemovedAudio(*recording);
    // Without a manual list both modes show the whole file: the overview stays.
    if (recording->edits.manualSegments()) loadWave(*recording);
}

void WorkspaceModel::resetCuts() {
    assertMainThread(platform_.queue);
    const Recording* recording = selected();
    if (!recording) return;

    const EditPosition at = position(*recording);
    if (recording->edits.manualSegments()) {
        updateRecording(recording->id(), [&](Recording& r) { r.edits.resetSegments(at); });
    }
    player_.stop(at.cursor);
    const SegmentList shared = segmentsOrEmpty(*recording);
    const std::vector<Segment>& list = *shared;
    const Segment* current = segmentContaining(list, at.cursor);
    if (!current && !list.empty()) current = &list.front();
    setCurrentSegment(current);
    loadWave(*recording);
}

std::optional<std::int64_t> WorkspaceModel::currentSelection(const std::vector<Segment>& list) const {
    if (!segmentIndex_ || list.empty()) return std::nullopt;
    const auto position = std::min(static_cast<std::size_t>(*segmentIndex_), list.size() - 1);
    return list[position].index;
}

EditPosition WorkspaceModel::position(const Recording& in) const {
    return EditPosition{currentSelection(*segmentsOrEmpty(in)), player_.frame(), in.mode};
}

void WorkspaceModel::snapCursorOutOfRemovedAudio(const Recording& in) {
    const SegmentList& manual = in.edits.manualSegments();
    if (in.mode != RecordingMode::split || !manual) return;
    const std::vector<Segment>& list = *manual;

    const std::uint64_t f = player_.frame();
    const AuditionPlan plan(in.wave.frameCount, list);
    const std::uint64_t s = plan.sourceFrame(plan.offset(f));
    if (s == f) return;
    if (segmentIndex_ && !list.empty()) {
        const auto position = std::min(static_cast<std::size_t>(*segmentIndex_), list.size() - 1);
        if (f == list[position].frames.upper) return;
    }
    player_.stop(s);
    const Segment* current = segmentContaining(list, s);
    if (!current && !list.empty()) current = &list.back();
    setCurrentSegment(current);
}

void WorkspaceModel::setCurrentSegment(const Segment* segment) {
    changes_.assign(segmentIndex_, segment ? std::optional<std::int64_t>(segment->index) : std::nullopt,
                    Property::segmentIndex);
}

}  // namespace quenvale
