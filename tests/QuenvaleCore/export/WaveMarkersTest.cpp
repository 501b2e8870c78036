/*
 * Checks how the cue points, labels and sampler loops of a WAV file are carried over when only a
 * segment of its frames is exported. Constructing WaveMarkers reads the cue chunks and yields the
 * rewritten payloads plus a map of surviving cue identifiers to their new offsets. The labels
 * method then filters a label list by that map, while samplerLoops needs just the segment. The
 * tests use one segment, and compare rewritten bytes whole with payloads built by the same helpers
 * as the input, so a wrong count or a lost trailing byte shows up. Broken input has to be refused
 * with the exact message.
 */
#include "QuenvaleCore/export/WaveMarkers.h"

#include <gtest/gtest.h>

#include "ExportTestKit.h"
#include "support/MarkerChunks.h"
#include "support/ThrownMessage.h"

namespace quenvale {
namespace {

using test::CuePoint;
using test::cuePayload;
using test::thrownMessage;
using test::labelData;
using test::listPayload;
using test::Recording;
using test::SampleLoop;
using test::samplerPayload;
using test::Subchunk;
using test::textRangeData;

// The end is exclusive: frame 199 is the last one inside and 200 is already out. Rebasing
// subtracts 100, so surviving offsets run from 0 to 99.
constexpr FrameRange segment{100, 200};

test::WavBuilder monoSource() {
    return test::simpleWav(1, 48000, 16, 1000);
}

struct CueCase {
    std::string name;
    std::vector<Bytes> cueChunks;  // payloads of the "cue " chunks, in file order
    std::vector<Bytes> expected;   // rewritten payloads, same order
    // Cue identifier to sample offset counted from the segment's start, gathered over all cue
    // chunks of the case.
    std::map<std::uint32_t, std::uint64_t> kept;
};

TEST(WaveMarkers, RebasesCuePointsInsideTheSegmentAndDropsTheOthers) {
    // Three bytes cannot be taken for another 24-byte point, so they must be carried over as they
    // are.
    const Bytes tail = {0xDE, 0xAD, 0xBE};
    // In the first case the point has position 150 and sample offset 100. The offset alone decides
    // whether it survives, and 100 - 100 = 0 then goes into both fields.
    const std::vector<CueCase> cases = {
        {"a point at the first frame gets position and offset 0",
         {cuePayload({{1, 150, 100}})},
         {cuePayload({{1, 0, 0}})},
         {{1, 0}}},
        {"position 0 stays 0, the offset is rebased",
         {cuePayload({{7, 0, 150}})},
         {cuePayload({{7, 0, 50}})},
         {{7, 50}}},
        {"a non-zero position is replaced by the rebased offset",
         {cuePayload({{2, 999, 120}})},
         {cuePayload({{2, 20, 20}})},
         {{2, 20}}},
        {"points before the segment and at its end are dropped, the last frame survives",
         {cuePayload({{1, 99, 99}, {2, 200, 200}, {3, 199, 199}, {4, 5000, 4000}})},
         {cuePayload({{3, 99, 99}})},
         {{3, 99}}},
        {"no point inside: a count of 0 and the bytes after the declared points",
         {cuePayload({{1, 10, 10}}, tail)},
         {cuePayload({}, tail)},
         {}},
        {"bytes after the declared points stay, also behind surviving points",
         {cuePayload({{1, 0, 100}, {2, 0, 300}}, tail)},
         {cuePayload({{1, 0, 0}}, tail)},
         {{1, 0}}},
        {"an empty cue chunk stays empty",
         {cuePayload({})},
         {cuePayload({})},
         {}},
        {"every cue chunk gets its own payload; a repeated identifier keeps the later point",
         {cuePayload({{5, 0, 110}}), cuePayload({{5, 0, 180}, {6, 0, 10}})},
         {cuePayload({{5, 0, 10}}), cuePayload({{5, 0, 80}})},
         {{5, 80}}},
    };
    for (const CueCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::WavBuilder b = monoSource();
        for (const Bytes& payload : c.cueChunks) b.chunk("cue ", payload);
        Recording source(dir, b);
        ReadHandle reader = source.wave.openSource();
        const WaveMarkers markers(source.wave, reader, segment);

        // Payloads are keyed by the chunk's offset in the source file. The plain recording already
        // holds two chunks, so the first added cue chunk has index 2 and a second one index 3.
        std::map<std::uint64_t, Bytes> expected;
        for (std::size_t i = 0; i < c.expected.size(); ++i) expected[source.offset(2 + i)] = c.expected[i];
        EXPECT_EQ(markers.cuePayloads, expected);
        // The map is shared by all cue chunks while each payload is separate: identifier 5 is
        // written as 10 in the first chunk and 80 in the second, and the map ends up with 80.
        EXPECT_EQ(markers.keptCues, c.kept);
        EXPECT_EQ(markers.segment, segment);
    }
}

TEST(WaveMarkers, UnchangedFieldsOfASurvivingPointPassThrough) {
    // The 24 bytes of a point are copied whole: only position and sample offset change.
    test::TempDir dir;
    Bytes cue = cuePayload({{0xA1B2C3D4, 130, 130}});
    Recording source(dir, monoSource().chunk("cue ", cue));
    ReadHandle reader = source.wave.openSource();
    const WaveMarkers markers(source.wave, reader, segment);
    const Bytes& out = markers.cuePayloads.at(source.offset(2));
    // A 4-byte count and one 24-byte point. The reads below go up to byte 27, so a shorter payload
    // must end the test here.
    ASSERT_EQ(out.size(), 28u);
    EXPECT_EQ(loadLE<std::uint32_t>(out, 4), 0xA1B2C3D4u);
    // Position at byte 8 and sample offset at byte 24 both become 130 - 100 = 30; the identifier
    // and the chunk name between them stay.
    EXPECT_EQ(loadLE<std::uint32_t>(out, 8), 30u);
    EXPECT_EQ(FourCC::fromBytes(out, 12), FourCC("data"));
    EXPECT_EQ(loadLE<std::uint32_t>(out, 24), 30u);
}

TEST(WaveMarkers, RefusesBrokenAndForeignCueChunks) {
    struct Case {
        std::string name;
        test::Chunk chunk;
        std::string message;
    };
    auto chunk = [](Bytes payload) {
        test::Chunk c;
        c.id = "cue ";
        c.payload = std::move(payload);
        return c;
    };
    test::Chunk oversized;
    // No payload is given, only a size, so the refusal must come from the size alone. Two bytes
    // over the limit keep the size even, which leaves padding out of the case.
    oversized.id = "cue ";
    oversized.sparseSize = editableMetadataLimit + 2;
    test::Chunk atLimit;
    atLimit.id = "cue ";
    atLimit.sparseSize = editableMetadataLimit;
    atLimit.sparseHead = cuePayload({{1, 0, 10, "slnt"}});
    // The foreign points lie at offsets 10 and 500, outside the segment, and are still refused: a
    // point is checked before it may be dropped. In the second case two points are declared, which
    // takes 4 + 2 × 24 = 52 bytes, but 28 are there.
    const std::vector<Case> cases = {
        {"fewer than 4 bytes", chunk({1, 0, 0}), incompleteCueMessage},
        {"too short for its declared points", chunk(cuePayload({{1, 0, 150}}, {}, 2)), incompleteCueMessage},
        {"a point in another chunk, outside the segment",
         chunk(cuePayload({{1, 0, 150}, {2, 0, 10, "slnt"}})), foreignCueMessage},
        {"a non-zero chunk start", chunk(cuePayload({{1, 0, 10, "data", 4}})), foreignCueMessage},
        {"a non-zero block start", chunk(cuePayload({{1, 0, 500, "data", 0, 8}})), foreignCueMessage},
        {"a chunk over 16 MiB", oversized, "cue  元数据块超过可编辑大小。"},
        // Read whole at the limit: its one point is refused, not its size.
        {"exactly 16 MiB is read", atLimit, foreignCueMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        Recording source(dir, monoSource().chunk(c.chunk));
        ReadHandle reader = source.wave.openSource();
        EXPECT_EQ(thrownMessage([&] { WaveMarkers(source.wave, reader, segment); }), c.message);
    }
}

// Markers as the plan builds them, with the kept cues given directly.
WaveMarkers markersKeeping(const test::TempDir& dir, std::map<std::uint32_t, std::uint64_t> kept) {
    Recording source(dir, monoSource(), "plain.wav");
    ReadHandle reader = source.wave.openSource();
    WaveMarkers markers(source.wave, reader, segment);
    // Replaces the empty map left by a recording without cue chunks. The recording and its reader
    // end with this function, so the callers' later calls work from what the markers themselves
    // hold.
    markers.keptCues = std::move(kept);
    return markers;
}

TEST(WaveMarkers, LabelsFollowTheirCuePoints) {
    struct Case {
        std::string name;
        std::map<std::uint32_t, std::uint64_t> kept;
        std::vector<Subchunk> in;
        std::vector<Subchunk> out;
    };
    // Five bytes and a pad byte of 0x77. It names no cue point, so it must pass with its pad byte
    // intact, whichever points are kept.
    const Subchunk file{"file", {1, 2, 3, 4, 5}, {}, true, 0x77};
    // A text range is measured from its point's rebased offset. Point 2 sits at 50 in a segment of
    // 100 frames, leaving room for 50: a length of 80 is cut to 50, while 30 ends at 80 and stays.
    const std::vector<Case> cases = {
        {"labels and notes of kept points stay, others go, other subchunks stay in order",
         {{1, 0}, {2, 50}},
         {{"labl", labelData(1, "one")}, {"labl", labelData(3, "gone")}, file, {"note", labelData(2, "two!")}},
         {{"labl", labelData(1, "one")}, file, {"note", labelData(2, "two!")}}},
        {"odd labels keep their own pad byte",
         {{1, 0}},
         {{"labl", labelData(1, "ab"), {}, true, 0x5A}},
         {{"labl", labelData(1, "ab"), {}, true, 0x5A}}},
        {"a text range past the segment's end is shortened to end at it",
         {{2, 50}},
         {{"ltxt", textRangeData(2, 80, "x")}},
         {{"ltxt", textRangeData(2, 50, "x")}}},
        {"a text range ending inside keeps its length",
         {{2, 50}},
         {{"ltxt", textRangeData(2, 30)}},
         {{"ltxt", textRangeData(2, 30)}}},
        {"a text range of a dropped point goes",
         {{2, 50}},
         {{"ltxt", textRangeData(9, 30)}},
         {}},
        {"a short text range keeps its bytes",
         {{2, 50}},
         {{"ltxt", {2, 0, 0, 0, 0xFF, 0xFF}}},
         {{"ltxt", {2, 0, 0, 0, 0xFF, 0xFF}}}},
        {"labels shorter than a cue identifier are not cue labels",
         {},
         {{"labl", {1, 2, 3}}, {"note", {}}},
         {{"labl", {1, 2, 3}}, {"note", {}}}},
        {"no kept point: every cue label goes",
         {},
         {{"labl", labelData(1, "one")}, file},
         {file}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const WaveMarkers markers = markersKeeping(dir, c.kept);
        EXPECT_EQ(markers.labels(listPayload("adtl", c.in)), listPayload("adtl", c.out));
    }
}

TEST(WaveMarkers, RefusesBrokenLabelLists) {
    struct Case {
        std::string name;
        Bytes list;
        std::string message;
    };
    Bytes shortHeader = listPayload("adtl", {{"labl", labelData(1, "a")}});
    // A header takes 8 bytes and only five follow the complete label, so the fault appears after
    // one subchunk has been read.
    shortHeader.insert(shortHeader.end(), {'n', 'o', 't', 'e', 0});
    const std::vector<Case> cases = {
        {"fewer than 8 bytes left for a header", shortHeader, incompleteLabelMessage},
        {"a subchunk running past the list", listPayload("adtl", {{"labl", labelData(1, "a"), 40}}), labelLengthMessage},
        {"the last odd subchunk without its pad byte",
         listPayload("adtl", {{"labl", labelData(1, "ab"), {}, false}}), labelLengthMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const WaveMarkers markers = markersKeeping(dir, {{1, 0}});
        EXPECT_EQ(thrownMessage([&] { markers.labels(c.list); }), c.message);
    }
}

TEST(WaveMarkers, SamplerLoopsMustLieWhollyInsideTheSegment) {
    struct Case {
        std::string name;
        std::vector<SampleLoop> in;
        std::vector<SampleLoop> out;
    };
    // A loop's end is its last frame, not the one after it, so 199 fits and becomes 99 while 200
    // does not. A loop of a single frame, 101 to 101, is valid and becomes 1 to 1.
    const std::vector<Case> cases = {
        {"a loop inside is rebased, its other fields unchanged",
         {{11, 1, 120, 150, 0x80000000, 3}},
         {{11, 1, 20, 50, 0x80000000, 3}}},
        {"a loop ending on the last frame survives, one ending at the end goes",
         {{1, 0, 100, 199}, {2, 0, 150, 200}},
         {{1, 0, 0, 99}}},
        {"a loop starting before the segment goes",
         {{1, 0, 99, 150}, {2, 0, 101, 101}},
         {{2, 0, 1, 1}}},
        {"a reversed loop goes",
         {{1, 0, 150, 120}},
         {}},
    };
    // Sampler data behind the loops must survive even when every loop before it is removed.
    const Bytes samplerData = {9, 8, 7};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const WaveMarkers markers = markersKeeping(dir, {});
        EXPECT_EQ(markers.samplerLoops(samplerPayload(c.in, samplerData)), samplerPayload(c.out, samplerData));
    }
}

TEST(WaveMarkers, RefusesSamplerChunksTooShortForTheirLoops) {
    test::TempDir dir;
    const WaveMarkers markers = markersKeeping(dir, {});
    Bytes truncated = samplerPayload({{1, 0, 120, 130}, {2, 0, 140, 150}});
    // The first loop is whole and the second lacks one byte; the chunk is refused instead of
    // keeping the first.
    truncated.resize(truncated.size() - 1);
    EXPECT_EQ(thrownMessage([&] { markers.samplerLoops(truncated); }), incompleteLoopsMessage);
    // Declares one loop but carries none.
    EXPECT_EQ(thrownMessage([&] { markers.samplerLoops(samplerPayload({}, {}, 1)); }), incompleteLoopsMessage);
}

}  // namespace
}  // namespace quenvale
