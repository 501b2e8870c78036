#include "Quenvale/cut/TimelineGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "QuenvaleCore/recording/RecordingClock.h"

namespace quenvale {

namespace {

constexpr int tickCount = 17;       // ticks at sixteenths of the plot, both ends included
constexpr double snapDistance = 5;  // a cut attracts a click this close, inclusive
constexpr double markSpacing = 2;   // a cut mark nearer than this to the previous one is left out
constexpr double gainFloor = 0.035;
constexpr double labelEdge = 52;  // the hover label's centre keeps this far from either edge
constexpr double labelBelowRuler = 17;

// 2^64 as a double: the first value that no longer fits an unsigned 64-bit frame.
constexpr double twoTo64 = 18446744073709551616.0;

// AuditionPlan::offset for source frames asked for in rising order: one walk along the sections
// instead of a search for each frame, which over 100,000 segments is most of the marks' cost.
class RisingOffsets {
public:
    explicit RisingOffsets(const AuditionPlan& plan) : plan_(plan), at_(plan.sections.begin()) {}

    std::uint64_t operator()(std::uint64_t frame) {
        while (at_ != plan_.sections.end() && at_->segment.frames.upper <= frame) ++at_;
        if (at_ == plan_.sections.end()) return plan_.frameCount;
        const std::uint64_t lower = at_->segment.frames.lower;
        return at_->offset + (std::max(frame, lower) - lower);
    }

private:
    const AuditionPlan& plan_;
    std::vector<AuditionPlan::Section>::const_iterator at_;
};

}  // namespace

TimelineGeometry::TimelineGeometry(const AuditionPlan& timeline, const std::vector<Segment>& segments, double width,
                                   double height, TimelineInsets insets)
    : timeline_(timeline), segments_(segments), width_(width), height_(height), insets_(insets) {}

double TimelineGeometry::plotWidth() const {
    return std::max(width_ - insets_.channelGutter - insets_.rightGutter, 1.0);
}

double TimelineGeometry::tracksHeight() const { return std::max(height_ - insets_.rulerHeight, 0.0); }

double TimelineGeometry::xOfOffset(std::uint64_t offset) const {
    const std::uint64_t frames = frameCount();
    if (frames == 0) return insets_.channelGutter;
    return insets_.channelGutter + (double(offset) / double(frames)) * plotWidth();
}

double TimelineGeometry::xOfFrame(std::uint64_t frame) const { return xOfOffset(timeline_.offset(frame)); }

std::uint64_t TimelineGeometry::nearestOffset(double x) const {
    const double r = (x - insets_.channelGutter) / plotWidth();
    // Also a position that is not a number: nothing to the left of the plot is a cut.
    if (!(r > 0)) return 0;
    const std::uint64_t frames = frameCount();
    if (r >= 1) return frames;
    // Halves away from zero. A double above 2^53 frames can round past F, and one at 2^64 would
    // not fit at all: the raw offset is clamped to F before it becomes a frame.
    const double rounded = std::round(r * double(frames));
    const std::uint64_t raw = rounded >= twoTo64 ? frames : std::min(static_cast<std::uint64_t>(rounded), frames);

    const std::uint64_t frame = timeline_.sourceFrame(raw);
    const auto before = std::partition_point(segments_.begin(), segments_.end(),
                                             [&](const Segment& s) { return s.frames.lower < frame; });
    const auto k = static_cast<std::size_t>(before - segments_.begin());

    std::uint64_t result = raw;
    double best = snapDistance;
    // The last segment starting before the frame, then the first starting at or after it; the
    // first segment's start is never a cut.
    // (k - 1 wraps past the end when k is 0, and is skipped like any position beyond it.)
    for (std::size_t candidate : {k - 1, k}) {
        if (candidate < 1 || candidate >= segments_.size()) continue;
        const std::uint64_t first = segments_[candidate].frames.lower;
        const double distance = std::abs(xOfFrame(first) - x);
        if (distance <= best) {
            result = timeline_.offset(first);
            best = distance;
        }
    }
    return result;
}

std::optional<std::uint64_t> TimelineGeometry::seekFrame(double x) const {
    if (frameCount() == 0) return std::nullopt;
    return timeline_.sourceFrame(nearestOffset(x));
}

std::vector<RulerTick> TimelineGeometry::ticks() const {
    std::vector<RulerTick> out;
    out.reserve(tickCount);
    const double plot = plotWidth();
    for (int i = 0; i < tickCount; ++i) out.push_back({insets_.channelGutter + plot * i * 0.0625, i % 4 == 0});
    return out;
}

std::uint64_t TimelineGeometry::labelTime(std::uint64_t frameCount, int i) {
    const auto n = static_cast<std::uint64_t>(i);
    return n * (frameCount / 16) + n * (frameCount % 16) / 16;
}

bool TimelineGeometry::labelsShowMillis(std::uint64_t frameCount, std::uint32_t sampleRate, int i, bool edited) {
    // In 64 bits: four times the largest rate does not fit 32.
    if (frameCount < 4 * static_cast<std::uint64_t>(sampleRate)) return true;
    return i == tickCount - 1 && edited;
}

std::vector<RulerLabel> TimelineGeometry::labels(std::uint32_t sampleRate, bool edited) const {
    std::vector<RulerLabel> out;
    const std::uint64_t frames = frameCount();
    const double plot = plotWidth();
    for (int i = 0; i < tickCount; i += 4) {
        if (frames == 0 && i > 0) break;
        const LabelAnchor anchor = i == 0 ? LabelAnchor::leading : i == tickCount - 1 ? LabelAnchor::trailing : LabelAnchor::centre;
        out.push_back({insets_.channelGutter + plot * i * 0.0625, anchor,
                       clockTime(labelTime(frames, i), sampleRate, labelsShowMillis(frames, sampleRate, i, edited))});
    }
    return out;
}

std::vector<GridLine> TimelineGeometry::grid() const {
    std::vector<GridLine> out;
    const double plot = plotWidth();
    for (int i = 1; i < tickCount - 1; ++i) out.push_back({insets_.channelGutter + plot * i / 16, i % 4 == 0 ? 0.58 : 0.23});
    return out;
}

TimelineMarks TimelineGeometry::marks() const {
    TimelineMarks out;
    double last = -std::numeric_limits<double>::infinity();
    // The frames below rise along the list: a segment's start, its crossfade inside it, the next start.
    RisingOffsets offsets(timeline_);
    const auto xOfFrame = [&](std::uint64_t frame) { return xOfOffset(offsets(frame)); };
    for (const Segment& segment : segments_) {
        if (segment.index >= 1) {
            const double cut = xOfFrame(segment.frames.lower);
            if (cut > last + markSpacing) {
                out.cuts.push_back(cut);
                last = cut;
            }
        }
        if (segment.crossfade) {
            // The shaded span stays inside its segment, however far its incoming range reaches.
            const FrameRange inside = segment.crossfade->incoming.clamped(segment.frames);
            const double f = xOfFrame(inside.lower);
            const double g = xOfFrame(inside.upper);
            const double m = std::max(g, f + 6);
            CrossfadeMark mark;
            mark.x = f;
            mark.width = std::max(g - f, 1.0);
            mark.crossFrom[0] = {f, 4};
            mark.crossTo[0] = {m, 12};
            mark.crossFrom[1] = {f, 12};
            mark.crossTo[1] = {m, 4};
            out.crossfades.push_back(mark);
        }
    }
    return out;
}

int TimelineGeometry::laneCount(std::int64_t channels) { return static_cast<int>(std::clamp<std::int64_t>(channels, 1, 8)); }

double TimelineGeometry::laneHeight(int lanes) const { return tracksHeight() / std::max(lanes, 1); }

double TimelineGeometry::laneCentre(int lane, int lanes) const { return (lane + 0.5) * laneHeight(lanes); }

double TimelineGeometry::scale(const std::vector<std::vector<WavePeak>>& peaks, int lanes) const {
    float loudest = 0;
    for (const std::vector<WavePeak>& channel : peaks) {
        for (const WavePeak& bin : channel) loudest = std::max({loudest, std::abs(bin.low), std::abs(bin.high)});
    }
    // The floor is compared in single precision, as the peaks are.
    const float floor = std::max(loudest, static_cast<float>(gainFloor));
    return std::max(laneHeight(lanes) * 0.5 - 4, 1.0) / static_cast<double>(floor);
}

std::vector<TimelinePoint> TimelineGeometry::lanePolygon(const std::vector<WavePeak>& bins, double centre, double scale) const {
    std::vector<TimelinePoint> out;
    if (bins.empty()) return out;
    const double left = insets_.channelGutter;
    const double plot = plotWidth();
    const double step = plot / double(bins.size());
    out.reserve(2 * bins.size() + 4);
    out.push_back({left, centre - scale * bins.front().high});
    for (std::size_t j = 0; j < bins.size(); ++j) out.push_back({left + step * (double(j) + 0.5), centre - scale * bins[j].high});
    out.push_back({left + plot, centre - scale * bins.back().high});
    out.push_back({left + plot, centre - scale * bins.back().low});
    for (std::size_t j = bins.size(); j-- > 0;) out.push_back({left + step * (double(j) + 0.5), centre - scale * bins[j].low});
    out.push_back({left, centre - scale * bins.front().low});
    return out;
}

TimelinePoint TimelineGeometry::hoverCentre(double x) const {
    return {std::min(std::max(x, labelEdge), width_ - labelEdge), insets_.rulerHeight + labelBelowRuler};
}

double TimelineGeometry::cursorX(std::uint64_t playerFrame, std::optional<double> drag) const {
    return drag ? *drag : xOfFrame(playerFrame);
}

TimelineOverlay TimelineGeometry::overlay(bool loading, bool failed, bool edited, bool noSegments) {
    if (loading || failed) return TimelineOverlay::status;
    if (edited && noSegments) return TimelineOverlay::allRemoved;
    return TimelineOverlay::none;
}

std::string timelineAccessibleValue(std::int64_t channels, std::size_t segments) {
    return std::to_string(channels) + " 声道，" + std::to_string(segments) + " 段";
}

}  // namespace quenvale
