/*
 * Checks what follows when a recording is selected, removed or edited: where the player's cursor,
 * segment index and monitor go, and which waveform overview is shown. Tasks and the main queue run
 * only when a test says so, which lets it stop between an overview being computed and its result
 * being applied. Workspace bundles the temporary files, the fake platform and the model; its
 * helpers load recordings and count overview loads. Change notices also wait in the queue, so
 * tests drain it before they start recording deliveries and again before they look at them.
 */
#include "Quenvale/workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QuenvaleCore/recording/WavePCM.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/Recordings.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"
#include "support/platform/FakePlatform.h"
#include "support/platform/WorkspaceModelAccess.h"

namespace quenvale {
namespace {

using test::FakePlatform;
using test::WorkspaceModelAccess;
using Deliveries = test::ModelDeliveries;
using Property = WorkspaceModel::Property;
using Peaks = WorkspaceModel::WavePeaks;

Segment segment(std::int64_t index, std::uint64_t lower, std::uint64_t upper) {
    return Segment{index, FrameRange{lower, upper}, std::nullopt, FrameRange{lower, upper}};
}

// A model with one-second segments and no short tail, over recordings written at 1 kHz.
struct Workspace {
    // One-second segments split the default 3,500 frames into 0-1000, 1000-2000, 2000-3000 and
    // 3000-3500; with a tail of 0 the last half second stays a segment. The drain clears the
    // notices of these setters so that no test counts them as its own.
    Workspace() {
        model.setTargetUnit(DurationUnit::seconds);
        model.setTarget("1");
        model.setTail("0");
        fake.queue.drain();
    }

    // Writes a recording of `frames` frames and loads it as an import would, without selecting it.
    WaveFile add(const std::string& name, std::uint16_t channels = 2, std::uint64_t frames = 3500) {
        // The file has to be on disk before WaveFile::open reads it. The returned WaveFile
        // describes the file as it was at import, which is what later tests upset by touching or
        // deleting it.
        test::simpleWav(channels, 1000, 16, frames).write(dir / name);
        WaveFile wave = WaveFile::open(dir / name);
        WorkspaceModelAccess::append(model, {test::importedRecording(wave)});
        return wave;
    }
    // Selects the recording and lets its overview load.
    void show(const std::filesystem::path& id) {
        model.select(id);
        fake.settle();
    }
    std::filesystem::path path(const std::string& name) const { return dir / name; }
    // Returns a reference into the model's list, so it should not be held across an add or a
    // remove. A wrong name throws, as there is nothing to refer to.
    const Recording& recording(const std::string& name) const {
        for (const Recording& r : model.recordings()) {
            if (r.id() == path(name)) return r;
        }
        throw std::logic_error("not loaded: " + name);
    }
    // The expected overview, computed directly from the file. The two numbers have to agree with
    // those the model uses, or the comparisons fail.
    static Peaks overviewOf(const WaveFile& wave, const std::optional<std::vector<Segment>>& segments = std::nullopt) {
        return WavePCM::overview(wave, 960, 8, segments);
    }
    // Counts loads still running and not cancelled, whereas loadsStarted also counts finished
    // ones. A cancelled load leaves this count at once even though its task can still be run.
    std::size_t liveLoads() const { return fake.tasks.live(TaskPool::general); }
    std::size_t loadsStarted() const {
        std::size_t n = 0;
        for (const auto& job : fake.tasks.jobs()) n += job.pool == TaskPool::general ? 1 : 0;
        return n;
    }
    bool cached(const std::string& name) const { return WorkspaceModelAccess::waveCache(model).contains(path(name)); }

    // The order matters: the model is built from fake and so comes after it, and members are
    // destroyed in reverse, which ends the model while the platform and the files still exist.
    test::TempDir dir;
    FakePlatform fake;
    WorkspaceModel model{fake.defaults, fake.platform()};
};

TEST(WorkspaceModelSelection, SelectingParksThePlayerAndShowsTheOverview) {
    Workspace w;
    const WaveFile a = w.add("a.wav");
    // A second recording, so that selecting the first is a real choice among several.
    w.add("b.wav");
    // An audition of another stretch is loading, with a problem left from an earlier one.
    w.model.player().play(a, *w.model.segments(w.recording("a.wav")), 1200, 3500, Monitor::pair(0, 1));
    w.model.player().setProblem("监听声道超出录音范围。");
    ASSERT_TRUE(w.model.player().loading());
    // Index, cursor and problem are all moved off their resting values, so the checks below can
    // tell a reset from a value that was never touched.
    w.model.setSegmentIndex(2);
    w.fake.queue.drain();
    Deliveries deliveries(w.model);

    w.model.select(w.path("a.wav"));
    EXPECT_FALSE(w.model.player().loading());
    EXPECT_EQ(w.model.player().frame(), 0u);
    EXPECT_EQ(w.model.player().problem(), std::nullopt);
    EXPECT_EQ(w.model.selectedID(), w.path("a.wav"));
    ASSERT_NE(w.model.selected(), nullptr);
    EXPECT_EQ(w.model.selected()->id(), w.path("a.wav"));
    EXPECT_EQ(w.model.segmentIndex(), std::optional<std::int64_t>(0));
    EXPECT_EQ(w.model.monitor(), Monitor::pair(0, 1));
    EXPECT_TRUE(w.model.waveLoading());
    EXPECT_TRUE(w.model.peaks().empty());
    EXPECT_EQ(w.liveLoads(), 1u);
    w.fake.queue.drain();
    ASSERT_EQ(deliveries.seen.size(), 1u) << "one delivery after the operation";
    // Checks that these properties are among those delivered, not that they are the whole set.
    for (Property p : {Property::selectedID, Property::segmentIndex, Property::monitor, Property::waveLoading, Property::peaks})
        EXPECT_TRUE(deliveries.seen[0].contains(p)) << static_cast<int>(p);

    // Up to here the load was only started; now it runs and its result is applied, which fills
    // peaks and the cache and ends waveLoading.
    w.fake.settle();
    EXPECT_EQ(w.model.peaks(), Workspace::overviewOf(a));
    EXPECT_EQ(w.model.peaks().size(), 2u);
    EXPECT_FALSE(w.model.waveLoading());
    EXPECT_EQ(w.model.waveProblem(), std::nullopt);
    EXPECT_TRUE(w.cached("a.wav"));
    EXPECT_TRUE(deliveries.saw(Property::waveLoading));
}

TEST(WorkspaceModelSelection, TheCursorGoesToTheFirstSegmentAndTheMonitorFollowsTheChannels) {
    struct Case {
        std::uint16_t channels;
        bool manual;
        Monitor monitor;
        std::uint64_t cursor;
    };
    // One channel is heard on both sides, two as a pair, and more than two all together. The
    // manual list starts at frame 500, which shows that the cursor follows the first segment and
    // not the start of the file.
    const std::vector<Case> cases = {
        {1, false, Monitor::pair(0, 0), 0},
        {2, false, Monitor::pair(0, 1), 0},
        {3, false, Monitor::all(), 0},
        {6, true, Monitor::all(), 500},
    };
    for (const Case& c : cases) {
        Workspace w;
        const WaveFile wave = w.add("take.wav", c.channels);
        if (c.manual) {
            // Edited before the selection, since select reads the segments to place the cursor.
            WorkspaceModelAccess::updateRecording(w.model, wave.url, [&](Recording& r) {
                r.edits = RecordingEdits(std::vector<Segment>{segment(0, 500, 1500), segment(1, 2000, 3000)}, std::nullopt, wave);
            });
        }
        w.model.select(wave.url);
        EXPECT_EQ(w.model.monitor(), c.monitor) << c.channels;
        EXPECT_EQ(w.model.player().frame(), c.cursor) << c.channels;
        EXPECT_EQ(w.model.segmentIndex(), std::optional<std::int64_t>(0)) << c.channels;
    }
}

TEST(WorkspaceModelSelection, SelectingTheSelectedRecordingOrAnUnknownOneChangesNothing) {
    Workspace w;
    const WaveFile a = w.add("a.wav");
    w.show(a.url);
    w.model.player().play(a, *w.model.segments(w.recording("a.wav")), 1200, 3500, Monitor::pair(0, 1));
    w.model.setSegmentIndex(1);
    w.fake.queue.drain();
    // Counted after play, so the audition's own task is not mistaken for one started by select.
    const std::size_t jobs = w.fake.tasks.jobs().size();
    Deliveries deliveries(w.model);
    int playerChanges = 0;
    // The player has its own notices, separate from the model's, and both have to stay silent. The
    // subscription is kept in a variable so that it lasts through the calls below.
    auto playerSubscription =
        w.model.player().changes().subscribe(PropertySet::all(), [&](const PropertySet&) { ++playerChanges; });

    w.model.select(a.url);
    w.model.select(w.path("missing.wav"));
    w.model.remove(w.path("missing.wav"));
    // Without this drain a notice could still be waiting and the checks for silence would prove
    // nothing.
    w.fake.queue.drain();
    EXPECT_TRUE(w.model.player().loading()) << "the audition goes on";
    EXPECT_EQ(w.model.player().frame(), 1200u);
    EXPECT_EQ(w.model.segmentIndex(), std::optional<std::int64_t>(1));
    EXPECT_EQ(w.fake.tasks.jobs().size(), jobs);
    EXPECT_TRUE(deliveries.seen.empty());
    EXPECT_EQ(playerChanges, 0);
    EXPECT_EQ(w.model.recordings().size(), 1u);
}

TEST(WorkspaceModelSelection, ACachedOverviewIsShownAtOnce) {
    Workspace w;
    const WaveFile a = w.add("a.wav");
    // One channel against two, so the two overviews differ and a mix-up would show.
    const WaveFile b = w.add("b.wav", 1);
    w.show(a.url);
    w.show(b.url);
    EXPECT_EQ(w.model.peaks(), Workspace::overviewOf(b));

    // There is no settle after this select: the overview has to be there as soon as it returns.
    w.model.select(a.url);
    EXPECT_FALSE(w.model.waveLoading());
    EXPECT_EQ(w.model.peaks(), Workspace::overviewOf(a));
    EXPECT_EQ(w.loadsStarted(), 2u) << "A's overview was computed once";
    EXPECT_EQ(w.liveLoads(), 0u);

    // Served from memory: the file is not read again.
    const Peaks before = Workspace::overviewOf(a);
    test::touchFile(a.url);
    w.model.select(b.url);
    w.model.select(a.url);
    EXPECT_EQ(w.model.peaks(), before);
    EXPECT_EQ(w.model.waveProblem(), std::nullopt);
}

TEST(WorkspaceModelSelection, AnOverviewFinishingAfterAnotherSelectionIsNotApplied) {
    // Covers both moments at which A's result can come too late: its task has not run when B is
    // selected, or it has run and the result waits in the queue.
    for (const bool finishedFirst : {false, true}) {
        Workspace w;
        const WaveFile a = w.add("a.wav");
        const WaveFile b = w.add("b.wav", 1);
        w.model.select(a.url);
        if (finishedFirst) w.fake.tasks.runNext();  // A's result waits in the main queue
        w.model.select(b.url);
        EXPECT_EQ(w.liveLoads(), 1u) << "A's load is cancelled";

        // The cancelled task is still in the list and is the oldest one. Running it anyway
        // imitates work that was too far along to stop.
        if (!finishedFirst) w.fake.tasks.run(w.fake.tasks.unfinished().front());
        w.fake.queue.drain();
        EXPECT_TRUE(w.model.peaks().empty()) << finishedFirst;
        EXPECT_TRUE(w.model.waveLoading()) << finishedFirst;
        // The late result is not kept for A either, although it was computed from an unchanged
        // file.
        EXPECT_FALSE(w.cached("a.wav")) << finishedFirst;

        w.fake.settle();
        EXPECT_EQ(w.model.peaks(), Workspace::overviewOf(b));
        EXPECT_FALSE(w.model.waveLoading());
        EXPECT_FALSE(w.cached("a.wav"));
        EXPECT_TRUE(w.cached("b.wav"));
    }
}

TEST(WorkspaceModelSelection, AnOverviewOfARemovedRecordingIsDropped) {
    {
        Workspace w;
        const WaveFile a = w.add("a.wav");
        const WaveFile b = w.add("b.wav", 1);
        w.model.select(a.url);
        w.model.remove(a.url);
        // B becomes selected and starts its own load, so two tasks are open and the front one is
        // A's.
        EXPECT_EQ(w.model.selectedID(), b.url) << "the selection passes to the next recording";
        w.fake.tasks.run(w.fake.tasks.unfinished().front());
        w.fake.queue.drain();
        EXPECT_TRUE(w.model.peaks().empty());
        EXPECT_FALSE(w.cached("a.wav"));
        w.fake.settle();
        EXPECT_EQ(w.model.peaks(), Workspace::overviewOf(b));
    }
    {
        Workspace w;
        const WaveFile a = w.add("a.wav");
        w.model.select(a.url);
        w.model.remove(a.url);
        EXPECT_EQ(w.liveLoads(), 0u) << "the load is cancelled";
        // The same path is loaded again, so a leftover result could not be recognised as stale by
        // its path alone.
        w.add("a.wav");
        w.model.select(a.url);
        w.fake.tasks.runNext();  // finished, not yet applied
        w.model.remove(a.url);
        EXPECT_FALSE(w.model.waveLoading());
        // Runs whatever is left, including the result computed before the removal; the recording
        // is gone and nothing may appear.
        w.fake.settle();
        EXPECT_TRUE(w.model.peaks().empty());
        EXPECT_FALSE(w.model.waveLoading());
        EXPECT_FALSE(w.cached("a.wav"));
    }
}

TEST(WorkspaceModelSelection, RemovingTheSelectedRecordingSelectsItsNeighbour) {
    struct Case {
        int count;
        int selected;
        std::string expected;  // empty: nothing left to select
    };
    // The new selection takes the removed one's position, or the last position if that no longer
    // exists. Removing index 1 of five puts r2 there; removing index 4 leaves four, so r3 is
    // chosen.
    const std::vector<Case> cases = {
        {5, 1, "r2.wav"},  // the one that followed
        {5, 4, "r3.wav"},  // the new last
        {5, 0, "r1.wav"},
        {1, 0, ""},
    };
    for (const Case& c : cases) {
        Workspace w;
        // Each recording gets one channel more than the one before, so monitor and overview reveal
        // which of them was selected.
        for (int i = 0; i < c.count; ++i) w.add("r" + std::to_string(i) + ".wav", static_cast<std::uint16_t>(i + 1));
        const std::filesystem::path removed = w.path("r" + std::to_string(c.selected) + ".wav");
        w.show(removed);
        // Moves the cursor off 0; otherwise the later check for frame 0 would pass without a
        // reset.
        w.model.player().stop(1234);
        w.model.setRenameSelection({removed});
        w.fake.queue.drain();
        // Listens to the selected properties alone and starts after the drain, so the count below
        // covers the removal and nothing earlier.
        Deliveries selected(w.model, WorkspaceModel::selectedProperties());

        w.model.remove(removed);
        EXPECT_EQ(w.model.recordings().size(), static_cast<std::size_t>(c.count - 1));
        EXPECT_TRUE(w.model.renameSelection().empty());
        EXPECT_FALSE(w.cached("r" + std::to_string(c.selected) + ".wav"));
        if (c.expected.empty()) {
            EXPECT_EQ(w.model.selectedID(), std::nullopt);
            EXPECT_EQ(w.model.selected(), nullptr);
            EXPECT_EQ(w.model.player().frame(), 0u);
            EXPECT_TRUE(w.model.peaks().empty());
            EXPECT_FALSE(w.model.waveLoading());
            EXPECT_EQ(w.model.segmentIndex(), std::optional<std::int64_t>(0)) << "kept";
        } else {
            const std::filesystem::path next = w.path(c.expected);
            EXPECT_EQ(w.model.selectedID(), next) << c.selected;
            const WaveFile& wave = w.recording(c.expected).wave;
            EXPECT_EQ(w.model.monitor(), Monitor::options(wave.format.channels).front());
            EXPECT_EQ(w.model.player().frame(), 0u);
            EXPECT_TRUE(w.model.waveLoading());
            w.fake.settle();
            EXPECT_EQ(w.model.peaks(), Workspace::overviewOf(wave));
        }
        w.fake.queue.drain();
        // Still one after the neighbour's overview has loaded: a finishing load is not reported as
        // a change of the selection.
        EXPECT_EQ(selected.seen.size(), 1u);
    }
}

TEST(WorkspaceModelSelection, RemovingAnotherRecordingLeavesTheSelectionAlone) {
    Workspace w;
    const WaveFile a = w.add("a.wav");
    const WaveFile b = w.add("b.wav", 1);
    // B is shown first so that its overview is cached and its removal from the cache can be seen;
    // A is the selection when the removal comes.
    w.show(b.url);
    w.show(a.url);
    ASSERT_TRUE(w.cached("b.wav"));
    w.model.player().stop(1234);
    w.model.setSegmentIndex(1);
    w.model.setRenameSelection({a.url, b.url});
    w.fake.queue.drain();
    const std::size_t jobs = w.fake.tasks.jobs().size();
    Deliveries deliveries(w.model);

    w.model.remove(b.url);
    w.fake.queue.drain();
    EXPECT_EQ(w.model.selectedID(), a.url);
    EXPECT_EQ(w.model.player().frame(), 1234u);
    EXPECT_EQ(w.model.segmentIndex(), std::optional<std::int64_t>(1));
    EXPECT_EQ(w.model.peaks(), Workspace::overviewOf(a));
    EXPECT_FALSE(w.cached("b.wav"));
    EXPECT_TRUE(w.cached("a.wav"));
    EXPECT_EQ(w.model.renameSelection(), std::set<std::filesystem::path>{a.url});
    EXPECT_EQ(w.fake.tasks.jobs().size(), jobs);
    ASSERT_EQ(deliveries.seen.size(), 1u);
    // Compared as a whole set, so a needless notice about the selection, the cursor's segment or
    // the overview would fail here.
    EXPECT_EQ(deliveries.seen[0], (PropertySet{Property::recordings, Property::renameSelection}));
}

TEST(WorkspaceModelSelection, WithoutAPlanTheCursorParksAtTheStartAndTheOverviewStillLoads) {
    Workspace w;
    const WaveFile a = w.add("a.wav");
    w.model.player().stop(900);
    // An empty target makes the plan fail. Selecting must not pass that on as an alert or a
    // status: it leaves the segment index unset and puts the cursor at 0.
    w.model.setTarget("");
    w.model.select(a.url);
    EXPECT_EQ(w.model.player().frame(), 0u);
    EXPECT_EQ(w.model.segmentIndex(), std::nullopt);
    EXPECT_EQ(w.model.alert(), std::nullopt);
    EXPECT_EQ(w.model.status(), std::nullopt);
    w.fake.settle();
    EXPECT_EQ(w.model.peaks(), Workspace::overviewOf(a));
}

TEST(WorkspaceModelSelection, AnEditedRecordingComputesItsOverviewEveryTime) {
    Workspace w;
    const WaveFile a = w.add("a.wav");
    w.show(a.url);
    // A copy of the cache entry, used later to show that edited overviews do not overwrite it.
    const auto unedited = WorkspaceModelAccess::waveCache(w.model).at(a.url);

    // An edit while the overview of the previous edit is still computed: only the latest applies.
    const std::vector<Segment> firstCut = {segment(0, 0, 3000)};
    const std::vector<Segment> cut = {segment(0, 0, 1000), segment(1, 2000, 3500)};
    WorkspaceModelAccess::updateRecording(w.model, a.url, [&](Recording& r) { r.edits = RecordingEdits(firstCut, std::nullopt, a); });
    // Changing the edits through updateRecording does not load an overview here, so each edit is
    // followed by an explicit loadWave.
    WorkspaceModelAccess::loadWave(w.model, w.recording("a.wav"));
    // Computes the first edit's overview but leaves its result in the queue. Both loads belong to
    // the same recording, so a check by recording alone would let it through.
    w.fake.tasks.runNext();
    WorkspaceModelAccess::updateRecording(w.model, a.url, [&](Recording& r) { r.edits = RecordingEdits(cut, std::nullopt, a); });
    WorkspaceModelAccess::loadWave(w.model, w.recording("a.wav"));
    w.fake.queue.drain();
    EXPECT_TRUE(w.model.peaks().empty()) << "the earlier edit's overview is dropped";
    EXPECT_TRUE(w.model.waveLoading());
    // The second round repeats the load with nothing changed: it has to compute again, as an
    // edited overview is not remembered.
    for (int round = 0; round < 2; ++round) {
        WorkspaceModelAccess::loadWave(w.model, w.recording("a.wav"));
        EXPECT_TRUE(w.model.waveLoading());
        EXPECT_TRUE(w.model.peaks().empty());
        w.fake.settle();
        EXPECT_EQ(w.model.peaks(), Workspace::overviewOf(a, cut));
        // Makes sure the cut changes the overview at all; otherwise the comparison with the edited
        // one could not tell the two apart.
        EXPECT_NE(w.model.peaks(), Workspace::overviewOf(a));
        EXPECT_EQ(WorkspaceModelAccess::waveCache(w.model).at(a.url), unedited) << "edited overviews are not cached";
    }

    // In renameOnly mode the manual list stays stored, and the whole-file overview comes back.
    WorkspaceModelAccess::updateRecording(w.model, a.url, [](Recording& r) { r.mode = RecordingMode::renameOnly; });
    WorkspaceModelAccess::loadWave(w.model, w.recording("a.wav"));
    // Checked without running a task, so the whole-file overview can only have come from the
    // cache.
    EXPECT_FALSE(w.model.waveLoading());
    EXPECT_EQ(w.model.peaks(), Workspace::overviewOf(a));

    // Back to the automatic plan: the cached overview of the file at once.
    WorkspaceModelAccess::updateRecording(w.model, a.url, [](Recording& r) {
        r.mode = RecordingMode::split;
        r.edits.resetSegments(EditPosition{0, 0, RecordingMode::split});
    });
    // Counted just before the load, so equality afterwards means that no new task was started.
    const std::size_t jobs = w.loadsStarted();
    WorkspaceModelAccess::loadWave(w.model, w.recording("a.wav"));
    EXPECT_FALSE(w.model.waveLoading());
    EXPECT_EQ(w.model.peaks(), Workspace::overviewOf(a));
    EXPECT_EQ(w.loadsStarted(), jobs);
}

TEST(WorkspaceModelSelection, TheRenameWorkflowMovesTheSelectionButNotTheOverview) {
    Workspace w;
    const WaveFile a = w.add("a.wav");
    const WaveFile b = w.add("b.wav", 1);
    w.show(a.url);
    // While the renamer is shown, select still moves the cursor, segment index and monitor but
    // leaves the overview as it was and starts no task. B's overview was never loaded, so it is
    // not simply served from the cache.
    WorkspaceModelAccess::setShowsFileRenamer(w.model, true);
    w.model.player().stop(700);
    w.model.setSegmentIndex(2);
    const std::size_t jobs = w.fake.tasks.jobs().size();

    w.model.select(b.url);
    EXPECT_EQ(w.model.selectedID(), b.url);
    EXPECT_EQ(w.model.player().frame(), 0u);
    EXPECT_EQ(w.model.segmentIndex(), std::optional<std::int64_t>(0));
    EXPECT_EQ(w.model.monitor(), Monitor::pair(0, 0));
    EXPECT_EQ(w.model.peaks(), Workspace::overviewOf(a)) << "the last overview shown stays";
    EXPECT_FALSE(w.model.waveLoading());
    EXPECT_EQ(w.fake.tasks.jobs().size(), jobs);
}

TEST(WorkspaceModelSelection, TheOverviewOfAFileChangedSinceImportEndsInItsMessage) {
    Workspace w;
    const WaveFile a = w.add("a.wav");
    const WaveFile b = w.add("b.wav", 1);
    const WaveFile c = w.add("c.wav", 1);
    // Both files change after they were loaded: one is touched, the other deleted. They end in
    // different messages, and each comes from the load rather than from select.
    test::touchFile(a.url);
    std::filesystem::remove(c.url);

    w.show(a.url);
    EXPECT_EQ(w.model.waveProblem(), std::optional<std::string>("「a.wav」在导入后发生变化。请重新导入。"));
    EXPECT_FALSE(w.model.waveLoading());
    EXPECT_TRUE(w.model.peaks().empty());
    EXPECT_FALSE(w.cached("a.wav"));
    EXPECT_EQ(w.model.alert(), std::nullopt) << "the overview's own channel only";

    // Checked before the load runs: the old message must not stand beside a recording it does not
    // belong to.
    w.model.select(c.url);
    EXPECT_EQ(w.model.waveProblem(), std::nullopt) << "a new load clears the old problem";
    w.fake.settle();
    EXPECT_EQ(w.model.waveProblem(), std::optional<std::string>("「c.wav」文件或文件夹不存在。"));

    // The model goes on working.
    w.show(b.url);
    EXPECT_EQ(w.model.waveProblem(), std::nullopt);
    EXPECT_EQ(w.model.peaks(), Workspace::overviewOf(b));
    w.model.remove(a.url);
    EXPECT_EQ(w.model.recordings().size(), 2u);
}

TEST(WorkspaceModelSelection, AFailedOverviewTaskReportsItsError) {
    Workspace w;
    const WaveFile a = w.add("a.wav");
    w.model.select(a.url);
    // Ends the task with an exception in place of a result, which tests the model's error path
    // without a damaged file. The error's text becomes waveProblem unchanged, and waveLoading has
    // to end as it does after a success.
    w.fake.tasks.fail(w.fake.tasks.unfinished().front(), std::make_exception_ptr(QuenvaleError("音频读取范围超出文件。")));
    w.fake.queue.drain();
    EXPECT_EQ(w.model.waveProblem(), std::optional<std::string>("音频读取范围超出文件。"));
    EXPECT_FALSE(w.model.waveLoading());
}

TEST(WorkspaceModelSelection, AnOverviewOutlivingItsModelTouchesNothing) {
    test::TempDir dir;
    FakePlatform fake;
    test::simpleWav(2, 1000, 16, 3500).write(dir / "a.wav");
    // The model goes away either with a computed result waiting in the queue or with the task not
    // yet run. The platform and its queue outlive it, so the completion really is delivered after
    // the model's end.
    for (const bool computed : {true, false}) {
        {
            WorkspaceModel model(fake.defaults, fake.platform());
            WorkspaceModelAccess::append(model, {test::importedRecording(WaveFile::open(dir / "a.wav"))});
            model.select(dir / "a.wav");
            if (computed) fake.tasks.runNext();
        }
        fake.settle();  // the completion finds the model gone
    }
    // Every task has finished, including the one whose model was destroyed before it ran.
    EXPECT_TRUE(fake.tasks.unfinished().empty());
}

}  // namespace
}  // namespace quenvale
