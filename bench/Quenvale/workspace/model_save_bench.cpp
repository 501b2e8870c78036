// How long saving a workspace of 1,000 recordings with 100,000 segments (26 MB of JSON) keeps the
// program's event loop from turning: the model runs on the program's own main queue and thread
// pools in a QCoreApplication, and a timer due every millisecond watches the loop. How late each
// tick comes is how long the loop stalled; the figures weigh each stall by the time it takes (the
// latency probe of the window's benchmarks, which the interface suite checks): the longest stall,
// and the stall length that longer stalls fill at most 1 % of the watched time of (the
// time-weighted 99th percentile).
//
// Every round watches, one after another on the same loop:
//   idle          the loop with nothing to do for 300 ms: the reference;
//   main thread   the save as one main-thread job, as it ran before it moved to the background:
//                 every recording compared with its file, the document built, encoded, written
//                 and synchronised, then kept as the saved work;
//   background    WorkspaceModel::saveWorkspace: the document built on the main thread, the check,
//                 the write and the syncs on the general pool, the outcome applied by a main-thread
//                 completion;
// each save once on the local disk and once on a slow one whose file syncs take 200 ms (a USB
// stick). Printed: medians and ranges over the rounds, and each longest stall as a ratio to the
// idle loop's longest in the same round.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "Quenvale/platform/qt/QtBackgroundTasks.h"
#include "Quenvale/platform/qt/QtMainQueue.h"
#include "Quenvale/workspace/FieldWorkspace.h"
#include "Quenvale/workspace/WorkspaceDocument.h"
#include "Quenvale/workspace/WorkspaceModel.h"
#include "support/BenchSupport.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"
#include "support/platform/FakePlatform.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/LatencyProbe.h"

using namespace quenvale;
using test::BenchClock;
using test::LatencyProbe;

namespace {

constexpr int recordingCount = 1000;
constexpr int segmentsEach = 100;
constexpr int rounds = 9;
constexpr auto slowSync = std::chrono::milliseconds(200);
constexpr double idleSeconds = 0.3;

double seconds(BenchClock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs the loop under the probe until `done()` holds, `start()` posted as its first job: what
// `start()` does on the main thread counts as a stall like what it leaves to later turns.
LatencyProbe::Figures watch(LatencyProbe& probe, const std::function<void()>& start, const std::function<bool()>& done) {
    QTimer::singleShot(0, start);
    probe.runUntil(done, 600);
    return probe.figures();
}

// The figures of one subject over the rounds.
struct Series {
    explicit Series(const char* name) : name(name) {}

    const char* name;
    std::vector<double> longest, percentile99, ratio;

    void add(const LatencyProbe::Figures& f, double idleLongest) {
        longest.push_back(f.longest);
        percentile99.push_back(f.percentile99);
        ratio.push_back(f.longest / idleLongest);
    }
    void print() const {
        using test::spreadText;
        std::printf("  %-26s longest %s ms   p99 %s ms   ratio %s\n", name, spreadText(longest, 1e3, 2).c_str(),
                    spreadText(percentile99, 1e3, 2).c_str(), spreadText(ratio, 1, 2).c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    test::TempDir dir;
    // The saves' records of their temporaries go into a state folder of this run, not the user's.
    const std::filesystem::path state = dir / "state";
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    QCoreApplication app(argc, argv);

    QtMainQueue queue;
    QtBackgroundTasks tasks;
    test::FakePlatform fake;
    const Platform fakes = fake.platform();
    const Platform platform{queue,        tasks,         fakes.timers,           fakes.panels,      fakes.dialogs,
                            fakes.windows, fakes.revealer, fakes.standardDefaults, fakes.audioOutput, fakes.bundleIdentifier};
    WorkspaceModel model(fake.defaults, platform);
    test::WorkspaceModelAccess::append(model, test::fieldRecordings(dir, recordingCount, segmentsEach));
    test::WorkspaceModelAccess::setSelectedID(model, model.recordings().front().id());
    const std::filesystem::path file = dir / "工作台.quenvale";
    test::WorkspaceModelAccess::setWorkspaceURL(model, file);
    while (model.recovering()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    test::FaultyFileSystem slowDisk;
    slowDisk.slowSyncs(dir.path(), slowSync);
    struct Disk {
        const char* name;
        FileSystem& files;
    };
    const Disk disks[] = {{"local disk", FileSystem::posix()}, {"slow disk", slowDisk}};

    std::optional<WorkspaceDocument> savedOnMain;
    LatencyProbe probe;
    Series idle{"idle loop (reference)"};
    Series onMain[2] = {Series("main thread, local disk"), Series("main thread, slow disk")};
    Series inBackground[2] = {Series("background, local disk"), Series("background, slow disk")};
    bool failed = false;
    for (int round = 0; round < rounds; ++round) {
        const auto since = BenchClock::now();
        const LatencyProbe::Figures reference =
            watch(probe, [] {}, [&] { return seconds(BenchClock::now() - since) >= idleSeconds; });
        idle.add(reference, reference.longest);
        for (int d = 0; d < 2; ++d) {
            FileSystem& files = disks[d].files;
            bool done = false;
            onMain[d].add(watch(probe, 
                              [&] {
                                  QTimer::singleShot(0, [&] {
                                      for (const Recording& recording : model.recordings()) failed |= recording.wave.changedOnDisk();
                                      WorkspaceDocument document(model);
                                      document.write(file, files);
                                      // Kept as the saved work, in place of the last save's.
                                      savedOnMain = std::move(document);
                                      done = true;
                                  });
                              },
                              [&] { return done; }),
                          reference.longest);

            test::WorkspaceModelAccess::setWorkspaceFiles(model, files);
            done = false;
            inBackground[d].add(watch(probe, 
                                    [&] {
                                        model.saveWorkspace(false, [&](bool saved) {
                                            failed |= !saved;
                                            done = true;
                                        });
                                    },
                                    [&] { return done; }),
                                reference.longest);
        }
    }
    if (failed || model.alert()) std::printf("a save failed: %s\n", model.alert().value_or("").c_str());

    std::printf("the main thread's longest stall while a workspace of %d recordings, %d segments, %.1f MB of JSON is saved;\n"
                "medians (ranges) of %d rounds; fsyncs of the slow disk take %lld ms; ratios to the idle loop's longest stall\n",
                recordingCount, recordingCount * segmentsEach, static_cast<double>(std::filesystem::file_size(file)) / 1e6,
                rounds, static_cast<long long>(slowSync.count()));
    idle.print();
    for (int d = 0; d < 2; ++d) {
        onMain[d].print();
        inBackground[d].print();
    }
    return 0;
}
