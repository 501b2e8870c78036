#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenvaleCore/recording/EditedAudio.h"
#include "QuenvaleCore/recording/Segmentation.h"
#include "QuenvaleCore/recording/WavePCM.h"

// Everything the waveform timeline computes, without a display: where offsets, frames, ticks,
// labels, marks, lanes and the hover label lie for a view of a given size. The widget only paints
// what this says, so that the arithmetic can be checked exactly.
namespace quenvale {

struct TimelinePoint {
    double x = 0;
    double y = 0;

    bool operator==(const TimelinePoint&) const = default;
};

// How a ruler label lies against its tick.
enum class LabelAnchor { leading, centre, trailing };

struct RulerLabel {
    double x = 0;  // the tick the label belongs to
    LabelAnchor anchor = LabelAnchor::centre;
    std::string text;

    bool operator==(const RulerLabel&) const = default;
};

struct RulerTick {
    double x = 0;
    bool tall = false;  // every fourth tick: 6 high instead of 3

    bool operator==(const RulerTick&) const = default;
};

struct GridLine {
    double x = 0;
    double opacity = 0;  // of the rule colour

    bool operator==(const GridLine&) const = default;
};

// A crossfade's shaded span over the tracks and the two strokes of its cross.
struct CrossfadeMark {
    double x = 0;      // left edge
    double width = 0;  // at least 1
    TimelinePoint crossFrom[2];
    TimelinePoint crossTo[2];

    bool operator==(const CrossfadeMark&) const = default;
};

// The cut marks and crossfade marks of a segment list, in list order.
struct TimelineMarks {
    std::vector<double> cuts;  // x of each cut drawn; marks within 2 of the previous one are left out
    std::vector<CrossfadeMark> crossfades;
};

// What the status box over the waveform shows.
enum class TimelineOverlay {
    none,
    status,      // loading or a failed overview: the spinner and/or the text in a box
    allRemoved,  // a manual list whose every segment was deleted
};

// The view's fixed insets, as the cut pane passes them.
struct TimelineInsets {
    double channelGutter = 36;
    double rightGutter = 8;
    double rulerHeight = 26;
};

class TimelineGeometry {
public:
    // A view `width` × `height` showing `segments` over `timeline`; both must outlive the geometry.
    TimelineGeometry(const AuditionPlan& timeline, const std::vector<Segment>& segments, double width, double height,
                     TimelineInsets insets = {});

    // P: the plot's width, at least 1. The plot runs from the channel gutter to P beyond it.
    double plotWidth() const;
    // F: the edited timeline's length.
    std::uint64_t frameCount() const { return timeline_.frameCount; }
    const TimelineInsets& insets() const { return insets_; }
    double width() const { return width_; }
    double height() const { return height_; }
    double tracksHeight() const;

    // x of an edited-timeline offset; the gutter's edge when F is 0.
    double xOfOffset(std::uint64_t offset) const;
    // x of a source frame: that of its offset (removed audio maps to the next kept section).
    double xOfFrame(std::uint64_t frame) const;
    // The edited-timeline offset at x, snapped to a cut within 5 (inclusive; the nearer of the two
    // cuts around it wins, the later on a tie). Left of the plot gives 0 and right of it F, without
    // snapping; the start of the first segment is never a cut.
    std::uint64_t nearestOffset(double x) const;
    // The source frame a click or drag ending at x seeks to; none when the timeline is empty.
    std::optional<std::uint64_t> seekFrame(double x) const;

    // The ruler's 17 ticks and its labels (at most 5; only the first while F is 0). Labels show
    // milliseconds when the timeline is shorter than four seconds, else only the last one does,
    // and only on an edited timeline.
    std::vector<RulerTick> ticks() const;
    std::vector<RulerLabel> labels(std::uint32_t sampleRate, bool edited) const;
    // The 15 grid lines over the tracks.
    std::vector<GridLine> grid() const;
    TimelineMarks marks() const;

    // The ruler's label time at tick i of 16: ⌊i × F ÷ 16⌋, computed without overflow.
    static std::uint64_t labelTime(std::uint64_t frameCount, int i);
    static bool labelsShowMillis(std::uint64_t frameCount, std::uint32_t sampleRate, int i, bool edited);

    // Lanes: one per channel, 1 to 8 of them.
    static int laneCount(std::int64_t channels);
    double laneHeight(int lanes) const;
    double laneCentre(int lane, int lanes) const;
    // The vertical scale of every lane: the loudest peak reaches 4 short of half the lane height,
    // and nothing quieter than 0.035 of full scale is magnified further.
    double scale(const std::vector<std::vector<WavePeak>>& peaks, int lanes) const;
    // One closed outline per lane: the highs left to right, then the lows right to left, at the
    // centre line `centre` (tracks coordinates). Empty without bins.
    std::vector<TimelinePoint> lanePolygon(const std::vector<WavePeak>& bins, double centre, double scale) const;

    // The hover label's centre for a pointer at x, kept 52 from either edge.
    TimelinePoint hoverCentre(double x) const;
    // x of the playhead: a drag in progress, else the player's frame.
    double cursorX(std::uint64_t playerFrame, std::optional<double> drag) const;

    static TimelineOverlay overlay(bool loading, bool failed, bool edited, bool noSegments);

private:
    const AuditionPlan& timeline_;
    const std::vector<Segment>& segments_;
    double width_;
    double height_;
    TimelineInsets insets_;
};

// "2 声道，5 段": the accessible value of the timeline.
std::string timelineAccessibleValue(std::int64_t channels, std::size_t segments);

}  // namespace quenvale
