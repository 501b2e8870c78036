/*
 * Makes the texts of a segment's row, tells which button of a row a point hits, and caches the
 * texts by row position. The cache calls the text maker the first time a position is asked for and
 * then returns the stored result. It does not notice changed segments, names or timeline, so its
 * owner must reset it after such a change.
 */
#include "Quenvale/cut/SegmentRows.h"

#include <stdexcept>

#include "QuenvaleCore/naming/UCSNaming.h"
#include "QuenvaleCore/recording/RecordingClock.h"

namespace quenvale {

std::string segmentTime(std::uint64_t frames, std::uint32_t sampleRate) {
    // The zero test comes first because the remainder by a zero rate is undefined. At 48000, 96000
    // frames count as whole seconds and 96001 do not.
    const bool wholeSeconds = sampleRate == 0 || frames % sampleRate == 0;
    return clockTime(frames, sampleRate, !wholeSeconds);
}

SegmentRowTexts segmentRowTexts(const Segment& segment, std::size_t count, const SegmentRowSource& source,
                                const AuditionPlan& timeline) {
    const std::uint32_t rate = source.sampleRate;
    SegmentRowTexts out;
    out.number = UCSNaming::number(segment.index, static_cast<std::int64_t>(count));
    out.start = segmentTime(timeline.offset(segment.frames.lower), rate);
    out.end = segmentTime(timeline.offset(segment.frames.upper), rate);
    out.duration = segmentTime(segment.frames.count(), rate);
    try {
        // If this throws, neither name nor tooltip is set yet, and the handler fills both, so one
        // unresolvable name does not lose the row's number and times.
        out.name = source.names.resolved(segment, static_cast<std::int64_t>(count), source.url, source.naming);
        out.toolTip = out.name;
    } catch (const std::exception&) {
        // The reason is the naming inspector's to show; the list only marks the gap.
        out.name = "—";
        out.toolTip = "样本 " + std::to_string(segment.frames.lower) + "–" + std::to_string(segment.frames.upper);
    }
    return out;
}

std::string selectRowLabel(std::int64_t index) { return "选中第 " + std::to_string(index + 1) + " 段"; }

std::string playRowLabel(std::int64_t index) { return "试听第 " + std::to_string(index + 1) + " 段"; }

RowZone SegmentRowLayout::zone(double x, double y) const {
    if (y < 0 || y >= height) return RowZone::none;
    // Left edges belong to a zone and right edges do not. In a row 300 wide, select covers 13 up
    // to 259 and play 265 up to 287, with the gap between them hitting neither.
    if (x >= selectLeft() && x < selectRight()) return RowZone::select;
    if (x >= playLeft() && x < playLeft() + playWidth && y >= playTop() && y < playTop() + playHeight) return RowZone::play;
    return RowZone::none;
}

void SegmentRowCache::reset(std::size_t count) {
    rows_.clear();
    count_ = count;
}

const SegmentRowTexts& SegmentRowCache::row(std::size_t position, const std::vector<Segment>& segments,
                                            const SegmentRowSource& source, const AuditionPlan& timeline) {
    // The limit is the count given to the last reset, so a new cache refuses every position until
    // it is reset.
    if (position >= count_) throw std::out_of_range("no such row");
    auto found = rows_.find(position);
    if (found == rows_.end()) {
        found = rows_.emplace(position, segmentRowTexts(segments.at(position), segments.size(), source, timeline)).first;
        ++made_;
    }
    // The reference stays valid while other rows are added, but a reset destroys the row it refers
    // to.
    return found->second;
}

}  // namespace quenvale
