#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "Quenvale/workspace/Recording.h"
#include "QuenvaleCore/recording/EditedAudio.h"

// What one row of the output list shows, without a display.
namespace quenvale {

// A time of the list: milliseconds only when the value is not a whole number of seconds.
std::string segmentTime(std::uint64_t frames, std::uint32_t sampleRate);

struct SegmentRowTexts {
    std::string number;    // 01, 001 … by the list's length
    std::string start;     // on the edited timeline
    std::string end;       // on the edited timeline
    std::string duration;  // the segment's own length in source frames
    std::string name;      // the output name, or "—" when it cannot be built
    std::string toolTip;   // the output name, or "样本 " first "–" end when it cannot be built

    bool operator==(const SegmentRowTexts&) const = default;
};

// What the rows' texts are made from besides the segments and the map: the recording's file, its
// rate and its naming (a small part of the recording, kept by the list between syncs).
struct SegmentRowSource {
    std::filesystem::path url;
    std::uint32_t sampleRate = 0;
    UCSNaming naming;
    SegmentNames names;

    explicit SegmentRowSource(const Recording& recording)
        : url(recording.wave.url), sampleRate(recording.wave.format.sampleRate), naming(recording.naming),
          names(recording.segmentNames) {}
    bool operator==(const SegmentRowSource&) const = default;
};

// The texts of `segment` in a list of `count` segments, its output name resolved once for both the
// name column and the tooltip.
SegmentRowTexts segmentRowTexts(const Segment& segment, std::size_t count, const SegmentRowSource& source,
                                const AuditionPlan& timeline);

// "选中第 3 段" and "试听第 3 段" for the segment at index 2.
std::string selectRowLabel(std::int64_t index);
std::string playRowLabel(std::int64_t index);

// Where a point of a row lies: on its select button (the columns, between the insets), on its play
// button (22 × 27 at the trailing end, vertically centred), or on neither.
enum class RowZone { none, select, play };
struct SegmentRowLayout {
    static constexpr double sideInset = 13;
    static constexpr double spacing = 6;
    static constexpr double playWidth = 22;
    static constexpr double playHeight = 27;

    double width = 0;
    double height = 0;

    double selectLeft() const { return sideInset; }
    double selectRight() const { return playLeft() - spacing; }
    double playLeft() const { return width - sideInset - playWidth; }
    double playTop() const { return (height - playHeight) / 2; }
    RowZone zone(double x, double y) const;
};

// The rows the view shows whose texts must be made: the cache of a list of `count` rows keeps what
// it has made until the list or its names change. It holds only the rows made, so that a reset
// costs what was shown, not the length of the list.
class SegmentRowCache {
public:
    void reset(std::size_t count);
    std::size_t size() const { return count_; }
    // The row's texts, made on first use.
    const SegmentRowTexts& row(std::size_t position, const std::vector<Segment>& segments, const SegmentRowSource& source,
                               const AuditionPlan& timeline);
    // How many rows were made since the cache was created: each made row resolved one name.
    std::size_t made() const { return made_; }

private:
    std::size_t count_ = 0;
    std::unordered_map<std::size_t, SegmentRowTexts> rows_;  // by position; its elements never move
    std::size_t made_ = 0;
};

}  // namespace quenvale
