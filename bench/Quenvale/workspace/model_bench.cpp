// The workspace model on the paths a view walks every frame, each against a reference run in the same
// process: selecting through 1,000 imported recordings whose overviews are cached, per selection,
// against copying one recording value; and the segment plan memo's answer against a fresh plan of
// 100,000 segments (and, for a manual list of that size, the list handed out against a plain copy).

#include <cstdio>
#include <string>
#include <vector>

#include "Quenvale/workspace/WorkspaceModel.h"
#include "support/BenchSupport.h"
#include "support/Recordings.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"
#include "support/platform/FakePlatform.h"
#include "support/platform/WorkspaceModelAccess.h"

using namespace quenvale;

namespace {

constexpr int rounds = 15;

template <class F>
double perCall(int repeat, F&& f) {
    return test::medianPerCall(rounds, repeat, std::forward<F>(f));
}

void selection() {
    constexpr int count = 1000;
    test::TempDir dir;
    test::FakePlatform fake;
    WorkspaceModel model(fake.defaults, fake.platform());
    model.setTargetUnit(DurationUnit::seconds);
    model.setTarget("0,25");
    model.setTail("0");

    std::vector<Recording> recordings;
    for (int i = 0; i < count; ++i) {
        const auto path = dir / ("AMBForst_Birds Dawn_JD_Park_take" + std::to_string(i) + ".wav");
        test::WavBuilder builder = test::simpleWav(2, 8000, 16, 8000);
        builder.chunk("bext", test::bextPayload(static_cast<std::uint64_t>(i) * 8000));
        builder.write(path);
        recordings.push_back(test::importedRecording(WaveFile::open(path)));
    }
    test::WorkspaceModelAccess::append(model, std::move(recordings));
    for (int i = 0; i < count; ++i) {
        model.select(model.recordings()[static_cast<std::size_t>(i)].id());
        fake.settle();
    }
    if (test::WorkspaceModelAccess::waveCache(model).size() != count) std::printf("overviews not all cached\n");

    std::vector<std::filesystem::path> ids;
    for (const Recording& r : model.recordings()) ids.push_back(r.id());
    const std::size_t jobs = fake.tasks.jobs().size();
    const double select = perCall(count, [&](int i) {
        model.select(ids[static_cast<std::size_t>(i)]);
        fake.queue.drain();
    });
    if (fake.tasks.jobs().size() != jobs) std::printf("a cached selection started a load\n");

    std::uint64_t sink = 0;
    const double copy = perCall(count, [&](int i) {
        const Recording copied = model.recordings()[static_cast<std::size_t>(i)];
        sink += copied.wave.frameCount + copied.existingName.originalName().size();
    });
    std::printf("selection, %d recordings with cached overviews (2 channels, 4 segments each)\n", count);
    std::printf("  select + delivery      %8.2f us\n", select * 1e6);
    std::printf("  copy of one Recording  %8.2f us\n", copy * 1e6);
    std::printf("  ratio                  %8.2f\n\n", select / copy);
    if (sink == 0) std::printf("(sink)\n");
}

void segmentMemo() {
    test::FakePlatform fake;
    WorkspaceModel model(fake.defaults, fake.platform());
    model.setTargetUnit(DurationUnit::seconds);
    model.setTarget("1");
    model.setTail("0");
    const WaveFile wave = test::describedRecording("/recordings/AMBForst_Long_JD_Park.wav", 2, 48000, 24, 100'000ull * 48000);
    const Recording recording = test::importedRecording(wave);
    test::WorkspaceModelAccess::append(model, {recording});

    std::size_t sink = 0;
    if (model.automaticSegments(recording, RecordingMode::split)->size() != 100'000) std::printf("not 100,000 segments\n");
    const double hit = perCall(1000, [&](int) { sink += model.automaticSegments(recording, RecordingMode::split)->size(); });
    const double fresh = perCall(20, [&](int) { sink += segments(RecordingMode::split, wave, 1.0, 0.0).size(); });
    // The model's own miss: the texts alternate between two spellings of one second.
    const double miss = perCall(20, [&](int i) {
        model.setTarget(i % 2 ? "1" : "1,0");
        sink += model.automaticSegments(recording, RecordingMode::split)->size();
    });
    std::printf("automatic plan of 100,000 segments\n");
    std::printf("  memo hit               %10.3f us\n", hit * 1e6);
    std::printf("  fresh plan (planner)   %10.3f us\n", fresh * 1e6);
    std::printf("  model miss (re-plan)   %10.3f us\n", miss * 1e6);
    std::printf("  ratio hit / fresh      %10.6f\n\n", hit / fresh);

    // A manual list of the same size is handed out as a shared copy of the recording's own.
    std::vector<Segment> list = segments(RecordingMode::split, wave, 1.0, 0.0);
    test::WorkspaceModelAccess::updateRecording(model, wave.url, [&](Recording& r) { r.edits = RecordingEdits(list, std::nullopt, wave); });
    const Recording& edited = model.recordings()[0];
    const double manualHit = perCall(100, [&](int) { sink += model.segments(edited)->size(); });
    const double manualCopy = perCall(100, [&](int) {
        const std::vector<Segment> copied = *edited.edits.manualSegments();
        sink += copied.size();
    });
    std::printf("manual list of 100,000 segments\n");
    std::printf("  segments()             %10.3f us\n", manualHit * 1e6);
    std::printf("  copy of the list       %10.3f us\n", manualCopy * 1e6);
    std::printf("  ratio                  %10.3f\n", manualHit / manualCopy);
    if (sink == 0) std::printf("(sink)\n");
}

}  // namespace

int main() {
    selection();
    segmentMemo();
    return 0;
}
