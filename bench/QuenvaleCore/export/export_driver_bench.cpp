// The export driver end to end against the same files written without it, in one process, page
// cache warm. The recording: 30 minutes of 48 kHz 24-bit stereo with a time reference, cut into 20
// segments of 90 seconds. The driver verifies the batch, writes every file into its temporary folder
// with a cover embedded into each, makes them durable together and publishes them. Two references
// write the same jobs with the writer and make the files durable as the driver does (each file's
// fsync deferred, then one batch of fsyncs for all): one with the cover embedded the same way, one
// without. Driver ÷ the first is what verifying, the temporary folder, its journal and publishing
// cost; driver ÷ the second adds the cover. Prints each round, then medians and ranges.
// Usage: export_driver_bench [rounds]; 7 by default.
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

// The jobs written into `folder` and made durable as the driver makes its files durable, each with
// the cover embedded when there is one; the seconds.
double writer(const std::vector<ExportJob>& jobs, const fs::path& folder, const std::optional<WaveArtwork>& cover) {
    FileSystem& files = FileSystem::posix();
    std::vector<fs::path> written;
    const auto start = test::BenchClock::now();
    for (const ExportJob& job : jobs) {
        written.push_back(folder / job.fileName);
        WaveExporter::write(job, written.back(), [](std::uint64_t) {}, files, Flush::byCaller);
        if (cover) cover->embed(written.back(), files, Flush::byCaller);
    }
    files.syncFiles(written);
    const double elapsed = test::secondsSince(start);
    for (const fs::path& path : written) fs::remove(path);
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
    const int rounds = test::roundsArgument(argc, argv, 1);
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

    std::vector<double> plain, covered, full;
    for (int round = 0; round < rounds; ++round) {
        test::readWhole(recording);
        plain.push_back(writer(jobs, writerFolder, std::nullopt));
        test::readWhole(recording);
        covered.push_back(writer(jobs, writerFolder, cover));
        test::readWhole(recording);
        full.push_back(driver(jobs, driverFolder, cover));
        std::printf("round %d: writer %.3f s, writer + cover %.3f s, driver %.3f s\n", round + 1, plain.back(), covered.back(),
                    full.back());
    }
    using test::spreadText;
    std::printf("%llu segments of %.0f MB with a %.0f kB cover, medians (ranges) of %d rounds:\n",
                static_cast<unsigned long long>(segmentCount), static_cast<double>(segmentFrames * frameBytes) / 1e6,
                static_cast<double>(cover.imageData().size()) / 1e3, rounds);
    std::printf("  writer, the driver's flush          %s s\n", spreadText(plain).c_str());
    std::printf("  writer + cover, the driver's flush  %s s\n", spreadText(covered).c_str());
    std::printf("  driver                              %s s\n", spreadText(full).c_str());
    std::printf("  ratio driver / writer + cover       %s\n", spreadText(test::ratios(full, covered), 1, 3).c_str());
    std::printf("  ratio driver / writer               %s\n", spreadText(test::ratios(full, plain), 1, 3).c_str());
    return 0;
}
