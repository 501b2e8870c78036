// An edit of a recording cut into 100,000 segments, through the workspace model (the command, the
// move of the current segment and the cursor, the overview reload handed to the background, and the
// one delivery of the change to a view), against the core's RecordingEdits::apply of the same
// command on the same list, in the same process, rounds of the two interleaved; medians and ranges
// over 31 rounds.

#include <cstdio>
#include <vector>

#include "Quenvale/workspace/WorkspaceModel.h"
#include "support/BenchSupport.h"
#include "support/Recordings.h"
#include "support/platform/FakePlatform.h"
#include "support/platform/WorkspaceModelAccess.h"

using namespace quenvale;
using test::BenchClock;
using test::secondsSince;

namespace {

constexpr int rounds = 31;
constexpr int editsPerRound = 10;
constexpr std::uint32_t rate = 48000;
constexpr std::int64_t segmentCount = 100'000;
constexpr std::int64_t edited = segmentCount / 2;

// Lets go of the overview loads the edits hand over, at once: the copies they carry are made and
// freed inside the timed edit (in the program a worker frees them, once the next edit has cancelled
// the load), and the memory they held is reused as it is in a running program.
class DroppedTasks : public BackgroundTasks {
public:
    void submit(TaskPool, std::stop_source, BackgroundJob) override { ++submitted; }
    int submitted = 0;
};

}  // namespace

int main() {
    test::FakePlatform fake;
    DroppedTasks tasks;
    const Platform shown = fake.platform();
    const Platform platform{shown.queue,   tasks,           shown.timers,      shown.panels,
                            shown.dialogs, shown.windows,   shown.revealer,    shown.standardDefaults,
                            shown.audioOutput, shown.bundleIdentifier};
    WorkspaceModel model(fake.defaults, platform);
    model.setTargetUnit(DurationUnit::seconds);
    model.setTarget("1");
    model.setTail("0");

    // Never read: the edits touch no audio, and the overview loads never run.
    const WaveFile wave = test::describedRecording("/recordings/AMBForst_Long_JD_Park.wav", 2, rate, 24,
                                                   static_cast<std::uint64_t>(segmentCount) * rate);
    const std::vector<Segment> list = segments(RecordingMode::split, wave, 1.0, 0.0);
    if (static_cast<std::int64_t>(list.size()) != segmentCount) std::printf("not 100,000 segments\n");

    Recording recording = test::importedRecording(wave);
    recording.edits = RecordingEdits(list, std::nullopt, wave);
    test::WorkspaceModelAccess::append(model, {recording});
    model.select(wave.url);
    model.setSegmentIndex(edited);
    fake.queue.drain();

    int deliveries = 0;
    const auto subscription = model.changes().subscribe(PropertySet::all(), [&](const PropertySet&) { ++deliveries; });
    RecordingEdits reference(list, std::nullopt, wave);

    // Each edit trims the same segment's end one frame further in, so every command acts.
    const std::uint64_t end = list[static_cast<std::size_t>(edited)].frames.upper;
    std::uint64_t modelCursor = end - 1;
    std::uint64_t referenceCursor = end - 1;
    std::vector<double> modelTimes;
    std::vector<double> referenceTimes;
    int refused = 0;
    for (int r = 0; r < rounds; ++r) {
        auto start = BenchClock::now();
        for (int i = 0; i < editsPerRound; ++i) {
            reference.apply(ClipCommand::trimEnd, reference.manualSegments(),
                            EditPosition{edited, referenceCursor--, RecordingMode::split}, rate);
        }
        referenceTimes.push_back(secondsSince(start) / editsPerRound);

        const int before = deliveries;
        start = BenchClock::now();
        for (int i = 0; i < editsPerRound; ++i) {
            model.player().stop(modelCursor--);
            model.edit(ClipCommand::trimEnd);
            fake.queue.drain();
        }
        modelTimes.push_back(secondsSince(start) / editsPerRound);
        if (deliveries - before != editsPerRound) std::printf("not one delivery per edit\n");
        refused += model.status() ? 1 : 0;
    }
    if (tasks.submitted != 1 + rounds * editsPerRound) std::printf("not one overview load per edit\n");
    if (refused > 0 || *model.recordings()[0].edits.manualSegments() != *reference.manualSegments())
        std::printf("the model's edits differ from the reference\n");

    using test::spreadText;
    std::printf("trim end of one segment of 100,000, medians (ranges) of %d rounds of %d edits\n", rounds, editsPerRound);
    std::printf("  model edit + delivery  %s ms\n", spreadText(modelTimes, 1e3).c_str());
    std::printf("  RecordingEdits::apply  %s ms\n", spreadText(referenceTimes, 1e3).c_str());
    std::printf("  ratio                  %s\n", spreadText(test::ratios(modelTimes, referenceTimes), 1, 3).c_str());
    return 0;
}
