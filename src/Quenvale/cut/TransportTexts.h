#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenvaleCore/recording/EditedAudio.h"
#include "QuenvaleCore/recording/Segmentation.h"

// What the transport bar shows and may do, without a display.
namespace quenvale {

// The cursor on the edited timeline, with milliseconds: removed audio is not counted, so a cursor
// inside it reads where the next kept section starts.
std::string transportPosition(std::uint64_t frame, const AuditionPlan& timeline, std::uint32_t sampleRate);
// "原录音位置 " and the cursor in the source recording.
std::string transportPositionHelp(std::uint64_t frame, std::uint32_t sampleRate);

// The play button's face by the player's state.
enum class PlayGlyph { play, pause, spinner };
struct PlayButtonFace {
    PlayGlyph glyph;
    std::string accessibleName;  // "暂停试听" while playing, else "播放保留的片段"
    std::string help;            // without its key: "暂停" or "从光标位置播放"

    bool operator==(const PlayButtonFace&) const = default;
};
PlayButtonFace playButtonFace(bool playing, bool loading);
inline constexpr const char* playKeyText = "空格";

// The cut "听切点" auditions: after the first segment the cut at its end, else the cut at the start
// of the current segment. None without a current segment or with fewer than two segments.
std::optional<std::uint64_t> hearCutFrame(const std::vector<Segment>& segments, const Segment* active);

struct TransportEnablement {
    bool play = false;         // there are segments
    bool hearSegment = false;  // there is a current segment
    bool hearCut = false;      // and at least two segments

    bool operator==(const TransportEnablement&) const = default;
};
TransportEnablement transportEnablement(const std::vector<Segment>& segments, const Segment* active);

// The monitor picker: the choices for the channel count with their labels, the position of the
// model's monitor among them (none when it is not one of them: the picker then shows nothing), and
// its help text.
struct MonitorChoice {
    Monitor monitor;
    std::string label;

    bool operator==(const MonitorChoice&) const = default;
};
std::vector<MonitorChoice> monitorChoices(std::int64_t channels);
std::optional<std::size_t> monitorPosition(const std::vector<MonitorChoice>& choices, const Monitor& monitor);
std::string monitorHelp(std::int64_t channels);

}  // namespace quenvale
