// The cut pane's views with the largest inputs the system allows, in the real window over the real
// model, offscreen, with the program's own thread pools:
//   1. how quickly the window answers (the latency probe's time-weighted 99th percentile and
//      longest stall, against the idle window of the same round) over the timeline of a recording
//      with 100,000 segments, in two runs of 5 seconds: the pointer sweeping over the plot at 125
//      moves a second and the play cursor stepping 25 times a second, which draw the hover label and
//      the cursor over the tracks drawn once (the run says how often the tracks were drawn); and the
//      same while the current segment moves on 25 times a second as a click on its row does, each
//      step drawing the ruler and the tracks of all 100,000 segments anew;
//   2. a full repaint of the timeline of a 2-hour recording cut by hand at 10,000 places (every
//      tenth cut with a crossfade), as a ratio of one 60 Hz frame (16.7 ms), beside the repaint of
//      a cursor step, which draws no waveform;
//   3. scrolling the 100,000-row output list from end to end a page at a time, each page's rows
//      made as they come into view (their output names resolved then), against the same scroll
//      again with every row already made: the same scrolling and painting, without the names.
// Prints each round, then medians and ranges over the rounds.
// Usage: interface_timeline_bench [rounds [latency|repaint|scroll]]; 7 rounds of all three by default.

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

struct Latency {
    test::LatencyRounds overlays{"hover and cursor over 100,000 segments"};
    test::LatencyRounds steps{"the same, the current segment stepping"};
    std::vector<double> overlayDraws, stepDraws;
};

// One sweep of `sweepSeconds` with the probe: the pointer to and fro over the plot, the cursor
// stepping, and with `stepSegments` the current segment moving on at each cursor step. Returns how
// often the tracks were drawn meanwhile.
int sweep(InterfaceRig& rig, LatencyProbe& probe, bool stepSegments) {
    WorkspaceModel& model = rig.model();
    auto* timeline = rig.find<WaveTimeline>(accessible::waveTimeline);
    const WorkspaceModel::SegmentList list = model.segments(*model.selected());
    std::uint64_t frame = 0;
    std::size_t segment = 0;
    QTimer cursor;
    cursor.setInterval(40);
    QObject::connect(&cursor, &QTimer::timeout, [&] {
        if (stepSegments) {
            // What a click on the next row does.
            segment = (segment + 1) % list->size();
            model.setSegmentIndex((*list)[segment].index);
            model.player().stop((*list)[segment].frames.lower);
        } else {
            frame = (frame + 40) % model.selected()->wave.frameCount;
            model.player().stop(frame);
        }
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
    return timeline->trackRenders() - rendersBefore;
}

void latencyRound(const std::filesystem::path& source, Latency& out) {
    const auto rig = test::threadedWindow();
    load(*rig, source, "0.01");
    WorkspaceModel& model = rig->model();
    if (model.segments(*model.selected())->size() != 100'000) std::printf("  not 100,000 segments\n");

    LatencyProbe probe;
    const LatencyProbe::Figures idle = probe.idle(idleSeconds);
    const int overlayDraws = sweep(*rig, probe, false);
    out.overlays.add(probe.figures(), idle);
    std::printf("%-46s tracks drawn %d times meanwhile\n", "", overlayDraws);
    const int stepDraws = sweep(*rig, probe, true);
    out.steps.add(probe.figures(), idle);
    std::printf("%-46s tracks of 100,000 segments drawn %d times meanwhile\n", "", stepDraws);
    out.overlayDraws.push_back(overlayDraws);
    out.stepDraws.push_back(stepDraws);
}

struct Repaint {
    std::vector<double> full, step;
};

void repaintRound(const std::filesystem::path& source, Repaint& out) {
    const auto rig = test::threadedWindow();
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
    out.full.push_back(f);
    out.step.push_back(s);
    std::printf("%-52s %7.3f ms, %5.2f of a 60 Hz frame (%d of %d repaints drew the tracks)\n",
                "full repaint, 2 hours cut at 10,000 places", 1e3 * f, f / frameSeconds, drawn, repaints);
    std::printf("%-52s %7.3f ms, %5.2f of a 60 Hz frame\n", "the same after a cursor step", 1e3 * s, s / frameSeconds);
}

struct Scroll {
    std::vector<double> making, made;
};

// Every page from the top to the end, each painted; the seconds a page.
double scrollEndToEnd(QAbstractItemView* rows, std::size_t& pages) {
    QScrollBar* bar = rows->verticalScrollBar();
    bar->setValue(0);
    rows->viewport()->repaint();
    pages = 0;
    const BenchClock::time_point began = BenchClock::now();
    for (int value = 0;; value += bar->pageStep()) {
        bar->setValue(std::min(value, bar->maximum()));
        rows->viewport()->repaint();
        ++pages;
        if (value >= bar->maximum()) break;
    }
    return test::secondsSince(began) / double(pages);
}

void scrollRound(const std::filesystem::path& source, Scroll& out) {
    const auto rig = test::threadedWindow();
    load(*rig, source, "0.01");
    auto* table = rig->find<SegmentTable>(accessible::segmentTable);
    QAbstractItemView* rows = table->rows();
    rows->viewport()->repaint();
    const std::size_t visible = table->rowsMade();
    std::size_t pages = 0;
    const double making = scrollEndToEnd(rows, pages);
    const std::size_t made = table->rowsMade() - visible;
    const double again = scrollEndToEnd(rows, pages);
    const std::size_t madeAgain = table->rowsMade() - visible - made;
    out.making.push_back(making);
    out.made.push_back(again);
    std::printf("%-52s %zu rows, %zu pages: %7.3f ms a page making %zu rows (%.1f a page; %zu for the first screen),"
                " %7.3f ms a page again (%zu rows made), ratio %5.2f\n",
                "scrolling the list end to end", std::size_t(rows->model()->rowCount()), pages, 1e3 * making, made,
                double(made) / double(pages), visible, 1e3 * again, madeAgain, making / again);
}

}  // namespace

int main(int argc, char** argv) {
    test::InterfaceBench bench(argc, argv, test::minimumRounds);
    const int rounds = bench.rounds();
    const std::string only = argc > 2 ? argv[2] : "";
    const auto runs = [&](const char* part) { return only.empty() || only == part; };

    test::TempDir dir;
    const std::filesystem::path thousand = noiseRecording(dir.path(), "1000-seconds.wav", 1000);
    const std::filesystem::path twoHours = noiseRecording(dir.path(), "two-hours.wav", 7200);
    Latency latency;
    Repaint repaint;
    Scroll scroll;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d\n", round);
        if (runs("latency")) latencyRound(thousand, latency);
        if (runs("repaint")) repaintRound(twoHours, repaint);
        if (runs("scroll")) scrollRound(thousand, scroll);
    }
    using test::spreadText;
    std::printf("\nmedians and ranges over %d rounds\n", rounds);
    if (runs("latency")) {
        latency.overlays.printSummary();
        std::printf("%-46s tracks drawn %s times a run\n", "", spreadText(latency.overlayDraws, 1, 0).c_str());
        latency.steps.printSummary();
        std::printf("%-46s tracks drawn %s times a run\n", "", spreadText(latency.stepDraws, 1, 0).c_str());
    }
    if (runs("repaint")) {
        std::printf("%-46s %s ms, of a 60 Hz frame %s\n", "full repaint, 2 hours cut at 10,000 places",
                    spreadText(repaint.full, 1e3).c_str(), spreadText(repaint.full, 1 / frameSeconds, 2).c_str());
        std::printf("%-46s %s ms, of a 60 Hz frame %s\n", "the same after a cursor step", spreadText(repaint.step, 1e3).c_str(),
                    spreadText(repaint.step, 1 / frameSeconds, 2).c_str());
    }
    if (runs("scroll")) {
        std::printf("%-46s %s ms a page, the same again with the rows made %s ms, ratio %s\n", "scrolling 100,000 rows",
                    spreadText(scroll.making, 1e3).c_str(), spreadText(scroll.made, 1e3).c_str(),
                    spreadText(test::ratios(scroll.making, scroll.made), 1, 2).c_str());
    }
    std::printf("goal: the 99th percentile under 50 ms, a repaint within a 60 Hz frame\n");
    return 0;
}
