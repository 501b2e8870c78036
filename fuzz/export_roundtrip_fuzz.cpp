// A recording made of fuzzed chunks in a fuzzed format, cut into fuzzed segments (with crossfades and
// start overrides) and exported through the driver, with or without a cover, into a fresh folder.
// Either the export fails with a QuenvaleError and leaves the folder empty, or the folder holds
// exactly the outputs, and each re-opens as a recording of the source's container and format whose
// audio is the source range with its crossfade, whose chunks are the source's in order (with the
// fresh bext and the cover tag where they belong), and whose broadcast time reference moved with
// the cut. An unedited whole recording without a cover is the source byte for byte.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuenvaleCore/export/WaveArtwork.h"
#include "QuenvaleCore/export/WaveExporter.h"
#include "QuenvaleCore/recording/WavePCM.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/FaultyFileSystem.h"
#include "support/MarkerChunks.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

using namespace quenvale;
namespace fs = std::filesystem;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// Everything as the real file system does it, but without waiting for the disk.
class WithoutSync final : public test::FaultyFileSystem {
public:
    void sync(int) override {}
};

struct Format {
    std::uint16_t tag;
    std::uint16_t bits;
    std::uint16_t validBits;
};
constexpr Format formats[] = {{1, 8, 8}, {1, 16, 16}, {1, 24, 24}, {1, 32, 32}, {3, 32, 32}, {3, 64, 64}, {0xFFFE, 24, 20}};

// At most `most` bytes; the string may end sooner, and its bytes need not be readable text.
std::string text(FuzzedDataProvider& in, std::size_t most) { return in.ConsumeRandomLengthString(most); }

// A sample count of any magnitude, near 0 as often as near the 64-bit limit.
std::uint64_t smallOrLarge(FuzzedDataProvider& in) {
    const std::uint64_t value = in.ConsumeIntegral<std::uint64_t>();
    // The shift picks the magnitude: 0 keeps all 64 bits, 63 leaves only 0 or 1.
    return value >> in.ConsumeIntegralInRange<int>(0, 63);
}

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes ixml(FuzzedDataProvider& in) {
    // Half of the chunks are arbitrary bytes, to test the parser; the others are well formed, so
    // that the time reference in them is reached.
    if (in.ConsumeBool()) return bytesOf(text(in, 64));
    const auto field = [&](const char* name, const std::string& value) {
        return std::string("<") + name + ">" + value + "</" + name + ">";
    };
    // 48000 is the rate of every source built here; the other branch mostly gives a rate that
    // disagrees with the format chunk.
    const std::string rate = in.ConsumeBool() ? "48000" : std::to_string(in.ConsumeIntegral<std::uint32_t>());
    // The sample count is split into 32-bit halves: HI 1 and LO 5 stand for 4294967301.
    return bytesOf("<BWFXML><SPEED>" + field("TIMESTAMP_SAMPLE_RATE", rate) +
                   field("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI", std::to_string(in.ConsumeIntegralInRange<std::uint32_t>(0, 3))) +
                   field("TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO", std::to_string(in.ConsumeIntegral<std::uint32_t>())) +
                   "</SPEED></BWFXML>");
}

// One metadata chunk of a kind the export rewrites, copies or refuses.
test::Chunk metadataChunk(FuzzedDataProvider& in, std::uint64_t frames) {
    // Up to 2 past the frame count, so markers can lie inside the audio, exactly at its end or
    // beyond it.
    const auto offset = [&] { return in.ConsumeIntegralInRange<std::uint32_t>(0, static_cast<std::uint32_t>(frames + 2)); };
    test::Chunk chunk;
    chunk.padByte = in.ConsumeIntegral<std::uint8_t>();
    switch (in.ConsumeIntegralInRange<int>(0, 11)) {
        case 0: {
            // The 64-bit time reference ends at byte 346 of the payload: 345 cuts off its last
            // byte, 346 just holds it, and 602 is the full fixed part.
            static constexpr std::size_t sizes[] = {345, 346, 602};
            const std::size_t length = sizes[in.ConsumeIntegralInRange<int>(0, 2)];
            chunk.id = "bext";
            chunk.payload = test::bextPayload(smallOrLarge(in), length);
            break;
        }
        case 1: chunk.id = "iXML"; chunk.payload = ixml(in); break;
        // The sample count in this chunk takes 4 bytes, so a length of 3 is too short to hold it.
        case 2: chunk.id = "fact"; chunk.payload = Bytes(in.ConsumeIntegralInRange<std::size_t>(3, 8), 7); break;
        case 3: {
            std::vector<test::CuePoint> points(in.ConsumeIntegralInRange<std::size_t>(0, 4));
            for (test::CuePoint& p : points) {
                // Ids come from 1 to 5 for up to four points, so duplicates occur. The labels in
                // case 4 draw from the same range and may name a point that exists or one that
                // does not.
                p.id = in.ConsumeIntegralInRange<std::uint32_t>(1, 5);
                p.sampleOffset = offset();
                p.position = in.ConsumeBool() ? p.sampleOffset : 0;
                // About one point in sixteen refers to a chunk other than the audio.
                if (in.ConsumeIntegralInRange<int>(0, 15) == 0) p.chunk = "slnt";
            }
            chunk.id = "cue ";
            chunk.payload = test::cuePayload(points, bytesOf(text(in, 3)));
            break;
        }
        case 4: {
            std::vector<test::Subchunk> labels;
            for (std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, 4); k > 0; --k) {
                const auto id = in.ConsumeIntegralInRange<std::uint32_t>(1, 5);
                switch (in.ConsumeIntegralInRange<int>(0, 2)) {
                    case 0: labels.emplace_back("labl", test::labelData(id, text(in, 8))); break;
                    case 1: labels.emplace_back("note", test::labelData(id, text(in, 8))); break;
                    default: labels.emplace_back("ltxt", test::textRangeData(id, offset(), text(in, 5))); break;
                }
            }
            chunk.id = "LIST";
            chunk.payload = test::listPayload("adtl", labels);
            break;
        }
        case 5:
            chunk.id = "LIST";
            // Mostly an ordinary INFO list; one time in eight the list type that stands for audio
            // stored in segments.
            chunk.payload = test::listPayload(in.ConsumeIntegralInRange<int>(0, 7) ? "INFO" : "wavl",
                                              {test::Subchunk("ICMT", bytesOf(text(in, 9)))});
            break;
        case 6: {
            std::vector<test::SampleLoop> loops(in.ConsumeIntegralInRange<std::size_t>(0, 3));
            for (test::SampleLoop& loop : loops) {
                // Start and end are drawn independently, so a loop may end before it starts.
                loop.start = offset();
                loop.end = offset();
            }
            chunk.id = "smpl";
            chunk.payload = test::samplerPayload(loops, bytesOf(text(in, 4)));
            break;
        }
        // A bare ten-byte ID3v2.3 header with size zero, which is an empty tag. One time in four
        // the chunk id is in capitals, which `isTag` must recognise too.
        case 7: chunk.id = in.ConsumeIntegralInRange<int>(0, 3) ? "id3 " : "ID3 "; chunk.payload = Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0}; break;
        // Arbitrary bytes under the tag's id, so a cover may meet a tag that cannot be edited.
        case 8: chunk.id = "id3 "; chunk.payload = bytesOf(text(in, 24)); break;
        case 9: chunk.id = "plst"; chunk.payload = Bytes(in.ConsumeIntegralInRange<std::size_t>(0, 8), 1); break;
        // A payload larger than 64 KiB with an even or an odd length, the odd one needing a pad
        // byte.
        case 10: chunk.id = "junk"; chunk.payload = Bytes(70000 + in.ConsumeIntegralInRange<std::size_t>(0, 1), 0x42); break;
        default: chunk.id = "junk"; chunk.payload = bytesOf(text(in, 9)); break;
    }
    return chunk;
}

std::vector<std::string> identifiers(const WaveFile& wave) {
    std::vector<std::string> ids;
    for (const WaveChunk& chunk : wave.chunks) ids.push_back(chunk.id.text());
    return ids;
}

bool isTag(const std::string& id) {
    std::string lower = id;
    // The cast matters: `tolower` is undefined for negative values, and a chunk id may hold bytes
    // above 127.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "id3 ";
}

const fs::path& scratch() {
    static const test::TempDir dir;
    return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    static constexpr const char* containers[] = {"RIFF", "RF64", "BW64"};
    const std::string container = containers[in.ConsumeIntegralInRange<int>(0, 2)];
    const Format& format = formats[in.ConsumeIntegralInRange<std::size_t>(0, std::size(formats) - 1)];
    const auto channels = in.ConsumeIntegralInRange<std::uint16_t>(1, 3);
    const auto frames = in.ConsumeIntegralInRange<std::uint64_t>(1, 3000);

    // The chunks, the format and audio chunks among them at fuzzed places.
    std::vector<test::Chunk> chunks(in.ConsumeIntegralInRange<std::size_t>(0, 6));
    for (test::Chunk& chunk : chunks) chunk = metadataChunk(in, frames);
    test::Chunk fmt, audio;
    fmt.id = "fmt ";
    fmt.payload = format.tag == 0xFFFE ? test::extensibleFormat(channels, 48000, format.bits, format.validBits)
                                       : test::FormatFields::with(format.tag, channels, 48000, format.bits).build();
    audio.id = "data";
    audio.padByte = in.ConsumeIntegral<std::uint8_t>();
    const std::uint64_t bytesPerFrame = static_cast<std::uint64_t>((format.bits + 7) / 8) * channels;
    audio.payload.resize(frames * bytesPerFrame);
    // The `i / 7` term breaks the 256-byte period that `i * 151` alone would have, so audio copied
    // from a wrong offset does not match by chance at every multiple of 256.
    for (std::size_t i = 0; i < audio.payload.size(); ++i) audio.payload[i] = static_cast<std::uint8_t>(i * 151 + i / 7);
    chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(in.ConsumeIntegralInRange<std::size_t>(0, chunks.size())), fmt);
    // The audio may land before the format chunk or directly after it. A list that
    // `WaveFile::open` refuses ends the run further down.
    chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(in.ConsumeIntegralInRange<std::size_t>(0, chunks.size())), audio);

    // The segments of the batch.
    std::vector<ExportJob> jobs;
    const auto frame = [&] { return in.ConsumeIntegralInRange<std::uint64_t>(0, frames); };
    for (std::size_t k = in.ConsumeIntegralInRange<std::size_t>(1, 3); k > 0; --k) {
        Segment segment;
        segment.index = static_cast<std::int64_t>(jobs.size());
        const std::uint64_t lower = in.ConsumeBool() ? 0 : frame();
        // The upper end is never below the lower one, but the two may be equal, so empty cuts are
        // exported as well.
        const std::uint64_t upper = in.ConsumeBool() ? frames : std::max(lower, frame());
        segment.frames = {lower, upper};
        segment.namingRange = segment.frames;
        if (in.ConsumeIntegralInRange<int>(0, 3) == 0) {
            const std::uint64_t a = frame();
            // The crossfade stays inside the recording, yet it may be empty or miss the cut
            // altogether.
            const std::uint64_t z = std::min(frames, a + in.ConsumeIntegralInRange<std::uint64_t>(0, 600));
            // The outgoing start is not matched to the crossfade's length, so the earlier audio
            // may run past the end of the recording and make the export fail.
            segment.crossfade = ClipCrossfade{{a, z}, frame()};
        }
        std::optional<std::uint64_t> start;
        if (in.ConsumeIntegralInRange<int>(0, 3) == 0) start = smallOrLarge(in);
        // The source is a placeholder until the file has been written and opened; the loop after
        // that fills it in. The numbered names are distinct, which the comparison of name sets
        // below relies on.
        jobs.push_back(ExportJob{WaveFile{}, segment, "cut " + std::to_string(jobs.size() + 1) + ".wav", start});
    }
    // Both covers are static, so the pictures are encoded once per process and not for every
    // input.
    static const WaveArtwork jpeg(test::makeJpeg(test::filled(8, 6, test::red)));
    static const WaveArtwork png(test::makePng(test::filled(5, 7, test::blue)));
    const int cover = in.ConsumeIntegralInRange<int>(0, 2);
    const std::optional<WaveArtwork> artwork = cover == 0 ? std::nullopt : std::optional(cover == 1 ? jpeg : png);

    test::WavBuilder builder(container);
    // The chunks are moved away here, so later checks must take the source from the file or from
    // `source`.
    for (test::Chunk& chunk : chunks) builder.chunk(std::move(chunk));
    const fs::path path = scratch() / "source.wav";
    builder.write(path);
    WaveFile source;
    try {
        source = WaveFile::open(path);
    } catch (const QuenvaleError&) {
        return 0;  // a chunk list that is no recording
    }
    for (ExportJob& job : jobs) job.source = source;

    const fs::path out = scratch() / "out";
    // The scratch folder outlives a single input; without this, outputs of an earlier run would
    // upset the checks on the folder's content.
    fs::remove_all(out);
    fs::create_directory(out);
    WithoutSync files;
    std::vector<fs::path> published;
    try {
        published = WaveExporter::export_(jobs, out, artwork, nullptr, files);
    } catch (const QuenvaleError&) {
        // The batch is all or nothing: if one job fails, neither the finished outputs of the
        // others nor a partly written file may remain.
        require(fs::is_empty(out));
        return 0;
    }
    require(files.openDescriptors() == 0);

    std::set<std::string> expectedNames, names;
    for (const ExportJob& job : jobs) expectedNames.insert(job.fileName);
    for (const auto& entry : fs::directory_iterator(out)) names.insert(entry.path().filename().string());
    // The listing holds every entry in the folder, so a leftover temporary file fails here too.
    // The loop below also takes `published` to be in the order of the jobs.
    require(names == expectedNames && published.size() == jobs.size());

    ReadHandle sourceReader = source.openSource();
    const std::vector<std::string> sourceIds = identifiers(source);
    const bool sourceHasTag = std::any_of(sourceIds.begin(), sourceIds.end(), isTag);
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        const ExportJob& job = jobs[k];
        const FrameRange cut = job.segment.frames;
        const WaveFile output = WaveFile::open(published[k]);
        require(output.container == source.container && output.format == source.format);
        // An empty cut must still give a file that opens, with zero frames.
        require(output.frameCount == cut.count());

        ReadHandle outputReader = output.openSource();
        const Bytes written = outputReader.readExactly(static_cast<std::int64_t>(output.audio.size), output.audio.offset);
        // Compares with the renderer on the source, not with a second calculation. The renderer
        // itself is held against a slow reference in the crossfade fuzzer.
        require(written == WavePCM::renderedFrames(source, cut, job.segment.crossfade, sourceReader));

        // A crossfade counts as an edit even when it does not touch the cut.
        const bool copiedWhole = cut.lower == 0 && cut.upper == frames && !job.startOverride && !job.segment.crossfade;
        // Comparing whole files also covers what the checks on parsed chunks do not look at, such
        // as pad bytes and header sizes.
        if (copiedWhole && !artwork) require(test::readFile(published[k]) == test::readFile(path));

        std::vector<std::string> ids = sourceIds;
        // A start override on a source without any time reference needs a new bext, placed
        // directly before the audio. Where the source already has a reference, the list of chunks
        // stays as it is.
        if (!copiedWhole && job.startOverride && !source.timeReference)
            ids.insert(std::find(ids.begin(), ids.end(), "data"), "bext");
        // An existing tag is rewritten in its place, so only a source without one gains a chunk,
        // at the end.
        if (artwork && !sourceHasTag) ids.push_back("id3 ");
        require(identifiers(output) == ids);

        // The override wins over the source's own reference, and with neither the base is 0. An
        // override of 1000 and a cut from frame 480 must give 1480.
        const std::uint64_t base = job.startOverride ? *job.startOverride : source.timeReference ? source.timeReference->samples : 0;
        // Checked only where a bext must carry the result: the source's reference came from one,
        // or the override created one. A source with a reference under another label is not
        // compared.
        if ((source.timeReference && source.timeReference->label == "BWF") || (job.startOverride && !source.timeReference))
            require(output.timeReference == (WaveTimeReference{base + cut.lower, source.format.sampleRate, "BWF"}));
    }
    return 0;
}
