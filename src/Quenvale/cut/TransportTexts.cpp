/*
 * Decides what the audition bar says and which actions it offers, as functions of their arguments
 * alone with no widget involved. Transport calls them during a sync, on a frame change or on a
 * click, and applies the results.
 */
#include "Quenvale/cut/TransportTexts.h"

#include <algorithm>

#include "QuenvaleCore/recording/RecordingClock.h"

namespace quenvale {

std::string transportPosition(std::uint64_t frame, const AuditionPlan& timeline, std::uint32_t sampleRate) {
    return clockTime(timeline.offset(frame), sampleRate, true);
}

std::string transportPositionHelp(std::uint64_t frame, std::uint32_t sampleRate) {
    return "原录音位置 " + clockTime(frame, sampleRate, true);
}

PlayButtonFace playButtonFace(bool playing, bool loading) {
    // Loading outranks playing for the glyph but not for the texts: with both true the spinner
    // appears alongside the pause wording.
    const PlayGlyph glyph = loading ? PlayGlyph::spinner : playing ? PlayGlyph::pause : PlayGlyph::play;
    if (playing) return {glyph, "暂停试听", "暂停"};
    return {glyph, "播放保留的片段", "从光标位置播放"};
}

std::optional<std::uint64_t> hearCutFrame(const std::vector<Segment>& segments, const Segment* active) {
    if (!active || segments.size() < 2) return std::nullopt;
    // The first segment's start is not a cut, so its end is used. With segments 0 to 100 and 100
    // to 250, either one being active gives 100.
    return active->index == 0 ? active->frames.upper : active->frames.lower;
}

TransportEnablement transportEnablement(const std::vector<Segment>& segments, const Segment* active) {
    // The last condition mirrors hearCutFrame, so that action is enabled exactly when a frame
    // exists for it.
    return {!segments.empty(), active != nullptr, active != nullptr && segments.size() >= 2};
}

std::vector<MonitorChoice> monitorChoices(std::int64_t channels) {
    std::vector<MonitorChoice> out;
    for (const Monitor& m : Monitor::options(channels)) out.push_back({m, m.label()});
    return out;
}

std::optional<std::size_t> monitorPosition(const std::vector<MonitorChoice>& choices, const Monitor& monitor) {
    const auto it = std::find_if(choices.begin(), choices.end(), [&](const MonitorChoice& c) { return c.monitor == monitor; });
    if (it == choices.end()) return std::nullopt;
    return static_cast<std::size_t>(it - choices.begin());
}

std::string monitorHelp(std::int64_t channels) {
    return "全部声道使用双声道监听：奇数声道混到左耳，偶数声道混到右耳。导出保留全部 " + std::to_string(channels) + " 个声道。";
}

}  // namespace quenvale
