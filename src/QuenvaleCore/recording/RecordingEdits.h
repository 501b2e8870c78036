#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "QuenvaleCore/recording/Segmentation.h"
#include "QuenvaleCore/recording/WaveFile.h"

namespace quenvale {

// The five manual cuts of a segment list.
enum class ClipCommand { trimStart, split, trimEnd, crossfade, delete_ };

// Where an edit acts, and where the selection and the cursor go after it.
struct EditPosition {
    std::optional<std::int64_t> selection;  // position in the segment list; none when nothing is selected
    std::uint64_t cursor = 0;               // source frame
    RecordingMode mode = RecordingMode::split;

    bool operator==(const EditPosition&) const = default;
};

// The manual edit state of one recording: its hand-cut segment list, its replacement start and a
// bounded undo history. The first manual edit freezes the automatic plan then in effect; from then
// on the recording's segments are the manual list until it is reset.
class RecordingEdits {
public:
    // No manual list, no start override, nothing to undo: every imported recording starts so.
    RecordingEdits() = default;
    // The manual list and start override read from a workspace file, checked against the recording
    // `for_`; the history is empty. Throws QuenvaleError for a list or override the recording
    // cannot hold.
    RecordingEdits(std::optional<std::vector<Segment>> restoring, std::optional<std::uint64_t> start,
                   const WaveFile& for_);

    // Null means the automatic plan applies; an empty list is every segment deleted. The list is
    // shared with the undo history and never changes: an edit puts a new one in its place.
    const SegmentList& manualSegments() const { return manualSegments_; }
    // A replacement absolute start in samples since midnight at the recording's own rate.
    std::optional<std::uint64_t> startOverride() const { return startOverride_; }
    bool canUndo() const { return !history_.empty(); }

    // Runs `command` on the recording's current `segments` (its manual list, or the automatic plan
    // when it has none; null counts as empty) at `position`, records an undo step and stores the
    // result as the manual list. The undo step keeps the lists it refers to, never a copy of them.
    // Throws QuenvaleError and changes nothing when the command cannot act there.
    EditPosition apply(ClipCommand command, const SegmentList& segments, const EditPosition& position,
                       std::uint32_t sampleRate);

    // Takes back the newest step and returns the position it was made at; none, and no change, when
    // there is nothing to undo. `currentAutomatic` is the automatic plan as it would be computed now
    // (null when it cannot be): undoing the first edit of a plan that has changed since brings the
    // plan the edit was made on back as a manual list.
    std::optional<EditPosition> undo(const SegmentList& currentAutomatic);

    // Back to the automatic plan, as an undoable step; nothing when there is no manual list.
    void resetSegments(const EditPosition& position);
    // A new start override (none removes it), as an undoable step; nothing when it is unchanged.
    void setStart(std::optional<std::uint64_t> start, const EditPosition& position);

private:
    struct Checkpoint {
        SegmentList segments;                // the manual list before the step
        SegmentList automatic;               // the plan a first manual edit was made on
        std::optional<std::uint64_t> start;  // the start override before the step
        EditPosition position;
    };

    void remember(SegmentList automatic, const EditPosition& position);

    SegmentList manualSegments_;
    std::optional<std::uint64_t> startOverride_;
    std::vector<Checkpoint> history_;  // oldest first
};

}  // namespace quenvale
