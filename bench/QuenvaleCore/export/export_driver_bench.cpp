// The export driver end to end against the output writer alone, in one process, page cache warm.
// The recording: 30 minutes of 48 kHz 24-bit stereo with a time reference, cut into 20 segments of
// 90 seconds. The driver verifies the batch, writes every file into its temporary folder, embeds a
// cover into each and publishes them; the reference writes the same jobs with the writer and
// nothing else. Prints both times and their ratio (driver ÷ writer), median over the rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "QuenvaleCore/export/FileSystem.h"
#include "QuenvaleCore/export/WaveArtwork.h"
#include "QuenvaleCore/export/WaveExporter.h"
#include "support/BenchSupport.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

namespace {

namespace fs = std::filesystem;
using namespace quenvale;

constexpr std::uint32_t rate = 48000;
constexpr std::uint64_t segmentCount = 20;
constexpr std::uint64_t segmentFrames = 90ull * rate;
constexpr std::uint64_t frameBytes = 6;

fs::path makeRecording(const fs::path& dir) {
    test::Chunk data;
    data.id = "data";
    data.sparseSize = segmentCount * segmentFrames * frameBytes;
    test::WavBuilder b;
    b.fmt(test::pcmFormat(2, rate, 24)).chunk("bext", test::bextPayload(172800000)).chunk(data);
    const fs::path path = dir / "recording.wav";
    b.write(path);
    test::fillWithNoise(path, b.dataOffset(2), data.sparseSize);
    return path;
}

// A photograph-sized cover: 1000 × 1000 pixels of noise make a JPEG of several hundred kilobytes.
WaveArtwork makeCover() {
    RGBAImage image{1000, 1000, Bytes(1000 * 1000 * 4)};
    test::Noise noise;
    for (std::size_t i = 0; i < image.bytes.size(); ++i) image.bytes[i] = i % 4 == 3 ? 255 : noise.next() / 2 + 64;
    return WaveArtwork(test::makeJpeg(image));
}

double writerAlone(const std::vector<ExportJob>& jobs, const fs::path& folder) {
    const auto start = test::BenchClock::now();
    for (const ExportJob& job : jobs) WaveExporter::write(job, folder / job.fileName, [](std::uint64_t) {});
    const double elapsed = test::secondsSince(start);
    for (const ExportJob& job : jobs) fs::remove(folder / job.fileName);
    return elapsed;
}

double driver(const std::vector<ExportJob>& jobs, const fs::path& folder, const WaveArtwork& cover) {
    std::uint64_t reports = 0;
    const auto start = test::BenchClock::now();
    const std::vector<fs::path> published =
        WaveExporter::export_(jobs, folder, cover, [&](const ExportProgress&) { ++reports; });
    const double elapsed = test::secondsSince(start);
    for (const fs::path& path : published) fs::remove(path);
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    test::TempDir dir;
    const fs::path recording = makeRecording(dir.path());
    const WaveFile source = WaveFile::open(recording);
    const WaveArtwork cover = makeCover();
    const fs::path writerFolder = dir / "writer";
    const fs::path driverFolder = dir / "driver";
    fs::create_directory(writerFolder);
    fs::create_directory(driverFolder);

    const std::vector<ExportJob> jobs = test::evenSegmentJobs(
        source, segmentCount, segmentFrames, [](std::uint64_t k) { return "segment " + std::to_string(k + 1) + ".wav"; });

    std::vector<double> writer, full, ratios;
    for (int round = 0; round < rounds; ++round) {
        test::readWhole(recording);
        const double w = writerAlone(jobs, writerFolder);
        test::readWhole(recording);
        const double d = driver(jobs, driverFolder, cover);
        writer.push_back(w);
        full.push_back(d);
        ratios.push_back(d / w);
        std::printf("round %d: writer %.3f s, driver %.3f s (ratio %.3f)\n", round + 1, w, d, d / w);
    }
    std::printf("median of %d rounds, %llu segments of %.0f MB with a %.0f kB cover: writer %.3f s, driver %.3f s, "
                "driver/writer ratio %.3f\n",
                rounds, static_cast<unsigned long long>(segmentCount), static_cast<double>(segmentFrames * frameBytes) / 1e6,
                static_cast<double>(cover.imageData().size()) / 1e3, test::median(writer), test::median(full), test::median(ratios));
    return 0;
}
