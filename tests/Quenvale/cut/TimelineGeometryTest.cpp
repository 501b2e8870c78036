/*
 * Checks the arithmetic between frames, timeline offsets and x positions, without creating a
 * widget. Most tests build an AuditionPlan, either of the whole recording or of kept segments,
 * hand it to a TimelineGeometry together with a segment list, and compare the results with numbers
 * worked out by hand. With a whole plan an offset equals its source frame; with kept segments the
 * two drift apart after the first removed stretch, and several tests are about that difference.
 * The tests share the constants and small builders at the top and nothing else, so they can run in
 * any order.
 */
#include "Quenvale/cut/TimelineGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quenvale {
namespace {

// A plot exactly 1024 wide (36 + 1024 + 8) over 2^17 frames: one point is 128 frames, so every x
// below is exact in binary and the 5-point boundaries can be probed without rounding noise.
constexpr double width = 1068;
constexpr double height = 186;  // 160 of tracks under the 26 of ruler
constexpr std::uint64_t frames = 131072;
// Follows from frames over the plot width, so a change to either has to be carried here and into
// the literal x values in the tests.
constexpr double framesPerPoint = 128;

// The expected x worked out without TimelineGeometry: frame 25600 is 200 points into the plot, so
// 236. It holds for whole plans only, because removed audio shifts everything after it and changes
// the scale.
double xAt(std::uint64_t frame) { return 36 + double(frame) / framesPerPoint; }

// The same range fills both range members of Segment. The upper bound is exclusive, so
// neighbouring segments can share a number.
Segment segment(std::int64_t index, std::uint64_t lower, std::uint64_t upper, std::optional<ClipCrossfade> fade = std::nullopt) {
    return Segment{index, {lower, upper}, fade, {lower, upper}};
}

// Turns n bounds into n - 1 touching segments numbered from 0, so five bounds make four segments
// and three cuts. The test i + 1 < size() also copes with an empty list, where size() - 1 would
// wrap round.
std::vector<Segment> list(const std::vector<std::uint64_t>& bounds) {
    std::vector<Segment> out;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) out.push_back(segment(std::int64_t(i), bounds[i], bounds[i + 1]));
    return out;
}

TEST(TimelineGeometry, OffsetsAndFramesToX) {
    const AuditionPlan whole(frames, std::nullopt);
    const std::vector<Segment> none;
    const TimelineGeometry g(whole, none, width, height);
    EXPECT_EQ(g.plotWidth(), 1024);
    EXPECT_EQ(g.xOfOffset(0), 36);
    EXPECT_EQ(g.xOfOffset(frames), 1060);
    // A quarter of the frames is a quarter of 1024 points: 36 + 256 = 292.
    EXPECT_EQ(g.xOfOffset(frames / 4), 292);

    // Removed audio maps to the start of the next kept section, and past the last one to F.
    const std::vector<Segment> kept = {segment(0, 0, 1000), segment(1, 3000, 5000)};
    // Keeps 1000 + 2000 frames of the source's 10000. Source frame 2000 lies in the gap and lands
    // at offset 1000; source frame 4000 is 1000 into the second section, hence offset 2000.
    const AuditionPlan edited(10000, kept);
    const TimelineGeometry e(edited, kept, width, height);
    ASSERT_EQ(e.frameCount(), 3000u);
    EXPECT_DOUBLE_EQ(e.xOfFrame(2000), e.xOfOffset(1000));
    EXPECT_DOUBLE_EQ(e.xOfFrame(4000), e.xOfOffset(2000));
    EXPECT_DOUBLE_EQ(e.xOfFrame(9000), 1060);
    // The playhead follows a drag in progress instead of the player.
    EXPECT_DOUBLE_EQ(e.cursorX(4000, std::nullopt), e.xOfOffset(2000));
    EXPECT_DOUBLE_EQ(e.cursorX(4000, 100.5), 100.5);

    // A view narrower than its gutters still has a plot one point wide.
    const TimelineGeometry narrow(whole, none, 20, height);
    // 20 - 36 - 8 would be -24 points; the floor of 1 keeps the plot's right edge, 37, to the
    // right of its left edge.
    EXPECT_EQ(narrow.plotWidth(), 1);
    EXPECT_EQ(narrow.xOfOffset(frames), 37);
}

TEST(TimelineGeometry, NearestOffsetSnapsToCuts) {
    // Cuts at x 236 (frame 25600), 536 (64000) and 544 (65024).
    const std::vector<Segment> cuts = list({0, 25600, 64000, 65024, frames});
    // The first segment starts at 12800 (x 136), the second at 25600.
    const std::vector<Segment> lateStart = list({12800, 25600, frames});
    const AuditionPlan whole(frames, std::nullopt);
    struct Case {
        const char* what;
        const std::vector<Segment>* segments;
        double x;
        std::uint64_t offset;
    };
    // Snapping reaches 5 points, inclusive, and a tie goes to the later cut. At x 241 the
    // unsnapped offset would be 205 × 128 = 26240, but the cut at 236 is exactly 5 away and wins
    // with 25600; at 241.5 it is out of reach and 26304 stands. x 540 is 4 from both 536 and 544,
    // so 65024 is chosen. NaN fails every ordered comparison, so it needs a defined answer of its
    // own: 0.
    const Case cases[] = {
        {"in the gutter", &cuts, 10, 0},
        {"at the gutter's edge", &cuts, 36, 0},
        {"right of the plot", &cuts, 1061, frames},
        {"at the plot's right edge", &cuts, 1060, frames},
        {"far right", &cuts, 5000, frames},
        {"5 right of a cut snaps", &cuts, 241, 25600},
        {"5 left of a cut snaps", &cuts, 231, 25600},
        {"5.5 right of a cut does not", &cuts, 241.5, std::uint64_t(205.5 * framesPerPoint)},
        {"5.5 left of a cut does not", &cuts, 230.5, std::uint64_t(194.5 * framesPerPoint)},
        {"exactly between two close cuts: the later", &cuts, 540, 65024},
        {"nearer the earlier of two close cuts", &cuts, 539, 64000},
        {"nearer the later of two close cuts", &cuts, 541, 65024},
        {"away from every cut", &cuts, 400, std::uint64_t(364 * framesPerPoint)},
        {"the first segment's start is no cut", &lateStart, 138, std::uint64_t(102 * framesPerPoint)},
        {"nor at its very start", &lateStart, 136, std::uint64_t(100 * framesPerPoint)},
        {"a half frame rounds away from zero", &cuts, 36 + 2.5 / framesPerPoint, 3},
        {"below a half frame rounds down", &cuts, 36 + 2.25 / framesPerPoint, 2},
        {"not a number", &cuts, std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TimelineGeometry g(whole, *c.segments, width, height);
        EXPECT_EQ(g.nearestOffset(c.x), c.offset);
        // The plan is unedited, so the source frame to seek to is the offset itself.
        EXPECT_EQ(g.seekFrame(c.x), std::optional<std::uint64_t>(c.offset));
    }
}

TEST(TimelineGeometry, SnappingOnAnEditedTimelineSeeksSourceFrames) {
    // Source 0 ..< 40000 and 60000 ..< 151072 kept: the cut at source 60000 is offset 40000 (x 348.5).
    const std::vector<Segment> kept = {segment(0, 0, 40000), segment(1, 60000, 151072)};
    // 40000 + 91072 kept frames come to 131072 again, so one point is still 128 frames.
    const AuditionPlan edited(151072, kept);
    const TimelineGeometry g(edited, kept, width, height);
    ASSERT_EQ(g.frameCount(), frames);
    // x 350 is 1.5 points right of the cut at 348.5, so it snaps to 40000 instead of giving 314 ×
    // 128 = 40192.
    EXPECT_EQ(g.nearestOffset(350), 40000u);
    // Offset 40000 is both the end of the first section and the start of the second. Seeking takes
    // the start, 60000, so playback does not begin at removed audio.
    EXPECT_EQ(g.seekFrame(350), std::optional<std::uint64_t>(60000));
    // Right of the plot: the end of the kept audio, in source frames.
    EXPECT_EQ(g.seekFrame(2000), std::optional<std::uint64_t>(151072));
    EXPECT_EQ(g.seekFrame(0), std::optional<std::uint64_t>(0));
}

TEST(TimelineGeometry, AnEmptyTimeline) {
    const std::vector<Segment> none;
    // An empty kept list means that everything was removed, while std::nullopt means the whole
    // recording; the two must not be confused.
    const AuditionPlan removed(5000, none);
    ASSERT_EQ(removed.frameCount, 0u);
    const TimelineGeometry g(removed, none, width, height);
    for (double x : {0.0, 36.0, 300.0, 1060.0, 2000.0}) {
        EXPECT_EQ(g.nearestOffset(x), 0u) << x;
        // An offset of 0 can still be reported, but no source frame exists to seek to, so the
        // result is empty rather than frame 0.
        EXPECT_EQ(g.seekFrame(x), std::nullopt) << x;
        EXPECT_EQ(g.xOfOffset(std::uint64_t(x)), 36) << x;
    }
    // With no frames, the usual five labels shrink to one. The ticks below stay at 17, since they
    // depend on the width alone.
    const std::vector<RulerLabel> labels = g.labels(48000, true);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0].text, "00:00:00.000");
    EXPECT_EQ(g.ticks().size(), 17u);
}

TEST(TimelineGeometry, ATimelineNearTheTopOfTheFrameRange) {
    // r × F beside the right edge must neither round past F nor leave the 64-bit range.
    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    const AuditionPlan whole(huge, std::nullopt);
    const std::vector<Segment> one = {segment(0, 0, huge)};
    // As a double, 2^64 - 1 rounds up to 2^64, which no longer fits the integer, so a product
    // close to r = 1 needs care before it is converted back. The single segment has index 0 and
    // therefore no cut, so snapping cannot hide the result.
    const TimelineGeometry g(whole, one, width, height);
    for (double x : {1060 - 1e-9, std::nextafter(1060.0, 0.0), 1059.5, 548.0}) {
        EXPECT_LE(g.nearestOffset(x), huge) << x;
        EXPECT_GT(g.nearestOffset(x), 0u) << x;
    }
    EXPECT_EQ(g.nearestOffset(1060), huge);
}

TEST(TimelineGeometry, TicksAndGrid) {
    const AuditionPlan whole(frames, std::nullopt);
    const std::vector<Segment> none;
    const TimelineGeometry g(whole, none, width, height);
    // Sixteen intervals of 64 points need 17 ticks, both plot edges included; those at i = 0, 4,
    // 8, 12 and 16 are tall.
    const std::vector<RulerTick> ticks = g.ticks();
    ASSERT_EQ(ticks.size(), 17u);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(ticks[std::size_t(i)].x, 36 + 64.0 * i) << i;
        EXPECT_EQ(ticks[std::size_t(i)].tall, i % 4 == 0) << i;
    }
    // The grid leaves out the two plot edges, so line i sits at index i - 1. The stronger lines, i
    // = 4, 8 and 12, fall under tall ticks.
    const std::vector<GridLine> grid = g.grid();
    ASSERT_EQ(grid.size(), 15u);
    for (int i = 1; i <= 15; ++i) {
        EXPECT_EQ(grid[std::size_t(i - 1)].x, 36 + 64.0 * i) << i;
        EXPECT_EQ(grid[std::size_t(i - 1)].opacity, i % 4 == 0 ? 0.58 : 0.23) << i;
    }
}

TEST(TimelineGeometry, RulerLabels) {
    struct Case {
        const char* what;
        std::uint64_t frames;
        std::uint32_t rate;
        bool edited;
        std::vector<std::string> texts;
    };
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    // Times are cut off, not rounded: with 191999 frames the second label is frame 47999, which at
    // 48 kHz reads .999 and not 1.000. In the 1000003 case it is floor(4 × 1000003 ÷ 16) = 250000,
    // or 4:10. In the last case, four times the rate would wrap to 4294967292 in 32 bits, below
    // 2^33, and the milliseconds would vanish.
    const Case cases[] = {
        {"below four seconds every label has milliseconds", 4 * 48000 - 1, 48000, false,
         {"00:00:00.000", "00:00:00.999", "00:00:01.999", "00:00:02.999", "00:00:03.999"}},
        {"four seconds: none", 4 * 48000, 48000, false, {"00:00:00", "00:00:01", "00:00:02", "00:00:03", "00:00:04"}},
        {"four seconds, edited: the last", 4 * 48000, 48000, true,
         {"00:00:00", "00:00:01", "00:00:02", "00:00:03", "00:00:04.000"}},
        {"F not divisible by 16: floors of i × F ÷ 16", 1000003, 1000, true,
         {"00:00:00", "00:04:10", "00:08:20", "00:12:30", "00:16:40.003"}},
        {"near 2^64 without overflow", top, 48000, true,
         {"00:00:00", "26687997791:49:30", "53375995583:39:01", "80063993375:28:31", "106751991167:18:02.325"}},
        // Four times the largest rate does not fit 32 bits: 2^33 frames are still below it.
        {"the millisecond test in 64 bits", std::uint64_t(1) << 33, 4294967295u, false,
         {"00:00:00.000", "00:00:00.500", "00:00:01.000", "00:00:01.500", "00:00:02.000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AuditionPlan whole(c.frames, std::nullopt);
        const std::vector<Segment> none;
        const TimelineGeometry g(whole, none, width, height);
        const std::vector<RulerLabel> labels = g.labels(c.rate, c.edited);
        std::vector<std::string> texts;
        for (const RulerLabel& l : labels) texts.push_back(l.text);
        EXPECT_EQ(texts, c.texts);
        ASSERT_EQ(labels.size(), 5u);
        EXPECT_EQ(labels[0].anchor, LabelAnchor::leading);
        EXPECT_EQ(labels[2].anchor, LabelAnchor::centre);
        EXPECT_EQ(labels[4].anchor, LabelAnchor::trailing);
        EXPECT_EQ(labels[4].x, 1060);
    }
    // 12 × F overflows 64 bits, and a double has too few digits for the answer. The exact value is
    // three quarters of 2^64, less 0.75, rounded down.
    EXPECT_EQ(TimelineGeometry::labelTime(top, 12), 13835058055282163711u);
    EXPECT_EQ(TimelineGeometry::labelTime(top, 16), top);
    EXPECT_EQ(TimelineGeometry::labelTime(17, 4), 4u);
}

TEST(TimelineGeometry, CutMarksAreCulledCrossfadesAreNot) {
    // Cuts at x 236, 237.5 (1.5 after: left out), 240 (4 after the last drawn), 242 (exactly 2
    // after: left out) and 300.
    std::vector<Segment> s = list({0, 25600, 25792, 26112, 26368, 33792, frames});
    s[1].crossfade = ClipCrossfade{{25600, 25728}, 25500};  // 1 point: the cross is still 6 wide
    s[2].crossfade = ClipCrossfade{{25700, 30000}, 25600};  // reaches past its segment on both sides
    s[4].crossfade = ClipCrossfade{{26368, 26368}, 26300};  // nothing left inside: at least 1 wide
    const AuditionPlan whole(frames, std::nullopt);
    // The gap is measured from the last cut drawn, not from the last one looked at. Otherwise a
    // long run of cuts 1.5 points apart would lose all but its first mark.
    const TimelineGeometry g(whole, s, width, height);
    const TimelineMarks marks = g.marks();
    EXPECT_EQ(marks.cuts, (std::vector<double>{236, 240, 300}));
    ASSERT_EQ(marks.crossfades.size(), 3u);

    const CrossfadeMark& narrow = marks.crossfades[0];
    EXPECT_EQ(narrow.x, 236);
    EXPECT_EQ(narrow.width, 1);
    // The cross is two diagonals between y 4 and y 12. It keeps its width of 6 and so runs past
    // the 1-point band, from 236 to 242.
    EXPECT_EQ(narrow.crossFrom[0], (TimelinePoint{236, 4}));
    EXPECT_EQ(narrow.crossTo[0], (TimelinePoint{242, 12}));
    EXPECT_EQ(narrow.crossFrom[1], (TimelinePoint{236, 12}));
    EXPECT_EQ(narrow.crossTo[1], (TimelinePoint{242, 4}));

    // This segment's cut at 237.5 was left out, yet its crossfade is drawn, held to the segment:
    // 237.5 to 240.
    const CrossfadeMark& clamped = marks.crossfades[1];
    EXPECT_EQ(clamped.x, xAt(25792));
    EXPECT_EQ(clamped.width, xAt(26112) - xAt(25792));
    EXPECT_EQ(clamped.crossTo[0], (TimelinePoint{xAt(25792) + 6, 12}));

    const CrossfadeMark& empty = marks.crossfades[2];
    EXPECT_EQ(empty.x, 242);
    EXPECT_EQ(empty.width, 1);

    // A segment whose index is 0 never draws a cut, wherever it starts.
    const std::vector<Segment> late = {segment(0, 12800, frames)};
    EXPECT_TRUE(TimelineGeometry(whole, late, width, height).marks().cuts.empty());
}

TEST(TimelineGeometry, MarksOnAnEditedTimelineLieWhereTheirFramesDo) {
    // Deleted audio between most neighbours, so that the map has a section per segment; one
    // crossfade ends on its segment's end, which is the start of removed audio.
    const std::vector<Segment> s = {segment(0, 0, 4000), segment(1, 9000, 12000, ClipCrossfade{{9000, 9500}, 3500}),
                                    segment(2, 12000, 20000, ClipCrossfade{{19000, 21000}, 11000}),
                                    segment(3, 50000, 60000), segment(4, 70000, 100000)};
    // 55000 kept frames make a point about 54 frames. The shortest section, 3000 frames, is then
    // some 56 points wide, so no cut is close enough to another to be left out.
    const AuditionPlan edited(s, 0, frames);
    ASSERT_EQ(edited.sections.size(), 5u);
    const TimelineGeometry g(edited, s, width, height);
    const TimelineMarks marks = g.marks();
    std::vector<double> cuts;
    for (std::size_t i = 1; i < s.size(); ++i) cuts.push_back(g.xOfFrame(s[i].frames.lower));
    // Compared exactly, so marks() has to arrive at the same doubles as xOfFrame, not merely close
    // ones.
    EXPECT_EQ(marks.cuts, cuts);
    ASSERT_EQ(marks.crossfades.size(), 2u);
    EXPECT_EQ(marks.crossfades[0].x, g.xOfFrame(9000));
    EXPECT_EQ(marks.crossfades[0].width, g.xOfFrame(9500) - g.xOfFrame(9000));
    EXPECT_EQ(marks.crossfades[1].x, g.xOfFrame(19000));
    // The fade reaches 21000 but is held to the segment's end, 20000. That frame is already
    // removed audio and maps to the next section's start, offset 15000, which is also where this
    // segment ends.
    EXPECT_EQ(marks.crossfades[1].width, g.xOfFrame(20000) - g.xOfFrame(19000));
}

TEST(TimelineGeometry, LanesAndScale) {
    struct LaneCase {
        std::int64_t channels;
        int lanes;
    };
    for (const LaneCase& c : {LaneCase{-3, 1}, LaneCase{0, 1}, LaneCase{1, 1}, LaneCase{2, 2}, LaneCase{8, 8}, LaneCase{12, 8}}) {
        EXPECT_EQ(TimelineGeometry::laneCount(c.channels), c.lanes) << c.channels;
    }

    const AuditionPlan whole(frames, std::nullopt);
    const std::vector<Segment> none;
    const TimelineGeometry g(whole, none, width, height);
    EXPECT_EQ(g.tracksHeight(), 160);
    EXPECT_EQ(g.laneHeight(2), 80);
    // Centres count from the top of the tracks, not of the view, so the ruler's 26 points are not
    // in them.
    EXPECT_EQ(g.laneCentre(0, 2), 40);
    EXPECT_EQ(g.laneCentre(1, 2), 120);

    using Peaks = std::vector<std::vector<WavePeak>>;
    struct ScaleCase {
        const char* what;
        Peaks peaks;
        int lanes;
        double scale;
    };
    // The scale is half a lane less 4 points, divided by the loudest peak, which counts as at
    // least 0.035. Two lanes give 80 ÷ 2 - 4 = 36. With 32 lanes the half lane is 2.5, the margin
    // would make it negative, and 1 is used instead. The floor is written as a float widened to
    // double, because 0.035 as a double is a different number.
    const ScaleCase cases[] = {
        {"loudest 0.5 reaches 4 short of the half lane", {{{-0.25f, 0.1f}}, {{-0.1f, 0.5f}}}, 2, 36 / 0.5},
        {"a negative peak counts by its size", {{{-0.5f, 0.1f}}}, 2, 36 / 0.5},
        {"loudest 0.01 is drawn at the scale of 0.035", {{{-0.01f, 0.01f}}}, 2, 36 / double(0.035f)},
        {"no peaks at all", {}, 2, 36 / double(0.035f)},
        {"the peaks of a channel beyond the lanes count too", {{{0, 0.1f}}, {{0, 0.1f}}, {{0, 1.0f}}}, 2, 36},
        {"lanes too low for the margin keep a scale of 1 point", {{{0, 1.0f}}}, 32, 1},
    };
    for (const ScaleCase& c : cases) {
        EXPECT_DOUBLE_EQ(g.scale(c.peaks, c.lanes), c.scale) << c.what;
    }
}

TEST(TimelineGeometry, LanePolygonOutlinesHighsThenLows) {
    const AuditionPlan whole(frames, std::nullopt);
    const std::vector<Segment> none;
    const TimelineGeometry g(whole, none, width, height);
    const std::vector<WavePeak> bins = {{-0.5f, 0.25f}, {-0.125f, 1.0f}};
    const std::vector<TimelinePoint> points = g.lanePolygon(bins, 40, 8);
    // Each bin is 512 points wide and its point sits in the middle, at 292 and 804. The first and
    // last values are repeated at the plot's edges so that the outline fills its full width. y is
    // centre - value × scale: the high 0.25 gives 40 - 2 = 38, the low -0.5 gives 40 + 4 = 44.
    const std::vector<TimelinePoint> expected = {
        {36, 38}, {292, 38}, {804, 32}, {1060, 32},  // highs, left to right
        {1060, 41}, {804, 41}, {292, 44}, {36, 44},  // lows, right to left
    };
    EXPECT_EQ(points, expected);
    EXPECT_TRUE(g.lanePolygon({}, 40, 8).empty()) << "a lane without bins draws nothing";
}

TEST(TimelineGeometry, HoverLabelCentres) {
    const AuditionPlan whole(frames, std::nullopt);
    const std::vector<Segment> none;
    struct Case {
        double width;
        double x;
        double centre;
    };
    // The centre is kept between 52 and width - 52. In a view under 104 wide those limits cross
    // and the upper one wins: 48 at width 100, 8 at width 60.
    for (const Case& c : {Case{500, 40, 52}, Case{500, 495, 448}, Case{500, 250, 250}, Case{500, 52, 52}, Case{500, 448, 448},
                          Case{100, 60, 48}, Case{100, 10, 48}, Case{60, 30, 8}}) {
        const TimelineGeometry g(whole, none, c.width, height);
        EXPECT_EQ(g.hoverCentre(c.x), (TimelinePoint{c.centre, 43})) << c.x << " in " << c.width;
    }
}

TEST(TimelineGeometry, OverlayPrecedence) {
    using O = TimelineOverlay;
    struct Case {
        bool loading, failed, edited, noSegments;
        O overlay;
    };
    // Loading or failure outranks the notice that all was removed, and that notice needs both an
    // edit and an empty list; either alone shows nothing.
    for (const Case& c : {Case{false, false, false, false, O::none}, Case{true, false, false, false, O::status},
                          Case{false, true, false, false, O::status}, Case{false, false, true, true, O::allRemoved},
                          Case{true, false, true, true, O::status}, Case{false, true, true, true, O::status},
                          Case{false, false, false, true, O::none}, Case{false, false, true, false, O::none}}) {
        EXPECT_EQ(TimelineGeometry::overlay(c.loading, c.failed, c.edited, c.noSegments), c.overlay)
            << c.loading << c.failed << c.edited << c.noSegments;
    }
}

TEST(TimelineGeometry, AccessibleValue) {
    EXPECT_EQ(timelineAccessibleValue(2, 5), "2 声道，5 段");
    // The channel count is spoken in full, although laneCount stops at 8 lanes.
    EXPECT_EQ(timelineAccessibleValue(12, 0), "12 声道，0 段");
    EXPECT_EQ(timelineAccessibleValue(1, 100000), "1 声道，100000 段");
}

}  // namespace
}  // namespace quenvale
