/*
 * Turns a recording's time reference and hand-set start into the texts and decisions of the
 * start-time row, with no widget involved. The row's texts and the editor's opening text come from
 * the clock the recording has now, while the status line and the apply step read the typed draft.
 * Both clock helpers turn a QuenvaleError into an empty optional, which the callers show as a
 * fallback text, a zero start or the hint.
 */
#include "Quenvale/cut/ClockRowTexts.h"

#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

std::optional<RecordingClock> currentClock(const ClockSource& source) {
    try {
        return RecordingClock(source.wave, source.startOverride);
    } catch (const QuenvaleError&) {
        return std::nullopt;
    }
}

// The clock the typed text would give; none when the text or the clock fails.
std::optional<RecordingClock> proposedClock(const std::string& draft, const ClockSource& source) {
    try {
        return RecordingClock(source.wave, RecordingClock::parse(draft, source.wave.format.sampleRate));
    } catch (const QuenvaleError&) {
        return std::nullopt;
    }
}

}  // namespace

bool hasClockReference(const ClockSource& source) {
    return source.wave.timeReference.has_value() || source.startOverride.has_value();
}

std::string clockRowLabel(const ClockSource& source) { return source.cutByHand ? "原录音绝对起始" : "绝对起始"; }

ClockRowTexts clockRowTexts(const ClockSource& source) {
    ClockRowTexts out;
    out.changed = source.startOverride.has_value();
    const std::uint32_t rate = source.wave.format.sampleRate;
    const std::optional<RecordingClock> clock = currentClock(source);
    const bool reference = hasClockReference(source);
    // The missing reference is tested before the failed clock, so a file without one reads as
    // unset whatever the clock computation gave.
    if (!reference) out.start = clockUnsetText;
    else if (!clock) out.start = clockOutOfRangeText;
    else out.start = clockTime(clock->start, rate, true);
    if (reference) out.end = clock ? clockTime(clock->end, rate, true) : std::string(clockOutOfRangeText);
    return out;
}

std::string clockEditorDraft(const ClockSource& source) {
    const std::optional<RecordingClock> clock = currentClock(source);
    return RecordingClock::editableText(clock ? clock->start : 0, source.wave.format.sampleRate);
}

ClockStatusLine clockStatusLine(const std::optional<std::string>& problem, const std::string& draft,
                                const ClockSource& source) {
    if (problem) return {ClockStatusLine::Kind::problem, *problem};
    const std::optional<RecordingClock> proposed = proposedClock(draft, source);
    if (!proposed) return {ClockStatusLine::Kind::hint, clockHint};
    return {ClockStatusLine::Kind::preview, "结束  " + clockTime(proposed->end, source.wave.format.sampleRate, true)};
}

ClockApply clockApply(const std::string& draft, const ClockSource& source) {
    std::uint64_t start = 0;
    try {
        // Parsed directly instead of through proposedClock, which would drop the message the
        // editor has to show.
        start = RecordingClock::parse(draft, source.wave.format.sampleRate);
    } catch (const QuenvaleError& error) {
        return ClockApplyProblem{error.message};
    }
    // Only a file with its own reference can be left as it was: without one, even the unchanged
    // 00:00:00.000 becomes an explicit start.
    if (source.wave.timeReference) {
        const std::optional<RecordingClock> clock = currentClock(source);
        // The clock compared includes startOverride, so retyping a start already set by hand also
        // closes without a change. When the clock fails there is nothing to compare with, and the
        // parsed start goes on to the model.
        if (clock && clock->start == start) return ClockApplyUnchanged{};
    }
    return ClockApplyStart{start};
}

}  // namespace quenvale
