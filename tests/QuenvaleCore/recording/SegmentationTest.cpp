/*
 * Checks how a recording is cut into segments and how those segments are stored as JSON.
 * SegmentPlanner::plan turns a frame count, a sample rate and two lengths in seconds into frame
 * ranges, and segments() either calls on that plan or returns the whole recording, depending on
 * the mode. Further tests cover the rule by which Segment::built keeps or drops a crossfade, and
 * the equality, hash and derived values of a segment. The JSON tests fix the exact text written,
 * the variations accepted on reading and the forms refused with DecodingError. Ranges are
 * half-open: the upper frame is not part of the segment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "QuenvaleCore/recording/Segmentation.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/ThrownMessage.h"

using namespace quenvale;
using namespace quenvale::test;

namespace {

constexpr const char* invalidPlan = "请输入有效的分段时长和短尾阈值。";
// The limit is inclusive: 100,000 pieces are planned and 100,001 raise this message.
constexpr const char* tooManyPieces = "单条录音会产生超过 100,000 段。请增大分段时长。";
constexpr const char* missingNumbers = "请输入分段时长和短尾秒数。";

// The pieces as ranges, after checking the fields every planned segment shares.
std::vector<FrameRange> ranges(const std::vector<Segment>& segments) {
    std::vector<FrameRange> out;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // These are non-fatal checks, so a wrong field is reported and the ranges are still
        // returned for the caller's own comparison.
        EXPECT_EQ(segments[i].index, static_cast<std::int64_t>(i));
        EXPECT_FALSE(segments[i].crossfade);
        EXPECT_EQ(segments[i].namingRange, segments[i].frames);
        out.push_back(segments[i].frames);
    }
    return out;
}

// One call of the planner with its outcome. An error text means the call must throw it. With
// neither an error nor pieces, the test looks at the piece count and the last range instead of a
// full list.
struct PlanCase {
    const char* name;
    std::uint64_t frames;
    std::uint32_t rate;
    double target;
    double tail;
    std::vector<FrameRange> pieces;  // expected when `error` is empty
    std::string error = "";
};

}  // namespace

TEST(SegmentPlanner, PlansByTargetLengthWithShortTail) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The target is rounded to whole frames and the tail threshold is rounded up. A remainder
    // shorter than the threshold joins the piece before it: 480000 frames cut at 144000 leave
    // 48000, which is below 1.5 s = 72000 and is merged, but equals 1 s = 48000 and then stands
    // alone. Validity is judged after the conversion to frames: a target of 0.00001 s is 0.48
    // frames, rounds to 0 and is refused, while a tail of -0.000001 s rounds up to zero and is
    // accepted. The longest recording must be refused from its computed piece count, since such a
    // list could never be built.
    const std::vector<PlanCase> cases = {
        {"short tail merged into the last piece", 480000, 48000, 3, 1.5, {{0, 144000}, {144000, 288000}, {288000, 480000}}},
        {"tail at the threshold stands alone", 480000, 48000, 3, 1, {{0, 144000}, {144000, 288000}, {288000, 432000}, {432000, 480000}}},
        {"no threshold keeps every remainder", 480000, 48000, 3, 0, {{0, 144000}, {144000, 288000}, {288000, 432000}, {432000, 480000}}},
        {"shorter than the target and the tail", 1000, 1000, 2, 5, {{0, 1000}}},
        {"exact multiple", 480000, 48000, 2, 10, {{0, 96000}, {96000, 192000}, {192000, 288000}, {288000, 384000}, {384000, 480000}}},
        {"remainder equal to the tail in frames", 10, 1, 3, 1, {{0, 3}, {3, 6}, {6, 9}, {9, 10}}},
        {"target of 2.5 frames rounds half away from zero", 7, 2, 1.25, 0, {{0, 3}, {3, 6}, {6, 7}}},
        {"tail of 1.2 frames rounds up to 2", 7, 1, 3, 1.2, {{0, 3}, {3, 7}}},
        {"tail just below zero counts as zero", 144001, 48000, 3, -0.000001, {{0, 144000}, {144000, 144001}}},
        {"exactly 100,000 pieces", 100000, 1, 1, 0, std::vector<FrameRange>()},
        {"100,001 pieces", 100001, 1, 1, 0, {}, tooManyPieces},
        {"longest recording, one-frame target", std::numeric_limits<std::uint64_t>::max(), 1, 1, 0, {}, tooManyPieces},
        {"no frames", 0, 48000, 3, 1, {}, invalidPlan},
        {"zero target", 1000, 48000, 0, 1, {}, invalidPlan},
        {"negative target", 1000, 48000, -3, 1, {}, invalidPlan},
        {"target rounding to no frames", 1000, 48000, 0.00001, 1, {}, invalidPlan},
        {"target beyond 64 bits", 1000, 48000, 1e20, 1, {}, invalidPlan},
        {"target not a number", 1000, 48000, nan, 1, {}, invalidPlan},
        {"infinite target", 1000, 48000, inf, 1, {}, invalidPlan},
        {"tail of minus one frame", 1000, 48000, 3, -1.0 / 48000, {}, invalidPlan},
        {"tail not a number", 1000, 48000, 3, nan, {}, invalidPlan},
        {"tail beyond 64 bits", 1000, 48000, 3, 1e20, {}, invalidPlan},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.error.empty()) {
            EXPECT_EQ(thrownMessage([&] { SegmentPlanner::plan(c.frames, c.rate, c.target, c.tail); }), c.error);
            continue;
        }
        const auto planned = SegmentPlanner::plan(c.frames, c.rate, c.target, c.tail);
        if (c.pieces.empty()) {  // only the count matters
            ASSERT_EQ(planned.size(), 100000u);
            EXPECT_EQ(planned.back().frames, (FrameRange{99999, 100000}));
            // Called for the field checks inside it; the returned list is not needed here.
            ranges(planned);
            continue;
        }
        EXPECT_EQ(ranges(planned), c.pieces);
    }
}

TEST(RecordingMode, GivesTheAutomaticListOfItsMode) {
    // Frame count and sample rate are all that is set. The recording has no file behind it, so
    // making the list must not need one.
    WaveFile wave;
    wave.frameCount = 480000;
    wave.format.sampleRate = 48000;

    // Renaming needs no numbers: the result is one segment over the whole recording, whose naming
    // range equals its frames.
    const auto whole = segments(RecordingMode::renameOnly, wave, std::nullopt, std::nullopt);
    EXPECT_EQ(whole, (std::vector<Segment>{Segment{0, {0, 480000}, std::nullopt, {0, 480000}}}));
    EXPECT_EQ(segments(RecordingMode::split, wave, 3.0, 1.5), SegmentPlanner::plan(480000, 48000, 3, 1.5));

    // Leaving out either number is enough for the missing-numbers message, which differs from the
    // one for numbers that are present but unusable.
    const std::vector<std::pair<std::optional<double>, std::optional<double>>> missing = {
        {std::nullopt, 1.0}, {3.0, std::nullopt}, {std::nullopt, std::nullopt}};
    for (const auto& numbers : missing)
        EXPECT_EQ(thrownMessage([&] { segments(RecordingMode::split, wave, numbers.first, numbers.second); }), missingNumbers);

    // An empty recording cannot be split, so the planner's error comes through. Renaming still
    // works and gives one empty segment.
    wave.frameCount = 0;
    EXPECT_EQ(thrownMessage([&] { segments(RecordingMode::split, wave, 3.0, 1.0); }), invalidPlan);
    EXPECT_EQ(segments(RecordingMode::renameOnly, wave, std::nullopt, std::nullopt).front().frames, (FrameRange{0, 0}));
}

TEST(Segment, KeepsACrossfadeOnlyWhileItsIncomingFramesOverlap) {
    struct Case {
        const char* name;
        FrameRange incoming;
        FrameRange frames;
        bool survives;
    };
    // A crossfade survives when its incoming range and the segment share at least one frame: {199,
    // 260} and {100, 200} share frame 199, whereas {90, 100} merely touches the start. Empty
    // ranges need care, because 150 < 200 and 100 < 150 both hold for {150, 150}, so comparing the
    // bounds crosswise would wrongly report an overlap.
    const std::vector<Case> cases = {
        {"head of the segment", {100, 110}, {100, 200}, true},
        {"reaching in from before", {90, 110}, {100, 200}, true},
        {"covering the whole segment", {50, 300}, {100, 200}, true},
        {"last frame only", {199, 260}, {100, 200}, true},
        {"ending where the segment starts", {90, 100}, {100, 200}, false},
        {"starting where the segment ends", {200, 210}, {100, 200}, false},
        {"empty incoming range inside", {150, 150}, {100, 200}, false},
        {"empty segment", {100, 110}, {100, 100}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 7 is the outgoing start. It plays no part in the overlap rule, but must come through
        // unchanged.
        const ClipCrossfade fade{c.incoming, 7};
        const Segment built = Segment::built(3, c.frames, fade, {0, 400});
        EXPECT_EQ(built.index, 3);
        EXPECT_EQ(built.frames, c.frames);
        EXPECT_EQ(built.namingRange, (FrameRange{0, 400}));
        // A surviving crossfade is stored whole, never clipped to the frames.
        EXPECT_EQ(built.crossfade, c.survives ? std::optional(fade) : std::nullopt);
    }
}

TEST(Segment, DerivedValuesAndEquality) {
    const Segment plain{2, {100, 250}, std::nullopt, {100, 250}};
    EXPECT_EQ(plain.frameCount(), 150u);
    // The id is the start frame, 100, and not the index, 2.
    EXPECT_EQ(plain.id(), 100u);
    Segment faded = plain;
    faded.crossfade = ClipCrossfade{{100, 110}, 40};
    EXPECT_NE(plain, faded);
    Segment otherFade = faded;
    // Differs from faded in the outgoing start alone, so the next checks show that this nested
    // field counts in both equality and the hash.
    otherFade.crossfade->outgoingStart = 41;
    EXPECT_NE(faded, otherFade);
    EXPECT_NE(std::hash<Segment>{}(faded), std::hash<Segment>{}(otherFade));
    // Equal segments must have equal hashes, or lookups in unordered containers would miss them.
    EXPECT_EQ(std::hash<Segment>{}(faded), std::hash<Segment>{}(Segment(faded)));
}

TEST(SegmentJson, WritesSortedKeysAndReadsBack) {
    struct Case {
        Segment segment;
        const char* text;
    };
    // Keys are written in alphabetical order without spaces, and an absent crossfade is left out
    // rather than written as null. The upper bound 18446744073709551615 is the largest 64-bit
    // value; passing it through a double would change it.
    const std::vector<Case> cases = {
        {{0, {0, 10}, std::nullopt, {0, 10}}, R"({"frames":[0,10],"index":0,"namingRange":[0,10]})"},
        {{1, {5, 20}, ClipCrossfade{{5, 8}, 2}, {0, 20}},
         R"({"crossfade":{"incoming":[5,8],"outgoingStart":2},"frames":[5,20],"index":1,"namingRange":[0,20]})"},
        {{99999, {0, 18446744073709551615u}, std::nullopt, {3, 4}},
         R"({"frames":[0,18446744073709551615],"index":99999,"namingRange":[3,4]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Json(c.segment).dump(), c.text);
        EXPECT_EQ(json::parse(c.text).get<Segment>(), c.segment);
    }
    EXPECT_EQ(Json(RecordingMode::split).dump(), R"("split")");
    EXPECT_EQ(Json(RecordingMode::renameOnly).dump(), R"("renameOnly")");
}

TEST(SegmentJson, ReadsLeniently) {
    const Segment expected{4, {10, 20}, std::nullopt, {10, 20}};
    // A null crossfade counts as absent, unknown keys are ignored, and so are array elements after
    // the second: [10,20,30] reads as {10, 20}.
    const std::vector<const char*> accepted = {
        R"({"index":4,"frames":[10,20],"namingRange":[10,20],"crossfade":null})",
        R"({"index":4,"frames":[10,20,30],"namingRange":[10,20],"extra":true})",
    };
    for (const char* text : accepted) EXPECT_EQ(json::parse(text).get<Segment>(), expected) << text;
    // Decoding does not apply the crossfade rule: a stored crossfade is read as it stands.
    const auto stored = json::parse(
        R"({"index":0,"frames":[10,20],"namingRange":[10,20],"crossfade":{"incoming":[50,60],"outgoingStart":1}})");
    // Segment::built would drop this crossfade, since {50, 60} shares no frame with {10, 20}.
    EXPECT_EQ(stored.get<Segment>().crossfade, (ClipCrossfade{{50, 60}, 1}));
    EXPECT_EQ(json::parse(R"("renameOnly")").get<RecordingMode>(), RecordingMode::renameOnly);
}

TEST(SegmentJson, RefusesMalformedForms) {
    // Each text is well-formed JSON, so the refusal concerns its content. The required keys are
    // index, frames and namingRange, and a crossfade needs both of its own fields. Bounds must be
    // whole, non-negative, in order and within 64 bits; 18446744073709551616 is one too large.
    const std::vector<const char*> refusedSegments = {
        R"({"frames":[10,20],"namingRange":[10,20]})",
        R"({"index":4,"namingRange":[10,20]})",
        R"({"index":4,"frames":[10,20]})",
        R"({"index":1.5,"frames":[10,20],"namingRange":[10,20]})",
        R"({"index":4,"frames":[20,10],"namingRange":[10,20]})",
        R"({"index":4,"frames":[10],"namingRange":[10,20]})",
        R"({"index":4,"frames":[-1,20],"namingRange":[10,20]})",
        R"({"index":4,"frames":[1.5,20],"namingRange":[10,20]})",
        R"({"index":4,"frames":[10,18446744073709551616],"namingRange":[10,20]})",
        R"({"index":4,"frames":{"lower":1,"upper":2},"namingRange":[10,20]})",
        R"({"index":4,"frames":[10,20],"namingRange":[10,20],"crossfade":{"incoming":[1,2]}})",
        R"({"index":4,"frames":[10,20],"namingRange":[10,20],"crossfade":{"outgoingStart":1}})",
        R"({"index":4,"frames":[10,20],"namingRange":[10,20],"crossfade":{"incoming":[1,2],"outgoingStart":-1}})",
        R"([4,[10,20],[10,20]])",
    };
    for (const char* text : refusedSegments) {
        SCOPED_TRACE(text);
        EXPECT_THROW(json::parse(text).get<Segment>(), DecodingError);
    }
    // Mode names are case-sensitive, so "Split" is refused although "split" is valid.
    for (const char* text : {R"("Split")", R"("")", R"(1)", R"(null)"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(json::parse(text).get<RecordingMode>(), DecodingError);
    }
}
