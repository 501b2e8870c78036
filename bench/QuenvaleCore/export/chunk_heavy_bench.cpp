// A recording of 128 MiB that is almost nothing but empty chunks (about 16.7 million of them after a
// short audio chunk): opening it against walking its chunk headers with pread alone, and exporting
// three cuts of it against three plain copies of the file made durable together (the exporter's own
// batch of fsyncs), in one process, page cache warm. The
// walk reads the file in 64 KiB blocks and looks at each header once; it is also timed once with one
// pread per header, the way a reader without read-ahead walks. Every output keeps every chunk, so
// each cut writes the whole chunk list once. Time and peak memory of the open and of the export are
// measured in a child process each (the export's peak includes the opened recording); the export of
// one cut is measured too, to show whether memory grows per job. Prints each round, then medians and
// ranges over the rounds. Usage: chunk_heavy_bench [rounds]; 7 by default.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuenvaleCore/export/FileSystem.h"
#include "QuenvaleCore/export/WaveExporter.h"
#include "QuenvaleCore/recording/WaveFile.h"
#include "support/BenchSupport.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

namespace {

namespace fs = std::filesystem;
using namespace quenvale;

constexpr std::uint64_t fileBytes = 128ull << 20;
constexpr std::uint64_t audioFrames = 48001;  // 16-bit stereo; keeps every chunk header 8-byte aligned

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

fs::path makeRecording(const fs::path& dir) {
    const fs::path path = dir / "chunks.wav";
    const Bytes head = test::manyEmptyChunks(0, audioFrames);
    test::writeFile(path, test::manyEmptyChunks((fileBytes - head.size()) / 8, audioFrames));
    if (fs::file_size(path) != fileBytes) throw std::runtime_error("unexpected file size");
    return path;
}

// The least any reader of the chunk list does: the file in preads of `blockBytes` (8: one a header),
// each 8-byte header looked at once to find the next. Returns the number of chunks.
std::uint64_t walkHeaders(const fs::path& path, std::size_t blockBytes = 64 * 1024) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    check(fd >= 0, "open");
    Bytes buffer(blockBytes);
    std::uint64_t start = 0, length = 0, chunks = 0;
    for (std::uint64_t at = 12; at + 8 <= fileBytes; ++chunks) {
        if (at < start || at + 8 > start + length) {
            const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), static_cast<off_t>(at));
            check(n >= 8, "pread");
            start = at;
            length = static_cast<std::uint64_t>(n);
        }
        const std::uint32_t size = loadLE<std::uint32_t>(buffer, static_cast<std::size_t>(at - start + 4));
        at += 8 + size + (size & 1);
    }
    ::close(fd);
    return chunks;
}

// Opens the recording and exports `cuts` even cuts of its audio into a fresh folder; returns the
// export's own seconds as text.
std::string exportCuts(const fs::path& recording, const fs::path& folder, std::uint64_t cuts) {
    const WaveFile source = WaveFile::open(recording);
    const std::uint64_t frames = source.frameCount / 3;
    const std::vector<ExportJob> jobs = test::evenSegmentJobs(
        source, cuts, frames, [](std::uint64_t k) { return "cut " + std::to_string(k + 1) + ".wav"; });
    fs::create_directory(folder);
    const auto start = test::BenchClock::now();
    WaveExporter::export_(jobs, folder, std::nullopt, nullptr);
    return std::to_string(test::secondsSince(start));
}

double megabytes(std::uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

}  // namespace

int main(int argc, char** argv) {
    const int rounds = test::roundsArgument(argc, argv, 1);
    test::TempDir dir;
    const fs::path recording = makeRecording(dir.path());
    test::readWhole(recording);
    std::printf("recording: %.0f MiB, %llu chunks\n", megabytes(fileBytes),
                static_cast<unsigned long long>(walkHeaders(recording)));

    std::vector<double> walk, open, openRatios, exported, copies, exportRatios;
    std::uint64_t openPeak = 0, onePeak = 0, threePeak = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto t = test::BenchClock::now();
        walkHeaders(recording);
        walk.push_back(test::secondsSince(t));
        const test::ChildRun opened =
            test::runInChild([&] { return std::to_string(WaveFile::open(recording).chunks.size()); });
        open.push_back(opened.seconds);
        openPeak = std::max(openPeak, opened.peakBytes);
        openRatios.push_back(opened.seconds / walk.back());

        const fs::path one = dir / ("one-" + std::to_string(round)), three = dir / ("three-" + std::to_string(round));
        const test::ChildRun single = test::runInChild([&] { return exportCuts(recording, one, 1); });
        onePeak = std::max(onePeak, single.peakBytes);
        fs::remove_all(one);
        const test::ChildRun triple = test::runInChild([&] { return exportCuts(recording, three, 3); });
        threePeak = std::max(threePeak, triple.peakBytes);
        fs::remove_all(three);
        // Three copies made durable together, as the export makes its three files durable.
        const auto copyStart = test::BenchClock::now();
        std::vector<fs::path> copied;
        for (int k = 0; k < 3; ++k) {
            copied.push_back(dir / ("copy " + std::to_string(k + 1) + ".wav"));
            test::plainCopy(recording, copied.back());
        }
        FileSystem::posix().syncFiles(copied);
        const double copy = test::secondsSince(copyStart);
        for (const fs::path& path : copied) fs::remove(path);
        const double seconds = std::atof(triple.result.c_str());
        exported.push_back(seconds);
        copies.push_back(copy);
        exportRatios.push_back(seconds / copy);
        std::printf("round %d: walk %.3f s, open %.3f s (ratio %.2f, peak %.0f MiB); three cuts %.3f s against three "
                    "copies %.3f s (ratio %.2f), peak %.0f MiB, one cut peak %.0f MiB\n",
                    round + 1, walk.back(), opened.seconds, openRatios.back(), megabytes(opened.peakBytes), seconds,
                    copy, exportRatios.back(), megabytes(triple.peakBytes), megabytes(single.peakBytes));
    }
    using test::spreadText;
    std::printf("medians (ranges) of %d rounds:\n", rounds);
    std::printf("  open %s s / walk %s s = %s, open peak %.0f MiB\n", spreadText(open).c_str(), spreadText(walk).c_str(),
                spreadText(openRatios, 1, 2).c_str(), megabytes(openPeak));
    std::printf("  three cuts %s s / three copies %s s = %s, peak %.0f MiB (one cut %.0f MiB, ratio %.2f)\n",
                spreadText(exported).c_str(), spreadText(copies).c_str(), spreadText(exportRatios, 1, 2).c_str(),
                megabytes(threePeak), megabytes(onePeak), static_cast<double>(threePeak) / static_cast<double>(onePeak));
    // A walk of one pread per header takes seconds: timed once, at the end.
    const auto naiveStart = test::BenchClock::now();
    walkHeaders(recording, 8);
    const double naive = test::secondsSince(naiveStart);
    std::printf("walk with one pread per header, once: %.3f s; open / that = %.3f\n", naive, test::median(open) / naive);
    return 0;
}
