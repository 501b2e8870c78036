// Export of a long recording against a plain copy of the same bytes, in one process, page cache warm.
// The recording: 30 minutes of 48 kHz 24-bit stereo with bext, iXML and cue markers, cut into six
// 5-minute segments, one of them with a crossfade at its head. The reference reads the source in
// 2 MiB blocks, writes them to a new file and synchronises it once at the end. Prints both times
// and their ratio (the writer's time divided by the reference's), median over the rounds; also the
// ratio of the writer on a volume where the kernel refuses to copy (through its buffer instead).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "QuenvaleCore/export/WaveExporter.h"
#include "support/BenchSupport.h"
#include "support/FaultyFileSystem.h"
#include "support/MarkerChunks.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

namespace {

namespace fs = std::filesystem;
using namespace quenvale;

constexpr std::uint32_t rate = 48000;
constexpr std::uint64_t bytesPerFrame = 6;
constexpr std::uint64_t segmentFrames = 5ull * 60 * rate;
constexpr std::uint64_t totalFrames = 6 * segmentFrames;

// The recording's header from the builder, its audio filled with noise-like samples afterwards.
fs::path makeRecording(const fs::path& dir) {
    const std::string ixml =
        "<BWFXML><SPEED><TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE>"
        "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"
        "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>172800000</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO></SPEED></BWFXML>";
    std::vector<test::CuePoint> cues;
    for (std::uint32_t i = 0; i < 12; ++i) cues.push_back({i + 1, 0, static_cast<std::uint32_t>(i * 7000000 + 1000)});
    test::Chunk audio;
    audio.id = "data";
    audio.sparseSize = totalFrames * bytesPerFrame;
    test::WavBuilder b("RIFF");
    b.fmt(test::pcmFormat(2, rate, 24))
        .chunk("bext", test::bextPayload(172800000))
        .chunk("iXML", Bytes(ixml.begin(), ixml.end()))
        .chunk(audio)
        .chunk("cue ", test::cuePayload(cues));
    const fs::path path = dir / "recording.wav";
    b.write(path);
    test::fillWithNoise(path, b.dataOffset(3), audio.sparseSize);
    return path;
}

double exportSegments(const std::vector<ExportJob>& jobs, const fs::path& dir, FileSystem& files) {
    const auto start = test::BenchClock::now();
    for (std::size_t i = 0; i < jobs.size(); ++i)
        WaveExporter::write(jobs[i], dir / ("segment-" + std::to_string(i) + ".wav"), [](std::uint64_t) {}, files);
    const double elapsed = test::secondsSince(start);
    for (std::size_t i = 0; i < jobs.size(); ++i) fs::remove(dir / ("segment-" + std::to_string(i) + ".wav"));
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    test::TempDir dir;
    const fs::path recording = makeRecording(dir.path());
    const WaveFile source = WaveFile::open(recording);

    std::vector<ExportJob> jobs = test::evenSegmentJobs(source, 6, segmentFrames, [](std::uint64_t) { return "segment.wav"; });
    // A two-second crossfade into the fourth segment from audio a minute earlier.
    Segment& fourth = jobs[3].segment;
    fourth.crossfade = ClipCrossfade{{fourth.frames.lower, fourth.frames.lower + 2 * rate}, fourth.frames.lower - 60 * rate};

    test::readWhole(recording);
    test::FaultyFileSystem noKernelCopy;
    noKernelCopy.fail(FileSystem::Operation::copyRange, 0, EXDEV);

    std::vector<double> reference, writer, buffered, ratios, bufferedRatios;
    for (int round = 0; round < rounds; ++round) {
        test::readWhole(recording);
        const double r = test::synchronisedCopy(recording, dir / "copy.wav");
        fs::remove(dir / "copy.wav");
        test::readWhole(recording);
        const double w = exportSegments(jobs, dir.path(), FileSystem::posix());
        test::readWhole(recording);
        const double b = exportSegments(jobs, dir.path(), noKernelCopy);
        reference.push_back(r);
        writer.push_back(w);
        buffered.push_back(b);
        ratios.push_back(w / r);
        bufferedRatios.push_back(b / r);
        std::printf("round %d: copy %.3f s, export %.3f s (ratio %.2f), buffered export %.3f s (ratio %.2f)\n",
                    round + 1, r, w, w / r, b, b / r);
    }
    std::printf("median of %d rounds over %.0f MB: copy %.3f s, export %.3f s, export/copy ratio %.2f; "
                "buffered export %.3f s, ratio %.2f\n",
                rounds, static_cast<double>(source.fingerprint.size) / 1e6, test::median(reference), test::median(writer),
                test::median(ratios), test::median(buffered), test::median(bufferedRatios));
    return 0;
}
