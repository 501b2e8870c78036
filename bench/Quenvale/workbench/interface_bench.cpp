// How quickly the window answers while the workspace works, as the 99th percentile of a 0 ms
// timer's delay (the latency probe) against an idle run of the same window in the same process
// (goal: under 50 ms):
//   1. while 1,000 recordings are imported into the recording list, in the import's batches;
//   2. while a 30-minute 48 kHz 24-bit stereo recording (noise) is exported from the footer's button
//      into six files, the footer showing the progress.
// The window is the real one over the real model, offscreen, with the program's own thread pools.
// Usage: interface_bench [rounds]; 2 rounds by default.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QProgressBar>
#include <QTest>

#include "Quenvale/InterfaceBench.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/workbench/WorkbenchFooter.h"
#include "support/BenchSupport.h"
#include "support/WavBuilder.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/LatencyProbe.h"

using namespace quenvale;
using test::BenchClock;
using test::InterfaceRig;
using test::LatencyProbe;

namespace {

constexpr double idleSeconds = 2;

void report(const char* what, const LatencyProbe::Figures& f, const LatencyProbe::Figures& idle, double seconds) {
    std::printf("%-44s %6zu samples in %6.2f s: median %7.3f ms, 99th percentile %7.3f ms (ratio %6.2f to idle), longest %7.3f ms\n",
                what, f.samples, seconds, 1e3 * f.median, 1e3 * f.percentile99, f.percentile99 / idle.percentile99,
                1e3 * f.longest);
}

void reportIdle(const LatencyProbe::Figures& f) {
    std::printf("%-44s %6zu samples in %6.2f s: median %7.3f ms, 99th percentile %7.3f ms, longest %7.3f ms\n", "idle window",
                f.samples, idleSeconds, 1e3 * f.median, 1e3 * f.percentile99, 1e3 * f.longest);
}

// A 30-minute recording of noise at 48 kHz, 24-bit stereo.
std::filesystem::path longRecording(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "long-take.wav";
    test::writeNoiseRecording(path, 2, 48000, 24, 1800);
    return path;
}

void exportRound(const std::filesystem::path& source) {
    InterfaceRig rig(InterfaceRig::Start::later);
    rig.useThreads();
    rig.start();
    WorkspaceModel& model = rig.model();
    test::WorkspaceModelAccess::append(model, {test::importedRecording(WaveFile::open(source))});
    model.select(source);
    rig.nameForExport(source, "LongTake");
    const std::filesystem::path out = rig.folder() / "out";
    std::filesystem::create_directory(out);
    test::WorkspaceModelAccess::setOutputFolder(model, out);
    rig.waitUntil([&] { return !model.waveLoading(); }, 120);
    test::readWhole(source);

    LatencyProbe probe;
    const LatencyProbe::Figures idle = probe.idle(idleSeconds);
    reportIdle(idle);

    auto* progress = rig.find<QProgressBar>(accessible::exportProgress);
    int shown = 0;
    QObject::connect(progress, &QProgressBar::valueChanged, [&shown](int) { ++shown; });
    const BenchClock::time_point began = BenchClock::now();
    QTest::mouseClick(rig.find(QStringLiteral("导出当前 · 6 段")), Qt::LeftButton);
    const bool ended = probe.runUntil([&] { return !model.exporting(); }, 600);
    const double seconds = test::secondsSince(began);
    report("exporting 30 minutes from the footer", probe.figures(), idle, seconds);
    std::printf("%-44s %s, %d progress steps shown\n", "", ended && model.status() == std::optional<std::string>("已导出 6 个文件")
                                                                ? "6 files written"
                                                                : "the export did not finish",
                shown);
}

void importRound(const std::vector<std::filesystem::path>& files) {
    InterfaceRig rig(InterfaceRig::Start::later);
    rig.useThreads();
    rig.start();
    WorkspaceModel& model = rig.model();
    LatencyProbe probe;
    const LatencyProbe::Figures idle = probe.idle(idleSeconds);
    reportIdle(idle);
    const BenchClock::time_point began = BenchClock::now();
    model.importItems(files);
    const bool ended = probe.runUntil([&] { return !model.importing() && model.recordings().size() == files.size(); }, 600);
    // The list shows them all once the last batch is in.
    rig.processEvents();
    report("importing 1,000 recordings into the list", probe.figures(), idle, test::secondsSince(began));
    std::printf("%-44s %zu recordings listed%s\n", "", model.recordings().size(), ended ? "" : " (timed out)");
}

}  // namespace

int main(int argc, char** argv) {
    test::InterfaceBench bench(argc, argv, 2);
    const int rounds = bench.rounds();

    test::TempDir dir;
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 1000; ++i) {
        const std::filesystem::path path = dir.path() / ("take-" + std::to_string(i) + ".wav");
        test::simpleWav(2, 48000, 24, 4800).write(path);
        files.push_back(path);
    }
    const std::filesystem::path source = longRecording(dir.path());

    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d\n", round);
        importRound(files);
        exportRound(source);
    }
    return 0;
}
