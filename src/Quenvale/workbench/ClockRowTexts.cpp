/*
 * Turns a recording's clock and the text typed into the clock editor into what the row and editor
 * show, and into the result of applying the edit. Clocks are built from the wave and an optional
 * start override, and a QuenvaleError on the way becomes an empty optional or a problem value
 * instead of leaving these functions.
 */
#include "Quenvale/workbench/ClockRowTexts.h"

#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

// The clock with the override taken into account; empty when RecordingClock refuses the values.
std::optional<RecordingClock> currentClock(const Recording& recording) {
    try {
        return RecordingClock(recording.wave, recording.edits.startOverride());
    } catch (const QuenvaleError&) {
        return std::nullopt;
    }
}

// The clock the typed text would give; none when the text or the clock fails.
std::optional<RecordingClock> proposedClock(const std::string& draft, const Recording& recording) {
    try {
        return RecordingClock(recording.wave, RecordingClock::parse(draft, recording.wave.format.sampleRate));
    } catch (const QuenvaleError&) {
        return std::nullopt;
    }
}

}  // namespace

bool hasClockReference(const Recording& recording) {
    return recording.wave.timeReference.has_value() || recording.edits.startOverride().has_value();
}

std::string clockRowLabel(const Recording& recording) {
    const bool cutByHand = recording.mode == RecordingMode::split && recording.edits.manualSegments().has_value();
    return cutByHand ? "原录音绝对起始" : "绝对起始";
}

ClockRowTexts clockRowTexts(const Recording& recording) {
    ClockRowTexts out;
    out.changed = recording.edits.startOverride().has_value();
    const std::uint32_t rate = recording.wave.format.sampleRate;
    const std::optional<RecordingClock> clock = currentClock(recording);
    const bool reference = hasClockReference(recording);
    // Without a reference the row reads as unset even if a clock could be built, and the end keeps
    // its initial value. With a reference but no valid clock, both start and end show the
    // out-of-range text.
    if (!reference) out.start = clockUnsetText;
    else if (!clock) out.start = clockOutOfRangeText;
    else out.start = clockTime(clock->start, rate, true);
    if (reference) out.end = clock ? clockTime(clock->end, rate, true) : std::string(clockOutOfRangeText);
    return out;
}

std::string clockEditorDraft(const Recording& recording) {
    const std::optional<RecordingClock> clock = currentClock(recording);
    // The editor still opens when the clock fails, starting from frame 0.
    return RecordingClock::editableText(clock ? clock->start : 0, recording.wave.format.sampleRate);
}

ClockStatusLine clockStatusLine(const std::optional<std::string>& problem, const std::string& draft,
                                const Recording& recording) {
    // A reported problem wins over the preview; the draft is parsed only when there is none.
    if (problem) return {ClockStatusLine::Kind::problem, *problem};
    const std::optional<RecordingClock> proposed = proposedClock(draft, recording);
    if (!proposed) return {ClockStatusLine::Kind::hint, clockHint};
    return {ClockStatusLine::Kind::preview, "结束  " + clockTime(proposed->end, recording.wave.format.sampleRate, true)};
}

ClockApply clockApply(const std::string& draft, const Recording& recording) {
    std::uint64_t start = 0;
    try {
        start = RecordingClock::parse(draft, recording.wave.format.sampleRate);
    } catch (const QuenvaleError& error) {
        return ClockApplyProblem{error.message};
    }
    // Only a file with its own reference can be left as it was: without one, even the unchanged
    // 00:00:00.000 becomes an explicit start.
    if (recording.wave.timeReference) {
        const std::optional<RecordingClock> clock = currentClock(recording);
        // The comparison is with the current clock, override included, so typing the overridden
        // start again also counts as unchanged. If the current clock cannot be built, any text
        // that parses becomes a new start.
        if (clock && clock->start == start) return ClockApplyUnchanged{};
    }
    return ClockApplyStart{start};
}

}  // namespace quenvale
