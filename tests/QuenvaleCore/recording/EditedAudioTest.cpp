/*
 * Checks how an AuditionPlan strings the kept segments of a recording into sections that play back
 * to back, and how a Monitor describes the channels to hear. A plan works with two scales: source
 * frames, which count in the recording, and offsets, which count in the played timeline with the
 * gaps taken out. Building it clips and merges segments and gives the sections their offsets;
 * sectionIndex, sourceFrame, offset and forEachPiece then translate between the scales. The
 * Monitor tests cover the choices for a channel count, labels, equality, hashing and the JSON
 * form.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "QuenvaleCore/recording/EditedAudio.h"
#include "QuenvaleCore/support/QuenvaleError.h"

using namespace quenvale;

namespace {

// The naming range equals the frames here; expected segments in which the two differ are spelled
// out as Segment instead.
Segment segment(std::int64_t index, FrameRange frames, std::optional<ClipCrossfade> crossfade = std::nullopt) {
    return Segment{index, frames, crossfade, frames};
}

using Section = AuditionPlan::Section;

// Segments 0 ..< 100, 100 ..< 250 and 400 ..< 500: a deleted gap between the second and third.
const std::vector<Segment> withGap = {segment(0, {0, 100}), segment(1, {100, 250}), segment(2, {400, 500})};

}  // namespace

// Pieces that touch are merged and take the first index and a merged naming range, whereas a
// clipped piece that stays alone keeps its full one. The range 50 to 450 gives 50 to 250 with the
// same naming range, then 400 to 450 still named by 400 to 500. The first is 200 frames long, so
// the second has offset 200 and the plan has 250 frames.
TEST(AuditionPlan, BuildsSectionsFromSegmentsInARange) {
    // The fade covers frames 100 up to 110. A start at 105 still meets it and keeps it with its
    // original range, not cut to 105; a start at 120 is past it, so the segment loses the fade and
    // can merge with the next one.
    const ClipCrossfade fade{{100, 110}, 20};
    const std::vector<Segment> faded = {segment(0, {0, 100}), segment(1, {100, 250}, fade), segment(2, {250, 300})};
    struct Case {
        const char* name;
        std::vector<Segment> segments;
        FrameRange range;
        std::vector<Section> sections;
        std::uint64_t frameCount;
    };
    const std::vector<Case> cases = {
        {"no segments", {}, {0, 1000}, {}, 0},
        {"range meeting no segment", withGap, {250, 400}, {}, 0},
        {"empty range", withGap, {50, 50}, {}, 0},
        {"contiguous pieces merge, a gap starts a section",
         withGap,
         {0, 500},
         {{Segment{0, {0, 250}, std::nullopt, {0, 250}}, 0}, {Segment{2, {400, 500}, std::nullopt, {400, 500}}, 250}},
         350},
        {"clipped to the range, the last piece keeps its own naming range",
         withGap,
         {50, 450},
         {{Segment{0, {50, 250}, std::nullopt, {50, 250}}, 0}, {Segment{2, {400, 450}, std::nullopt, {400, 500}}, 200}},
         250},
        {"a crossfaded segment starts its own section and absorbs nothing after it",
         faded,
         {0, 300},
         {{segment(0, {0, 100}), 0}, {segment(1, {100, 250}, fade), 100}, {segment(2, {250, 300}), 250}},
         300},
        {"a range starting inside the fade keeps it whole",
         faded,
         {105, 300},
         {{Segment{1, {105, 250}, fade, {100, 250}}, 0}, {segment(2, {250, 300}), 145}},
         195},
        {"a range starting after the fade drops it, and the pieces merge",
         faded,
         {120, 300},
         {{Segment{1, {120, 300}, std::nullopt, {120, 300}}, 0}},
         180},
        {"an empty incoming range is no crossfade",
         {segment(0, {0, 100}), segment(1, {100, 200}, ClipCrossfade{{150, 150}, 0})},
         {0, 200},
         {{Segment{0, {0, 200}, std::nullopt, {0, 200}}, 0}},
         200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AuditionPlan plan(c.segments, c.range.lower, c.range.upper);
        EXPECT_EQ(plan.sections, c.sections);
        EXPECT_EQ(plan.frameCount, c.frameCount);
    }
}

// No manual list and an empty one are different: nullopt plays the whole recording as one section,
// while an empty list means that nothing was kept. A recording of 0 frames gives no section rather
// than an empty one.
TEST(AuditionPlan, WholeRecordingWithoutAManualList) {
    const AuditionPlan whole(1000, std::nullopt);
    EXPECT_EQ(whole.sections, (std::vector<Section>{{segment(0, {0, 1000}), 0}}));
    EXPECT_EQ(whole.frameCount, 1000u);
    EXPECT_TRUE(AuditionPlan(1000, std::vector<Segment>{}).sections.empty());
    EXPECT_TRUE(AuditionPlan(0, std::nullopt).sections.empty());
    // A manual list is clipped to the recording.
    EXPECT_EQ(AuditionPlan(450, withGap).frameCount, 300u);

    // An automatic plan is contiguous and without crossfades: one section over the whole recording.
    const AuditionPlan automatic(SegmentPlanner::plan(480000, 48000, 3, 1.5), 0, 480000);
    EXPECT_EQ(automatic.sections, (std::vector<Section>{{segment(0, {0, 480000}), 0}}));
}

// Ranges are half-open, so offset 249 is the last in section 0 and 250 the first in section 1, at
// source frame 400. From the plan's end at 350 on, the index equals the number of sections and the
// source frame stays at the last section's end, 500. The way back is no exact inverse: the removed
// frames 250 to 399 share offset 250 with frame 400.
TEST(AuditionPlan, MapsOffsetsAndSourceFramesAtSectionBoundaries) {
    const AuditionPlan plan(withGap, 0, 500);
    // Shows that values far past the end are clamped and do not wrap around in a sum.
    const std::uint64_t far = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        std::uint64_t offset;
        std::int64_t section;
        std::uint64_t source;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 0},
                                           {99, 0, 99},
                                           {100, 0, 100},
                                           {249, 0, 249},
                                           {250, 1, 400},
                                           {349, 1, 499},
                                           {350, 2, 500},
                                           {far, 2, 500}}) {
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(plan.sectionIndex(c.offset), c.section);
        EXPECT_EQ(plan.sourceFrame(c.offset), c.source);
    }
    struct Back {
        std::uint64_t source;
        std::uint64_t offset;
    };
    for (const Back& c : std::vector<Back>{{0, 0},
                                           {249, 249},
                                           {250, 250},  // the removed gap maps to the next kept frame
                                           {300, 250},
                                           {399, 250},
                                           {400, 250},
                                           {450, 300},
                                           {499, 349},
                                           {500, 350},
                                           {far, 350}}) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(plan.offset(c.source), c.offset);
    }

    // A frame before the first section maps to its start.
    const AuditionPlan late(withGap, 120, 500);
    EXPECT_EQ(late.offset(10), 0u);
    EXPECT_EQ(late.sourceFrame(0), 120u);

    // Without a section there is no last end to clamp to, so the results are 0 for near and far
    // values alike.
    const AuditionPlan empty(std::vector<Segment>{}, 0, 100);
    for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{5}, far}) {
        EXPECT_EQ(empty.sectionIndex(at), 0);
        EXPECT_EQ(empty.sourceFrame(at), 0u);
        EXPECT_EQ(empty.offset(at), 0u);
    }
}

// The first section takes 2^63 frames, which leaves 2^63 - 1 up to the 64-bit maximum. The second
// is cut by one frame to fit, and the third finds no room and is left out. A plain sum would wrap
// to 0 after two sections.
TEST(AuditionPlan, TimelineBeyondSixtyFourBitsStopsInsteadOfWrapping) {
    // Only an arbitrary overlapping list can get here; the offsets must stay ordered.
    const std::uint64_t half = std::uint64_t{1} << 63;
    const std::vector<Segment> overlapping = {segment(0, {0, half}), segment(1, {0, half}), segment(2, {0, half})};
    const AuditionPlan plan(overlapping, 0, half);
    EXPECT_EQ(plan.frameCount, std::numeric_limits<std::uint64_t>::max());
    // The test has to stop here if the size is wrong, because the next lines access section 1.
    ASSERT_EQ(plan.sections.size(), 2u);
    EXPECT_EQ(plan.sections[1].offset, half);
    EXPECT_EQ(plan.sections[1].segment.frames, (FrameRange{0, half - 1}));
}

// An offset range is handed out as source ranges, one for each section it meets. 240 to 260
// crosses the join at 250, so it gives 240 to 250 and 400 to 410. The second piece reports index 2
// because segment 1 was merged into the section with index 0.
TEST(AuditionPlan, WalksTheSectionsOfAnOffsetRange) {
    const AuditionPlan plan(withGap, 0, 500);
    std::vector<std::pair<std::int64_t, FrameRange>> pieces;
    const auto collect = [&](const Section& s, FrameRange frames) { pieces.emplace_back(s.segment.index, frames); };
    EXPECT_TRUE(plan.forEachPiece({240, 260}, collect));
    EXPECT_EQ(pieces, (std::vector<std::pair<std::int64_t, FrameRange>>{{0, {240, 250}}, {2, {400, 410}}}));
    pieces.clear();
    // The plan has 350 frames, so a range up to 351 is not fully covered and gives false. An empty
    // range inside the plan gives true.
    EXPECT_FALSE(plan.forEachPiece({340, 351}, collect));
    EXPECT_TRUE(plan.forEachPiece({10, 10}, collect));
}

// The choice of all channels appears from three channels on and comes first, followed by
// neighbouring pairs that start at even channels and then by single channels, written as a channel
// paired with itself. With an odd count the last channel has no partner, so the fifth of 5 is
// offered only alone. Zero and negative counts offer nothing.
TEST(Monitor, OffersChoicesForAChannelCount) {
    const Monitor all = Monitor::all();
    const auto p = Monitor::pair;
    struct Case {
        std::int64_t channels;
        std::vector<Monitor> options;
    };
    const std::vector<Case> cases = {
        {-1, {}},
        {0, {}},
        {1, {p(0, 0)}},
        {2, {p(0, 1), p(0, 0), p(1, 1)}},
        {3, {all, p(0, 1), p(0, 0), p(1, 1), p(2, 2)}},
        {4, {all, p(0, 1), p(2, 3), p(0, 0), p(1, 1), p(2, 2), p(3, 3)}},
        {5, {all, p(0, 1), p(2, 3), p(0, 0), p(1, 1), p(2, 2), p(3, 3), p(4, 4)}},
        {6, {all, p(0, 1), p(2, 3), p(4, 5), p(0, 0), p(1, 1), p(2, 2), p(3, 3), p(4, 4), p(5, 5)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        EXPECT_EQ(Monitor::options(c.channels), c.options);
    }
}

// Channels are stored from 0 and shown from 1. Equal sides give one number, and different sides
// keep their left-to-right order, even when it is descending. The largest value plus one needs an
// unsigned or wider type.
TEST(Monitor, LabelsCountChannelsFromOne) {
    const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    const std::vector<std::pair<Monitor, std::string>> cases = {
        {Monitor::all(), "全部声道"},
        {Monitor::pair(0, 0), "声道 1"},
        {Monitor::pair(2, 2), "声道 3"},
        {Monitor::pair(0, 1), "声道 1\u20132"},
        {Monitor::pair(9, 10), "声道 10\u201311"},
        {Monitor::pair(1, 0), "声道 2\u20131"},
        {Monitor::pair(largest, largest), "声道 9223372036854775808"},  // from a stored monitor; must not overflow
    };
    for (const auto& [monitor, label] : cases) EXPECT_EQ(monitor.label(), label);
}

// A pair is ordered, so swapping left and right gives a different monitor, and a channel paired
// with itself is not the same as all.
TEST(Monitor, CasesEqualityAndHashing) {
    EXPECT_EQ(Monitor::all(), Monitor::all());
    EXPECT_TRUE(Monitor::all().isAll());
    EXPECT_EQ(Monitor::all().kind(), Monitor::Case::all);
    EXPECT_EQ(Monitor::pair(2, 3).kind(), Monitor::Case::pair);
    EXPECT_EQ(Monitor::pair(2, 3).left(), 2);
    EXPECT_EQ(Monitor::pair(2, 3).right(), 3);
    EXPECT_NE(Monitor::pair(0, 1), Monitor::pair(1, 0));
    EXPECT_NE(Monitor::pair(0, 0), Monitor::all());
    // Four entries with one repeated leave three, which requires that equal monitors also have
    // equal hashes.
    const std::unordered_set<Monitor> set = {Monitor::all(), Monitor::pair(0, 1), Monitor::pair(0, 1), Monitor::pair(1, 0)};
    EXPECT_EQ(set.size(), 3u);
    EXPECT_EQ(Monitor::pair(4, 4).id(), Monitor::pair(4, 4));
}

// A monitor is written as an object whose single key names the case, with the channels under _0
// and _1 and an empty object for all. Reading does not depend on key order and ignores unknown
// keys, both beside the case and inside it.
TEST(MonitorJson, KeyedForm) {
    EXPECT_EQ(Json(Monitor::pair(0, 1)).dump(), R"({"pair":{"_0":0,"_1":1}})");
    EXPECT_EQ(Json(Monitor::all()).dump(), R"({"all":{}})");

    const std::vector<std::pair<const char*, Monitor>> read = {
        {R"({"pair":{"_0":0,"_1":1}})", Monitor::pair(0, 1)},
        {R"({"pair":{"_1":-2,"_0":30,"x":true}})", Monitor::pair(30, -2)},  // channels are not validated here
        {R"({"all":{}})", Monitor::all()},
        {R"({"all":{},"x":1})", Monitor::all()},
        {R"({"all":{"ignored":[1,2]}})", Monitor::all()},
    };
    for (const auto& [text, monitor] : read) EXPECT_EQ(json::parse(text).get<Monitor>(), monitor) << text;
}

// Only the names pair and all count towards the one expected key: an empty object and an unknown
// name give zero, both names together give two, and the message is the same.
TEST(MonitorJson, RefusesWithoutExactlyOneCase) {
    for (const char* text : {R"({})", R"({"pair":{"_0":0,"_1":1},"all":{}})", R"({"x":{"_0":0,"_1":1}})"}) {
        SCOPED_TRACE(text);
        try {
            json::parse(text).get<Monitor>();
            // Without this line a text that decodes would pass unnoticed, since the message is
            // checked only in the handler.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.description, "Invalid number of keys found, expected one.");
        }
    }
    // These fail on the content or because the text is no object at all: a missing channel, a
    // fraction, an array or null where an object belongs, or 9223372036854775808, one above the
    // largest signed 64-bit value. Just the error type is fixed here, not the message.
    for (const char* text : {R"({"pair":{"_0":1}})", R"({"pair":{"_0":1.5,"_1":0}})", R"({"pair":[0,1]})",
                             R"({"pair":{"_0":0,"_1":9223372036854775808}})", R"({"all":null})", R"({"all":1})",
                             R"("all")", R"([])"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(json::parse(text).get<Monitor>(), DecodingError);
    }
}
