// From key to repaint: a split (B) and a delete (Delete) on a recording cut by hand into 10, 1,000
// and 100,000 segments, in the real window over the real model, offscreen. Each is timed from the
// key reaching the window until the event loop has run the views' sync and painted what changed,
// against a repaint with no edit in the same window: a click on a row of the output list, which
// moves the current segment and so redraws the same views (the waveform's tracks and the rows)
// through the same sync. The overview each edit reloads is read between the timed steps, as a
// worker reads it in the program. Medians and ranges over the rounds, the ratio to the click, the
// share of a 60 Hz frame (16.7 ms) and the ratio to the same step on the smallest list.
// Usage: interface_edit_bench [rounds [segments]]; 9 rounds at each of the three sizes by default.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QWindow>
#include <QTest>

#include "Quenvale/InterfaceBench.h"
#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/cut/SegmentTable.h"
#include "Quenvale/cut/WaveTimeline.h"
#include "Quenvale/look/AccessibleNames.h"
#include "support/BenchSupport.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/WindowKeys.h"

using namespace quenvale;
using test::BenchClock;
using test::InterfaceRig;
using Access = test::WorkspaceModelAccess;

namespace {

constexpr double frameSeconds = 1.0 / 60;
constexpr std::uint32_t rate = 1000;
constexpr std::uint64_t seconds = 1000;

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct Times {
    std::vector<double> click, split, remove;
};

struct Window {
    InterfaceRig rig{InterfaceRig::Start::now};
    WaveTimeline* timeline = nullptr;
    SegmentTable* table = nullptr;
    PaintCounter* rowPaints = nullptr;
    int failures = 0;

    WorkspaceModel& model() { return rig.model(); }
    const std::vector<Segment>& list() { return *model().segments(*model().selected()); }

    // Settles the window: every sync run, the overview read and shown.
    void settle() { rig.runTasks(); }

    // Seconds from `act` until the loop is idle again, checking that the segments became `expected`
    // and that both the timeline's tracks and the rows were drawn anew.
    double timed(const char* what, std::size_t expected, const std::function<void()>& act) {
        const int renders = timeline->trackRenders();
        const int rows = rowPaints->paints;
        const BenchClock::time_point began = BenchClock::now();
        act();
        rig.processEvents();
        const double took = test::secondsSince(began);
        const bool drawn = timeline->trackRenders() > renders && rowPaints->paints > rows;
        if (list().size() != expected || model().status() || !drawn) {
            std::printf("FAILED: %s left %zu segments (expected %zu), status \"%s\", %s\n", what, list().size(), expected,
                        model().status().value_or("").c_str(), drawn ? "repainted" : "not repainted");
            ++failures;
        }
        return took;
    }
};

// `count` back-to-back segments over the whole recording.
std::vector<Segment> evenList(const WaveFile& wave, std::uint64_t count) {
    std::vector<Segment> list;
    list.reserve(count);
    const std::uint64_t length = wave.frameCount / count;
    for (std::uint64_t i = 0; i < count; ++i) {
        const FrameRange frames{i * length, i + 1 == count ? wave.frameCount : (i + 1) * length};
        list.push_back(Segment{std::int64_t(i), frames, std::nullopt, frames});
    }
    return list;
}

// One round at the list's size: a delete of a segment, a click on the row after the one the delete
// made current, and a split of the segment the click chose, so that the list ends the round at its
// size again. The click comes while the overview the delete asked for is still being read, so that
// it repaints the waveform as the edits do: without its outline, behind the loading box.
void round(Window& w, std::size_t round, Times& times) {
    WorkspaceModel& model = w.model();
    const std::size_t count = w.list().size();
    // Away from the list's ends, and elsewhere each round.
    const std::size_t k = 1 + (count / 2 + 7 * round) % (count - 3);
    model.setSegmentIndex(std::int64_t(k));
    model.player().stop(w.list()[k].frames.lower);
    w.settle();

    QWindow* window = w.rig.window().windowHandle();
    times.remove.push_back(w.timed("Delete", count - 1, [&] { test::pressKeyTo(window, Qt::Key_Delete, {}); }));

    const QRect row = w.table->rowRect(int(k + 1));
    QWidget* viewport = w.table->rows()->viewport();
    times.click.push_back(w.timed("the click", count - 1, [&] {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(row.left() + 40, row.center().y()));
    }));
    if (model.segmentIndex() != std::int64_t(k + 1) || !model.waveLoading()) {
        std::printf("FAILED: the click did not make segment %zu current while the overview loads\n", k + 1);
        ++w.failures;
    }
    w.settle();

    const FrameRange frames = w.list()[k + 1].frames;
    model.player().stop(frames.lower + frames.count() / 2);
    w.settle();
    times.split.push_back(w.timed("B", count, [&] { test::pressKeyTo(window, Qt::Key_B, QStringLiteral("b")); }));
    w.settle();
}

// One line of figures; `smallest` is the same step's median on the first, smallest list, or none.
void report(const char* what, const std::vector<double>& times, double click, std::optional<double> smallest) {
    const test::Spread s = test::spread(times);
    const double m = s.median;
    std::printf("  %-7s median %7.3f ms (%7.3f – %7.3f), %5.2f × the click, %5.2f of a 60 Hz frame", what, 1e3 * m,
                1e3 * s.low, 1e3 * s.high, m / click, m / frameSeconds);
    if (smallest) std::printf(", %5.2f × the same at the smallest size", m / *smallest);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    test::InterfaceBench bench(argc, argv, 9);
    const int rounds = bench.rounds();
    int failures = 0;
    std::vector<std::uint64_t> sizes = {10, 1'000, 100'000};
    if (argc > 2) sizes = {std::max<std::uint64_t>(4, std::strtoull(argv[2], nullptr, 10))};

    std::optional<Times> first;
    for (const std::uint64_t count : sizes) {
        Window w;
        const WaveFile wave = w.rig.addRecording("take.wav", double(seconds), 2, rate);
        w.rig.nameForExport(wave.url);
        const std::vector<Segment> list = evenList(wave, count);
        Access::updateRecording(w.model(), wave.url, [&](Recording& r) { r.edits = RecordingEdits(list, std::nullopt, r.wave); });
        w.model().select(wave.url);
        test::activate(w.rig);
        w.settle();
        w.timeline = w.rig.find<WaveTimeline>(accessible::waveTimeline);
        w.table = w.rig.find<SegmentTable>(accessible::segmentTable);
        PaintCounter rowPaints(w.table->rows()->viewport());
        w.rowPaints = &rowPaints;

        Times times;
        for (int r = 0; r < rounds; ++r) round(w, std::size_t(r), times);
        const double click = test::median(times.click);
        const auto smallest = [&](std::vector<double> Times::*step) {
            return first ? std::optional<double>(test::median((*first).*step)) : std::nullopt;
        };
        std::printf("%zu segments, %d rounds\n", std::size_t(count), rounds);
        report("click", times.click, click, smallest(&Times::click));
        report("split", times.split, click, smallest(&Times::split));
        report("delete", times.remove, click, smallest(&Times::remove));
        if (!first) first = times;
        failures += w.failures;
    }
    return failures == 0 ? 0 : 1;
}
