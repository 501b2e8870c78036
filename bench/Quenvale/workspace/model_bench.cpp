// The workspace model on the paths a view walks every frame, each against a reference run in the same
// process, medians and ranges over 15 rounds:
//   1. selecting through 1,000 imported recordings whose overviews are cached (the selection, the
//      segment plan's answer, the cursor and monitor reset, the cached overview handed over and the
//      deliveries), per selection, against copying one recording value: not the same work, a
//      yardstick of its size;
//   2. the segment plan memo's answer for 100,000 automatic segments against a memo hit of plain
//      standard types with the same key (a map of one path, the key built and compared, the shared
//      list handed out): the same work without the model;
//   3. the model's own miss (a new plan) against the planner's fresh plan alone: the same work, plus
//      the memo's bookkeeping;
//   4. a manual list of 100,000 segments through segments(): against handing out a shared list (a
//      shared pointer copied, the least the answer costs) and against a plain copy of the list, which
//      says whether segments() copies it.

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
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
std::vector<double> perCall(int repeat, F&& f) {
    return test::perCallRounds(rounds, repeat, std::forward<F>(f));
}

void line(const char* what, const std::vector<double>& seconds) { test::printRounds(what, seconds, 1e6, 3, "us"); }

void ratio(const char* what, const std::vector<double>& a, const std::vector<double>& b, int decimals) {
    test::printRounds(what, test::ratios(a, b), 1, decimals);
}

void compare(const test::Measured& subject, const test::Measured& reference, const char* ratio) {
    test::printComparison(subject, reference, ratio, 1e6, 3, "us");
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
    const std::vector<double> select = perCall(count, [&](int i) {
        model.select(ids[static_cast<std::size_t>(i)]);
        fake.queue.drain();
    });
    if (fake.tasks.jobs().size() != jobs) std::printf("a cached selection started a load\n");

    std::uint64_t sink = 0;
    const std::vector<double> copy = perCall(count, [&](int i) {
        const Recording copied = model.recordings()[static_cast<std::size_t>(i)];
        sink += copied.wave.frameCount + copied.existingName.originalName().size();
    });
    std::printf("selection, %d recordings with cached overviews (2 channels, 4 segments each), medians (ranges) of %d rounds\n",
                count, rounds);
    compare({"select + delivery", select}, {"copy of one Recording (yardstick)", copy}, "ratio");
    std::printf("\n");
    if (sink == 0) std::printf("(sink)\n");
}

// A memo of plain standard types holding one plan under one path, looked up as the model looks its
// own up: the key built from the texts and numbers, the entry found, the key compared, the shared
// list handed out.
class PlainMemo {
public:
    using Key = std::tuple<std::string, std::string, DurationUnit, RecordingMode, std::uint64_t, std::uint32_t>;

    PlainMemo(const std::filesystem::path& id, Key key, WorkspaceModel::SegmentList list) {
        entries_.emplace(id, std::make_pair(std::move(key), std::move(list)));
    }

    WorkspaceModel::SegmentList find(const std::filesystem::path& id, const std::string& target, const std::string& tail,
                                     const WaveFile& wave) const {
        const Key key{target, tail, DurationUnit::seconds, RecordingMode::split, wave.frameCount, wave.format.sampleRate};
        const auto it = entries_.find(id);
        if (it != entries_.end() && it->second.first == key) return it->second.second;
        return nullptr;
    }

private:
    std::map<std::filesystem::path, std::pair<Key, WorkspaceModel::SegmentList>, WorkspaceModel::PathTextLess> entries_;
};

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
    const WorkspaceModel::SegmentList planned = model.automaticSegments(recording, RecordingMode::split);
    if (planned->size() != 100'000) std::printf("not 100,000 segments\n");
    const PlainMemo plain(recording.id(), {"1", "0", DurationUnit::seconds, RecordingMode::split, wave.frameCount, wave.format.sampleRate},
                          planned);
    const std::string target = "1", tail = "0";
    if (plain.find(recording.id(), target, tail, wave) != planned) std::printf("the plain memo misses\n");

    const std::vector<double> hit =
        perCall(1000, [&](int) { sink += model.automaticSegments(recording, RecordingMode::split)->size(); });
    const std::vector<double> plainHit = perCall(1000, [&](int) { sink += plain.find(recording.id(), target, tail, wave)->size(); });
    const std::vector<double> fresh = perCall(20, [&](int) { sink += segments(RecordingMode::split, wave, 1.0, 0.0).size(); });
    // The model's own miss: the texts alternate between two spellings of one second.
    const std::vector<double> miss = perCall(20, [&](int i) {
        model.setTarget(i % 2 ? "1" : "1,0");
        sink += model.automaticSegments(recording, RecordingMode::split)->size();
    });
    std::printf("automatic plan of 100,000 segments, medians (ranges) of %d rounds\n", rounds);
    compare({"memo hit", hit}, {"plain memo hit (reference)", plainHit}, "ratio memo hit / plain memo hit");
    compare({"model miss (new plan)", miss}, {"fresh plan, planner alone", fresh}, "ratio miss / fresh plan");
    std::printf("\n");

    // A manual list of the same size, through segments().
    std::vector<Segment> list = segments(RecordingMode::split, wave, 1.0, 0.0);
    test::WorkspaceModelAccess::updateRecording(model, wave.url, [&](Recording& r) { r.edits = RecordingEdits(list, std::nullopt, wave); });
    const Recording& edited = model.recordings()[0];
    const WorkspaceModel::SegmentList shared = std::make_shared<const std::vector<Segment>>(list);
    const std::vector<double> manual = perCall(100, [&](int) { sink += model.segments(edited)->size(); });
    const std::vector<double> handedOut = perCall(100, [&](int) {
        const WorkspaceModel::SegmentList handed = shared;
        sink += handed->size();
    });
    const std::vector<double> manualCopy = perCall(100, [&](int) {
        const std::vector<Segment> copied = *edited.edits.manualSegments();
        sink += copied.size();
    });
    std::printf("manual list of 100,000 segments, medians (ranges) of %d rounds\n", rounds);
    line("segments()", manual);
    line("a shared list handed out", handedOut);
    line("a copy of the list", manualCopy);
    ratio("ratio segments() / shared list", manual, handedOut, 0);
    ratio("ratio segments() / a copy", manual, manualCopy, 3);
    std::printf("  (a ratio near 1 to the copy: segments() copies the manual list on every call)\n");
    if (sink == 0) std::printf("(sink)\n");
}

}  // namespace

int main() {
    selection();
    segmentMemo();
    return 0;
}
