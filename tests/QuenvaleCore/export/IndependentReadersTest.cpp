// Segments written by the exporter, read back by ffprobe (ffmpeg) and sndfile-info
// (sndfile-programs), which scripts/install-deps.sh installs.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "ExportTestKit.h"
#include "QuenvaleCore/export/WaveExporter.h"
#include "QuenvaleCore/support/Json.h"
#include "support/MarkerChunks.h"
#include "support/PictureFixtures.h"

namespace quenvale {
namespace {

namespace fs = std::filesystem;
using test::jobFor;
using test::Recording;

// Real recordings of other writers (see tests/data/wav/ORIGINS.md).
fs::path realFile(const std::string& name) {
    return fs::path(QUENVALE_SOURCE_DIR) / "tests" / "data" / "wav" / name;
}

// Makes one POSIX shell word of a path, so that spaces and other special characters reach the tool
// as they stand. A single quote inside ends the quoting, follows escaped and opens it again:
// it's.wav becomes 'it'\''s.wav'.
std::string quoted(const fs::path& path) {
    std::string out = "'";
    for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The standard output of a shell command; a command that fails is a test failure.
std::string run(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot run " + command);
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    const int status = ::pclose(pipe);
    // ADD_FAILURE does not stop the test: the output read so far still goes back, and a caller
    // that parses it must expect it to be empty or cut short.
    if (status != 0) ADD_FAILURE() << command << " exited with " << status;
    return out;
}

bool onPath(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// "Name : value" lines of sndfile-info, first match.
std::string field(const std::string& text, const std::string& name) {
    // The name goes into the pattern unescaped, so it must hold no regex metacharacters. The
    // anchor at a line start keeps a name in mid-line from matching; group 2 is the rest of the
    // line, so "Channels : 2" gives "2", and no match gives an empty string.
    const std::regex line("(^|\\n)\\s*" + name + "\\s*:\\s*([^\\n]*)");
    std::smatch m;
    return std::regex_search(text, m, line) ? m[2].str() : "";
}

// Copies the byte range into the scratch file and hashes that, because md5sum reads whole files;
// its output begins with the 32 hex digits kept here. The range must lie within the file.
std::string md5OfRange(const fs::path& file, std::uint64_t offset, std::uint64_t count, const fs::path& scratch) {
    const Bytes all = test::readFile(file);
    test::writeFile(scratch, ByteView(all).subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count)));
    return run("md5sum " + quoted(scratch)).substr(0, 32);
}

// One export to check. The cut is counted in frames and leaves out its upper end, so {10001,
// 30001} reaches the last frame of a 30001-frame recording.
struct Source {
    std::string name;
    std::function<fs::path(const test::TempDir&)> make;  // the recording to cut
    FrameRange cut;
    // The time reference of the recording's first frame, not of the segment's: the test adds
    // cut.lower to it. Without a value the recording's own reference counts, if it has one.
    std::optional<std::uint64_t> override;
    std::string codec;                    // ffprobe's codec name
    std::vector<std::uint32_t> cueOffsets;  // the rebased cue offsets the output must carry
};

fs::path built(const test::TempDir& dir, const std::string& name, test::WavBuilder b) {
    b.write(dir / name);
    return dir / name;
}

// Interleaved samples at half of full scale, with a peak near 16383 for 16 bits. Channel c runs at
// c + 1 times the base frequency, so swapped or shifted channels change the bytes and with them
// the MD5.
std::vector<std::int64_t> tone(std::uint64_t frames, int channels, int bits) {
    std::vector<std::int64_t> v;
    const double full = static_cast<double>((std::int64_t{1} << (bits - 1)) - 1);
    for (std::uint64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            v.push_back(static_cast<std::int64_t>(full * 0.5 * std::sin(0.01 * static_cast<double>(f) * (c + 1))));
    return v;
}

std::vector<float> floatTone(std::uint64_t frames, int channels) {
    std::vector<float> v;
    for (std::uint64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) v.push_back(static_cast<float>(0.25 * std::sin(0.02 * static_cast<double>(f) + c)));
    return v;
}

// Cue IDs count from 1 in the order of the offsets; labels() numbers its entries the same way, so
// labels(n) fits marked() with n offsets.
Bytes marked(const std::vector<std::uint32_t>& offsets) {
    std::vector<test::CuePoint> points;
    for (std::size_t i = 0; i < offsets.size(); ++i)
        points.push_back({static_cast<std::uint32_t>(i + 1), offsets[i], offsets[i]});
    return test::cuePayload(points);
}

Bytes labels(std::size_t count) {
    std::vector<test::Subchunk> subchunks;
    for (std::size_t i = 0; i < count; ++i)
        subchunks.emplace_back("labl", test::labelData(static_cast<std::uint32_t>(i + 1), "marker " + std::to_string(i + 1)));
    return test::listPayload("adtl", subchunks);
}

// Exports a cut of each source, then compares what the tools report with the format and the raw
// bytes of that source. The segment is not opened as a WaveFile, so an error shared by the
// exporter and the project's own reader cannot hide.
TEST(IndependentReaders, AgreeOnWrittenSegments) {
    ASSERT_TRUE(onPath("ffprobe") && onPath("ffmpeg") && onPath("sndfile-info") && onPath("md5sum"))
        << "ffmpeg and sndfile-programs are needed: run scripts/install-deps.sh";
    const std::vector<Source> sources = {
        {"RIFF 16-bit stereo with markers",
         [](const test::TempDir& d) {
             // The bext reference is one hour at 48000 Hz, 172800000 samples, so the segment cut
             // at 5000 must carry 172805000. Of the markers, 6000 and 9000 lie in the cut and
             // become 1000 and 4000; 1000 and 15000 lie outside.
             test::WavBuilder b("RIFF");
             b.fmt(test::pcmFormat(2, 48000, 16)).chunk("bext", test::bextPayload(48000 * 3600))
                 .data(test::pcmSamples(tone(20000, 2, 16), 2))
                 .chunk("cue ", marked({1000, 6000, 9000, 15000})).chunk("LIST", labels(4));
             return built(d, "riff16.wav", b);
         },
         {5000, 12000}, {}, "pcm_s16le", {1000, 4000}},
        {"RF64 24-bit stereo with an override",
         [](const test::TempDir& d) {
             test::WavBuilder b("RF64");
             b.fmt(test::pcmFormat(2, 96000, 24)).chunk("bext", test::bextPayload(5))
                 .data(test::pcmSamples(tone(30001, 2, 24), 3)).chunk("cue ", marked({20000}));
             return built(d, "rf64-24.wav", b);
         },
         {10001, 30001}, 96000ull * 7200, "pcm_s24le", {}},
        {"BW64 32-bit mono",
         [](const test::TempDir& d) {
             test::WavBuilder b("BW64");
             b.fmt(test::pcmFormat(1, 48000, 32)).chunk("bext", test::bextPayload(1))
                 .data(test::pcmSamples(tone(9000, 1, 32), 4));
             return built(d, "bw64-32.wav", b);
         },
         {333, 8000}, {}, "pcm_s32le", {}},
        {"RIFF 32-bit float stereo without a time reference",
         [](const test::TempDir& d) {
             // Without a bext chunk the reference comes from the override alone: 44100 * 60 + 4410
             // = 2650410.
             test::WavBuilder b("RIFF");
             b.fmt(test::floatFormat(2, 44100, 32)).chunk("fact", littleEndian(std::uint32_t{12000}))
                 .data(test::floatSamples(floatTone(12000, 2)));
             return built(d, "float.wav", b);
         },
         {4410, 11025}, 44100ull * 60, "pcm_f32le", {}},
        {"RF64 32-bit float", [](const test::TempDir& d) {
             test::WavBuilder b("RF64");
             b.fmt(test::floatFormat(1, 48000, 32)).chunk("bext", test::bextPayload(480))
                 .data(test::floatSamples(floatTone(7000, 1)));
             return built(d, "rf64-float.wav", b);
         },
         {1, 6999}, {}, "pcm_f32le", {}},
        {"a real 24-bit file with an odd data chunk",
         [](const test::TempDir&) { return realFile("24bit-16kHz-bext-mono.wav"); }, {1001, 150000}, {},
         "pcm_s24le", {}},
        {"a real 32-bit float file", [](const test::TempDir&) { return realFile("32bitIEEE-16kHz-bext-mono.wav"); },
         {100, 20000}, 16000ull * 3600, "pcm_f32le", {}},
        {"a real RF64 file", [](const test::TempDir&) { return realFile("RF64-16bit-8kHz-stereo-reaper.wav"); },
         {8000, 40000}, {}, "pcm_s16le", {}},
        {"a real file with a cue marker", [](const test::TempDir&) { return realFile("test-cue-reaper.wav"); },
         {4000, 12000}, 8000, "pcm_s16le", {4000}},
        {"a real file with cue markers and loops", [](const test::TempDir&) { return realFile("smpl_cue.wav"); },
         {1000, 200000}, {}, "", {}},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.name);
        test::TempDir dir;
        const WaveFile source = WaveFile::open(s.make(dir));
        const fs::path out = dir / "segment.wav";
        WaveExporter::write(jobFor(source, s.cut, s.override), out, [](std::uint64_t) {});
        const std::uint64_t bpf = static_cast<std::uint64_t>(source.format.bytesPerFrame);
        const std::optional<std::uint64_t> reference =
            s.override ? std::optional(*s.override + s.cut.lower)
                       : (source.timeReference ? std::optional(source.timeReference->samples + s.cut.lower) : std::nullopt);

        const Json probe = json::parse(run("ffprobe -v error -show_streams -show_format -of json " + quoted(out)));
        // Fatal, because the first stream is used right after. The count also shows that ffprobe
        // takes nothing but the audio for a stream.
        ASSERT_EQ(probe["streams"].size(), 1u);
        const Json& stream = probe["streams"][0];
        EXPECT_EQ(probe["format"]["format_name"], "wav");
        if (!s.codec.empty()) {
            EXPECT_EQ(stream["codec_name"], s.codec);
        }
        EXPECT_EQ(stream["channels"], source.format.channels);
        EXPECT_EQ(stream["sample_rate"], std::to_string(source.format.sampleRate));
        // ffmpeg counts WAV durations in a time base of one over the sample rate, so duration_ts
        // is the number of frames.
        EXPECT_EQ(stream["duration_ts"], s.cut.count());
        if (reference) {
            EXPECT_EQ(probe["format"]["tags"]["time_reference"], std::to_string(*reference));
        }
        // With -c copy the samples are hashed undecoded, so the digest covers the stored sample
        // bytes and can be set against the same bytes of the recording. The output is "MD5=" and
        // 32 hex digits.
        const std::string md5 = run("ffmpeg -v error -i " + quoted(out) + " -map 0:a:0 -c copy -f md5 -");
        EXPECT_EQ(md5.substr(0, 4), "MD5=");
        EXPECT_EQ(md5.substr(4, 32),
                  md5OfRange(source.url, source.audio.offset + s.cut.lower * bpf, s.cut.count() * bpf, dir / "range.raw"));

        const Bytes head = test::readFile(out);
        EXPECT_EQ(std::string(head.begin(), head.begin() + 4), rawValue(source.container));
        if (source.container == WaveContainer::bw64) continue;  // not every reader knows BW64

        const std::string info = run("sndfile-info " + quoted(out));
        EXPECT_EQ(field(info, "Sample Rate"), std::to_string(source.format.sampleRate));
        EXPECT_EQ(field(info, "Frames"), std::to_string(s.cut.count()));
        EXPECT_EQ(field(info, "Channels"), std::to_string(source.format.channels));
        // The container ID must open a line of the report; a mention in mid-line would not do.
        EXPECT_TRUE(std::regex_search(info, std::regex("\n" + std::string(rawValue(source.container)) + "\\b")))
            << info;
        // Complaints about header sizes read "(should be 0x…)"; an odd data chunk draws a note of
        // its own, which its pad byte answers.
        EXPECT_EQ(info.find("should be 0x"), std::string::npos) << info;
        if (reference) {
            // "0x00a4ccb88 (3600.104167 seconds)"
            const std::string text = field(run("sndfile-info --broadcast " + quoted(out)), "Time ref");
            EXPECT_EQ(std::stoull(text.substr(0, text.find(' ')), nullptr, 16), *reference) << text;
        }
        // sndfile-info lists the cue points of RIFF files only.
        if (source.container != WaveContainer::riff) continue;
        std::vector<std::uint32_t> cues;
        const std::regex cue(R"(Cue ID :\s*\d+\s+Pos :\s*(\d+).*Offset :\s*(\d+))");
        // Group 2, the Offset, is collected. A dot does not match a line break, so .* cannot run
        // on into the next cue's line.
        for (auto it = std::sregex_iterator(info.begin(), info.end(), cue); it != std::sregex_iterator(); ++it)
            cues.push_back(static_cast<std::uint32_t>(std::stoul((*it)[2].str())));
        // An empty list leaves the offsets uncompared; the bound below still applies.
        if (!s.cueOffsets.empty()) {
            EXPECT_EQ(cues, s.cueOffsets);
        }
        // A rebased offset counts from the segment's start, so one equal to the frame count would
        // lie past its end.
        for (std::uint32_t c : cues) EXPECT_LT(c, s.cut.count());
    }
}

}  // namespace
}  // namespace quenvale

namespace quenvale {
namespace {

// The cover of an exported file, as ffmpeg reads it back: an attached picture whose bytes are the
// cover's own, in RIFF and RF64 files, in a new tag and in a tag copied from the recording.
TEST(IndependentReaders, ReadTheEmbeddedCover) {
    ASSERT_TRUE(onPath("ffprobe") && onPath("ffmpeg"));
    struct Case {
        std::string name;
        std::string container;
        Bytes picture;
        std::string codec;
    };
    const RGBAImage image = test::quarters(40, 30, test::red, test::green, test::blue, test::white);
    const std::vector<Case> cases = {
        {"RIFF, JPEG", "RIFF", test::makeJpeg(image), "mjpeg"},
        {"RF64, PNG", "RF64", test::makePng(image), "png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const Recording r(dir, test::simpleWav(2, 48000, 16, 4800, c.container));
        const WaveArtwork cover(c.picture);
        fs::create_directory(dir / "out");
        const std::vector<fs::path> files = WaveExporter::export_(
            {jobFor(r.wave, {100, 4000})}, dir / "out", cover, [](const ExportProgress&) {});
        ASSERT_EQ(files.size(), 1u);
        const Json streams = Json::parse(
            run("ffprobe -v error -print_format json -show_streams " + quoted(files[0])))["streams"];
        // The loop skips the audio stream and would check nothing if the picture were missing,
        // hence the flag.
        bool found = false;
        for (const Json& stream : streams) {
            if (stream.value("codec_type", "") != "video") continue;
            found = true;
            EXPECT_EQ(stream.value("codec_name", ""), c.codec);
            // The disposition marks a still cover rather than a video track; "Cover (front)" is
            // ffmpeg's text for picture type 3 of an ID3 tag.
            EXPECT_EQ(stream["disposition"].value("attached_pic", 0), 1);
            EXPECT_EQ(stream["tags"].value("comment", ""), "Cover (front)");
        }
        EXPECT_TRUE(found) << streams.dump();
        // -c copy with image2 writes the picture packet as it is, so the comparison below holds
        // for a JPEG too, which would change if it were encoded again.
        run("ffmpeg -v error -i " + quoted(files[0]) + " -map 0:v:0 -c copy -f image2 " + quoted(dir / "picture.bin"));
        EXPECT_EQ(test::readFile(dir / "picture.bin"), c.picture);
    }
}

}  // namespace
}  // namespace quenvale
