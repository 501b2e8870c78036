#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Quenvale/workspace/Recording.h"
#include "QuenvaleCore/recording/RecordingClock.h"

// What the start-time row and its editor show and decide, without a display.
namespace quenvale {

// What the row reads of a recording: its file, the start set by hand, and whether it is cut by hand
// in split mode. Views keep these few values instead of the whole recording with its history.
struct ClockSource {
    const WaveFile& wave;
    std::optional<std::uint64_t> startOverride;
    bool cutByHand = false;

    static ClockSource of(const Recording& recording) {
        return {recording.wave, recording.edits.startOverride(),
                recording.mode == RecordingMode::split && recording.edits.manualSegments() != nullptr};
    }
};

// A time reference in the file or a start set by hand.
bool hasClockReference(const ClockSource& source);
// "原录音绝对起始" once the recording is cut by hand in split mode, else "绝对起始".
std::string clockRowLabel(const ClockSource& source);

// The row's texts: the start on the time button ("设置…" without a reference, "超出范围" when the
// clock cannot be computed), the end ("超出范围" likewise; none without a reference: the row then
// says "原录音无时间参考"), and whether the "已修改" badge shows.
struct ClockRowTexts {
    std::string start;
    std::optional<std::string> end;
    bool changed = false;

    bool operator==(const ClockRowTexts&) const = default;
};
ClockRowTexts clockRowTexts(const ClockSource& source);

inline constexpr const char* clockUnsetText = "设置…";
inline constexpr const char* clockOutOfRangeText = "超出范围";
inline constexpr const char* clockNoReferenceText = "原录音无时间参考";
inline constexpr const char* clockHint = "时:分:秒.毫秒，例如 10:30:00.125";

// The text the editor opens with: the current start (0 when the clock fails), exactly.
std::string clockEditorDraft(const ClockSource& source);

// The editor's status line: the last failure, else the hint while the text is no valid start,
// else "结束  " and the end the typed start would give.
struct ClockStatusLine {
    enum class Kind { problem, hint, preview };
    Kind kind;
    std::string text;

    bool operator==(const ClockStatusLine&) const = default;
};
ClockStatusLine clockStatusLine(const std::optional<std::string>& problem, const std::string& draft,
                                const ClockSource& source);

// What applying the typed text does: show why it cannot be read, close without a change (the
// file's own reference typed unchanged: no undo step), or hand the start to the model.
struct ClockApplyProblem {
    std::string message;
};
struct ClockApplyUnchanged {};
struct ClockApplyStart {
    std::uint64_t start;
};
using ClockApply = std::variant<ClockApplyProblem, ClockApplyUnchanged, ClockApplyStart>;
ClockApply clockApply(const std::string& draft, const ClockSource& source);

}  // namespace quenvale
