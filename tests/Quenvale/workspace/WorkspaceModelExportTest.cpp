/*
 * Exercises exports and the loading of the batch cover without real panels, threads or a desktop.
 * A command checks for conflicts, fixes plans, names and cover, and hands one job to the fake
 * platform; the job waits until settle, runNext or run executes it, and its reports return through
 * the fake main queue. Tests use the gap between command and job to cancel, to disturb the folder
 * or to destroy the model. Cover loads follow the same route, and the newest request decides.
 */
#include "Quenvale/workspace/WorkspaceModel.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/FolderSnapshot.h"
#include "support/PictureFixtures.h"
#include "support/Recordings.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"
#include "support/platform/FakePlatform.h"
#include "support/platform/WorkspaceModelAccess.h"

namespace quenvale {
namespace {

namespace fs = std::filesystem;
using test::FakePlatform;
using test::WorkspaceModelAccess;
using Deliveries = test::ModelDeliveries;
using Property = WorkspaceModel::Property;

// A segment without a crossfade that was not shortened: its original range is the range itself.
Segment segment(std::int64_t index, std::uint64_t lower, std::uint64_t upper) {
    return Segment{index, FrameRange{lower, upper}, std::nullopt, FrameRange{lower, upper}};
}

// Fields that name every output after the real catalogue's DOORWood.
UCSNaming doorNaming() {
    // The four fields are joined with underscores to DOORWood_Slam_AB_Lib. Segment outputs get
    // _01, _02 and so on behind it, a rename-only output gets no number.
    UCSNaming naming;
    naming.categoryID = "DOORWood";
    naming.fxName = "Slam";
    naming.creatorID = "AB";
    naming.sourceID = "Lib";
    return naming;
}

// The names of everything in a folder, hidden entries included, sorted.
std::vector<std::string> entries(const fs::path& folder) {
    // Sorted because a directory is listed in no fixed order, and unfiltered so that a temporary
    // file left by an export makes a comparison fail.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A model with one-second segments and no short tail, over recordings written at 1 kHz and
// exported into a folder of their own.
struct Workspace {
    // One-second segments at 1 kHz are 1000 frames long, so the expected ranges can be read off
    // directly. The drain removes what these settings announce.
    Workspace() {
        model.setTargetUnit(DurationUnit::seconds);
        model.setTarget("1");
        model.setTail("0");
        fake.queue.drain();
    }

    // Writes a stereo 16-bit recording and loads it as an import would, with the door naming.
    WaveFile add(const std::string& name, std::uint64_t frames = 3500, const UCSNaming& naming = doorNaming()) {
        test::simpleWav(2, 1000, 16, frames).write(dir / name);
        // Opened again from disk after writing, so that the recording describes the file as the
        // export will find it.
        WaveFile wave = WaveFile::open(dir / name);
        Recording recording = test::importedRecording(wave);
        // The naming has to be set before append, as the recording is moved into the model there.
        recording.naming = naming;
        WorkspaceModelAccess::append(model, {std::move(recording)});
        return wave;
    }
    // Selects without starting an overview, so that the export is the only background job.
    void choose(const std::string& name) {
        // The recording's path serves as its id, here and in change, so the name must be one that
        // add has written.
        WorkspaceModelAccess::setSelectedID(model, dir / name);
        fake.queue.drain();
    }
    template <class Change>
    void change(const std::string& name, Change&& change) {
        // A name that matches no recording is reported here instead of letting the test go on with
        // an unchanged one.
        ASSERT_TRUE(WorkspaceModelAccess::updateRecording(model, dir / name, std::forward<Change>(change)));
    }
    // Background jobs not finished yet.
    std::size_t pending() const { return fake.tasks.unfinished().size(); }
    std::vector<fs::path> outputs(const std::vector<std::string>& names) const {
        // Keeps the order of the names, because lastExport is compared as a sequence.
        std::vector<fs::path> paths;
        for (const std::string& n : names) paths.push_back(out / n);
        return paths;
    }
    // A cover loaded the way the picture panel loads one.
    void loadCover(const std::string& name) {
        test::writeFile(dir / name, test::makeJpeg(test::filled(16, 16, test::red)));
        WorkspaceModelAccess::loadArtwork(model, dir / name);
        // The picture is decoded in a background job, so the cover is there just after settling.
        fake.settle();
        ASSERT_TRUE(model.batchArtwork().has_value());
    }

    test::TempDir dir;
    test::TempDir out;
    // Declared before the model, which is built from its defaults and platform. Members are
    // destroyed in reverse, so the model goes first, while the fake and both folders still exist.
    FakePlatform fake;
    WorkspaceModel model{fake.defaults, fake.platform()};
};

// The tests take the "id3 " chunk of an output as the sign of a cover; the id has four characters,
// the last one a space. Outputs exported without a cover are expected to lack the chunk.
bool hasCover(const fs::path& output) {
    const WaveFile written = WaveFile::open(output);
    return std::any_of(written.chunks.begin(), written.chunks.end(), [](const WaveChunk& c) { return c.id == FourCC("id3 "); });
}

// An export that ended with this status and alert, idle again, with nothing of it in the folder.
void expectEndedWithoutOutput(const Workspace& w, const std::string& status, const std::optional<std::string>& alert,
                              const test::FolderSnapshot& before) {
    // The snapshot must be taken after the test has put its own files into the folder, or those
    // would count as traces of the export.
    EXPECT_EQ(w.model.status(), status);
    EXPECT_EQ(w.model.alert(), alert);
    EXPECT_TRUE(w.model.lastExport().empty());
    EXPECT_FALSE(w.model.exporting());
    EXPECT_FALSE(w.model.cancelling());
    EXPECT_EQ(test::snapshot(w.out.path()), before);
}

// Checks names, frame ranges, bytes and time references of the outputs for the three ways a
// recording can be cut: by plan, by manual list and not at all.
TEST(WorkspaceModelExport, TheSelectedRecordingIsExportedInItsMode) {
    // names and frames run in parallel: the file names[i] holds the source frames frames[i].
    struct Case {
        std::string title;
        RecordingMode mode;
        std::optional<std::vector<Segment>> manual;
        std::optional<std::uint64_t> start;
        std::string target;  // the segment-length text in force
        std::vector<std::string> names;
        std::vector<FrameRange> frames;
    };
    // The automatic plan cuts 3500 frames into three full segments and a last one of 500, which
    // stays separate because the short-tail setting is zero. In the manual case the start
    // 3,600,000 plus the lower bounds 200 and 1500 gives time references of 3,600,200 and
    // 3,601,500. Rename-only needs no plan either, so its empty target does no harm.
    const std::vector<Case> cases = {
        {"automatic plan", RecordingMode::split, std::nullopt, std::nullopt, "1",
         {"DOORWood_Slam_AB_Lib_01.wav", "DOORWood_Slam_AB_Lib_02.wav", "DOORWood_Slam_AB_Lib_03.wav",
          "DOORWood_Slam_AB_Lib_04.wav"},
         {{0, 1000}, {1000, 2000}, {2000, 3000}, {3000, 3500}}},
        // A manual list needs no plan, so an empty length text does not stop it.
        {"manual list", RecordingMode::split, std::vector<Segment>{segment(0, 200, 900), segment(1, 1500, 3100)}, 3'600'000,
         "", {"DOORWood_Slam_AB_Lib_01.wav", "DOORWood_Slam_AB_Lib_02.wav"}, {{200, 900}, {1500, 3100}}},
        {"rename only ignores the manual list", RecordingMode::renameOnly,
         std::vector<Segment>{segment(0, 200, 900), segment(1, 1500, 3100)}, std::nullopt, "", {"DOORWood_Slam_AB_Lib.wav"},
         {{0, 3500}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace w;
        const WaveFile wave = w.add("take.wav");
        // A second recording that must not appear in the folder, as the export is asked for the
        // selected one.
        w.add("other.wav");
        w.choose("take.wav");
        w.change("take.wav", [&](Recording& r) {
            r.mode = c.mode;
            r.edits = RecordingEdits(c.manual, c.start, wave);
        });
        w.model.setTarget(c.target);
        w.fake.queue.drain();
        Deliveries deliveries(w.model);

        // The first argument chooses all recordings or just the selected one. With a folder given
        // no panel opens, and exporting is already true before the job has run.
        w.model.export_(false, w.out.path());
        EXPECT_EQ(w.model.outputFolder(), w.out.path());
        EXPECT_TRUE(w.model.exporting());
        EXPECT_TRUE(w.model.workspaceBusy());
        ASSERT_EQ(w.pending(), 1u);
        EXPECT_TRUE(w.fake.panels.openRequests.empty());
        w.fake.settle();

        EXPECT_FALSE(w.model.exporting());
        EXPECT_EQ(w.model.status(), "已导出 " + std::to_string(c.names.size()) + " 个文件");
        EXPECT_EQ(w.model.alert(), std::nullopt);
        EXPECT_EQ(w.model.lastExport(), w.outputs(c.names));
        // lastExport keeps the order of the segments, while entries sorts by name, so the folder
        // comparison needs a sorted copy.
        std::vector<std::string> sorted = c.names;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(entries(w.out.path()), sorted) << "the outputs and nothing else";
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const WaveFile written = WaveFile::open(w.out / c.names[i]);
            EXPECT_EQ(written.frameCount, c.frames[i].count()) << c.names[i];
            // Compares the audio byte for byte with the source range, so a shift by even one frame
            // fails although the frame count would still match.
            EXPECT_EQ(test::sourceBytes(written, 0, written.frameCount), test::sourceBytes(wave, c.frames[i].lower, c.frames[i].upper))
                << c.names[i];
            if (c.start) {
                ASSERT_TRUE(written.timeReference.has_value());
                EXPECT_EQ(written.timeReference->samples, *c.start + c.frames[i].lower) << "the start override goes with the job";
            }
        }
        ASSERT_TRUE(w.model.exportProgress().has_value());
        EXPECT_EQ(w.model.exportProgress()->completed, static_cast<std::int64_t>(c.names.size()));
        // An exact comparison: the last report has to reach the full fraction, not a rounded value
        // near it.
        EXPECT_EQ(w.model.exportProgress()->fraction, 1.0);
        EXPECT_FALSE(w.model.workspaceBusy());
        EXPECT_TRUE(deliveries.saw(Property::lastExport));
    }
}

// The five outputs come from three recordings: two segments of a, the whole of b, and 1000 plus
// 200 frames of c.
TEST(WorkspaceModelExport, AllRecordingsAreExportedInListOrderWithTheirOwnNames) {
    Workspace w;
    const WaveFile a = w.add("a.wav", 2000);
    w.add("b.wav", 1500);
    w.add("c.wav", 1200);
    w.change("b.wav", [](Recording& r) { r.mode = RecordingMode::renameOnly; });
    // One custom name, and naming fields of its own for the third recording.
    w.change("a.wav", [&](Recording& r) { r.segmentNames.set("门 关上", segment(1, 1000, 2000), a.url); });
    w.change("c.wav", [](Recording& r) { r.naming.fxName = "Creak"; });
    // b is the selected one, which must have no effect when all recordings are exported.
    w.choose("b.wav");

    w.model.export_(true, w.out.path());
    w.fake.settle();
    EXPECT_EQ(w.model.lastExport(), w.outputs({"DOORWood_Slam_AB_Lib_01.wav", "门 关上.wav", "DOORWood_Slam_AB_Lib.wav",
                                               "DOORWood_Creak_AB_Lib_01.wav", "DOORWood_Creak_AB_Lib_02.wav"}));
    EXPECT_EQ(w.model.status(), "已导出 5 个文件");
    EXPECT_EQ(WaveFile::open(w.out / "DOORWood_Creak_AB_Lib_02.wav").frameCount, 200u);
}

// With nothing to export the command is silent: no panel, no job, no announcement, and the given
// folder is not remembered.
TEST(WorkspaceModelExport, NothingToExportDoesNothing) {
    struct Case {
        std::string title;
        bool all;
        bool loaded;
        bool selected;
    };
    const std::vector<Case> cases = {
        {"no recording selected", false, true, false},
        {"no recordings", true, false, false},
        {"every segment deleted", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace w;
        if (c.loaded) {
            const WaveFile wave = w.add("take.wav");
            // An empty manual list differs from none: it means that the segments were deleted,
            // while nullopt would bring the automatic plan back.
            w.change("take.wav", [&](Recording& r) { r.edits = RecordingEdits(std::vector<Segment>{}, std::nullopt, wave); });
        }
        if (c.selected) w.choose("take.wav");
        w.fake.queue.drain();
        Deliveries deliveries(w.model);
        // Tried without and with a folder, because the first form could open a panel and the
        // second could store the folder.
        for (const std::optional<fs::path>& to : {std::optional<fs::path>(), std::optional<fs::path>(w.out.path())}) {
            w.model.export_(c.all, to);
            w.fake.queue.drain();
        }
        EXPECT_EQ(w.model.outputFolder(), std::nullopt) << "a destination is kept only when something is exported";
        EXPECT_EQ(w.pending(), 0u);
        EXPECT_TRUE(w.fake.panels.openRequests.empty());
        EXPECT_TRUE(deliveries.seen.empty());
    }
}

// All plans and names are worked out before a job is handed over, so a failure in the second
// recording also keeps the first from being exported.
TEST(WorkspaceModelExport, APlanOrANameThatFailsStopsTheWholeBatch) {
    struct Case {
        std::string title;
        std::string target;
        UCSNaming secondNaming;
        std::string alert;
    };
    // The same id in small letters is not found in the catalogue: categories are matched with
    // their case.
    UCSNaming uncategorised = doorNaming();
    uncategorised.categoryID = "doorwood";
    const std::vector<Case> cases = {
        {"an unreadable segment length", "一分钟", doorNaming(), "请输入分段时长和短尾秒数。"},
        {"a category the catalogue lacks", "1", uncategorised, "请为「b.wav」选择 UCS 分类。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace w;
        // The first recording needs no plan, so only the second one's plan or name can fail.
        w.add("a.wav");
        w.change("a.wav", [](Recording& r) { r.mode = RecordingMode::renameOnly; });
        w.add("b.wav", 3500, c.secondNaming);
        w.add("c.wav");
        w.choose("a.wav");
        // A failure at this stage is shown as an alert and leaves the status alone, unlike a
        // failure of the running batch, which sets both.
        WorkspaceModelAccess::setStatus(w.model, "已撤回上一步");
        w.model.setTarget(c.target);
        const test::FolderSnapshot before = test::snapshot(w.out.path());

        w.model.export_(true, w.out.path());
        EXPECT_EQ(w.model.alert(), c.alert);
        EXPECT_EQ(w.model.status(), "已撤回上一步");
        EXPECT_FALSE(w.model.exporting());
        // The folder is kept once the planning has succeeded, so a failed command does not change
        // where the next one goes.
        EXPECT_EQ(w.model.outputFolder(), std::nullopt);
        EXPECT_EQ(w.pending(), 0u) << "nothing is exported, the first recording's jobs neither";
        w.fake.settle();
        EXPECT_EQ(test::snapshot(w.out.path()), before);
    }
}

// A conflicting state makes the command return silently, before it plans anything. Imports and
// saves are no conflict.
TEST(WorkspaceModelExport, TheCommandIsRefusedWhileConflictingWorkRuns) {
    struct Case {
        std::string title;
        std::function<void(WorkspaceModel&)> set;
        bool refused;
    };
    // refused is false in the last two cases; those have to reach the planning, which is seen by
    // the alert that it raises.
    const std::vector<Case> cases = {
        {"the rename workflow is shown", [](WorkspaceModel& m) { WorkspaceModelAccess::setShowsFileRenamer(m, true); }, true},
        {"a rename runs", [](WorkspaceModel& m) { WorkspaceModelAccess::setRenaming(m, true); }, true},
        {"an export runs", [](WorkspaceModel& m) { WorkspaceModelAccess::setExporting(m, true); }, true},
        {"a cover loads", [](WorkspaceModel& m) { WorkspaceModelAccess::setLoadingArtwork(m, true); }, true},
        {"a workspace opens", [](WorkspaceModel& m) { WorkspaceModelAccess::setOpeningWorkspace(m, true); }, true},
        {"the start's recovery runs", [](WorkspaceModel& m) { WorkspaceModelAccess::setRecovering(m, true); }, true},
        {"an import runs", [](WorkspaceModel& m) { WorkspaceModelAccess::setImportsInFlight(m, 1); }, false},
        // The save writes the workspace file only, and the recordings stay where its document names them.
        {"a save runs", [](WorkspaceModel& m) { WorkspaceModelAccess::setSavingWorkspace(m, true); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace w;
        w.add("take.wav");
        w.choose("take.wav");
        WorkspaceModelAccess::setStatus(w.model, "已撤回上一步");
        w.model.setTarget("一分钟");  // a plan that fails: a refused command does not even get that far
        // Set before the drain, so the announcement of the flag itself is not taken for an effect
        // of the command.
        c.set(w.model);
        w.fake.queue.drain();
        Deliveries deliveries(w.model);

        // Both forms are tried: the second has no folder and would open a panel if the check were
        // missing.
        w.model.export_(false, w.out.path());
        w.model.export_(true, std::nullopt);
        w.fake.queue.drain();
        if (c.refused) {
            EXPECT_TRUE(deliveries.seen.empty());
            EXPECT_EQ(w.model.alert(), std::nullopt);
            EXPECT_EQ(w.model.outputFolder(), std::nullopt);
            EXPECT_TRUE(w.fake.panels.openRequests.empty());
        } else {
            // The deliberately unreadable target makes the plan fail, so this alert proves that
            // the command was let through without starting a job.
            EXPECT_EQ(w.model.alert(), "请输入分段时长和短尾秒数。");
        }
        EXPECT_EQ(w.pending(), 0u);
    }

    // A batch going ahead while an import runs.
    Workspace w;
    w.add("take.wav");
    w.choose("take.wav");
    WorkspaceModelAccess::setImportsInFlight(w.model, 1);
    w.model.export_(false, w.out.path());
    EXPECT_TRUE(w.model.exporting());
    EXPECT_EQ(w.pending(), 1u);
}

// Names and cover are fixed when the command is given, not when the panel is answered. The folder
// chosen is kept for later exports.
TEST(WorkspaceModelExport, WithoutAFolderThePanelAsksForOneAndTheCoverOfTheCommandGoesWithTheBatch) {
    Workspace w;
    w.add("take.wav", 1500);
    w.choose("take.wav");
    w.loadCover("cover.jpg");

    // No folder has been chosen yet, so the command waits for the panel and is not exporting until
    // the answer comes.
    w.model.export_(false);
    ASSERT_EQ(w.fake.panels.openRequests.size(), 1u);
    const OpenPanelRequest& panel = w.fake.panels.openRequests[0];
    EXPECT_EQ(panel.title, "选择输出目录");
    EXPECT_EQ(panel.confirmButton, "选择");
    EXPECT_TRUE(panel.choosesFolders);
    EXPECT_FALSE(panel.choosesFiles);
    EXPECT_TRUE(panel.createsFolders);
    EXPECT_FALSE(panel.allowsMultiple);
    EXPECT_EQ(panel.startFolder, std::nullopt);
    EXPECT_TRUE(panel.attachedToMainWindow);
    EXPECT_FALSE(w.model.exporting());

    // Changes while the panel is open reach neither the cover nor the jobs of this batch.
    w.model.removeArtwork();
    w.change("take.wav", [](Recording& r) { r.naming.fxName = "Knock"; });
    w.fake.panels.answerOpen(std::vector<fs::path>{w.out.path()});
    EXPECT_EQ(w.model.outputFolder(), w.out.path());
    EXPECT_TRUE(w.model.exporting());
    w.fake.settle();
    EXPECT_EQ(w.model.lastExport(), w.outputs({"DOORWood_Slam_AB_Lib_01.wav", "DOORWood_Slam_AB_Lib_02.wav"}));
    for (const fs::path& output : w.model.lastExport()) EXPECT_TRUE(hasCover(output)) << output;

    // The next export goes straight to the folder, with the names and the cover of its own time.
    w.model.export_(false);
    EXPECT_EQ(w.fake.panels.openRequests.size(), 1u);
    w.fake.settle();
    EXPECT_EQ(w.model.lastExport(), w.outputs({"DOORWood_Knock_AB_Lib_01.wav", "DOORWood_Knock_AB_Lib_02.wav"}));
    for (const fs::path& output : w.model.lastExport()) EXPECT_FALSE(hasCover(output)) << output;
}

// A panel can be given up in two forms, no answer and an empty choice; neither may start a job or
// set the folder.
TEST(WorkspaceModelExport, ACancelledFolderPanelExportsNothing) {
    Workspace w;
    w.add("take.wav");
    w.choose("take.wav");
    WorkspaceModelAccess::setStatus(w.model, "已撤回上一步");
    w.model.export_(false);
    w.fake.panels.answerOpen(std::nullopt);
    w.model.export_(false);
    w.fake.panels.answerOpen(std::vector<fs::path>{});
    w.fake.settle();
    EXPECT_EQ(w.model.outputFolder(), std::nullopt);
    EXPECT_EQ(w.model.status(), "已撤回上一步");
    EXPECT_FALSE(w.model.exporting());
    // The fake keeps finished jobs in this list too, so zero means that none was handed over at
    // any time.
    EXPECT_EQ(w.fake.tasks.jobs().size(), 0u);
}

// The conflict begins while the panel is open, after the command has passed its first check, so
// the check has to be made again when the folder arrives.
TEST(WorkspaceModelExport, AFolderChosenWhileConflictingWorkBeganExportsNothing) {
    struct Case {
        std::string title;
        std::function<void(WorkspaceModel&)> set;
    };
    const std::vector<Case> cases = {
        {"a workspace opens", [](WorkspaceModel& m) { WorkspaceModelAccess::setOpeningWorkspace(m, true); }},
        {"a rename runs", [](WorkspaceModel& m) { WorkspaceModelAccess::setRenaming(m, true); }},
        {"an export runs", [](WorkspaceModel& m) { WorkspaceModelAccess::setExporting(m, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace w;
        w.add("take.wav");
        w.choose("take.wav");
        w.model.export_(false);
        // Has to come after export_, or the command would be refused before any panel opens.
        c.set(w.model);
        w.fake.panels.answerOpen(std::vector<fs::path>{w.out.path()});
        EXPECT_EQ(w.model.outputFolder(), w.out.path()) << "the chosen folder is kept";
        EXPECT_EQ(w.pending(), 0u);
        EXPECT_TRUE(entries(w.out.path()).empty());
    }
}

// Follows one export from its first report to its end, then checks that the next one begins
// without leftovers.
TEST(WorkspaceModelExport, ProgressIsShownForTheRunningExportOnly) {
    Workspace w;
    w.add("take.wav", 2000);
    w.choose("take.wav");
    w.model.export_(false, w.out.path());
    EXPECT_EQ(w.model.exportProgress(), std::nullopt);

    // The batch runs; its reports and its end wait in the main queue, in that order. The uptime
    // stands still, so after the first audio bytes only the per-file reports come.
    ASSERT_TRUE(w.fake.tasks.runNext());
    std::vector<ExportProgress> shown;
    while (w.fake.queue.runOne()) {
        const std::optional<ExportProgress>& now = w.model.exportProgress();
        // A value is noted once while the export runs. The queue entry that ends the export leaves
        // exporting false, so the state after the end is not counted as a report.
        if (w.model.exporting() && now && (shown.empty() || shown.back() != *now)) shown.push_back(*now);
    }
    // Two files give the counts 0, 1 and 2 out of 2: one report from the first audio bytes and one
    // for each finished file.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].completed, 0);
    EXPECT_EQ(shown[1].completed, 1);
    EXPECT_EQ(shown[2].completed, 2);
    for (const ExportProgress& p : shown) EXPECT_EQ(p.count, 2);
    EXPECT_EQ(shown[2].fraction, 1.0);
    EXPECT_FALSE(w.model.exporting());
    EXPECT_EQ(w.model.exportProgress(), shown.back()) << "the last report stays until the next export";
    // Both must be released at the end, as the id is what tells reports of the running export from
    // late ones.
    EXPECT_EQ(WorkspaceModelAccess::exportID(w.model), std::nullopt);
    EXPECT_FALSE(WorkspaceModelAccess::exportTask(w.model));

    // The next export starts with no progress, no files and no status.
    test::TempDir second;
    Deliveries deliveries(w.model);
    w.model.export_(false, second.path());
    // The old progress, files and status are cleared by the command itself, before its job has
    // run.
    EXPECT_EQ(w.model.exportProgress(), std::nullopt);
    EXPECT_TRUE(w.model.lastExport().empty());
    EXPECT_EQ(w.model.status(), std::nullopt);
    w.fake.queue.drain();
    for (Property p : {Property::exporting, Property::exportProgress, Property::lastExport, Property::status})
        EXPECT_TRUE(deliveries.saw(p)) << static_cast<int>(p);
}

// Reports carry the id of their export, and one that does not match the running export is dropped,
// whether nothing or another export is running.
TEST(WorkspaceModelExport, ReportsOfAnExportThatIsNoLongerRunningAreDropped) {
    // On a real pool a report can trail its export's end; here a batch's work runs once more after
    // its end was delivered, which sends its reports late.
    Workspace w;
    w.add("take.wav", 2000);
    w.choose("take.wav");
    w.model.export_(false, w.out.path());
    // Copied before the job is ended, so that its work can be run again by hand later.
    const BackgroundJob first = w.fake.tasks.jobs().at(0).job;
    // Ends the job as cancelled without running its work, so the reports that follow all come
    // after the end.
    w.fake.tasks.fail(0, std::make_exception_ptr(CancellationError()));
    w.fake.queue.drain();
    EXPECT_EQ(w.model.status(), "已取消导出");
    EXPECT_FALSE(w.model.exporting());

    first.run();
    // Without reports in the queue the check for dropped ones would pass for the wrong reason.
    ASSERT_GT(w.fake.queue.size(), 0u);
    w.fake.queue.drain();
    EXPECT_EQ(w.model.exportProgress(), std::nullopt) << "after its end";

    // And while another export runs.
    test::TempDir second;
    w.model.export_(false, second.path());
    const std::optional<std::string> id = WorkspaceModelAccess::exportID(w.model);
    ASSERT_TRUE(id.has_value());
    // The late run above has written its files. They are removed because a taken name would stop
    // the batch before it sends the reports needed here.
    for (const std::string& name : entries(w.out.path())) fs::remove(w.out / name);
    first.run();
    ASSERT_GT(w.fake.queue.size(), 0u);
    w.fake.queue.drain();
    EXPECT_EQ(w.model.exportProgress(), std::nullopt) << "during another export";
    EXPECT_TRUE(w.model.exporting());
    // The late end of the first batch's work must not release the id of the second export.
    EXPECT_EQ(WorkspaceModelAccess::exportID(w.model), id);
    w.fake.settle();
    ASSERT_TRUE(w.model.exportProgress().has_value());
    // The second export still gets its own reports, so the late ones were dropped without closing
    // the way for the right ones.
    EXPECT_EQ(w.model.exportProgress()->completed, 2);
    EXPECT_EQ(w.model.status(), "已导出 2 个文件");
}

// Goes through every moment at which a cancellation can be noticed and expects the folder to be
// unchanged each time, the last moment included.
TEST(WorkspaceModelExport, CancellingAtAnyPointLeavesTheFolderAsItWas) {
    // Every check of the batch for cancellation, counted in a run that is not cancelled.
    int checks = 0;
    {
        Workspace w;
        w.add("take.wav", 2000);
        w.choose("take.wav");
        w.model.export_(false, w.out.path());
        // The probe calls its function at every cancellation check while it exists; this run does
        // nothing but count them.
        CancellationProbe count([&] { ++checks; });
        w.fake.settle();
        ASSERT_EQ(w.model.status(), "已导出 2 个文件");
    }
    // Makes sure that there are several moments to try; with hardly any checks the loop below
    // would prove little.
    ASSERT_GT(checks, 3);

    // Zero stands for cancelling before the job starts, and at from 1 to checks for cancelling
    // during that check. With 0 the probe does not fire, since seen is already 1 at the first
    // check.
    for (int at = 0; at <= checks; ++at) {
        SCOPED_TRACE("cancelled at check " + std::to_string(at));
        Workspace w;
        w.add("take.wav", 2000);
        w.choose("take.wav");
        // A file of the user's that has to survive the clean-up; an empty folder could not show
        // that just the export's own files are removed.
        test::writeFile(w.out / "notes.txt", Bytes{'n'});
        const test::FolderSnapshot before = test::snapshot(w.out.path());
        w.model.export_(false, w.out.path());
        if (at == 0) {
            w.model.cancelExport();
            EXPECT_TRUE(w.model.cancelling());
        }
        int seen = 0;
        CancellationProbe press([&] {
            // The user presses cancel while the batch runs; progress may still come afterwards.
            if (++seen == at) w.model.cancelExport();
        });
        w.fake.settle();
        // Cancelling is the user's wish and no failure, so it gives a status and no alert.
        expectEndedWithoutOutput(w, "已取消导出", std::nullopt, before);
    }
}

// The flag is raised even with nothing to cancel, so a new export has to lower it first or it
// would cancel itself.
TEST(WorkspaceModelExport, CancellingWithoutAnExportOnlyRaisesTheFlagUntilTheNextExport) {
    Workspace w;
    w.add("take.wav", 1000);
    w.choose("take.wav");
    w.model.cancelExport();
    EXPECT_TRUE(w.model.cancelling());
    w.fake.queue.drain();
    Deliveries deliveries(w.model);
    w.model.cancelExport();
    w.fake.queue.drain();
    EXPECT_TRUE(deliveries.seen.empty()) << "a model already cancelling stays so, quietly";

    // 1000 frames make one segment, and its completed export shows that the earlier cancel had no
    // effect on it.
    w.model.export_(false, w.out.path());
    EXPECT_FALSE(w.model.cancelling());
    w.fake.settle();
    EXPECT_EQ(w.model.status(), "已导出 1 个文件");
}

// Failures found while the job runs appear as a short status and a detailed alert, and whatever
// the batch had written is gone again.
TEST(WorkspaceModelExport, AFailingBatchIsReportedOnBothChannels) {
    struct Case {
        std::string title;
        std::function<void(Workspace&)> spoil;
        std::string alert;
    };
    // Names are compared without regard to case, so a file in small letters blocks the second
    // output, on file systems that tell case apart too. In the other case the audio is untouched;
    // a new modification time is enough to count as a change.
    const std::vector<Case> cases = {
        {"a name taken in the folder, in another case",
         [](Workspace& w) { test::writeFile(w.out / "doorwood_slam_ab_lib_02.WAV", Bytes{'x'}); },
         "有同名文件：DOORWood_Slam_AB_Lib_02.wav。请更换文件名或选择空的输出目录。"},
        {"a source changed since it was imported", [](Workspace& w) { test::touchFile(w.dir / "take.wav"); },
         "「take.wav」在导入后发生变化。请重新导入。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace w;
        w.add("take.wav", 2000);
        w.choose("take.wav");
        w.model.export_(false, w.out.path());
        // Done after the command and before its job, so the planning has passed and the job itself
        // has to notice the trouble.
        c.spoil(w);
        // Taken after the disturbance, so that the file planted by the first case belongs to the
        // state that must remain.
        const test::FolderSnapshot before = test::snapshot(w.out.path());
        w.fake.settle();
        expectEndedWithoutOutput(w, "导出失败", c.alert, before);
    }
}

TEST(WorkspaceModelExport, TheLastExportIsShownInTheFileManager) {
    Workspace w;
    w.add("take.wav", 2000);
    w.choose("take.wav");
    w.model.revealLastExport();
    EXPECT_TRUE(w.fake.revealer.revealed.empty()) << "nothing exported yet";
    w.model.export_(false, w.out.path());
    w.fake.settle();
    w.model.revealLastExport();
    ASSERT_EQ(w.fake.revealer.revealed.size(), 1u);
    // One request carries the whole list of outputs, not one request per file.
    EXPECT_EQ(w.fake.revealer.revealed[0], w.model.lastExport());
}

TEST(WorkspaceModelExport, ARevealNoFileManagerServesSaysSo) {
    Workspace w;
    w.add("take.wav", 2000);
    w.choose("take.wav");
    w.model.export_(false, w.out.path());
    w.fake.settle();
    const std::optional<std::string> exported = w.model.status();
    ASSERT_TRUE(exported.has_value());
    // The request goes out and the desktop answers later, so the status may not change until
    // noFileManager delivers the answer.
    w.model.revealLastExport();
    EXPECT_EQ(w.model.status(), exported) << "until the desktop has answered";
    w.fake.revealer.noFileManager();
    EXPECT_EQ(w.model.status(), std::optional<std::string>("没有可用的文件管理器。"));
    EXPECT_FALSE(w.model.lastExport().empty()) << "the files stay there to be shown later";

    // The answer comes after the model has gone: nothing is touched.
    auto model = std::make_unique<WorkspaceModel>(w.fake.defaults, w.fake.platform());
    WorkspaceModelAccess::setLastExport(*model, {w.out.path() / "a.wav"});
    model->revealLastExport();
    // The answer comes after this, so its handler must find out that the model no longer exists
    // before it sets a status.
    model.reset();
    w.fake.revealer.noFileManager();
}

// Destroying the model asks the running job to stop. The job itself lives on in the fake and must
// finish without a model to report to.
TEST(WorkspaceModelExport, AModelGoneBeforeItsExportEndsStopsIt) {
    Workspace w;
    w.add("take.wav", 2000);
    w.choose("take.wav");
    // Shares the fake platform and the recording with the workspace but can be destroyed on its
    // own.
    auto model = std::make_unique<WorkspaceModel>(w.fake.defaults, w.fake.platform());
    WorkspaceModelAccess::append(*model, {w.model.recordings()[0]});
    WorkspaceModelAccess::setSelectedID(*model, w.dir / "take.wav");
    model->export_(false, w.out.path());
    ASSERT_EQ(w.pending(), 1u);
    model.reset();
    // The request is visible before the job has run, so it comes from the destruction and not from
    // the work itself.
    EXPECT_TRUE(w.fake.tasks.jobs().at(0).stop.stop_requested());
    w.fake.settle();  // the batch stops at its first check, and its end finds no model
    EXPECT_TRUE(entries(w.out.path()).empty());
}

// Follows the folder through three panels: the folder last chosen is where the next panel starts,
// and a completion receives the new choice.
TEST(WorkspaceModelExport, TheFolderPanelStartsInTheFolderAndHandsItOn) {
    Workspace w;
    w.model.export_(false, w.out.path());  // nothing to export: the folder stays unset
    std::vector<fs::path> received;
    w.model.chooseOutputFolder([&](const fs::path& folder) { received.push_back(folder); });
    EXPECT_EQ(w.fake.panels.openRequests.back().startFolder, std::nullopt);
    w.fake.panels.answerOpen(std::vector<fs::path>{w.out.path()});
    EXPECT_EQ(w.model.outputFolder(), w.out.path());
    EXPECT_EQ(received, std::vector<fs::path>{w.out.path()});

    // The completion is optional; the choice is stored in the model without one as well.
    w.model.chooseOutputFolder();
    EXPECT_EQ(w.fake.panels.openRequests.back().startFolder, w.out.path());
    w.fake.panels.answerOpen(std::vector<fs::path>{w.dir.path()});
    EXPECT_EQ(w.model.outputFolder(), w.dir.path());

    w.model.chooseOutputFolder([&](const fs::path& folder) { received.push_back(folder); });
    w.fake.panels.answerOpen(std::nullopt);
    EXPECT_EQ(received.size(), 1u) << "a cancelled panel hands nothing on";
    EXPECT_EQ(w.model.outputFolder(), w.dir.path());

    // The completion runs also once the model is gone.
    auto model = std::make_unique<WorkspaceModel>(w.fake.defaults, w.fake.platform());
    model->chooseOutputFolder([&](const fs::path& folder) { received.push_back(folder); });
    model.reset();
    w.fake.panels.answerOpen(std::vector<fs::path>{w.out.path()});
    EXPECT_EQ(received.size(), 2u);
}

// A window that already shows a sheet cannot take a second one, so the panel is attached just when
// there is a main window without a sheet.
TEST(WorkspaceModelExport, PanelsAttachToTheMainWindowOnlyWhenItShowsNoOtherSheet) {
    struct Case {
        bool mainWindow;
        bool sheet;
        bool attached;
    };
    for (const Case& c : std::vector<Case>{{true, false, true}, {true, true, false}, {false, false, false}}) {
        Workspace w;
        w.fake.windows.mainWindow = c.mainWindow;
        w.fake.windows.sheet = c.sheet;
        // Both panels are opened in every case, as they have to follow the same rule.
        w.model.chooseOutputFolder();
        w.model.chooseArtwork();
        ASSERT_EQ(w.fake.panels.openRequests.size(), 2u);
        for (const OpenPanelRequest& r : w.fake.panels.openRequests)
            EXPECT_EQ(r.attachedToMainWindow, c.attached) << r.title << c.mainWindow << c.sheet;
    }
}

// ----- The batch cover

TEST(WorkspaceModelCover, TheChosenPictureBecomesTheCover) {
    // Takes the cover from the panel to the finished load: the picture's own bytes are kept, not a
    // newly encoded version, and the file name is remembered for display.
    Workspace w;
    const Bytes jpeg = test::makeJpeg(test::quarters(40, 20, test::red, test::green, test::blue, test::white));
    // The extension is in capitals and the name is not ASCII, and neither may get in the way of
    // loading or of the name shown.
    test::writeFile(w.dir / "封面.JPG", jpeg);
    w.model.chooseArtwork();
    ASSERT_EQ(w.fake.panels.openRequests.size(), 1u);
    const OpenPanelRequest& panel = w.fake.panels.openRequests[0];
    EXPECT_EQ(panel.title, "选择批次封面");
    EXPECT_EQ(panel.confirmButton, "使用封面");
    EXPECT_TRUE(panel.choosesFiles);
    EXPECT_FALSE(panel.choosesFolders);
    EXPECT_FALSE(panel.allowsMultiple);
    ASSERT_EQ(panel.filters.size(), 1u);
    EXPECT_EQ(panel.filters[0].mimeTypes, (std::vector<std::string>{"image/jpeg", "image/png", "image/heic", "image/heif"}));

    Deliveries deliveries(w.model);
    w.fake.panels.answerOpen(std::vector<fs::path>{w.dir / "封面.JPG"});
    // The load counts as busy work from the answer until its result has been delivered.
    EXPECT_TRUE(w.model.loadingArtwork());
    EXPECT_TRUE(w.model.workspaceBusy());
    w.fake.settle();
    EXPECT_FALSE(w.model.loadingArtwork());
    ASSERT_TRUE(w.model.batchArtwork().has_value());
    EXPECT_EQ(w.model.batchArtwork()->imageData(), jpeg);
    EXPECT_EQ(w.model.batchArtwork()->mimeType(), "image/jpeg");
    EXPECT_EQ(w.model.batchArtwork()->thumbnail().width, 40u);
    EXPECT_EQ(w.model.artworkName(), "封面.JPG");
    EXPECT_EQ(w.model.alert(), std::nullopt);
    for (Property p : {Property::loadingArtwork, Property::batchArtwork, Property::artworkName})
        EXPECT_TRUE(deliveries.saw(p)) << static_cast<int>(p);

    // A cancelled panel loads nothing; the panel opens while an export runs too.
    WorkspaceModelAccess::setExporting(w.model, true);
    w.model.chooseArtwork();
    w.fake.panels.answerOpen(std::nullopt);
    EXPECT_EQ(w.fake.panels.openRequests.size(), 2u);
    EXPECT_FALSE(w.model.loadingArtwork());
    EXPECT_EQ(w.model.artworkName(), "封面.JPG");
}

// Two loads overlap and may finish in either order. The result of the older one is dropped, be it
// a picture or a failure.
TEST(WorkspaceModelCover, OnlyTheLatestLoadApplies) {
    struct Case {
        std::string title;
        bool firstIsPicture;
        bool firstFinishesFirst;
    };
    const std::vector<Case> cases = {
        {"a picture, finishing first", true, true},
        {"a picture, finishing last", true, false},
        {"a failure, finishing first", false, true},
        {"a failure, finishing last", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace w;
        const Bytes png = test::makePng(test::filled(8, 8, test::blue));
        test::writeFile(w.dir / "second.png", png);
        // Three letters are no complete picture of any accepted kind, so this load fails after it
        // has been started.
        test::writeFile(w.dir / "first.jpg", c.firstIsPicture ? test::makeJpeg(test::filled(8, 8, test::red)) : Bytes{'G', 'I', 'F'});
        WorkspaceModelAccess::loadArtwork(w.model, w.dir / "first.jpg");
        WorkspaceModelAccess::loadArtwork(w.model, w.dir / "second.png");
        ASSERT_EQ(w.pending(), 2u);

        if (c.firstFinishesFirst) {
            w.fake.tasks.run(0);
            w.fake.queue.drain();
            // The end of the outdated load must not lower the flag, which now belongs to the
            // second one, and its failure must not raise an alert.
            EXPECT_TRUE(w.model.loadingArtwork()) << "the second load still runs";
            EXPECT_FALSE(w.model.batchArtwork().has_value());
            EXPECT_EQ(w.model.alert(), std::nullopt);
            w.fake.tasks.run(1);
            w.fake.queue.drain();
        } else {
            // The other order: the cover is already in place when the outdated result arrives, and
            // it must not be overwritten.
            w.fake.tasks.run(1);
            w.fake.queue.drain();
            w.fake.tasks.run(0);
            w.fake.queue.drain();
        }
        EXPECT_FALSE(w.model.loadingArtwork());
        ASSERT_TRUE(w.model.batchArtwork().has_value());
        EXPECT_EQ(w.model.batchArtwork()->imageData(), png);
        EXPECT_EQ(w.model.batchArtwork()->mimeType(), "image/png");
        EXPECT_EQ(w.model.artworkName(), "second.png");
        EXPECT_EQ(w.model.alert(), std::nullopt);
    }
}

// Removing is newer than the load in flight, so neither the picture nor an error from that load
// may appear afterwards.
TEST(WorkspaceModelCover, RemovingTheCoverVoidsALoadInFlight) {
    for (const bool loadFails : {false, true}) {
        SCOPED_TRACE(loadFails ? "a load that fails" : "a load that succeeds");
        Workspace w;
        w.loadCover("old.jpg");
        // An empty file makes the load fail, a valid picture lets it succeed; both results have to
        // be ignored.
        test::writeFile(w.dir / "new.jpg", loadFails ? Bytes{} : test::makeJpeg(test::filled(8, 8, test::green)));
        WorkspaceModelAccess::loadArtwork(w.model, w.dir / "new.jpg");
        EXPECT_TRUE(w.model.loadingArtwork());

        w.model.removeArtwork();
        EXPECT_FALSE(w.model.loadingArtwork());
        EXPECT_FALSE(w.model.batchArtwork().has_value());
        EXPECT_EQ(w.model.artworkName(), std::nullopt);
        // Delivers the announcements of the removal first, so that the observer sees just what the
        // finished load would add.
        w.fake.queue.drain();
        Deliveries deliveries(w.model);
        w.fake.settle();
        EXPECT_TRUE(deliveries.seen.empty()) << "the load's result changes nothing";
        EXPECT_FALSE(w.model.batchArtwork().has_value());
        EXPECT_EQ(w.model.alert(), std::nullopt);
    }
}

// A failed load raises an alert and leaves the earlier cover, its bytes and its name, as they
// were.
TEST(WorkspaceModelCover, AFileThatIsNoPictureKeepsTheEarlierCover) {
    struct Case {
        std::string title;
        std::function<fs::path(const fs::path& folder)> make;
        std::string alert;
    };
    const std::string unreadable = "请选择可读取的 HEIC、HEIF、JPEG 或 PNG 图片。";
    // Growing an empty file sets its size without any data being written, so even the case of a
    // terabyte, 1 << 40 bytes, is made at once.
    const auto sparse = [](const fs::path& path, std::uint64_t size) {
        std::ofstream(path).close();
        fs::resize_file(path, size);
        return path;
    };
    const std::vector<Case> cases = {
        {"a picture cut off", [](const fs::path& d) {
             Bytes jpeg = test::makeJpeg(test::filled(32, 32, test::white));
             // The first half is still a valid beginning of a JPEG, so the failure shows in
             // decoding and not at the first bytes.
             jpeg.resize(jpeg.size() / 2);
             test::writeFile(d / "cut.jpg", jpeg);
             return d / "cut.jpg";
         }, unreadable},
        // Refused by their size, before a byte is read: a read would need that much memory.
        {"as large as a cover can never be", [&](const fs::path& d) { return sparse(d / "limit.png", 268'435'391); }, unreadable},
        {"a terabyte", [&](const fs::path& d) { return sparse(d / "huge.jpg", 1ull << 40); }, unreadable},
        {"a FIFO", [](const fs::path& d) {
             // Opening a FIFO for reading normally waits until somebody writes to it, so a load
             // that opened it like a plain file would hang the test here.
             EXPECT_EQ(::mkfifo((d / "pipe.jpg").c_str(), 0600), 0);
             return d / "pipe.jpg";
         }, unreadable},
        {"a folder", [](const fs::path& d) {
             // Carries a picture's extension, so the name alone must not decide that the path can
             // be loaded.
             fs::create_directory(d / "folder.png");
             return d / "folder.png";
         }, unreadable},
        {"a file that is gone", [](const fs::path& d) { return d / "gone.jpg"; }, "文件或文件夹不存在。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Workspace w;
        w.loadCover("old.jpg");
        // A copy of the bytes, since the cover in the model could be replaced by the load below.
        const Bytes old = w.model.batchArtwork()->imageData();
        WorkspaceModelAccess::loadArtwork(w.model, c.make(w.dir.path()));
        w.fake.settle();
        // A missing file gets a message of its own; the other cases share the one that names the
        // accepted formats.
        EXPECT_EQ(w.model.alert(), c.alert);
        EXPECT_FALSE(w.model.loadingArtwork());
        ASSERT_TRUE(w.model.batchArtwork().has_value());
        EXPECT_EQ(w.model.batchArtwork()->imageData(), old);
        EXPECT_EQ(w.model.artworkName(), "old.jpg");
    }
}

}  // namespace
}  // namespace quenvale
