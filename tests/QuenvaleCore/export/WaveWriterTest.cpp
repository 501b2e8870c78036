/*
 * Exercises the export of a recording, or of a cut from it, to a new wave file, mostly by
 * comparing the output byte for byte with a file assembled separately from the same samples. A
 * typical test builds a source in a temporary folder, opens it, makes a job of it and calls the
 * local write helper, which returns the progress reports. That helper also accepts a file system
 * wrapper that counts calls, fails a chosen one or runs a hook before it, which places errors,
 * cancellation and source changes in mid-copy. Sources must be complete before they are opened,
 * since a later modification makes the export fail.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <stop_token>

#include "ExportTestKit.h"
#include "QuenvaleCore/export/WaveExporter.h"
#include "QuenvaleCore/recording/WavePCM.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "support/FaultyFileSystem.h"
#include "support/MarkerChunks.h"
#include "support/ThrownMessage.h"

namespace quenvale {
namespace {

namespace fs = std::filesystem;
using test::chunk;
using test::thrownMessage;
using test::FaultyFileSystem;
using test::jobFor;
using test::Recording;
using Op = FileSystem::Operation;
using WaveExporter::OutputChunk;

constexpr std::uint64_t maxU64 = std::numeric_limits<std::uint64_t>::max();

// Interleaved samples of `channels` × `frames`, different in every frame and channel.
std::vector<std::int64_t> ramp(std::uint64_t frames, int channels, int bits, std::uint64_t first = 0) {
    std::vector<std::int64_t> values;
    values.reserve(frames * static_cast<std::uint64_t>(channels));
    // The samples fill half the signed range, centred on zero: at 16 bits span is 32768 and they
    // lie in -16384..16383, at 8 bits span is 128 and they lie in -64..63. Span is a power of two
    // and 7919 is odd, so a channel runs through all span values before it repeats, which takes
    // 32768 frames at 16 bits.
    const std::int64_t span = std::int64_t{1} << (bits - 1);
    // A value depends on the absolute frame number, not on its place in the vector, so samples(40,
    // 2, 16, 10) equals frames 10 to 49 of samples(64, 2, 16). The tests rely on this to build the
    // audio expected of a cut without slicing the source.
    for (std::uint64_t f = first; f < first + frames; ++f)
        for (int c = 0; c < channels; ++c)
            values.push_back(static_cast<std::int64_t>((f * 7919 + static_cast<std::uint64_t>(c) * 104729) %
                                                       static_cast<std::uint64_t>(span)) -
                             span / 2);
    return values;
}

// Rounds the sample size up to whole bytes: 8 bits take 1, 16 take 2 and 24 take 3.
Bytes samples(std::uint64_t frames, int channels, int bits, std::uint64_t first = 0) {
    return test::pcmSamples(ramp(frames, channels, bits, first), (bits + 7) / 8);
}

// Runs the export and returns the byte counts given to the progress callback, in call order. An
// exception passes straight through to the caller, and the reports gathered so far are lost with
// it.
std::vector<std::uint64_t> write(const ExportJob& job, const fs::path& to, FileSystem& files = FileSystem::posix()) {
    std::vector<std::uint64_t> reports;
    WaveExporter::write(job, to, [&](std::uint64_t n) { reports.push_back(n); }, files);
    return reports;
}

// The 64-bit start value decides the type that accumulate adds in; a plain 0 would add in int and
// truncate large totals.
std::uint64_t sum(const std::vector<std::uint64_t>& values) {
    return std::accumulate(values.begin(), values.end(), std::uint64_t{0});
}

// Counts the descriptors Linux lists for this process. The directory iterator has one open itself
// while it runs and that one is counted too, so a single result means little; the tests compare a
// count taken before an export with one taken after it, where the extra one cancels out.
int openDescriptorCount() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST(WaveWriter, CopiesAnUneditedRecordingByteForByte) {
    struct Case {
        std::string container;
        std::uint16_t bits;
    };
    // Stereo audio of 2.4 MB, so the copy takes several blocks, with metadata on both sides of it.
    const std::uint64_t frames = 600000;
    for (const Case& c : std::vector<Case>{{"RIFF", 16}, {"RF64", 16}, {"BW64", 24}}) {
        SCOPED_TRACE(c.container);
        test::TempDir dir;
        test::WavBuilder b(c.container);
        b.fmt(test::pcmFormat(2, 48000, c.bits))
            .chunk("bext", test::bextPayload(77))
            .chunk(chunk("junk", {1, 2, 3}, 0xAB))
            .data(samples(frames, 2, c.bits))
            .chunk("LIST", test::listPayload("INFO", {{"ICMT", {'o', 'k', 0}}}));
        const Recording r(dir, b);
        // The job covers all frames and has neither an override nor a crossfade, so nothing may be
        // rebuilt: the odd junk chunk must keep its pad byte 0xAB and the LIST chunk must still
        // follow the audio.
        const std::vector<std::uint64_t> reports = write(jobFor(r.wave, {0, frames}), dir / "out.wav");

        EXPECT_EQ(test::readFile(dir / "out.wav"), test::readFile(r.path));
        // One report per 2 MiB block of the file: the part of the block inside the audio payload.
        std::vector<std::uint64_t> expected;
        const WaveChunk& a = r.wave.audio;
        // Blocks are counted from byte 0 of the file, not from the start of the audio. At 16 bits
        // the audio has 600000 * 4 = 2400000 bytes, so the first report is 2097152 less the audio
        // offset and the second is what remains. A copy that aligned its blocks to the audio would
        // report other numbers with the same sum.
        for (std::uint64_t p = 0; p < r.wave.fingerprint.size; p += WaveExporter::blockSize) {
            const std::uint64_t end = std::min<std::uint64_t>(p + WaveExporter::blockSize, r.wave.fingerprint.size);
            const std::uint64_t lo = std::max(p, a.offset), hi = std::min(end, a.offset + a.size);
            // A block that holds metadata alone has hi at or below lo and yields no report;
            // without the test the unsigned difference would wrap or push a zero.
            if (hi > lo) expected.push_back(hi - lo);
        }
        EXPECT_EQ(reports, expected);
        EXPECT_EQ(sum(reports), a.size);
    }
}

TEST(WaveWriter, WritesTheLayoutOfTheSourceContainer) {
    struct Case {
        std::string name;
        std::string container;
        std::uint16_t channels;
        std::uint16_t bits;
        FrameRange cut;
        std::optional<std::uint64_t> override;
        bool withBext;
    };
    const std::uint64_t frames = 64;
    // The cuts are chosen for their parity as well as their place. Frames 3 to 7 of 8-bit mono
    // give 5 bytes, frames 1 to 3 of 24-bit mono give 9 and frames 5 to 11 give 21, so these three
    // outputs need a pad byte after the audio, while the stereo ones do not.
    const std::vector<Case> cases = {
        {"RIFF, 16-bit stereo", "RIFF", 2, 16, {10, 50}, {}, true},
        {"RF64, 16-bit stereo", "RF64", 2, 16, {10, 50}, {}, true},
        {"BW64, 32-bit stereo", "BW64", 2, 32, {0, 63}, {}, true},
        {"RIFF, 8-bit mono, odd frame count", "RIFF", 1, 8, {3, 8}, {}, true},
        {"RF64, 24-bit mono, odd frame count", "RF64", 1, 24, {1, 4}, 9, true},
        {"RIFF without time reference, with an override", "RIFF", 1, 24, {5, 12}, 1000, false},
    };
    const Bytes info = test::listPayload("INFO", {{"ICMT", {'o', 'd', 'd', 0, 1}}});  // odd
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // The source's odd chunks carry pad bytes that are not 0; the cue chunk is odd too.
        const Bytes cue = test::cuePayload({{1, 0, 20}, {2, 0, 60}}, {0xEE});
        test::WavBuilder b(c.container);
        b.fmt(test::pcmFormat(c.channels, 48000, c.bits));
        // Gives the source a time reference of 4800 samples. The case without this chunk makes the
        // export create one, because its override has to be stored somewhere.
        if (c.withBext) b.chunk("bext", test::bextPayload(4800));
        b.chunk(chunk("junk", {1, 2, 3}, 0xAB))
            .chunk(chunk("cue ", cue, 0xCD))
            .chunk(chunk("data", samples(frames, c.channels, c.bits), 0xEF))
            .chunk(chunk("LIST", info, 0x5A));
        const Recording r(dir, b);
        const std::vector<std::uint64_t> reports = write(jobFor(r.wave, c.cut, c.override), dir / "out.wav");

        // The time written is the override, or else the source's own reference, plus the first
        // frame of the cut. The first case gives 4800 + 10 = 4810, the one with override 9 gives 9
        // + 1 = 10, and the one with override 1000 gives 1005.
        const std::uint64_t base = c.override ? *c.override : 4800;
        std::vector<test::CuePoint> kept;
        // Cue points outside the cut are dropped and the others move with its start. With frames
        // 10 to 49 the point at 20 becomes 10 and the point at 60 disappears; with frames 0 to 62
        // both stay where they are; with the three short cuts none is left, yet a cue chunk with
        // no points is still expected.
        for (const test::CuePoint& p : std::vector<test::CuePoint>{{1, 0, 20}, {2, 0, 60}})
            if (c.cut.contains(p.sampleOffset)) kept.push_back({p.id, 0, static_cast<std::uint32_t>(p.sampleOffset - c.cut.lower)});
        test::WavBuilder expected(c.container);
        expected.fmt(test::pcmFormat(c.channels, 48000, c.bits));
        if (c.withBext) expected.chunk("bext", test::bextPayload(base + c.cut.lower));
        // Chunks that are copied keep the source's pad byte, here 0xAB for junk and 0x5A for LIST.
        // The cue chunk is rebuilt, so it is expected with the builder's default pad instead of
        // 0xCD, while the extra byte 0xEE after its points survives. The audio likewise loses its
        // 0xEF.
        expected.chunk(chunk("junk", {1, 2, 3}, 0xAB)).chunk("cue ", test::cuePayload(kept, {0xEE}));
        // A bext chunk the source lacks goes directly before the audio, after the other leading
        // chunks; an existing one keeps its place after the format.
        if (!c.withBext) expected.chunk("bext", test::bextPayload(base + c.cut.lower));
        expected.data(samples(c.cut.count(), c.channels, c.bits, c.cut.lower)).chunk(chunk("LIST", info, 0x5A));
        // RF64 and BW64 outputs carry a ds64 chunk whose sample count is that of the cut, not of
        // the source, even though an output this small would fit plain RIFF.
        if (c.container != "RIFF") {
            test::Ds64 ds64;
            ds64.sampleCount = c.cut.count();
            expected.ds64(ds64);
        }
        EXPECT_EQ(test::readFile(dir / "out.wav"), expected.build());
        EXPECT_EQ(sum(reports), c.cut.count() * r.wave.format.bytesPerFrame);
        // And our own reader takes it back.
        const WaveFile out = WaveFile::open(dir / "out.wav");
        EXPECT_EQ(out.container, r.wave.container);
        EXPECT_EQ(out.frameCount, c.cut.count());
        // Asserted rather than expected, because the next line dereferences the optional.
        ASSERT_TRUE(out.timeReference);
        EXPECT_EQ(out.timeReference->samples, base + c.cut.lower);
    }
}

TEST(WaveWriter, HeadersFollowThePlanSizes) {
    struct Case {
        std::string name;
        WaveContainer container;
        std::vector<OutputChunk> chunks;
        std::uint64_t sampleCount;
        std::function<Bytes()> header;  // empty when refused
        std::string message;
    };
    // Makes a chunk by its id and size for the header functions. The offset 100 is arbitrary: no
    // expected header contains it, and no file is opened here, which is what lets the table use
    // sizes up to the edge of 64 bits.
    const auto range = [](const char (&id)[5], std::uint64_t count) { return OutputChunk::range(FourCC(id), 100, count, false); };
    // Spells out the expected 64-bit header field by field, so that it does not depend on the code
    // under test. The 32-bit size after the identifier holds the marker 0xFFFFFFFF, and the true
    // sizes follow in the ds64 chunk.
    const auto rf64 = [](const char (&id)[5], std::uint64_t riffSize, std::uint64_t dataSize, std::uint64_t samples,
                         std::vector<std::pair<FourCC, std::uint64_t>> table) {
        Bytes out;
        appendLE(out, FourCC(id).raw);
        appendLE(out, std::uint32_t{0xFFFFFFFF});
        appendLE(out, FourCC("WAVE").raw);
        appendLE(out, FourCC("ds64").raw);
        // The fixed part is 28 bytes, three 64-bit numbers and the 32-bit table length, and a
        // table entry takes 12, a 4-byte id and a 64-bit size. Two entries make 52.
        appendLE(out, static_cast<std::uint32_t>(28 + 12 * table.size()));
        appendLE(out, riffSize);
        appendLE(out, dataSize);
        appendLE(out, samples);
        appendLE(out, static_cast<std::uint32_t>(table.size()));
        for (const auto& [cc, size] : table) {
            appendLE(out, cc.raw);
            appendLE(out, size);
        }
        return out;
    };
    const auto riff = [](std::uint32_t size) {
        Bytes out;
        appendLE(out, FourCC("RIFF").raw);
        appendLE(out, size);
        appendLE(out, FourCC("WAVE").raw);
        return out;
    };
    const std::uint64_t big = 5ull << 30;
    // A size field counts what follows the first 8 bytes of the file. For RF64 that starts at 40:
    // WAVE takes 4, the ds64 chunk header 8 and its fixed part 28. Each chunk then adds 8 plus its
    // size rounded up to even, so fmt adds 24 and 7 bytes of data add 16. For RIFF it starts at 4:
    // data of 0xFFFFFFF2 gives 0xFFFFFFFE, which fits, while 0xFFFFFFF3 would give 0xFFFFFFFF
    // unpadded but reaches 0x100000000 with its pad byte and is refused.
    const std::vector<Case> cases = {
        {"RF64 with only a large data chunk: no table", WaveContainer::rf64,
         {range("fmt ", 16), range("data", big)}, big / 4,
         [&] { return rf64("RF64", 40 + 24 + 8 + big, big, big / 4, {}); }, ""},
        {"RF64 lists every other chunk of 4 GiB and more, in plan order", WaveContainer::rf64,
         {range("fmt ", 16), range("junk", 0xFFFFFFFE), range("big1", 0xFFFFFFFF), range("data", 7),
          range("big2", big)},
         7,
         [&] {
             // The table's own 24 bytes come second in this sum, before the 24 of fmt. The entries
             // start at 0xFFFFFFFF, because that size cannot be told from the marker; junk at
             // 0xFFFFFFFE still fits its own field. The data chunk has a ds64 field to itself and
             // stays out of the table.
             return rf64("RF64", 40 + 24 + 24 + (8 + 0xFFFFFFFEull) + (8 + 0x100000000ull) + 16 + (8 + big), 7, 7,
                         {{FourCC("big1"), 0xFFFFFFFF}, {FourCC("big2"), big}});
         },
         ""},
        {"BW64 keeps its own identifier", WaveContainer::bw64, {range("data", 2)}, 1,
         [&] { return rf64("BW64", 40 + 10, 2, 1, {}); }, ""},
        {"RIFF up to the last 32-bit size", WaveContainer::riff, {range("data", 0xFFFFFFF2)}, 1,
         [&] { return riff(0xFFFFFFFE); }, ""},
        {"RIFF one even chunk past it", WaveContainer::riff, {range("data", 0xFFFFFFF4)}, 1, {},
         WaveExporter::riffLimitMessage},
        {"RIFF counts the pad byte", WaveContainer::riff, {range("data", 0xFFFFFFF3)}, 1, {},
         WaveExporter::riffLimitMessage},
        {"a chunk size that wraps 64 bits", WaveContainer::rf64, {range("data", maxU64 - 3)}, 1, {},
         WaveExporter::sizeOverflowMessage},
        {"a sum that wraps 64 bits", WaveContainer::rf64, {range("data", 1ull << 63), range("junk", 1ull << 63)}, 1,
         {}, WaveExporter::sizeOverflowMessage},
        {"a RIFF sum that wraps 64 bits is an overflow, not a RIFF limit", WaveContainer::riff,
         {range("data", 1ull << 63), range("junk", 1ull << 63)}, 1, {}, WaveExporter::sizeOverflowMessage},
    };
    // The overflow cases matter because a wrapped total looks small: two chunks of 2^63 bytes add
    // up to 0, leaving 4 + 8 + 8 = 20, which a check against the 32-bit limit would accept. The
    // wrap therefore has to be noticed during the addition, and reported ahead of the RIFF limit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.header) {
            EXPECT_EQ(WaveExporter::fileHeader(c.container, c.chunks, c.sampleCount), c.header());
        } else {
            EXPECT_EQ(thrownMessage([&] { WaveExporter::fileHeader(c.container, c.chunks, c.sampleCount); }), c.message);
        }
    }
}

TEST(WaveWriter, ChunkSizeFieldsMarkLargeChunksInRF64) {
    struct Case {
        WaveContainer container;
        const char* id;
        std::uint64_t size;
        std::uint32_t field;
    };
    // In RF64 and BW64 the audio chunk carries the marker whatever its size, even for 40 bytes,
    // since its real size is in ds64. Other chunks keep their true size up to 0xFFFFFFFE and get
    // the marker from there on. RIFF has no marker and writes the size itself.
    const std::vector<Case> cases = {
        {WaveContainer::riff, "data", 40, 40},
        {WaveContainer::riff, "junk", 0xFFFFFFF0, 0xFFFFFFF0},
        {WaveContainer::rf64, "data", 40, 0xFFFFFFFF},
        {WaveContainer::bw64, "data", 5ull << 30, 0xFFFFFFFF},
        {WaveContainer::rf64, "junk", 0xFFFFFFFE, 0xFFFFFFFE},
        {WaveContainer::rf64, "junk", 0xFFFFFFFF, 0xFFFFFFFF},
        {WaveContainer::bw64, "junk", 5ull << 30, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.size));
        const FourCC id = FourCC::fromBytes(ByteView(reinterpret_cast<const std::uint8_t*>(c.id), 4));
        Bytes expected = id.bytes();
        appendLE(expected, c.field);
        EXPECT_EQ(WaveExporter::chunkHeader(c.container, OutputChunk::range(id, 0, c.size, false)), expected);
    }
}

// A RIFF recording just under the 4 GiB limit, its audio a hole of the file.
test::WavBuilder nearLimitRiff() {
    test::Chunk audio;
    audio.id = "data";
    // The 36 bytes are WAVE with 4, the fmt chunk with 24 and the data header with 8. That leaves
    // 0xFFFFFFDA bytes of audio, and adding the 36 back gives the 0xFFFFFFFE named here.
    audio.sparseSize = 0xFFFFFFFFull - 36 - 1;  // even, so the RIFF size is 0xFFFFFFFE
    test::WavBuilder b("RIFF");
    b.fmt(test::pcmFormat(1, 48000, 16)).chunk(audio);
    return b;
}

// Chunk headers and small payloads gather into few writes and few reads: a segment of a recording
// of 40,000 small chunks (odd ones with pad bytes of their own) around a large chunk and the audio
// is written in three writes, reads the small payloads in read-ahead blocks, and is byte for byte the
// file the layout promises, with the kernel copying or not.
TEST(WaveWriter, GathersChunkHeadersAndSmallPayloadsIntoFewWrites) {
    test::TempDir dir;
    const auto smallChunks = [](test::WavBuilder& b, std::uint8_t seed) {
        for (int k = 0; k < 20000; ++k) {
            // Sizes run from 0 to 6, so empty payloads and odd ones both occur many times. Payload
            // and pad bytes change with k and the seed, so a chunk that is swapped, dropped or
            // given another's pad byte shows up in the comparison.
            const auto size = static_cast<std::size_t>(k % 7);
            b.chunk(chunk(k % 2 ? "note" : "junk", Bytes(size, static_cast<std::uint8_t>(seed + k)),
                          static_cast<std::uint8_t>(0xA0 + k % 16)));
        }
    };
    const Bytes big(100 * 1024 + 1, 0x3C);  // past the read-ahead block, odd
    test::WavBuilder b("RIFF");
    b.fmt(test::pcmFormat(2, 48000, 16));
    smallChunks(b, 1);
    b.chunk(chunk("big ", big, 0xEE)).data(samples(1000, 2, 16));
    smallChunks(b, 2);
    const Recording r(dir, b);

    test::WavBuilder expected("RIFF");
    expected.fmt(test::pcmFormat(2, 48000, 16));
    smallChunks(expected, 1);
    // The cut drops 10 frames at either end, which keeps the export from copying the file as a
    // whole and makes it go chunk by chunk.
    expected.chunk(chunk("big ", big, 0xEE)).data(samples(980, 2, 16, 10));
    smallChunks(expected, 2);

    for (const bool kernelCopy : {true, false}) {
        SCOPED_TRACE(kernelCopy ? "kernel copy" : "buffered");
        FaultyFileSystem files;
        // The refusal with EXDEV, the error for a copy across file systems, forces the path
        // through a buffer. Its output is compared too, but the call counts below are checked for
        // the kernel path alone, since buffered copying adds reads and writes of its own.
        if (!kernelCopy) files.fail(Op::copyRange, 0, EXDEV);
        const fs::path out = dir / (kernelCopy ? "kernel.wav" : "buffered.wav");
        write(jobFor(r.wave, {10, 990}), out, files);
        EXPECT_EQ(test::readFile(out), expected.build());
        if (kernelCopy) {
            // Everything before the large chunk, everything between it and the audio, and the rest.
            EXPECT_EQ(files.calls(Op::write), 3);
            // One read per 64 KiB of the source, with 3 to spare. Reading the 40,000 small chunks
            // one at a time would go far beyond it.
            EXPECT_LE(files.calls(Op::read), static_cast<int>(r.wave.fingerprint.size / (64 * 1024)) + 3);
        }
    }
}

TEST(WaveWriter, RefusesRiffOutputsPastFourGigabytesBeforeWritingAudio) {
    test::TempDir dir;
    const Recording r(dir, nearLimitRiff());
    // Confirms that the source itself is still a valid RIFF file at 0xFFFFFFFE, so that the
    // refusals below come from the added chunk and not from the source.
    ASSERT_EQ(r.builder.fileSize() - 8, 0xFFFFFFFEu);
    // Without a time reference an override adds a bext chunk, which no longer fits.
    for (const FrameRange cut : {FrameRange{0, r.wave.frameCount}, FrameRange{1, r.wave.frameCount}}) {
        FaultyFileSystem files;
        EXPECT_EQ(thrownMessage([&] { write(jobFor(r.wave, cut, 1), dir / "out.wav", files); }),
                  WaveExporter::riffLimitMessage);
        // No write at all means that the sizes are worked out before even the header goes out, and
        // the missing output file shows that nothing is left behind.
        EXPECT_EQ(files.calls(Op::write), 0);
        EXPECT_EQ(files.calls(Op::copyRange), 0);
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
}

TEST(WaveWriter, WritesRF64SegmentsFromBeyondFourGigabytes) {
    // 5 GiB of stereo 16-bit audio as a hole, with known frames placed near its end.
    test::TempDir dir;
    const std::uint64_t frames = (5ull << 30) / 4;
    test::Chunk audio;
    audio.id = "data";
    audio.sparseSize = frames * 4;
    test::WavBuilder b("RF64");
    b.fmt(test::pcmFormat(2, 48000, 16)).chunk("bext", test::bextPayload(10)).chunk(audio);
    b.write(dir / "source.wav");
    // The cut starts at frame 1342176280, which is 5368705120 bytes into the audio and past what
    // 32 bits can hold. An offset truncated on the way would land in the hole and read zeros
    // instead of the known samples.
    const FrameRange cut{frames - 1000, frames - 10};
    const Bytes known = samples(cut.count(), 2, 16);
    {
        const int fd = ::open((dir / "source.wav").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Chunk 2 is the audio, after fmt at 0 and bext at 1, and a frame has 4 bytes. The samples
        // are patched in and the descriptor closed before the recording is opened, because a later
        // write would make the export treat the source as changed.
        ASSERT_EQ(::pwrite(fd, known.data(), known.size(), static_cast<off_t>(b.dataOffset(2) + cut.lower * 4)),
                  static_cast<ssize_t>(known.size()));
        ::close(fd);
    }
    const WaveFile source = WaveFile::open(dir / "source.wav");
    const std::vector<std::uint64_t> reports = write(jobFor(source, cut), dir / "out.wav");

    test::Ds64 ds64;
    ds64.sampleCount = cut.count();
    test::WavBuilder expected("RF64");
    // The output holds 990 frames, 3960 bytes, and still keeps the RF64 form of its source. Its
    // time reference, 10 + 1342176280, shows that the start of the cut is carried in full.
    expected.ds64(ds64).fmt(test::pcmFormat(2, 48000, 16)).chunk("bext", test::bextPayload(10 + cut.lower)).data(known);
    EXPECT_EQ(test::readFile(dir / "out.wav"), expected.build());
    EXPECT_EQ(sum(reports), known.size());
}

// Frames 0..<n of 16-bit stereo, or 24-bit stereo, each frame different.
struct CrossfadeCase {
    std::string name;
    std::uint16_t bits;
    FrameRange cut;
    ClipCrossfade crossfade;
};

TEST(WaveWriter, MixesACrossfadeBlockByBlock) {
    // 2 MiB holds 524288 16-bit stereo frames and 349525 24-bit ones; each incoming range below spans
    // two or more blocks, so the fade must continue across block boundaries.
    const std::vector<CrossfadeCase> cases = {
        {"16-bit, the fade over the first two blocks", 16, {400000, 1500000}, {{400000, 1000000}, 100}},
        {"24-bit, the fade over three blocks", 24, {300000, 1400000}, {{300000, 1100000}, 5}},
        {"a fade that starts before the segment", 16, {600000, 1300000}, {{500000, 1200000}, 0}},
    };
    for (const CrossfadeCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::WavBuilder b("RIFF");
        // The sources have 1500000 frames, so the first cut runs to the very end of the audio and
        // the other two stop before it.
        b.fmt(test::pcmFormat(2, 48000, c.bits)).data(samples(1500000, 2, c.bits));
        const Recording r(dir, b);
        FaultyFileSystem files;
        const std::vector<std::uint64_t> reports =
            write(jobFor(r.wave, c.cut, std::nullopt, c.crossfade), dir / "out.wav", files);

        ReadHandle reader = r.wave.openSource();
        // Renders the same range in a single call as the reference. The export works in blocks, so
        // a fade that started afresh or slipped by a frame at a block boundary would differ from
        // it.
        const Bytes mixed = WavePCM::renderedFrames(r.wave, c.cut, c.crossfade, reader);
        const Bytes out = test::readFile(dir / "out.wav");
        // The 44 bytes are the RIFF header with 12, the fmt chunk with 24 and the data header with
        // 8. The size is asserted first so that the comparison after it cannot run past the end of
        // the output.
        ASSERT_EQ(out.size(), 44 + mixed.size());
        EXPECT_TRUE(std::equal(mixed.begin(), mixed.end(), out.begin() + 44));
        const std::uint64_t bpf = r.wave.format.bytesPerFrame;
        // Blocks hold whole frames here: at 6 bytes a frame 2097152 gives 349525 frames, or
        // 2097150 bytes, and the 2 bytes left over are not used.
        const std::uint64_t block = (WaveExporter::blockSize / bpf) * bpf;
        EXPECT_EQ(sum(reports), mixed.size());
        // The last block may be shorter and is left out. Written as i + 1 < size, the condition
        // also holds up for an empty list, where size - 1 would wrap.
        for (std::size_t i = 0; i + 1 < reports.size(); ++i) EXPECT_EQ(reports[i], block);
        // Blocks after the fade are the source's own bytes and move without the codec; nothing else
        // of this file is large enough to be copied by the kernel.
        int blocksAfterFade = 0;
        // Counts the blocks that start at or after the end of the fade. The first case has blocks
        // at 400000, 924288 and 1448576 with the fade ending at 1000000, so one qualifies; the
        // second also has one, at 1348575. The third has blocks at 600000 and 1124288 with the
        // fade ending at 1200000, so none does and the kernel must not be asked to copy.
        for (std::uint64_t f = c.cut.lower; f < c.cut.upper; f += block / bpf)
            if (f >= c.crossfade.incoming.upper) ++blocksAfterFade;
        EXPECT_EQ(files.calls(Op::copyRange) > 0, blocksAfterFade > 0) << files.calls(Op::copyRange);
    }
}

TEST(WaveWriter, WholeRecordingsWithAnOverrideOrACrossfadeGoThroughThePlan) {
    test::TempDir dir;
    test::WavBuilder b("RIFF");
    b.fmt(test::pcmFormat(2, 48000, 16)).chunk("bext", test::bextPayload(3)).data(samples(1000, 2, 16));
    const Recording r(dir, b);

    // All frames are selected, but the override changes the bext chunk, so copying the file as it
    // stands would be wrong. The cut starts at 0 and the time written is therefore exactly 500.
    write(jobFor(r.wave, {0, 1000}, 500), dir / "override.wav");
    test::WavBuilder moved("RIFF");
    moved.fmt(test::pcmFormat(2, 48000, 16)).chunk("bext", test::bextPayload(500)).data(samples(1000, 2, 16));
    EXPECT_EQ(test::readFile(dir / "override.wav"), moved.build());

    const ClipCrossfade fade{{0, 100}, 500};
    const std::vector<std::uint64_t> reports = write(jobFor(r.wave, {0, 1000}, std::nullopt, fade), dir / "fade.wav");
    ReadHandle reader = r.wave.openSource();
    test::WavBuilder faded("RIFF");
    faded.fmt(test::pcmFormat(2, 48000, 16)).chunk("bext", test::bextPayload(3))
        .data(WavePCM::renderedFrames(r.wave, {0, 1000}, fade, reader));
    EXPECT_EQ(test::readFile(dir / "fade.wav"), faded.build());
    // Guards against a fade that changes nothing: without it, the comparison above would also pass
    // if both the export and the reference returned the source audio.
    EXPECT_NE(test::readFile(dir / "fade.wav"), test::readFile(r.path));
    EXPECT_EQ(sum(reports), 4000u);
}

TEST(WaveWriter, CopiesThroughABufferWhereTheKernelRefuses) {
    test::TempDir dir;
    test::WavBuilder b("RF64");
    b.fmt(test::pcmFormat(2, 48000, 16)).chunk(chunk("junk", {4, 5, 6}, 0x42)).data(samples(700000, 2, 16));
    const Recording r(dir, b);
    // One job copies the whole file and the other a segment, so both ways of writing meet the
    // refusal. The audio is 2800000 bytes, more than one block, which gives the export a chance to
    // ask the kernel again if it does not remember the first answer.
    const std::vector<ExportJob> jobs = {jobFor(r.wave, {0, 700000}), jobFor(r.wave, {1, 699999})};
    for (std::size_t j = 0; j < jobs.size(); ++j) {
        write(jobs[j], dir / ("reference" + std::to_string(j) + ".wav"));
        // These four errors mean that this kind of copy is not available here, and the export
        // carries on with a buffer. An error such as ENOSPC is a real failure and ends the export,
        // as a later test checks.
        for (int error : {EXDEV, EINVAL, ENOSYS, EOPNOTSUPP}) {
            SCOPED_TRACE("job " + std::to_string(j) + ", errno " + std::to_string(error));
            FaultyFileSystem files;
            files.fail(Op::copyRange, 0, error);
            const fs::path out = dir / ("out" + std::to_string(j) + "-" + std::to_string(error) + ".wav");
            const std::vector<std::uint64_t> reports = write(jobs[j], out, files);
            EXPECT_EQ(test::readFile(out), test::readFile(dir / ("reference" + std::to_string(j) + ".wav")));
            EXPECT_EQ(files.calls(Op::copyRange), 1);  // asked once, then not again
            EXPECT_EQ(sum(reports), jobs[j].segment.frames.count() * 4);
        }
    }
}

// Moves the modification time by 5 seconds and leaves the bytes alone, so the change can be
// noticed by the file's metadata but not by its content or size.
void touch(const fs::path& path) {
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
}

TEST(WaveWriter, FailsAndLeavesNothingWhenTheSourceChanges) {
    struct Case {
        std::string name;
        bool whole;
        std::function<void(FaultyFileSystem&, const fs::path&)> arrange;
        std::string message;  // empty: the changed-since-import message
    };
    // Two messages are possible. A touched or grown source still delivers all the bytes asked for,
    // so the change shows only when the file is compared with what was recorded at import. A
    // source cut to 3000000 of its 6000000 bytes and more runs out during the copy, and the
    // unexpected end is reported instead. In the whole-file case the cut falls inside the second
    // block, which covers bytes 2097152 to 4194303.
    const std::vector<Case> cases = {
        {"changed before the export", true, [](FaultyFileSystem&, const fs::path& p) { touch(p); }, ""},
        {"touched during a whole-file copy", true,
         [](FaultyFileSystem& f, const fs::path& p) { f.before(Op::copyRange, 2, [p] { touch(p); }); }, ""},
        {"grown during a whole-file copy", true,
         [](FaultyFileSystem& f, const fs::path& p) {
             f.before(Op::copyRange, 2, [p] { fs::resize_file(p, fs::file_size(p) + 2); });
         },
         ""},
        {"touched while a segment is written", false,
         [](FaultyFileSystem& f, const fs::path& p) { f.before(Op::copyRange, 2, [p] { touch(p); }); }, ""},
        {"cut short during a whole-file copy", true,
         [](FaultyFileSystem& f, const fs::path& p) { f.before(Op::copyRange, 2, [p] { fs::resize_file(p, 3000000); }); },
         unexpectedEndMessage},
        {"cut short while a segment is written", false,
         [](FaultyFileSystem& f, const fs::path& p) { f.before(Op::copyRange, 1, [p] { fs::resize_file(p, 3000000); }); },
         unexpectedEndMessage},
        {"cut short where the kernel cannot copy", false,
         [](FaultyFileSystem& f, const fs::path& p) {
             f.fail(Op::copyRange, 0, EXDEV);
             f.before(Op::write, 3, [p] { fs::resize_file(p, 3000000); });
         },
         unexpectedEndMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::WavBuilder b("RIFF");
        b.fmt(test::pcmFormat(2, 48000, 16)).chunk("bext", test::bextPayload(0)).data(samples(1500000, 2, 16));
        const Recording r(dir, b);
        FaultyFileSystem files;
        c.arrange(files, r.path);
        // Taken after the source is built and opened, so that the comparison at the end measures
        // the export alone.
        const int descriptors = openDescriptorCount();
        // Leaving out the first 10 frames is enough to turn the whole-file copy into a segment.
        const FrameRange cut = c.whole ? FrameRange{0, r.wave.frameCount} : FrameRange{10, r.wave.frameCount};
        EXPECT_EQ(thrownMessage([&] { write(jobFor(r.wave, cut), dir / "out.wav", files); }),
                  c.message.empty() ? changedSinceImportMessage("source.wav") : c.message);
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
        EXPECT_EQ(files.openDescriptors(), 0);
        EXPECT_EQ(openDescriptorCount(), descriptors);
    }
}

TEST(WaveWriter, EveryFailureClosesBothFilesAndRemovesTheOutput) {
    struct Case {
        std::string name;
        std::function<void(FaultyFileSystem&, std::stop_source&)> arrange;
        std::string error;  // a QuenvaleError's message, or "errno N", or "cancelled"
        bool segment;
    };
    // The failures are spread over the stages of an export: planning, header, audio by kernel or
    // by buffer, and the final sync. Sync and cancellation are tried on both the segment and the
    // whole-file path.
    const std::vector<Case> cases = {
        {"the header write fails", [](FaultyFileSystem& f, std::stop_source&) { f.fail(Op::write, 1, EIO); },
         "errno " + std::to_string(EIO), true},
        {"the disk fills during the audio", [](FaultyFileSystem& f, std::stop_source&) { f.fail(Op::copyRange, 2, ENOSPC); },
         "errno " + std::to_string(ENOSPC), true},
        {"a buffered write fails", [](FaultyFileSystem& f, std::stop_source&) {
             f.fail(Op::copyRange, 0, EXDEV).fail(Op::write, 4, EIO);
         },
         "errno " + std::to_string(EIO), true},
        {"the final sync fails", [](FaultyFileSystem& f, std::stop_source&) { f.fail(Op::sync, 1, EIO); },
         "errno " + std::to_string(EIO), true},
        {"the final sync of a whole-file copy fails", [](FaultyFileSystem& f, std::stop_source&) { f.fail(Op::sync, 1, EIO); },
         "errno " + std::to_string(EIO), false},
        {"cancelled during the audio",
         [](FaultyFileSystem& f, std::stop_source& stop) { f.before(Op::copyRange, 1, [&stop] { stop.request_stop(); }); },
         "cancelled", true},
        {"cancelled during a whole-file copy",
         [](FaultyFileSystem& f, std::stop_source& stop) { f.before(Op::copyRange, 1, [&stop] { stop.request_stop(); }); },
         "cancelled", false},
        {"the plan refuses the source", [](FaultyFileSystem&, std::stop_source&) {}, WaveExporter::playlistMessage, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::WavBuilder b("RIFF");
        b.fmt(test::pcmFormat(2, 48000, 16)).data(samples(1500000, 2, 16));
        // The playlist chunk is added for the one case that expects its message, so that the other
        // cases get as far as writing.
        if (c.error == WaveExporter::playlistMessage) b.chunk("plst", Bytes(16, 0));
        const Recording r(dir, b);
        FaultyFileSystem files;
        std::stop_source stop;
        c.arrange(files, stop);
        const int descriptors = openDescriptorCount();
        // Stays in place if the export succeeds, so a fault that was never raised fails the
        // comparison instead of passing unnoticed.
        std::string what = "no error";
        try {
            // Makes the token current for the export, which receives no token as an argument. The
            // scope has to live until write returns, hence its place inside the try block.
            CancellationScope scope(stop.get_token());
            const FrameRange cut = c.segment ? FrameRange{1, r.wave.frameCount} : FrameRange{0, r.wave.frameCount};
            write(jobFor(r.wave, cut), dir / "out.wav", files);
        } catch (const QuenvaleError& e) {
            what = e.message;
        } catch (const CancellationError&) {
            what = "cancelled";
        } catch (const std::system_error& e) {
            what = "errno " + std::to_string(e.code().value());
        }
        EXPECT_EQ(what, c.error);
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
        EXPECT_EQ(files.openDescriptors(), 0);
        EXPECT_EQ(openDescriptorCount(), descriptors);
    }
}

TEST(WaveWriter, NeverReplacesAnExistingFile) {
    test::TempDir dir;
    const Recording r(dir, test::simpleWav());
    const Bytes other = {'m', 'i', 'n', 'e'};
    test::writeFile(dir / "taken.wav", other);
    fs::create_directory(dir / "folder");
    struct Case {
        std::string name;
        fs::path to;
    };
    // The reasons differ, a name already taken, a folder in the way, a parent that does not exist,
    // yet the caller gets the same message for all four.
    for (const Case& c : std::vector<Case>{{"an existing file", dir / "taken.wav"},
                                           {"an existing folder", dir / "folder"},
                                           {"a missing folder", dir / "missing" / "out.wav"},
                                           {"the source itself", r.path}}) {
        SCOPED_TRACE(c.name);
        const int descriptors = openDescriptorCount();
        EXPECT_EQ(thrownMessage([&] { write(jobFor(r.wave, {0, 100}), c.to); }), WaveExporter::createFailedMessage);
        EXPECT_EQ(openDescriptorCount(), descriptors);
    }
    // Checked after the failures because an export that fails removes its output. That cleanup
    // must not touch a path that the export did not create itself, least of all the source.
    EXPECT_EQ(test::readFile(dir / "taken.wav"), other);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(test::readFile(r.path), r.builder.build());
}

TEST(WaveWriter, RefusesJobsThatCannotFollowImport) {
    test::TempDir dir;
    const Recording r(dir, test::simpleWav());
    // The jobs are made from altered copies of an opened recording, since a file with such values
    // would not get through import. The recording has 100 frames.
    WaveFile noAlign = r.wave;
    noAlign.format.bytesPerFrame = 0;
    WaveFile shortAudio = r.wave;
    shortAudio.audio.size = 10;
    struct Case {
        std::string name;
        ExportJob job;
        std::string message;
    };
    // The reversed segment has both ends inside the recording, so a check of the bounds alone
    // would let it through. In the last case the frame count still says 100 while the chunk has 10
    // bytes, too few for 50 frames of any size, so the range must also be checked against the
    // audio chunk.
    const std::vector<Case> cases = {
        {"a block align of 0 with a crossfade", jobFor(noAlign, {0, 50}, std::nullopt, ClipCrossfade{{0, 10}, 60}),
         WaveExporter::noFramesMessage},
        {"a block align of 0", jobFor(noAlign, {10, 50}), WaveExporter::noFramesMessage},
        {"a segment past the recording", jobFor(r.wave, {10, 101}), WaveExporter::segmentRangeMessage},
        {"a reversed segment", jobFor(r.wave, {50, 10}), WaveExporter::segmentRangeMessage},
        {"frames beyond the audio chunk", jobFor(shortAudio, {0, 50}), WaveExporter::segmentRangeMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(thrownMessage([&] { write(c.job, dir / "out.wav"); }), c.message);
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
}

}  // namespace
}  // namespace quenvale
