// The cut pane's views with the largest inputs the system allows, in the real window over the real
// model, offscreen, with the program's own thread pools:
//   1. how quickly the window answers (the latency probe: the 99th percentile of a 0 ms timer's
//      delay, against the idle window in the same process) while the pointer sweeps over the
//      timeline of a recording with 100,000 segments at 125 moves a second and the play cursor steps
//      25 times a second;
//   2. a full repaint of the timeline of a 2-hour recording cut by hand at 10,000 places (every
//      tenth cut with a crossfade), as a ratio of one 60 Hz frame (16.7 ms), beside the repaint of
//      a cursor step, which draws no waveform;
//   3. scrolling the 100,000-row output list from end to end a page at a time, each page's output
//      names resolved as its rows come into view, per page against the update of a 10-row list
//      after a naming change (its names resolved afresh).
// Usage: interface_timeline_bench [rounds [latency|repaint|scroll]]; 2 rounds of all three by default.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include "Quenvale/InterfaceBench.h"
#include "Quenvale/cut/SegmentTable.h"
#include "Quenvale/cut/WaveTimeline.h"
#include "Quenvale/look/AccessibleNames.h"
#include "support/BenchSupport.h"
#include "support/WavBuilder.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/LatencyProbe.h"

using namespace quenvale;
using test::BenchClock;
using test::InterfaceRig;
using test::LatencyProbe;
using Access = test::WorkspaceModelAccess;

namespace {

constexpr double idleSeconds = 2;
constexpr double sweepSeconds = 5;
constexpr double frameSeconds = 1.0 / 60;

// A stereo recording of noise at 1 kHz, `seconds` long: the views' cost depends on the segments and
// the overview's bins, not on the sample rate, so the files stay small.
std::filesystem::path noiseRecording(const std::filesystem::path& folder, const std::string& name, std::uint64_t seconds) {
    const std::filesystem::path path = folder / name;
    test::writeNoiseRecording(path, 2, 1000, 16, seconds);
    return path;
}

// The window with `path` loaded, named for export and selected, its overview in.
void load(InterfaceRig& rig, const std::filesystem::path& path, const std::string& target) {
    WorkspaceModel& model = rig.model();
    Access::append(model, {test::importedRecording(WaveFile::open(path))});
    rig.nameForExport(path);
    model.setTargetUnit(DurationUnit::seconds);
    model.setTarget(target);
    model.setTail("0");
    model.select(path);
    rig.waitUntil([&] { return !model.waveLoading(); }, 120);
}

std::unique_ptr<InterfaceRig> window() {
    auto rig = std::make_unique<InterfaceRig>(InterfaceRig::Start::later);
    rig->useThreads();
    rig->start();
    return rig;
}

void latencyRound(const std::filesystem::path& source) {
    const auto rig = window();
    load(*rig, source, "0.01");
    WorkspaceModel& model = rig->model();
    auto* timeline = rig->find<WaveTimeline>(accessible::waveTimeline);
    const std::size_t segments = model.segments(*model.selected())->size();

    LatencyProbe probe;
    const LatencyProbe::Figures idle = probe.idle(idleSeconds);

    // The cursor steps as a running audition moves it; the pointer sweeps to and fro over the plot.
    std::uint64_t frame = 0;
    QTimer cursor;
    cursor.setInterval(40);
    QObject::connect(&cursor, &QTimer::timeout, [&] {
        frame = (frame + 40) % model.selected()->wave.frameCount;
        model.player().stop(frame);
    });
    int moves = 0;
    QTimer pointer;
    pointer.setInterval(8);
    QObject::connect(&pointer, &QTimer::timeout, [&] {
        const double span = timeline->width() - 44;
        const double phase = (moves % 250) / 250.0;
        const QPointF at(36 + span * (phase < 0.5 ? 2 * phase : 2 - 2 * phase), 80);
        QMouseEvent move(QEvent::MouseMove, at, timeline->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(timeline, &move);
        ++moves;
    });
    const int rendersBefore = timeline->trackRenders();
    cursor.start();
    pointer.start();
    const BenchClock::time_point began = BenchClock::now();
    probe.runUntil([&] { return test::secondsSince(began) >= sweepSeconds; }, sweepSeconds + 10);
    cursor.stop();
    pointer.stop();
    const LatencyProbe::Figures f = probe.figures();
    std::printf("%-52s median %7.3f ms, 99th percentile %7.3f ms (idle %6.3f ms, ratio %5.2f), longest %7.3f ms\n",
                ("hover and cursor over " + std::to_string(segments) + " segments").c_str(), 1e3 * f.median,
                1e3 * f.percentile99, 1e3 * idle.percentile99, f.percentile99 / idle.percentile99, 1e3 * f.longest);
    std::printf("%-52s %d pointer moves, waveform drawn %d times meanwhile\n", "", moves,
                timeline->trackRenders() - rendersBefore);
}

void repaintRound(const std::filesystem::path& source) {
    const auto rig = window();
    WorkspaceModel& model = rig->model();
    const WaveFile wave = WaveFile::open(source);
    // 10,001 segments back to back, every tenth cut crossfaded.
    constexpr std::uint64_t pieces = 10'001;
    const std::uint64_t length = wave.frameCount / pieces;
    std::vector<Segment> list;
    for (std::uint64_t i = 0; i < pieces; ++i) {
        const FrameRange frames{i * length, i + 1 == pieces ? wave.frameCount : (i + 1) * length};
        std::optional<ClipCrossfade> fade;
        if (i > 0 && i % 10 == 0) fade = ClipCrossfade{{frames.lower, frames.lower + 10}, frames.lower - 10};
        list.push_back(Segment{std::int64_t(i), frames, fade, frames});
    }
    Access::append(model, {test::importedRecording(wave)});
    Access::updateRecording(model, source, [&](Recording& r) { r.edits = RecordingEdits(list, std::nullopt, r.wave); });
    model.select(source);
    rig->waitUntil([&] { return !model.waveLoading(); }, 120);
    auto* timeline = rig->find<WaveTimeline>(accessible::waveTimeline);

    // A full repaint: the size changes by a point each time, so the ruler and tracks are drawn anew.
    const QSize size = timeline->size();
    constexpr int repaints = 40;
    const int rendersBefore = timeline->trackRenders();
    std::vector<double> full;
    for (int i = 0; i < repaints; ++i) {
        timeline->resize(size.width() - (i % 2), size.height());
        const BenchClock::time_point began = BenchClock::now();
        timeline->repaint();
        full.push_back(test::secondsSince(began));
    }
    const int drawn = timeline->trackRenders() - rendersBefore;
    timeline->resize(size);
    timeline->repaint();
    // A cursor step: the pixmap drawn again as it is, the cursor over it.
    std::vector<double> step;
    for (int i = 0; i < repaints; ++i) {
        model.player().stop(std::uint64_t(i) * 100'000);
        const BenchClock::time_point began = BenchClock::now();
        timeline->repaint();
        step.push_back(test::secondsSince(began));
    }
    const double f = test::median(full);
    const double s = test::median(step);
    std::printf("%-52s %7.3f ms, %5.2f of a 60 Hz frame (%d of %d repaints drew the tracks)\n",
                "full repaint, 2 hours cut at 10,000 places", 1e3 * f, f / frameSeconds, drawn, repaints);
    std::printf("%-52s %7.3f ms, %5.2f of a 60 Hz frame\n", "the same after a cursor step", 1e3 * s, s / frameSeconds);
}

void scrollRound(const std::filesystem::path& longSource, const std::filesystem::path& shortSource) {
    double perPage = 0;
    std::size_t pages = 0, made = 0, visible = 0;
    {
        const auto rig = window();
        load(*rig, longSource, "0.01");
        auto* table = rig->find<SegmentTable>(accessible::segmentTable);
        QAbstractItemView* rows = table->rows();
        QScrollBar* bar = rows->verticalScrollBar();
        rows->viewport()->repaint();
        visible = table->rowsMade();
        const std::size_t before = table->rowsMade();
        const BenchClock::time_point began = BenchClock::now();
        for (int value = 0;; value += bar->pageStep()) {
            bar->setValue(std::min(value, bar->maximum()));
            rows->viewport()->repaint();
            ++pages;
            if (value >= bar->maximum()) break;
        }
        perPage = test::secondsSince(began) / double(pages);
        made = table->rowsMade() - before;
        std::printf("%-52s %zu rows, %zu pages, %zu rows made (%.1f a page; %zu for the first screen)\n", "scrolling the list end to end",
                    std::size_t(rows->model()->rowCount()), pages, made, double(made) / double(pages), visible);
    }
    const auto rig = window();
    load(*rig, shortSource, "1");
    WorkspaceModel& model = rig->model();
    auto* table = rig->find<SegmentTable>(accessible::segmentTable);
    constexpr int updates = 200;
    std::vector<double> times;
    for (int i = 0; i < updates; ++i) {
        UCSNaming naming = model.naming();
        naming.fxName = i % 2 ? "Wind" : "Gust";
        const BenchClock::time_point began = BenchClock::now();
        model.setNaming(naming);
        rig->processEvents();
        table->rows()->viewport()->repaint();
        times.push_back(test::secondsSince(began));
    }
    const double reference = test::median(times);
    std::printf("%-52s %7.3f ms a page, %7.3f ms a 10-row update (ratio %5.2f)\n", "", 1e3 * perPage, 1e3 * reference,
                perPage / reference);
}

}  // namespace

int main(int argc, char** argv) {
    test::InterfaceBench bench(argc, argv, 2);
    const int rounds = bench.rounds();
    const std::string only = argc > 2 ? argv[2] : "";
    const auto runs = [&](const char* part) { return only.empty() || only == part; };

    test::TempDir dir;
    const std::filesystem::path thousand = noiseRecording(dir.path(), "1000-seconds.wav", 1000);
    const std::filesystem::path twoHours = noiseRecording(dir.path(), "two-hours.wav", 7200);
    const std::filesystem::path ten = noiseRecording(dir.path(), "10-seconds.wav", 10);
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d\n", round);
        if (runs("latency")) latencyRound(thousand);
        if (runs("repaint")) repaintRound(twoHours);
        if (runs("scroll")) scrollRound(thousand, ten);
    }
    return 0;
}
