// How quickly the window answers while the workspace works: the latency probe's time-weighted 99th
// percentile and longest stall, each round against the idle window of the same round (goal: under
// 50 ms):
//   1. while 1,000 recordings of 3 seconds (48 kHz 24-bit stereo noise, 864 kB each) dropped onto
//      the window are imported into the recording list, in the one batch a drop makes: cold, every
//      file's pages dropped from the cache first (posix_fadvise), as after a card is copied and the
//      cache has moved on; and warm, every file read once just before;
//   2. while a 30-minute 48 kHz 24-bit stereo recording (noise) is exported from the footer's button
//      into six files, the footer showing the progress.
// The window is the real one over the real model, offscreen, with the program's own thread pools.
// Prints each round, then medians and ranges over the rounds.
// Usage: interface_bench [rounds]; 7 rounds by default.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "Quenvale/InterfaceBench.h"
#include "Quenvale/app/QuenvaleWindow.h"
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
using test::LatencyRounds;

namespace {

constexpr double idleSeconds = 2;
constexpr int takes = 1000;

// A 30-minute recording of noise at 48 kHz, 24-bit stereo.
std::filesystem::path longRecording(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / "long-take.wav";
    test::writeNoiseRecording(path, 2, 48000, 24, 1800);
    return path;
}

struct Import {
    LatencyRounds latency;
    std::vector<double> seconds;
};

void importRound(const std::vector<std::filesystem::path>& files, bool cold, Import& out) {
    const auto rig = test::threadedWindow();
    WorkspaceModel& model = rig->model();
    LatencyProbe probe;
    const LatencyProbe::Figures idle = probe.idle(idleSeconds);
    QList<QUrl> urls;
    for (const std::filesystem::path& path : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path.string())));
    // The files were synchronised when written: nothing keeps their pages in the cache.
    for (const std::filesystem::path& path : files) {
        if (cold) test::dropFromCache(path);
        else test::readWhole(path);
    }

    const BenchClock::time_point began = BenchClock::now();
    bool dropped = false;
    // The drop arrives once the probe runs, as a user's would.
    QTimer::singleShot(0, [&] {
        const QPoint middle(rig->window().width() / 2, rig->window().height() / 2);
        dropped = rig->drop(middle, urls).accepted;
    });
    const bool ended =
        probe.runUntil([&] { return dropped && !model.importing() && model.recordings().size() == files.size(); }, 600);
    out.seconds.push_back(test::secondsSince(began));
    out.latency.add(probe.figures(), idle);
    if (!ended || !dropped) std::printf("  the import did not finish: %zu recordings listed\n", model.recordings().size());
}

struct Export {
    LatencyRounds latency{"exporting 30 minutes from the footer"};
    std::vector<double> seconds;
};

void exportRound(const std::filesystem::path& source, Export& out) {
    const auto rig = test::threadedWindow();
    WorkspaceModel& model = rig->model();
    test::WorkspaceModelAccess::append(model, {test::importedRecording(WaveFile::open(source))});
    model.select(source);
    rig->nameForExport(source, "LongTake");
    const std::filesystem::path folder = rig->folder() / "out";
    std::filesystem::create_directory(folder);
    test::WorkspaceModelAccess::setOutputFolder(model, folder);
    rig->waitUntil([&] { return !model.waveLoading(); }, 120);
    test::readWhole(source);

    LatencyProbe probe;
    const LatencyProbe::Figures idle = probe.idle(idleSeconds);
    auto* progress = rig->find<QProgressBar>(accessible::exportProgress);
    int shown = 0;
    QObject::connect(progress, &QProgressBar::valueChanged, [&shown](int) { ++shown; });
    const BenchClock::time_point began = BenchClock::now();
    bool clicked = false;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(rig->find(QStringLiteral("导出当前 · 6 段")), Qt::LeftButton);
        clicked = true;
    });
    const bool ended = probe.runUntil([&] { return clicked && !model.exporting(); }, 600);
    out.seconds.push_back(test::secondsSince(began));
    out.latency.add(probe.figures(), idle);
    if (!ended || model.status() != std::optional<std::string>("已导出 6 个文件"))
        std::printf("  the export did not finish\n");
    else
        std::printf("%-46s 6 files written, %d progress steps shown\n", "", shown);
}

}  // namespace

int main(int argc, char** argv) {
    test::InterfaceBench bench(argc, argv, test::minimumRounds);
    const int rounds = bench.rounds();

    test::TempDir dir;
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < takes; ++i) {
        files.push_back(dir.path() / ("take-" + std::to_string(i) + ".wav"));
        test::writeNoiseRecording(files.back(), 2, 48000, 24, 3);
    }
    const std::filesystem::path source = longRecording(dir.path());

    Import cold{LatencyRounds("importing 1,000 recordings, cold"), {}};
    Import warm{LatencyRounds("importing 1,000 recordings, warm"), {}};
    Export exported;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d\n", round);
        importRound(files, true, cold);
        importRound(files, false, warm);
        exportRound(source, exported);
    }
    std::printf("\nmedians and ranges over %d rounds\n", rounds);
    cold.latency.printSummary();
    std::printf("%-46s import took %s s\n", "", test::spreadText(cold.seconds).c_str());
    warm.latency.printSummary();
    std::printf("%-46s import took %s s\n", "", test::spreadText(warm.seconds).c_str());
    exported.latency.printSummary();
    std::printf("%-46s export took %s s\n", "", test::spreadText(exported.seconds).c_str());
    std::printf("goal: the 99th percentile under 50 ms\n");
    return 0;
}
