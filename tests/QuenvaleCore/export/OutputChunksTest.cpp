/*
 * Checks the list of output chunks that WaveExporter::outputChunks plans for a cut of a WAV file,
 * with or without an override of its start time. Each case writes a small source file into a
 * temporary directory, opens it as a Recording, runs the planner through planOf and compares the
 * result, order included, with a plan built by hand, or compares the message of the exception it
 * throws. In a plan, a chunk is either a byte range of the source or a new payload held in memory,
 * so the comparison also tells which chunks were rewritten. Expected plans address source chunks
 * by index, and index 0 is the fmt chunk.
 */
#include <gtest/gtest.h>

#include <limits>

#include "ExportTestKit.h"
#include "QuenvaleCore/export/WaveExporter.h"
#include "QuenvaleCore/export/WaveMarkers.h"
#include "support/MarkerChunks.h"
#include "support/ThrownMessage.h"

namespace quenvale {
namespace {

using test::CuePoint;
using test::cuePayload;
using test::chunk;
using test::thrownMessage;
using test::jobFor;
using test::labelData;
using test::listPayload;
using test::Recording;
using test::samplerPayload;
using WaveExporter::OutputChunk;

// Default length of the test recordings. A cut's upper bound is exclusive, so {0, frames} is the
// whole recording and {0, 999} already leaves out one frame.
constexpr std::uint64_t frames = 1000;
constexpr std::uint64_t maxU64 = std::numeric_limits<std::uint64_t>::max();

// Describes a chunk by its size and first bytes only, so a test can declare one larger than
// editableMetadataLimit, or over 4 GiB of audio, without building the payload in memory. The head
// supplies bytes the planner has to look at, such as the type of a LIST.
test::Chunk sparse(std::string id, std::uint64_t size, Bytes head = {}) {
    test::Chunk c;
    c.id = std::move(id);
    c.sparseSize = size;
    c.sparseHead = std::move(head);
    return c;
}

// Samples are two bytes wide, so the default 1000 mono frames make a 2000-byte data chunk.
test::Chunk audio(std::uint64_t frameCount = frames) {
    return chunk("data", test::pcmSamples(std::vector<std::int64_t>(frameCount, 0x1234), 2));
}

// A mono 16-bit recording at 48 kHz with the given chunks after its fmt chunk.
test::WavBuilder source(const std::vector<test::Chunk>& chunks, std::string container = "RIFF") {
    test::WavBuilder b(std::move(container));
    // fmt is added first and takes index 0, so the first chunk passed in is index 1 of the opened
    // recording. The expected plans rely on this numbering.
    b.fmt(test::pcmFormat(1, 48000, 16));
    for (const test::Chunk& c : chunks) b.chunk(c);
    return b;
}

// The planned copy of source chunk `i`, its own pad byte included.
OutputChunk copied(const Recording& r, std::size_t i) {
    // The id, size and padding flag come from the parsed recording, and at() throws if a plan
    // names an index the file doesn't have.
    const WaveChunk& c = r.wave.chunks.at(i);
    return OutputChunk::range(c.id, r.offset(i), c.size, c.hasPadding);
}

// Expected audio range for the 16-bit mono sources, where a frame is two bytes. Frames 100..<400
// start 200 bytes into the chunk and span 600 bytes. The length is even, so no pad byte is taken.
// An 8-bit source can't use this helper because of the factor 2.
OutputChunk data(const Recording& r, std::size_t i, FrameRange cut) {
    return OutputChunk::range(FourCC::audio(), r.offset(i) + cut.lower * 2, cut.count() * 2, false);
}

// A bext held in memory, used both for a rewritten source chunk and for one the planner adds.
// Either way 602 bytes are expected.
OutputChunk bextWith(std::uint64_t timeReference, std::size_t size = 602) {
    return OutputChunk::bytes(FourCC::bext(), test::bextPayload(timeReference, size));
}

// The parameter type fixes the payload at four bytes, and a wider count has to be limited before
// it gets here.
Bytes factOf(std::uint32_t count) { return littleEndian(count); }

std::vector<OutputChunk> planOf(const Recording& r, FrameRange cut, std::optional<std::uint64_t> override) {
    // Each call opens its own reader, so no read position carries over between plans. Exceptions
    // pass through to the caller, which the refusal cases depend on.
    ReadHandle reader = r.wave.openSource();
    return WaveExporter::outputChunks(jobFor(r.wave, cut, override), reader);
}

// Cue points 1, 2 and 3 at frames 50, 150 and 500 with a label each; loops over 120..180 and 600..700.
std::vector<test::Chunk> markedChunks() {
    // With fmt at 0, these become indexes 1 to 8: bext, fact, cue, adtl list, smpl, INFO list,
    // junk and data. The expected plans hard-code those numbers, so inserting or moving a chunk
    // here means renumbering them. The junk payload has three bytes, which gives the file a pad
    // byte, 0xAB, that a copy must keep.
    return {
        chunk("bext", test::bextPayload(48000)),
        chunk("fact", factOf(frames)),
        chunk("cue ", cuePayload({{1, 50, 50}, {2, 0, 150}, {3, 0, 500}})),
        chunk("LIST", listPayload("adtl", {{"labl", labelData(1, "one")},
                                           {"labl", labelData(2, "two")},
                                           {"labl", labelData(3, "three")}})),
        chunk("smpl", samplerPayload({{1, 0, 120, 180}, {2, 0, 600, 700}})),
        chunk("LIST", listPayload("INFO", {{"INAM", {'x', 0}}})),
        chunk("junk", {1, 2, 3}, 0xAB),
        audio(),
    };
}

// The plan of frames 100..<400 of the marked recording.
std::vector<OutputChunk> laterSegmentPlan(const Recording& r, std::uint64_t timeReference) {
    // The cut drops cue 1 at frame 50 and cue 3 at 500, and moves cue 2 from 150 to 50. Only label
    // 2 stays, since its cue does. The loop 120..180 becomes 20..80 and the one at 600 goes. The
    // fact count is 400 - 100 = 300. The time reference is a parameter because two cases differ
    // only there: 48000 + 100 = 48100 from the source, and 1000 + 100 = 1100 with an override.
    return {
        copied(r, 0),
        bextWith(timeReference),
        OutputChunk::bytes(FourCC::fact(), factOf(300)),
        OutputChunk::bytes(FourCC::cue(), cuePayload({{2, 0, 50}})),
        OutputChunk::bytes(FourCC::list(), listPayload("adtl", {{"labl", labelData(2, "two")}})),
        OutputChunk::bytes(FourCC::smpl(), samplerPayload({{1, 0, 20, 80}})),
        copied(r, 6),
        copied(r, 7),
        data(r, 8, {100, 400}),
    };
}

// One planning case, shared by two tests. The expected plan is a function because chunk offsets
// are known only once the source file has been written and opened.
struct PlanCase {
    std::string name;
    std::vector<test::Chunk> chunks;
    FrameRange cut;
    std::optional<std::uint64_t> override;
    std::function<std::vector<OutputChunk>(const Recording&)> expected;
};

TEST(OutputChunks, PlansEveryChunkInSourceOrder) {
    // The cases vary three things: whether the cut is the whole recording, whether it starts at
    // frame 0, and whether an override is given. Together these decide if a chunk is copied or
    // rebuilt.
    const std::vector<PlanCase> cases = {
        {"a whole recording copies every chunk", markedChunks(), {0, frames}, {},
         [](const Recording& r) {
             // Nothing is rebuilt here, not even fact or the markers, because their values still
             // hold for the full length.
             std::vector<OutputChunk> plan;
             for (std::size_t i = 0; i < 8; ++i) plan.push_back(copied(r, i));
             plan.push_back(data(r, 8, {0, frames}));
             return plan;
         }},
        {"a segment from frame 0 keeps the time reference, gets a new fact count and rebased markers",
         markedChunks(), {0, 400}, {},
         [](const Recording& r) {
             // The first frame is 0 and there is no override, so the time reference doesn't change
             // and bext stays a source range. The shorter length still forces a new fact count and
             // drops cue 3 at 500 and the loop at 600. The remaining markers keep their positions,
             // as the shift is 0.
             return std::vector<OutputChunk>{
                 copied(r, 0),
                 copied(r, 1),
                 OutputChunk::bytes(FourCC::fact(), factOf(400)),
                 OutputChunk::bytes(FourCC::cue(), cuePayload({{1, 50, 50}, {2, 0, 150}})),
                 OutputChunk::bytes(FourCC::list(), listPayload("adtl", {{"labl", labelData(1, "one")},
                                                                         {"labl", labelData(2, "two")}})),
                 OutputChunk::bytes(FourCC::smpl(), samplerPayload({{1, 0, 120, 180}})),
                 copied(r, 6),
                 copied(r, 7),
                 data(r, 8, {0, 400}),
             };
         }},
        {"a later segment moves the bext time reference by its first frame", markedChunks(), {100, 400}, {},
         [](const Recording& r) { return laterSegmentPlan(r, 48100); }},
        {"a start override replaces the base of the time reference", markedChunks(), {100, 400}, 1000,
         [](const Recording& r) { return laterSegmentPlan(r, 1100); }},
        {"a whole recording with an override rewrites only the time reference", markedChunks(), {0, frames}, 7,
         [](const Recording& r) {
             // The new time reference is 0 + 7. The loop starts at 2 because index 1, the source
             // bext, has been replaced.
             std::vector<OutputChunk> plan = {copied(r, 0), bextWith(7)};
             for (std::size_t i = 2; i < 8; ++i) plan.push_back(copied(r, i));
             plan.push_back(data(r, 8, {0, frames}));
             return plan;
         }},
        {"a recording without a time reference gets a fresh bext before its audio",
         {chunk("LIST", listPayload("INFO", {{"INAM", {'x', 0}}})), audio(), chunk("junk", {1, 2})}, {0, frames}, 5,
         [](const Recording& r) {
             // The added bext goes directly before the audio, not directly after fmt, so the INFO
             // list still precedes it. It has no source index, which leaves data at 2 and junk at
             // 3.
             return std::vector<OutputChunk>{copied(r, 0), copied(r, 1), bextWith(5), data(r, 2, {0, frames}),
                                             copied(r, 3)};
         }},
        {"the fresh bext holds the segment's first frame plus the override",
         {audio()}, {10, 20}, 5,
         [](const Recording& r) {
             // The override stands for the start of the recording, not of the segment: 5 + 10 =
             // 15.
             return std::vector<OutputChunk>{copied(r, 0), bextWith(15), data(r, 1, {10, 20})};
         }},
        {"without an override a recording without a time reference gets no bext",
         {audio()}, {10, 20}, {},
         [](const Recording& r) { return std::vector<OutputChunk>{copied(r, 0), data(r, 1, {10, 20})}; }},
        {"a short bext is copied when no override is asked for",
         {chunk("bext", Bytes(345, 0x11), 0x22), audio()}, {100, 200}, {},
         [](const Recording& r) { return std::vector<OutputChunk>{copied(r, 0), copied(r, 1), data(r, 2, {100, 200})}; }},
        {"an adtl list without a cue chunk is copied",
         {chunk("LIST", listPayload("adtl", {{"labl", labelData(1, "one")}})), audio()}, {100, 200}, {},
         [](const Recording& r) { return std::vector<OutputChunk>{copied(r, 0), copied(r, 1), data(r, 2, {100, 200})}; }},
        {"fact, LIST and smpl chunks too short to hold their fields are copied",
         {chunk("fact", {1, 2, 3}, 0x99), chunk("LIST", {'a', 'd', 't'}, 0x98), chunk("smpl", Bytes(35, 7), 0x97),
          audio()},
         {100, 200}, {},
         [](const Recording& r) {
             // Three bytes can't hold a 32-bit count or a four-character list type, and 35 is one
             // short of the 36-byte smpl header. All three sizes are odd, so the copies must also
             // carry the pad bytes.
             return std::vector<OutputChunk>{copied(r, 0), copied(r, 1), copied(r, 2), copied(r, 3),
                                             data(r, 4, {100, 200})};
         }},
        {"a whole recording copies playlists and wave lists",
         {chunk("plst", Bytes(16, 1)), chunk("LIST", listPayload("wavl", {})), audio()}, {0, frames}, {},
         [](const Recording& r) {
             // The same chunks are refused as soon as the cut is partial, as the next test shows.
             return std::vector<OutputChunk>{copied(r, 0), copied(r, 1), copied(r, 2), data(r, 3, {0, frames})};
         }},
        {"large chunks that are not rewritten are planned unread",
         {sparse("LIST", editableMetadataLimit + 2, {'I', 'N', 'F', 'O'}), sparse("fact", editableMetadataLimit + 2),
          audio()},
         {0, frames}, {},
         [](const Recording& r) {
             // Both chunks exceed the limit at which editableMetadata throws, so a plan comes back
             // only if neither goes through it. The full length leaves the fact count as it is.
             return std::vector<OutputChunk>{copied(r, 0), copied(r, 1), copied(r, 2), data(r, 3, {0, frames})};
         }},
        {"a large list of another type is copied in a partial segment",
         {sparse("LIST", editableMetadataLimit + 2, {'I', 'N', 'F', 'O'}), audio()}, {1, 2}, {},
         [](const Recording& r) { return std::vector<OutputChunk>{copied(r, 0), copied(r, 1), data(r, 2, {1, 2})}; }},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the recording, so it is destroyed after it and the directory outlasts
        // the opened file. Each case gets its own.
        test::TempDir dir;
        const Recording r(dir, source(c.chunks));
        const std::vector<OutputChunk> plan = planOf(r, c.cut, c.override);
        // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, with the trace
        // naming the one that failed.
        EXPECT_EQ(plan, c.expected(r));
    }
}

TEST(OutputChunks, RefusesWhatACutCannotCarry) {
    struct Case {
        std::string name;
        std::vector<test::Chunk> chunks;
        FrameRange cut;
        std::optional<std::uint64_t> override;
        std::string message;
    };
    // The overflow cases go just past the 64-bit range: maxU64 - 50 plus first frame 100, and
    // maxU64 plus first frame 1. The two-byte cue payload is too short for its 32-bit count, and
    // its message wins although a playlist comes earlier in the file. The last case ends at 1001,
    // one frame past the recording.
    const std::vector<Case> cases = {
        {"a short bext with an override", {chunk("bext", Bytes(345, 0)), audio()}, {0, frames}, 1,
         WaveExporter::shortBextMessage},
        {"a playlist in a partial segment", {chunk("plst", Bytes(16, 1)), audio()}, {0, 999}, {},
         WaveExporter::playlistMessage},
        {"a wave list in a partial segment", {chunk("LIST", listPayload("wavl", {})), audio()}, {1, frames}, {},
         WaveExporter::waveListMessage},
        {"the first refused chunk decides: playlist first",
         {chunk("plst", Bytes(16, 1)), chunk("LIST", listPayload("wavl", {})), audio()}, {1, 2}, {},
         WaveExporter::playlistMessage},
        {"the first refused chunk decides: wave list first",
         {chunk("LIST", listPayload("wavl", {})), chunk("plst", Bytes(16, 1)), audio()}, {1, 2}, {},
         WaveExporter::waveListMessage},
        {"a large wave list is refused by its type, not its size",
         {sparse("LIST", editableMetadataLimit + 2, {'w', 'a', 'v', 'l'}), audio()}, {1, 2}, {},
         WaveExporter::waveListMessage},
        {"a time reference past 64 bits", {chunk("bext", test::bextPayload(maxU64 - 50)), audio()}, {100, 200}, {},
         WaveExporter::sizeOverflowMessage},
        {"an override past 64 bits", {chunk("bext", test::bextPayload(0)), audio()}, {1, 2}, maxU64,
         WaveExporter::sizeOverflowMessage},
        {"an override past 64 bits in a fresh bext", {audio()}, {1, 2}, maxU64, WaveExporter::sizeOverflowMessage},
        {"a large bext", {sparse("bext", editableMetadataLimit + 2), audio()}, {1, 2}, {},
         "bext 元数据块超过可编辑大小。"},
        {"a large bext with an override", {sparse("bext", editableMetadataLimit + 2), audio()}, {0, frames}, 1,
         "bext 元数据块超过可编辑大小。"},
        {"a large iXML", {sparse("iXML", editableMetadataLimit + 2), audio()}, {1, 2}, {},
         "iXML 元数据块超过可编辑大小。"},
        {"a large fact", {sparse("fact", editableMetadataLimit + 2), audio()}, {1, 2}, {},
         "fact 元数据块超过可编辑大小。"},
        {"a large smpl", {sparse("smpl", editableMetadataLimit + 2), audio()}, {1, 2}, {},
         "smpl 元数据块超过可编辑大小。"},
        {"a large adtl list beside a cue chunk",
         {chunk("cue ", cuePayload({})), sparse("LIST", editableMetadataLimit + 2, {'a', 'd', 't', 'l'}), audio()},
         {1, 2}, {}, "LIST 元数据块超过可编辑大小。"},
        {"markers are built before the chunks are walked",
         {chunk("plst", Bytes(16, 1)), chunk("cue ", {1, 0}), audio()}, {1, 2}, {}, incompleteCueMessage},
        {"a segment past the recording", {audio()}, {10, frames + 1}, {}, WaveExporter::segmentRangeMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const Recording r(dir, source(c.chunks));
        // Only the planning happens inside the lambda. The recording is opened outside it, so an
        // error while parsing the source can't pass for the expected refusal.
        EXPECT_EQ(thrownMessage([&] { planOf(r, c.cut, c.override); }), c.message);
    }
}

TEST(OutputChunks, FactCountStopsAtThirtyTwoBits) {
    // An 8-bit mono recording of 2^32 + 4 frames, its audio a hole of the file.
    test::TempDir dir;
    // The audio is larger than a 32-bit chunk size can express, which is what RF64 exists for.
    test::WavBuilder b("RF64");
    b.fmt(test::pcmFormat(1, 48000, 8)).chunk("fact", factOf(0)).chunk(sparse("data", (1ull << 32) + 4));
    const Recording r(dir, b);
    struct Case {
        FrameRange cut;
        std::uint32_t fact;
    };
    // The counts are 2^32 + 2, which is held at 0xFFFFFFFF, then exactly 0xFFFFFFFF, and then
    // 0xFFFFFFFE, which must come through unchanged. The last two cuts end at 2^32 + 4, the end of
    // the recording.
    for (const Case& c : std::vector<Case>{{{0, (1ull << 32) + 2}, 0xFFFFFFFF},
                                           {{5, 0xFFFFFFFF + 5ull}, 0xFFFFFFFF},
                                           {{6, 0xFFFFFFFF + 5ull}, 0xFFFFFFFE}}) {
        const std::vector<OutputChunk> plan = planOf(r, c.cut, {});
        // The next lines index into the plan, so a wrong size has to stop the test here.
        ASSERT_EQ(plan.size(), 3u);
        EXPECT_EQ(plan[1], OutputChunk::bytes(FourCC::fact(), factOf(c.fact)));
        // A frame is one byte here, so frame numbers serve directly as byte offsets. The flag is
        // false even for the odd count 0xFFFFFFFF, since the range takes no pad byte from the
        // source.
        EXPECT_EQ(plan[2], OutputChunk::range(FourCC::audio(), r.offset(2) + c.cut.lower, c.cut.count(), false));
    }
}

TEST(OutputChunks, EditableMetadataReadsWholeChunksUpToTheLimit) {
    test::TempDir dir;
    Bytes head = {'h', 'e', 'a', 'd'};
    // The two junk chunks sit on either side of the boundary: exactly the limit is still read, one
    // byte more is refused.
    const Recording r(dir, source({sparse("junk", editableMetadataLimit, head), sparse("junk", editableMetadataLimit + 1),
                                   audio()}));
    ReadHandle reader = r.wave.openSource();
    const Bytes whole = WaveExporter::editableMetadata(r.wave.chunks[1], reader);
    // std::equal below reads four bytes from the result, so the size must be confirmed first.
    ASSERT_EQ(whole.size(), editableMetadataLimit);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), whole.begin()));
    // The message starts with the id of the refused chunk, here one that the planner itself just
    // copies.
    EXPECT_EQ(thrownMessage([&] { WaveExporter::editableMetadata(r.wave.chunks[2], reader); }), "junk 元数据块超过可编辑大小。");
}

// iXML text with a BEXT clock whose low half is `low`.
Bytes ixmlWithClock(const std::string& low) {
    // The high half is 0, so the clock's value is simply the low half. Using this for both source
    // and expectation also demands that the text around the number stays byte for byte the same.
    const std::string text = "<BWFXML><BEXT><BWF_TIME_REFERENCE_HIGH>0</BWF_TIME_REFERENCE_HIGH><BWF_TIME_REFERENCE_LOW>" +
                             low + "</BWF_TIME_REFERENCE_LOW></BEXT></BWFXML>";
    return Bytes(text.begin(), text.end());
}

TEST(OutputChunks, ShiftsEveryIXMLChunk) {
    const Bytes plain = {'<', 'B', 'W', 'F', 'X', 'M', 'L', '/', '>'};  // odd, no clock
    const std::vector<PlanCase> cases = {
        {"every iXML chunk of a later segment is shifted",
         {chunk("iXML", ixmlWithClock("1000")), audio(), chunk("iXML", ixmlWithClock("5"))}, {100, 400}, {},
         [](const Recording& r) {
             // The shift is the first frame: 1000 + 100 = 1100 and 5 + 100 = 105. The second text
             // grows by two characters, so the chunk's size must follow. The chunk after the audio
             // is treated like the one before it.
             return std::vector<OutputChunk>{copied(r, 0), OutputChunk::bytes(FourCC::ixml(), ixmlWithClock("1100")),
                                             data(r, 2, {100, 400}),
                                             OutputChunk::bytes(FourCC::ixml(), ixmlWithClock("105"))};
         }},
        {"an override sets the clock", {chunk("iXML", ixmlWithClock("1000")), audio()}, {0, frames}, 70,
         [](const Recording& r) {
             // The clock becomes 70 + 0. No bext is added, unlike for a source with neither bext
             // nor iXML, because the iXML clock already carries the time reference.
             return std::vector<OutputChunk>{copied(r, 0), OutputChunk::bytes(FourCC::ixml(), ixmlWithClock("70")),
                                             data(r, 2, {0, frames})};
         }},
        {"a segment from frame 0 keeps the iXML chunk unread", {chunk("iXML", ixmlWithClock("1000")), audio()},
         {0, 400}, {},
         [](const Recording& r) { return std::vector<OutputChunk>{copied(r, 0), copied(r, 1), data(r, 2, {0, 400})}; }},
        {"an iXML chunk without a clock is copied with its own pad byte", {chunk("iXML", plain, 0x20), audio()},
         {100, 400}, {},
         [](const Recording& r) {
             // With no clock there is nothing to shift, so the chunk stays a source range. A
             // rebuilt payload would compare unequal even with identical bytes.
             return std::vector<OutputChunk>{copied(r, 0), copied(r, 1), data(r, 2, {100, 400})};
         }},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const Recording r(dir, source(c.chunks));
        EXPECT_EQ(planOf(r, c.cut, c.override), c.expected(r));
    }
    // The copied chunk above really carries its pad byte from the source.
    test::TempDir dir;
    const Recording r(dir, source({chunk("iXML", plain, 0x20), audio()}));
    // Size and flag are spelled out because copied() takes both from the parsed chunk and would
    // agree with the plan even if the parser had missed the pad byte. The nine-byte payload makes
    // the pad necessary.
    EXPECT_EQ(planOf(r, {100, 400}, {})[1], OutputChunk::range(FourCC::ixml(), r.offset(1), plain.size(), true));
}

}  // namespace
}  // namespace quenvale
