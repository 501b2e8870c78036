/*
 * Drives a WorkspaceModel on a fake platform against real files in temporary folders, checking
 * in-place renames and what the next start does after a rename or an export was cut short. Model
 * calls queue background tasks and deliveries that run when a test says so: draining the queue
 * hands over deliveries while tasks stay waiting, and settling runs the work to its end, so the
 * states in between can be checked. Faults are put in through a file system passed to the renamer
 * or the exporter. The recovery tests point the state folder at a folder of their own before any
 * model is created, because the journal of unfinished work is looked for there at construction.
 */
#include "Quenvale/workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "QuenvaleCore/export/OriginalFileRenamer.h"
#include "QuenvaleCore/export/RecoveryJournal.h"
#include "QuenvaleCore/export/WaveExporter.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/CrashRun.h"
#include "support/FaultyFileSystem.h"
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
using Op = FileSystem::Operation;

// In rain and wind the first part between underscores is what categoryID edits and the second what
// fxName edits. plain has no such parts, so its proposed name moves only with the stem field.
constexpr const char* rain = "AMBForst_Rain_JD.wav";
constexpr const char* wind = "AMBForst_Wind_JD.wav";
constexpr const char* plain = "take 01.wav";

// Writes each recording into `folder` (distinct lengths, so no two are alike) and opens it.
std::vector<WaveFile> writeRecordings(const fs::path& folder, const std::vector<std::string>& names) {
    std::vector<WaveFile> waves;
    // The count grows by one for each file: three names give recordings of 1000, 1001 and 1002
    // frames, in the order of the names.
    std::uint64_t frames = 1000;
    for (const std::string& name : names) {
        test::simpleWav(1, 1000, 16, frames++).write(folder / name);
        waves.push_back(WaveFile::open(folder / name));
    }
    return waves;
}

// Returns bare names in a sorted set, so a comparison does not depend on the order in which the
// directory is listed. It does not descend, but a subfolder's own name is included.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Recordings of a folder loaded as an import leaves them.
struct Workspace {
    // The members below are built before this body runs. Draining here gets rid of what the
    // model's construction queued, so a test that watches deliveries later does not see it.
    Workspace() { fake.queue.drain(); }

    // Files go to disk first and are then appended one by one, so the model's list has the order
    // of `names`. Several tests rely on that order.
    void add(const std::vector<std::string>& names) {
        for (WaveFile& wave : writeRecordings(dir.path(), names))
            WorkspaceModelAccess::append(model, {test::importedRecording(std::move(wave))});
    }
    fs::path path(const std::string& name) const { return dir / name; }
    // Looks up by the current path: once rain has been renamed, only storm finds it and rain
    // throws. The reference points into the model's own list, so look the recording up again after
    // a rename.
    const Recording& recording(const std::string& name) const {
        for (const Recording& r : model.recordings()) {
            if (r.id() == path(name)) return r;
        }
        throw std::logic_error("not loaded: " + name);
    }
    void choose(const std::vector<std::string>& names) {
        std::set<fs::path> chosen;
        for (const std::string& name : names) chosen.insert(path(name));
        model.setRenameSelection(chosen);
    }
    // The drain hands over the deliveries of the switch, leaving the queue empty for what the test
    // does next.
    void showRenamer() {
        model.chooseFileRenamer(true);
        fake.queue.drain();
    }
    // A pending edit, as the rename workspace's field makes it.
    void edit(const std::string& name, UCSFileField field, const std::string& value) {
        // Goes straight to one recording, so it needs neither a rename selection nor the rename
        // workflow. That lets a test leave an edit pending on a recording that is not chosen,
        // which editFileNames does not do.
        WorkspaceModelAccess::updateRecording(model, path(name), [&](Recording& r) { r.existingName.set(field, value); });
    }
    std::vector<std::string> loaded() const {
        std::vector<std::string> names;
        for (const Recording& r : model.recordings()) names.push_back(r.id().filename().string());
        return names;
    }
    // The names a rename would give, in list order. For a recording without edits this is the name
    // it already has, so comparing the whole list also shows which recordings were left alone.
    std::vector<std::string> proposed() const {
        std::vector<std::string> names;
        for (const Recording& r : model.recordings()) names.push_back(r.existingName.proposedName());
        return names;
    }
    // Static, because it works on lists the model hands out, such as pendingRenames, and keeps
    // their order for the comparison.
    static std::vector<std::string> namesOf(const std::vector<const Recording*>& list) {
        std::vector<std::string> names;
        for (const Recording* r : list) names.push_back(r->id().filename().string());
        return names;
    }
    std::set<fs::path> paths(const std::vector<std::string>& names) const {
        std::set<fs::path> out;
        for (const std::string& name : names) out.insert(path(name));
        return out;
    }
    // Edits two names and renames them: rain becomes Storm, wind becomes Gust.
    void renameBoth() {
        // Needs rain and wind loaded and the rename workflow shown, since apply is refused in the
        // cut workflow. Afterwards the folder holds storm and gust, and the model has an undo of
        // two entries.
        edit(rain, UCSFileField::fxName, "Storm");
        edit(wind, UCSFileField::fxName, "Gust");
        model.applyFileNames();
        fake.settle();
    }

    // Declaration order matters: the model is built from `fake`, so it must come after it, and it
    // is destroyed before `fake` and the folder.
    test::TempDir dir;
    FakePlatform fake;
    WorkspaceModel model{fake.defaults, fake.platform()};
};

// What rain and wind are called once fxName is Storm and Gust; the parts around it stay, as in
// AMBForst_Rain_JD.wav becoming AMBForst_Storm_JD.wav.
constexpr const char* storm = "AMBForst_Storm_JD.wav";
constexpr const char* gust = "AMBForst_Gust_JD.wav";

// Two pieces of cut work are left unfinished, the player's loading and the overview of wind, and
// the switch has to stop both. The way back then has to start the overview again without losing
// the set chosen for renaming.
TEST(WorkspaceModelRename, ChoosingTheRenameWorkflowStopsTheCutWorkflowsWork) {
    Workspace w;
    w.add({rain, wind});
    w.model.select(w.path(rain));
    // Finishes the overview of rain, so the one still running after the next select belongs to
    // wind.
    w.fake.settle();
    w.model.select(w.path(wind));  // its overview is still being computed
    const Recording& chosen = w.recording(wind);
    // wind is the second file written and so holds 1000 + 1 = 1001 frames. Playback starts at 300,
    // a frame that is neither end, so the later check can tell a stop in place from a jump to the
    // start.
    w.model.player().play(chosen.wave, *w.model.segments(chosen), 300, 1001, Monitor::pair(0, 0));
    // Both must really be under way here, or the checks that they ended after the switch would
    // prove nothing.
    ASSERT_TRUE(w.model.player().loading());
    ASSERT_TRUE(w.model.waveLoading());
    w.fake.queue.drain();

    w.model.chooseFileRenamer(true);
    EXPECT_TRUE(w.model.showsFileRenamer());
    EXPECT_TRUE(WorkspaceModelAccess::choseWorkflow(w.model));
    EXPECT_FALSE(w.model.player().loading());
    EXPECT_EQ(w.model.player().frame(), 300u) << "stopped where it was";
    EXPECT_TRUE(WorkspaceModelAccess::waveTask(w.model).cancelled());
    EXPECT_FALSE(w.model.waveLoading());
    // Nothing had been chosen for renaming, so the switch falls back to the recording selected in
    // the cut workflow.
    EXPECT_EQ(w.model.renameSelection(), w.paths({wind})) << "the selected recording is chosen";
    // Lets the cancelled task run out. Its late result must not reach the model, which is what the
    // next check is about.
    w.fake.settle();
    EXPECT_FALSE(w.model.waveLoading()) << "the cancelled overview is not applied";

    // Choosing it again changes nothing.
    {
        // Kept in a block of its own, so this observer is gone before the switch back, which does
        // deliver changes.
        Deliveries deliveries(w.model);
        w.model.chooseFileRenamer(true);
        w.fake.queue.drain();
        EXPECT_TRUE(deliveries.seen.empty());
    }

    // Back in the cut workflow the selected recording's overview loads again.
    w.model.setRenameSelection(w.paths({rain}));
    w.model.chooseFileRenamer(false);
    EXPECT_FALSE(w.model.showsFileRenamer());
    EXPECT_TRUE(w.model.waveLoading());
    // Exactly one task: the overview of wind, which is still the selected recording although rain
    // is what is chosen for renaming.
    EXPECT_EQ(w.fake.tasks.live(TaskPool::general), 1u);
    w.fake.settle();
    EXPECT_FALSE(w.model.waveLoading());
    EXPECT_EQ(w.model.peaks().size(), 1u);

    // A chosen set is kept when the rename workflow comes back.
    w.model.chooseFileRenamer(true);
    // wind is selected here, yet the chosen set stays at rain: the fallback to the selected
    // recording is for an empty set.
    EXPECT_EQ(w.model.renameSelection(), w.paths({rain}));
    EXPECT_EQ(w.fake.tasks.live(), 0u);
}

// Sets one busy flag per case, so each is shown to be enough on its own to refuse the switch. A
// new kind of background work that should block it belongs in this table.
TEST(WorkspaceModelRename, TheWorkflowSwitchWaitsWhileTheWorkspaceIsBusy) {
    const std::vector<std::pair<std::string, std::function<void(WorkspaceModel&)>>> cases = {
        {"importing", [](WorkspaceModel& m) { WorkspaceModelAccess::setImportsInFlight(m, 1); }},
        {"exporting", [](WorkspaceModel& m) { WorkspaceModelAccess::setExporting(m, true); }},
        {"loading a cover", [](WorkspaceModel& m) { WorkspaceModelAccess::setLoadingArtwork(m, true); }},
        {"opening a workspace", [](WorkspaceModel& m) { WorkspaceModelAccess::setOpeningWorkspace(m, true); }},
        {"saving the workspace", [](WorkspaceModel& m) { WorkspaceModelAccess::setSavingWorkspace(m, true); }},
        {"renaming", [](WorkspaceModel& m) { WorkspaceModelAccess::setRenaming(m, true); }},
        {"recovering", [](WorkspaceModel& m) { WorkspaceModelAccess::setRecovering(m, true); }},
    };
    for (const auto& [name, busy] : cases) {
        SCOPED_TRACE(name);
        Workspace w;
        w.add({rain});
        w.model.select(w.path(rain));
        busy(w.model);
        // Setting the flag may itself queue deliveries. They are handed over before the observer
        // exists, so whatever it sees comes from the refused switch.
        w.fake.queue.drain();
        Deliveries deliveries(w.model);
        w.model.chooseFileRenamer(true);
        w.fake.queue.drain();
        EXPECT_FALSE(w.model.showsFileRenamer());
        EXPECT_FALSE(WorkspaceModelAccess::choseWorkflow(w.model)) << "not counted as a choice";
        // rain is selected, so an accepted switch would have chosen it. The empty set shows the
        // refusal comes before that step.
        EXPECT_TRUE(w.model.renameSelection().empty());
        EXPECT_TRUE(deliveries.seen.empty());
    }
}

TEST(WorkspaceModelRename, FieldEditsAndFindAndReplaceOnTheChosenNames) {
    // heavy has four parts, with Park as its sourceID, and short_ has just two. Together they show
    // that an edit of one part leaves the others, present or absent, as they are.
    const std::string heavy = "AMBForst_Heavy Rain_JD_Park.wav";
    const std::string short_ = "AMBForst_Rain.wav";
    struct Case {
        std::string name;
        std::vector<std::string> chosen;
        UCSFileField field;
        std::string value;
        // Without a needle the value replaces the whole field. With one, each occurrence of the
        // needle inside the field is replaced by the value.
        std::optional<std::string> needle;
        std::vector<std::string> proposed;  // heavy, wind, short, plain
        // Also the expected answer to whether the recordings were delivered: an edit that changes
        // a field clears the status and is announced, and one that changes nothing does neither.
        // It follows the field, not the name, as the fxName edit of a plain name shows: the name
        // stays and the status is still cleared.
        bool statusCleared;
    };
    // Replacing runs once over the original text: with needle "a" and value "aa", "Heavy Rain"
    // becomes "Heaavy Raain" and the inserted letters are not searched again. A stem typed as
    // "Forest dawn.WAV" for take 01.wav gives "Forest dawn.wav", the typed extension giving way to
    // the file's own. Clearing sourceID takes its underscore along, so no "JD_" is left before the
    // extension.
    const std::vector<Case> cases = {
        {"one sound name for three UCS names", {heavy, wind, short_}, UCSFileField::fxName, "Rain", std::nullopt,
         {"AMBForst_Rain_JD_Park.wav", "AMBForst_Rain_JD.wav", short_, plain}, true},
        {"a UCS field of a plain name is ignored by the name", {plain}, UCSFileField::fxName, "Rain", std::nullopt,
         {heavy, wind, short_, plain}, true},
        {"the stem of a plain name keeps its own extension", {plain, heavy}, UCSFileField::stem, "Forest dawn.WAV",
         std::nullopt, {heavy, wind, short_, "Forest dawn.wav"}, true},
        {"a field set to what it holds", {wind}, UCSFileField::fxName, "Wind", std::nullopt, {heavy, wind, short_, plain}, false},
        {"nothing chosen", {}, UCSFileField::fxName, "Rain", std::nullopt, {heavy, wind, short_, plain}, false},
        {"find is case-sensitive", {heavy}, UCSFileField::fxName, "Storm", "rain", {heavy, wind, short_, plain}, false},
        {"find and replace in each chosen name", {heavy, wind, short_}, UCSFileField::fxName, "Storm", "Rain",
         {"AMBForst_Heavy Storm_JD_Park.wav", wind, "AMBForst_Storm.wav", plain}, true},
        {"every occurrence, the replacement holding the needle", {heavy}, UCSFileField::fxName, "aa", "a",
         {"AMBForst_Heaavy Raain_JD_Park.wav", wind, short_, plain}, true},
        {"an empty replacement deletes what was found", {heavy}, UCSFileField::fxName, "", "Heavy ",
         {"AMBForst_Rain_JD_Park.wav", wind, short_, plain}, true},
        {"an empty needle finds nothing", {heavy}, UCSFileField::fxName, "X", "", {heavy, wind, short_, plain}, false},
        {"a field cleared", {heavy}, UCSFileField::sourceID, "", std::nullopt, {"AMBForst_Heavy Rain_JD.wav", wind, short_, plain},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        w.add({heavy, wind, short_, plain});
        w.choose(c.chosen);
        // A status has to be there beforehand, or a cleared one could not be told from one that
        // never was.
        WorkspaceModelAccess::setStatus(w.model, "已导出 3 个文件");
        w.fake.queue.drain();
        Deliveries deliveries(w.model);
        w.model.editFileNames(c.field, c.value, c.needle);
        w.fake.queue.drain();
        // Compares all four recordings, so an edit that reached one outside the chosen set would
        // show up here as well.
        EXPECT_EQ(w.proposed(), c.proposed);
        EXPECT_EQ(w.model.status(), c.statusCleared ? std::nullopt : std::optional<std::string>("已导出 3 个文件"));
        EXPECT_EQ(deliveries.saw(Property::recordings), c.statusCleared);
    }
}

// Name edits are looser than the workflow switch: an import does not hold them up, while a running
// rename does, since the names it works from must not change under it.
TEST(WorkspaceModelRename, EditsAndTheDiscardWaitOnlyForARename) {
    Workspace w;
    w.add({rain, wind, plain});
    w.choose({rain, plain});
    w.edit(wind, UCSFileField::fxName, "Gust");

    // Accepted in the cut workflow and while an import reads.
    WorkspaceModelAccess::setImportsInFlight(w.model, 1);
    // rain and plain are both chosen, but fxName shows only in rain's name and stem only in
    // plain's. So the two calls give one new name each, and wind keeps the Gust it was given
    // directly.
    w.model.editFileNames(UCSFileField::fxName, "Storm");
    w.model.editFileNames(UCSFileField::stem, "take 02");
    EXPECT_EQ(w.proposed(), (std::vector<std::string>{storm, gust, "take 02.wav"}));

    WorkspaceModelAccess::setRenaming(w.model, true);
    WorkspaceModelAccess::setStatus(w.model, "正在改名");
    w.fake.queue.drain();
    // Created after the flag and the status were set and drained, so an empty list means that
    // neither the edit nor the discard announced anything.
    Deliveries deliveries(w.model);
    w.model.editFileNames(UCSFileField::fxName, "Hail");
    w.model.discardNameChanges();
    w.fake.queue.drain();
    EXPECT_EQ(w.proposed(), (std::vector<std::string>{storm, gust, "take 02.wav"}));
    EXPECT_EQ(w.model.status(), "正在改名");
    EXPECT_TRUE(deliveries.seen.empty());

    // The discard drops the chosen recordings' edits only, and clears the status.
    WorkspaceModelAccess::setRenaming(w.model, false);
    // The import count is still 1 here, so this also shows that an import does not stop the
    // discard.
    w.model.discardNameChanges();
    // gust stays because wind is not chosen; rain and plain are, and return to the names of their
    // files.
    EXPECT_EQ(w.proposed(), (std::vector<std::string>{rain, gust, plain}));
    EXPECT_TRUE(w.recording(rain).existingName.changes().empty());
    EXPECT_EQ(w.model.status(), std::nullopt);
}

TEST(WorkspaceModelRename, ChosenAndPendingRecordingsComeInListOrder) {
    Workspace w;
    w.add({plain, wind, rain});
    w.choose({rain, plain});
    EXPECT_EQ(Workspace::namesOf(w.model.selectedForRenaming()), (std::vector<std::string>{plain, rain}));
    EXPECT_TRUE(w.model.pendingRenames().empty());

    // rain is edited before plain, so the expected result cannot come from the order of the edits
    // either.
    w.edit(rain, UCSFileField::fxName, "Storm");
    w.edit(plain, UCSFileField::stem, "take 02");
    w.edit(wind, UCSFileField::fxName, "Gust");
    w.edit(wind, UCSFileField::fxName, "Wind");  // back to what the file is called
    // wind was edited twice but proposes its present name again, so it does not count as pending.
    EXPECT_EQ(Workspace::namesOf(w.model.pendingRenames()), (std::vector<std::string>{plain, rain}));
    // pendingRenames is worked out from the recordings and selectedForRenaming from the chosen
    // set, so the property sets published for them have to contain those. A view that watches a
    // set lacking them would not hear of the change.
    EXPECT_TRUE(WorkspaceModel::pendingRenamesProperties().contains(Property::recordings));
    EXPECT_TRUE(WorkspaceModel::selectedForRenamingProperties().contains(Property::renameSelection));
}

TEST(WorkspaceModelRename, AnInvalidPendingNameStopsTheRenameBeforeAnythingMoves) {
    Workspace w;
    w.add({rain, wind, plain});
    w.showRenamer();
    w.edit(rain, UCSFileField::fxName, "Storm");
    w.edit(wind, UCSFileField::categoryID, "NOPEnope");  // not in the catalogue
    w.edit(plain, UCSFileField::stem, "   ");             // also refused, but later in the list

    // The names are checked before a task is started, so a single bad one holds back the valid
    // rename of rain too.
    w.model.applyFileNames();
    // The alert names wind, the first bad name in list order, and does not mention the blank stem
    // of plain.
    EXPECT_EQ(w.model.alert(), std::string("「") + wind + "」\n请选择有效的 UCS CatID。");
    EXPECT_FALSE(w.model.renaming());
    EXPECT_TRUE(w.fake.tasks.jobs().empty());
    EXPECT_EQ(namesIn(w.dir.path()), (std::set<std::string>{rain, wind, plain}));
    EXPECT_EQ(w.proposed(), (std::vector<std::string>{storm, "NOPEnope_Wind_JD.wav", "   .wav"})) << "every pending edit stays";
}

// Follows one rename and its undo through what the model keeps by path: the list, the selected
// recording, the chosen set, the last export and the undo itself. Anything new that stores a
// recording's path needs to follow a rename as well and deserves a check here.
TEST(WorkspaceModelRename, ARenameFollowsTheFilesAndItsUndoTakesThemBackOnce) {
    for (const bool workspaceOpen : {false, true}) {
        SCOPED_TRACE(workspaceOpen ? "with a workspace file" : "without a workspace file");
        // The hint is expected when a workspace file is open, because that file still holds the
        // paths from before the rename.
        const std::string hint = workspaceOpen ? " · Ctrl+S 保存工作台路径" : "";
        Workspace w;
        w.add({rain, wind, plain});
        // Copies taken before the rename, so the fingerprints can be compared once the recordings
        // carry new paths.
        const WaveFile rainWave = w.recording(rain).wave;
        const WaveFile windWave = w.recording(wind).wave;
        // The file is not written, as the folder listings below show. That the model has a
        // workspace location is enough to bring the hint.
        if (workspaceOpen) WorkspaceModelAccess::setWorkspaceURL(w.model, w.dir / "work.quenvale");
        // What the user decided about the recording stays with it.
        WorkspaceModelAccess::updateRecording(w.model, w.path(rain), [](Recording& r) {
            r.naming.fxName = "Birds";
            r.mode = RecordingMode::renameOnly;
        });
        w.model.select(w.path(rain));
        w.fake.settle();
        // Puts an entry in the cache, so that finding it empty after the rename means something.
        WorkspaceModelAccess::cacheOverview(w.model, w.path(wind));
        // One path outside the rename and one that is rain's. After the rename the first must be
        // unchanged and the second must point to storm.
        WorkspaceModelAccess::setLastExport(w.model, {w.dir / "out" / "Birds 01.wav", w.path(rain)});
        w.showRenamer();
        w.choose({rain, plain});
        WorkspaceModelAccess::setStatus(w.model, "已导出 2 个文件");
        w.edit(rain, UCSFileField::fxName, "Storm");
        w.edit(wind, UCSFileField::fxName, "Gust");  // pending, though not chosen

        w.model.applyFileNames();
        // These checks fall between the call and its task: the model is already busy and the old
        // status gone, while the files still have their old names.
        EXPECT_TRUE(w.model.renaming());
        EXPECT_TRUE(w.model.workspaceBusy());
        EXPECT_EQ(w.model.status(), std::nullopt);
        EXPECT_EQ(w.fake.tasks.live(), 1u);
        EXPECT_EQ(namesIn(w.dir.path()), (std::set<std::string>{rain, wind, plain})) << "nothing moves on the main thread";
        // The refusal shows in the task count, which stays at one instead of growing to two.
        w.model.applyFileNames();  // a second rename while one runs
        EXPECT_EQ(w.fake.tasks.live(), 1u);
        w.fake.settle();

        EXPECT_FALSE(w.model.renaming());
        EXPECT_EQ(w.model.status(), "已原地改名 2 个文件" + hint);
        EXPECT_EQ(namesIn(w.dir.path()), (std::set<std::string>{storm, gust, plain}));
        EXPECT_EQ(w.loaded(), (std::vector<std::string>{storm, gust, plain}));
        // The proposed names equal the loaded ones, so no edit is left over that a second apply
        // would carry out again.
        EXPECT_EQ(w.proposed(), (std::vector<std::string>{storm, gust, plain}));
        EXPECT_TRUE(w.model.pendingRenames().empty());
        const Recording& renamed = w.recording(storm);
        EXPECT_TRUE(renamed.existingName.changes().empty());
        EXPECT_EQ(renamed.existingName.originalName(), storm);
        // The recording is the same one under a new path: the fingerprint does not change with the
        // name.
        EXPECT_EQ(renamed.wave.fingerprint, rainWave.fingerprint);
        EXPECT_EQ(renamed.naming.fxName, "Birds");
        EXPECT_EQ(renamed.mode, RecordingMode::renameOnly);
        EXPECT_EQ(w.model.selectedID(), w.path(storm));
        EXPECT_EQ(w.model.renameSelection(), w.paths({storm, plain}));
        EXPECT_EQ(w.model.lastExport(), (std::vector<fs::path>{w.dir / "out" / "Birds 01.wav", w.path(storm)}));
        EXPECT_TRUE(WorkspaceModelAccess::waveCache(w.model).empty()) << "dropped, not moved";
        // An undo entry pairs where the file is now with the name to go back to, so the first one
        // reads storm to rain. The entries are in list order, and the fingerprint identifies the
        // file that is expected at that path.
        ASSERT_EQ(w.model.lastRename().size(), 2u);
        EXPECT_EQ(w.model.lastRename()[0].source.url, w.path(storm));
        EXPECT_EQ(w.model.lastRename()[0].source.fingerprint, rainWave.fingerprint);
        EXPECT_EQ(w.model.lastRename()[0].name, rain);
        EXPECT_EQ(w.model.lastRename()[1].source.url, w.path(gust));
        EXPECT_EQ(w.model.lastRename()[1].source.fingerprint, windWave.fingerprint);
        EXPECT_EQ(w.model.lastRename()[1].name, wind);

        // The undo runs as a background task like the rename did, with the model renaming until it
        // settles.
        w.model.undoFileNames();
        EXPECT_TRUE(w.model.renaming());
        w.fake.settle();
        EXPECT_EQ(w.model.status(), "已撤回 2 个文件的改名" + hint);
        EXPECT_EQ(namesIn(w.dir.path()), (std::set<std::string>{rain, wind, plain}));
        EXPECT_EQ(w.loaded(), (std::vector<std::string>{rain, wind, plain}));
        EXPECT_EQ(w.model.selectedID(), w.path(rain));
        // plain was chosen but not renamed, and stays in the set through both directions.
        EXPECT_EQ(w.model.renameSelection(), w.paths({rain, plain}));
        EXPECT_TRUE(w.model.lastRename().empty());

        // The undo has used up its own record, so a further call has nothing to work from and must
        // not start a task or redo the rename.
        const std::size_t jobs = w.fake.tasks.jobs().size();
        w.model.undoFileNames();
        EXPECT_EQ(w.fake.tasks.jobs().size(), jobs) << "one level only";
        EXPECT_FALSE(w.model.renaming());
    }
}

// Each case starts from a finished rename of two files, brings in one reason to refuse, and then
// compares the model with a snapshot. A guard passes by starting no task, showing no alert and
// delivering nothing.
TEST(WorkspaceModelRename, GuardsLeaveEverythingAsItWas) {
    struct Case {
        std::string name;
        std::function<void(Workspace&)> setUp;  // after a rename of both names, which leaves an undo
        // Chooses the call under test: undoFileNames when true, applyFileNames when false.
        bool undo;
    };
    const std::vector<Case> cases = {
        {"apply in the cut workflow",
         [](Workspace& w) {
             w.model.chooseFileRenamer(false);
             // An invalid CatID is left pending on purpose. If apply checked the names before the
             // workflow, the alert about it would appear and fail the case.
             w.edit(storm, UCSFileField::categoryID, "NOPEnope");
         },
         false},
        {"apply while importing",
         [](Workspace& w) {
             // A valid edit is pending, so the busy flag is the one thing left that can hold the
             // rename back. The cases below are built the same way.
             w.edit(storm, UCSFileField::fxName, "Hail");
             WorkspaceModelAccess::setImportsInFlight(w.model, 1);
         },
         false},
        {"apply while exporting",
         [](Workspace& w) {
             w.edit(storm, UCSFileField::fxName, "Hail");
             WorkspaceModelAccess::setExporting(w.model, true);
         },
         false},
        {"apply while a cover loads",
         [](Workspace& w) {
             w.edit(storm, UCSFileField::fxName, "Hail");
             WorkspaceModelAccess::setLoadingArtwork(w.model, true);
         },
         false},
        // The file being written names the recordings where they are now.
        {"apply while the workspace is saved",
         [](Workspace& w) {
             w.edit(storm, UCSFileField::fxName, "Hail");
             WorkspaceModelAccess::setSavingWorkspace(w.model, true);
         },
         false},
        {"undo while the workspace is saved", [](Workspace& w) { WorkspaceModelAccess::setSavingWorkspace(w.model, true); }, true},
        {"apply while the start's recovery runs",
         [](Workspace& w) {
             w.edit(storm, UCSFileField::fxName, "Hail");
             WorkspaceModelAccess::setRecovering(w.model, true);
         },
         false},
        {"apply while a rename runs",
         [](Workspace& w) {
             w.edit(storm, UCSFileField::fxName, "Hail");
             WorkspaceModelAccess::setRenaming(w.model, true);
         },
         false},
        {"apply with nothing pending", [](Workspace&) {}, false},
        {"undo while a name is pending", [](Workspace& w) { w.edit(plain, UCSFileField::stem, "take 02"); }, true},
        {"undo in the cut workflow", [](Workspace& w) { w.model.chooseFileRenamer(false); }, true},
        {"undo while a workspace opens", [](Workspace& w) { WorkspaceModelAccess::setOpeningWorkspace(w.model, true); }, true},
        {"undo with nothing to undo",
         [](Workspace& w) {
             // Uses up the single undo that the setup left, so the call under test finds none.
             w.model.undoFileNames();
             w.fake.settle();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        w.add({rain, wind, plain});
        w.showRenamer();
        w.renameBoth();
        ASSERT_EQ(w.model.status(), "已原地改名 2 个文件");
        c.setUp(w);
        w.fake.queue.drain();
        // Taken after setUp, because some cases change these values themselves: the one with a
        // running rename leaves renaming at true, and the one without an undo leaves zero entries.
        const std::size_t jobs = w.fake.tasks.jobs().size();
        const std::size_t undo = w.model.lastRename().size();
        const bool renaming = w.model.renaming();
        Deliveries deliveries(w.model);

        if (c.undo) w.model.undoFileNames();
        else w.model.applyFileNames();
        w.fake.queue.drain();
        EXPECT_EQ(w.fake.tasks.jobs().size(), jobs);
        EXPECT_EQ(w.model.renaming(), renaming);
        EXPECT_EQ(w.model.lastRename().size(), undo);
        EXPECT_EQ(w.model.alert(), std::nullopt);
        EXPECT_TRUE(deliveries.seen.empty());
    }
}

// wind and plain are to be renamed and the rename fails as a whole, in two ways: refused with no
// file moved, or stopped at the second move with the first taken back. For the user both must end
// alike, with old names on disk and the edits still there to try again.
TEST(WorkspaceModelRename, ARefusedOrRolledBackRenameKeepsRecordingsEditsAndTheUndo) {
    struct Case {
        std::string name;
        std::function<void(Workspace&, test::FaultyFileSystem&)> arrange;
        // A function rather than a string, since the messages contain paths in a temporary folder
        // that exists only once the case runs.
        std::function<std::string(const Workspace&)> alert;
    };
    // A name that differs only in case counts as taken: ambforst_hail_jd.WAV blocks
    // AMBForst_Hail_JD.wav even where the disk would keep both. The alert gives the existing
    // file's own spelling.
    const std::vector<Case> cases = {
        {"a target name taken by a file that stays",
         [](Workspace& w, test::FaultyFileSystem&) { test::writeFile(w.path("AMBForst_Hail_JD.wav"), Bytes{1}); },
         [](const Workspace& w) { return "目录内已有同名文件：" + w.path("AMBForst_Hail_JD.wav").string(); }},
        {"the other case of a name that stays",
         [](Workspace& w, test::FaultyFileSystem&) { test::writeFile(w.path("ambforst_hail_jd.WAV"), Bytes{1}); },
         [](const Workspace& w) { return "目录内已有同名文件：" + w.path("ambforst_hail_jd.WAV").string(); }},
        {"a volume that cannot rename without replacing",
         [](Workspace&, test::FaultyFileSystem& files) {
             // The count goes on from the moves already made by the earlier rename, so + 1 is the
             // first move of the new one, that of wind. EINVAL is how a volume reports that it
             // does not know the no-replace flag, hence the message about the disk rather than a
             // read or write error.
             files.fail(Op::renameNoReplace, files.calls(Op::renameNoReplace) + 1, EINVAL);
         },
         [](const Workspace&) {
             return std::string("「") + wind + "」所在磁盘不支持防覆盖的原地改名。请将录音移到本机磁盘（如 ext4）上再改名。";
         }},
        {"a disk error on the second move, rolled back",
         [](Workspace&, test::FaultyFileSystem& files) {
             // + 2 is the move of plain, as wind comes first in the list. wind has its new name by
             // then and must be moved back, or the folder listing would differ.
             files.fail(Op::renameNoReplace, files.calls(Op::renameNoReplace) + 2, EIO);
         },
         [](const Workspace&) { return std::string("改名失败：take 01.wav → take 02.wav。读写磁盘时发生输入输出错误。"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        test::FaultyFileSystem files;
        // Sends the model's moves through `files`, so its faults and call counts apply to them.
        WorkspaceModelAccess::setRenamer(w.model, [&files](const std::vector<FileRename>& renames) {
            return OriginalFileRenamer::applyUntilReported(renames, {}, files);
        });
        w.add({rain, wind, plain});
        w.showRenamer();
        // A rename that succeeds comes first and leaves one undo entry, which the failing rename
        // must not replace or clear.
        w.edit(rain, UCSFileField::fxName, "Storm");
        w.model.applyFileNames();
        w.fake.settle();
        ASSERT_EQ(w.model.lastRename().size(), 1u);

        w.edit(wind, UCSFileField::fxName, "Hail");
        w.edit(plain, UCSFileField::stem, "take 02");
        c.arrange(w, files);
        // Listed after `arrange`, since a case may add a file of its own that has to be there
        // afterwards too.
        const std::set<std::string> before = namesIn(w.dir.path());
        w.model.applyFileNames();
        w.fake.settle();
        EXPECT_EQ(w.model.alert(), c.alert(w));
        EXPECT_EQ(w.model.status(), std::nullopt);
        EXPECT_FALSE(w.model.renaming());
        EXPECT_EQ(namesIn(w.dir.path()), before);
        EXPECT_EQ(w.loaded(), (std::vector<std::string>{storm, wind, plain}));
        EXPECT_EQ(w.proposed(), (std::vector<std::string>{storm, "AMBForst_Hail_JD.wav", "take 02.wav"}));
        ASSERT_EQ(w.model.lastRename().size(), 1u) << "the earlier rename can still be undone";
        EXPECT_EQ(w.model.lastRename()[0].source.url, w.path(storm));
        EXPECT_EQ(w.model.lastRename()[0].name, rain);
    }
}

// The moves are rain, wind and plain, in list order. The third fails, wind goes back, and rain
// cannot because its name was taken, so the model has to end up describing a folder that is half
// renamed.
TEST(WorkspaceModelRename, AFailedRollbackRepointsTheRecordingsThatMoved) {
    Workspace w;
    test::FaultyFileSystem files;
    WorkspaceModelAccess::setRenamer(w.model, [&files](const std::vector<FileRename>& renames) {
        return OriginalFileRenamer::applyUntilReported(renames, {}, files);
    });
    w.add({rain, wind, plain, "AMBForst_Calm_JD.wav"});
    w.model.select(w.path(rain));
    w.showRenamer();
    w.choose({rain, plain});
    // An earlier rename leaves an undo behind.
    w.edit("AMBForst_Calm_JD.wav", UCSFileField::fxName, "Still");
    w.model.applyFileNames();
    w.fake.settle();
    ASSERT_EQ(w.model.lastRename().size(), 1u);

    w.edit(rain, UCSFileField::fxName, "Storm");
    w.edit(wind, UCSFileField::fxName, "Gust");
    w.edit(plain, UCSFileField::stem, "take 02");
    // The third move fails; before the rollback, another program puts a file under rain's old name.
    const int third = files.calls(Op::renameNoReplace) + 3;
    // The hook runs just before the failing call. By then rain has become storm, so its old name
    // is free for the new file, and the rollback, which does not replace files, has to leave storm
    // where it is.
    files.before(Op::renameNoReplace, third, [&] { test::writeFile(w.path(rain), Bytes{'n', 'e', 'w'}); })
        .fail(Op::renameNoReplace, third, EIO);
    w.model.applyFileNames();
    w.fake.settle();

    // First the cause, then the files to check by hand: for each, the path where it is now, the
    // name it should have had, and why it could not be given it.
    EXPECT_EQ(w.model.alert(), "改名失败：take 01.wav → take 02.wav。读写磁盘时发生输入输出错误。\n部分文件需要核对：\n" +
                                   w.path(storm).string() + " → " + rain + " · 目标名称已被占用：" + w.path(rain).string());
    // The rain in this set is the other program's file. The recording itself is under storm.
    EXPECT_EQ(namesIn(w.dir.path()), (std::set<std::string>{storm, rain, wind, plain, "AMBForst_Still_JD.wav"}));
    // The recording that could not go back is where its file is, without pending edits; the others
    // are back under their names with their edits.
    EXPECT_EQ(w.loaded(), (std::vector<std::string>{storm, wind, plain, "AMBForst_Still_JD.wav"}));
    EXPECT_EQ(w.proposed(), (std::vector<std::string>{storm, gust, "take 02.wav", "AMBForst_Still_JD.wav"}));
    EXPECT_TRUE(w.recording(storm).existingName.changes().empty());
    EXPECT_EQ(w.model.selectedID(), w.path(storm));
    // The selection follows rain to storm just as after a rename that worked, while plain never
    // left its name.
    EXPECT_EQ(w.model.renameSelection(), w.paths({storm, plain}));
    EXPECT_TRUE(w.model.lastRename().empty()) << "the files are no longer where the undo would look";
    EXPECT_EQ(w.model.status(), std::nullopt);
    EXPECT_FALSE(w.model.renaming());
}

// ---- recovery at start ----------------------------------------------------------------------------

// Points the state folder at a folder of the test's own while it lives.
class StateHome {
public:
    // The old value is copied into a string before the variable is changed, since the pointer
    // getenv returned need not stay valid after setenv. The variable belongs to the whole process,
    // so keep one of these alive around every model whose journal a test looks at.
    StateHome() : saved_(std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "") {
        ::setenv("XDG_STATE_HOME", dir_.path().c_str(), 1);
    }
    // Runs before the members are destroyed, so the variable no longer points at the temporary
    // folder by the time that goes away.
    ~StateHome() { ::setenv("XDG_STATE_HOME", saved_.c_str(), 1); }
    fs::path folder() const { return dir_ / "quenvale"; }

private:
    test::TempDir dir_;
    std::string saved_;
};

// A missing folder counts the same as an empty one. It has to be asked about first, because
// fs::is_empty throws for a path that does not exist.
bool holdsNothing(const fs::path& folder) { return !fs::exists(folder) || fs::is_empty(folder); }

// What a model created now starts in the background, and its alert once that is done.
struct Start {
    std::size_t jobs;
    std::optional<std::string> alert;

    // Lets a test compare the number of jobs and the alert in one expectation.
    bool operator==(const Start&) const = default;
};
// Needs a StateHome in scope to look at the test's own folder. It carries the recovery through, so
// a second call sees what the first one left.
Start start() {
    FakePlatform fake;
    WorkspaceModel model(fake.defaults, fake.platform());
    // Counted before settling: these are the tasks the constructor itself started.
    const std::size_t jobs = fake.tasks.jobs().size();
    fake.settle();
    return {jobs, model.alert()};
}

// A model made as at launch, in a process that renames two recordings through the rename
// workflow until it is killed.
void renameThroughAModel(const std::vector<WaveFile>& waves, FileSystem& files) {
    // Runs as an ordinary process would: through the model, with the record of the rename kept
    // until the model has reported the result. With a file system that kills, the end comes inside
    // settle; with the plain one the function returns and no record remains.
    FakePlatform fake;
    WorkspaceModel model(fake.defaults, fake.platform());
    WorkspaceModelAccess::setRenamer(model, [&files](const std::vector<FileRename>& renames) {
        return OriginalFileRenamer::applyUntilReported(renames, {}, files);
    });
    for (const WaveFile& wave : waves) WorkspaceModelAccess::append(model, {test::importedRecording(wave)});
    model.chooseFileRenamer(true);
    std::set<fs::path> all;
    for (const WaveFile& wave : waves) all.insert(wave.url);
    model.setRenameSelection(all);
    // Both recordings are chosen, and the needle decides which one changes: "Rain" is found only
    // in the first and "Wind" only in the second, giving storm and gust.
    model.editFileNames(UCSFileField::fxName, "Storm", "Rain");
    model.editFileNames(UCSFileField::fxName, "Gust", "Wind");
    model.applyFileNames();
    fake.settle();
}

// The files carry their new names but the journal was not ended, so the next start treats the
// rename as interrupted and takes it back. The cases differ in what happened in the meantime and
// in what the new model already has to say.
TEST(WorkspaceModelRecovery, ARenameKilledPartWayIsPutBackWhenTheNextModelIsCreated) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> meddle;  // after the kill, before the next start
        bool presetsUnreadable;
        std::function<std::string(const fs::path&)> alert;
        // The folder after the recovery. With the original name taken, storm stays, wind is back,
        // and rain is the newcomer.
        std::set<std::string> files;
    };
    const std::string presetsAlert = "无法读取命名预设。数据格式不正确，无法读取。";
    // Builds the report the recovery is expected to give: a heading, then one line per file with
    // its full path before the move back, an arrow and the bare original name. The order is that
    // of the original rename, rain before wind.
    const auto restored = [](const fs::path& d, std::vector<std::pair<std::string, std::string>> moves) {
        std::string text = "上次中断的改名已撤回，以下录音已恢复原名：";
        for (const auto& [from, to] : moves) text += "\n" + (d / from).string() + " → " + to;
        return text;
    };
    const std::vector<Case> cases = {
        {"both files moved", [](const fs::path&) {}, false,
         [&](const fs::path& d) { return restored(d, {{storm, rain}, {gust, wind}}); }, {rain, wind}},
        {"an original name taken meanwhile", [](const fs::path& d) { test::writeFile(d / rain, Bytes{'n', 'e', 'w'}); },
         false,
         [&](const fs::path& d) {
             return restored(d, {{gust, wind}}) + "\n\n上次中断的改名或导出未能完全恢复。\n部分文件需要核对：\n" +
                    (d / storm).string() + " → " + rain + " · 目标名称已被占用：" + (d / rain).string();
         },
         {storm, rain, wind}},
        {"an alert of the start is kept", [](const fs::path&) {}, true,
         [&](const fs::path& d) { return presetsAlert + "\n\n" + restored(d, {{storm, rain}, {gust, wind}}); },
         {rain, wind}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StateHome home;
        const test::TempDir dir;
        const std::vector<WaveFile> waves = writeRecordings(dir.path(), {rain, wind});
        // Killed once both files have their new names, before the folder is synchronised and the
        // journal ends.
        ASSERT_TRUE(test::killedBefore(Op::syncFolder, 2, [&](FileSystem& files) { renameThroughAModel(waves, files); }));
        // Makes sure the kill fell after both moves. Any earlier, and the expected report of two
        // restored files would not fit.
        ASSERT_EQ(namesIn(dir.path()), (std::set<std::string>{storm, gust}));
        c.meddle(dir.path());
        // Listed after `meddle`, so it includes the file put there meanwhile.
        const std::set<std::string> afterKill = namesIn(dir.path());

        FakePlatform fake;
        // A lone brace cannot be read as presets, so the constructor raises an alert of its own
        // before the recovery has anything to report.
        if (c.presetsUnreadable) fake.defaults.own.setData("Quenvale.NamingPresets.v1", Bytes{'{'});
        WorkspaceModel model(fake.defaults, fake.platform());
        ASSERT_EQ(fake.tasks.live(TaskPool::general), 1u) << "the recovery runs in the background";
        EXPECT_EQ(model.alert(), c.presetsUnreadable ? std::optional<std::string>(presetsAlert) : std::nullopt);
        EXPECT_EQ(namesIn(dir.path()), afterKill) << "nothing moves on the main thread";
        fake.settle();
        // A report does not replace an alert that is already up: it is added below it after an
        // empty line.
        EXPECT_EQ(model.alert(), c.alert(dir.path()));
        EXPECT_EQ(namesIn(dir.path()), c.files);
        // This holds for the case with a taken name too: what could not be put back is reported
        // once and not tried again at later starts.
        EXPECT_TRUE(holdsNothing(home.folder())) << "the journal is gone";

        EXPECT_EQ(start(), (Start{0, std::nullopt})) << "the start after that finds nothing";
    }
}

// A batch of two files killed at a stage of its work: the start that follows removes the hidden
// folder, and says which files were published and stay and which were not.
TEST(WorkspaceModelRecovery, WhatAKilledExportLeftIsRemovedAndNamed) {
    struct Case {
        std::string name;
        Op operation;  // killed right before its first call
        // Counts from 1. With renameNoReplace, 1 stops before any file is published, and 2 lets
        // Rain 01.wav through and stops before Rain 02.wav.
        int nth;
        // The two lists are also the wording of the report: a kill during writing leaves both
        // empty, and the report then speaks only of the folder that was removed.
        std::vector<std::string> published;
        std::vector<std::string> unpublished;
    };
    const std::vector<Case> cases = {
        {"while its files were written", Op::syncFiles, 1, {}, {}},
        {"before the first was published", Op::renameNoReplace, 1, {}, {"Rain 01.wav", "Rain 02.wav"}},
        {"once the first was published", Op::renameNoReplace, 2, {"Rain 01.wav"}, {"Rain 02.wav"}},
        {"once both were published", Op::removeTree, 1, {"Rain 01.wav", "Rain 02.wav"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StateHome home;
        const test::TempDir dir;
        const WaveFile wave = writeRecordings(dir.path(), {rain}).front();
        const fs::path out = dir / "out";
        fs::create_directory(out);
        std::vector<ExportJob> jobs;
        for (const auto& [name, frames] : {std::pair{"Rain 01.wav", FrameRange{0, 500}}, {"Rain 02.wav", FrameRange{500, 1000}}}) {
            Segment segment;
            // The recording has 1000 frames, so the ranges 0 to 500 and 500 to 1000 split it in
            // half without overlap.
            segment.frames = frames;
            segment.namingRange = frames;
            jobs.push_back(ExportJob{wave, segment, name, std::nullopt});
        }
        ASSERT_TRUE(test::killedBefore(c.operation, c.nth, [&](FileSystem& files) {
            WaveExporter::export_(jobs, out, std::nullopt, {}, files);
        }));
        fs::path hidden;
        // The working folder is known only by how its name begins, so it is searched for; rfind
        // with position 0 accepts a match at the very start and nowhere else. It has to be noted
        // before the recovery removes it, because the report names it.
        for (const std::string& name : namesIn(out))
            if (name.rfind(".Quenvale-", 0) == 0) hidden = out / name;
        ASSERT_FALSE(hidden.empty());

        // Put together from the parts that apply. Killed after the first publish, it reads: the
        // heading, Rain 01.wav as published, Rain 02.wav as not published, an empty line, then the
        // folder that was removed.
        std::string alert;
        if (!c.published.empty() || !c.unpublished.empty()) {
            alert = "上次导出在发布文件时中断。";
            if (!c.published.empty()) alert += "\n已发布并保留：";
            for (const std::string& name : c.published) alert += "\n" + (out / name).string();
            if (!c.unpublished.empty()) alert += "\n未发布，请重新导出：";
            for (const std::string& name : c.unpublished) alert += "\n" + (out / name).string();
            alert += "\n\n";
        }
        alert += "已清除上次中断的导出留下的未完成文件：\n" + hidden.string();
        EXPECT_EQ(start(), (Start{1, alert}));
        // Just the published files are left, so the hidden folder and the unfinished files in it
        // are both gone.
        EXPECT_EQ(namesIn(out), std::set<std::string>(c.published.begin(), c.published.end()));
        EXPECT_TRUE(holdsNothing(home.folder()));
    }
}

// A rename that had ended, every file under its new name, in a process that died before the user
// was told: the next start tells the new names, and moves nothing.
TEST(WorkspaceModelRecovery, ARenameThatEndedButWasNeverReportedIsReportedAtTheNextStart) {
    // Two ways to lose the report of a finished rename: the process dies before the record is
    // removed, or the model is destroyed while the result is on its way. In contrast to an
    // interrupted rename, nothing is taken back here.
    struct Case {
        std::string name;
        std::function<void(const std::vector<WaveFile>&)> run;
    };
    const std::vector<Case> cases = {
        {"killed before its record was removed",
         [](const std::vector<WaveFile>& waves) {
             ASSERT_TRUE(test::killedBefore(Op::unlink, 1, [&](FileSystem& files) { renameThroughAModel(waves, files); }));
         }},
        {"the model gone before its result arrived",
         [](const std::vector<WaveFile>& waves) {
             FakePlatform fake;
             auto model = std::make_unique<WorkspaceModel>(fake.defaults, fake.platform());
             for (const WaveFile& wave : waves) WorkspaceModelAccess::append(*model, {test::importedRecording(wave)});
             model->chooseFileRenamer(true);
             model->setRenameSelection({waves[0].url, waves[1].url});
             model->editFileNames(UCSFileField::fxName, "Storm", "Rain");
             model->editFileNames(UCSFileField::fxName, "Gust", "Wind");
             model->applyFileNames();
             // Runs the rename itself but leaves its result undelivered, which is the moment at
             // which the model is then destroyed.
             fake.tasks.runNext();
             model.reset();
             // Delivers the result with the model already gone. It must neither touch the model
             // nor remove the record, which the next start still needs.
             fake.settle();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StateHome home;
        const test::TempDir dir;
        const std::vector<WaveFile> waves = writeRecordings(dir.path(), {rain, wind});
        c.run(waves);
        // An ASSERT that fails inside `run` ends only that lambda, so the outcome is checked again
        // here before the start under test.
        ASSERT_EQ(namesIn(dir.path()), (std::set<std::string>{storm, gust}));
        // The record must have outlived the process or the model, as the next start has nothing
        // else to tell it of the rename.
        ASSERT_FALSE(holdsNothing(home.folder()));

        // The arrows run from the old path to the new name, opposite to the report of a rename
        // taken back.
        EXPECT_EQ(start(), (Start{1, "已完成的改名：\n" + (dir / rain).string() + " → " + storm + "\n" + (dir / wind).string() +
                                         " → " + gust}));
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{storm, gust}));
        EXPECT_TRUE(holdsNothing(home.folder()));
    }
}

// Told in the same start, the workspace reported: a rename that ends normally takes its record with
// it once its status is set.
TEST(WorkspaceModelRecovery, AReportedRenameLeavesNoRecord) {
    const StateHome home;
    const test::TempDir dir;
    const std::vector<WaveFile> waves = writeRecordings(dir.path(), {rain, wind});
    // With the real file system and a full settle, the rename reaches its report. This is the
    // counterpart to the test above, where the record stays because that step was missed.
    renameThroughAModel(waves, FileSystem::posix());
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{storm, gust}));
    EXPECT_TRUE(holdsNothing(home.folder()));
}

// The workspace the command line names, handed over at start while the recovery puts back the
// recordings of it that a killed rename had moved: the open waits for the recovery and opens the
// workspace with the recordings where they belong. Where one could not be put back, the open fails,
// and its alert follows the recovery's report, which says why, until the user dismisses it.
TEST(WorkspaceModelRecovery, AWorkspaceOpenedAtStartWaitsForTheRecovery) {
    for (const bool nameTaken : {false, true}) {
        SCOPED_TRACE(nameTaken ? "a name taken meanwhile" : "both put back");
        const StateHome home;
        const test::TempDir dir;
        const std::vector<WaveFile> waves = writeRecordings(dir.path(), {rain, wind});
        {
            // A first model saves a workspace that lists both recordings under their original
            // names. It is gone again at the end of this block, before the rename that gets
            // killed.
            FakePlatform fake;
            WorkspaceModel model(fake.defaults, fake.platform());
            for (const WaveFile& wave : waves) WorkspaceModelAccess::append(model, {test::importedRecording(wave)});
            model.select(waves[0].url);
            fake.settle();
            model.saveWorkspace(false);
            // Saving asks for a place first, so the panel has to be answered before settling can
            // write the file.
            fake.panels.answerSave(dir / "w.quenvale");
            fake.settle();
            ASSERT_EQ(model.workspaceURL(), dir / "w.quenvale");
        }
        ASSERT_TRUE(test::killedBefore(Op::syncFolder, 2, [&](FileSystem& files) { renameThroughAModel(waves, files); }));
        // rain has to have been moved, or the workspace would open without any help from the
        // recovery.
        ASSERT_FALSE(fs::exists(dir / rain));
        if (nameTaken) test::writeFile(dir / rain, Bytes{'n', 'e', 'w'});

        FakePlatform fake;
        WorkspaceModel model(fake.defaults, fake.platform());
        EXPECT_TRUE(model.recovering());
        EXPECT_TRUE(model.workspaceBusy());
        // Handing over the workspace while the recovery runs only notes it: no open begins and no
        // alert appears. An explicit openWorkspace at the same time is turned down with an alert
        // instead.
        model.importItems({dir / "w.quenvale"});
        fake.queue.drain();
        EXPECT_FALSE(model.openingWorkspace()) << "nothing is read before the recovery has ended";
        EXPECT_EQ(fake.tasks.unfinished().size(), 1u);
        EXPECT_EQ(model.alert(), std::nullopt);
        // What the user asks for meanwhile is refused as while any work runs.
        model.openWorkspace(dir / "w.quenvale");
        EXPECT_EQ(model.alert(), WorkspaceModel::openWhileBusyMessage);
        // Clears the refusal, as the recovery's report would otherwise be added below it and the
        // texts compared later would not match.
        model.setAlert(std::nullopt);

        // Runs one task and its deliveries rather than settling, so the model can be seen between
        // the end of the recovery and the end of the open.
        fake.tasks.runNext();
        fake.queue.drain();
        EXPECT_FALSE(model.recovering());
        EXPECT_TRUE(model.openingWorkspace()) << "the open begins once the recovery has ended";
        fake.settle();
        std::string report = "上次中断的改名已撤回，以下录音已恢复原名：\n";
        if (nameTaken) {
            report += (dir / gust).string() + " → " + wind + "\n\n上次中断的改名或导出未能完全恢复。\n部分文件需要核对：\n" +
                      (dir / storm).string() + " → " + rain + " · 目标名称已被占用：" + (dir / rain).string();
            std::string failure;
            // Reads the same workspace again to get the message the open is expected to fail with,
            // so the test does not fix its wording. Reading fails because the file now called rain
            // is three bytes from elsewhere and not the recording.
            try {
                WorkspaceDocument::read(dir / "w.quenvale");
            } catch (const std::exception& error) {
                failure = describe(error);
            }
            ASSERT_FALSE(failure.empty());
            // The report stands above the failure, so the cause is read before its consequence.
            EXPECT_EQ(model.alert(), report + "\n\n" + failure);
            EXPECT_TRUE(model.recordings().empty());
            // Once dismissed, the report is gone, and a later alert stands alone.
            model.setAlert(std::nullopt);
            // A workspace together with another item is refused with a message of its own. The
            // exact match shows that the dismissed report is not put in front of it again.
            model.importItems({dir / "w.quenvale", dir / wind});
            EXPECT_EQ(model.alert(), WorkspaceModel::workspaceAmongOthers);
        } else {
            report += (dir / storm).string() + " → " + rain + "\n" + (dir / gust).string() + " → " + wind;
            EXPECT_EQ(model.alert(), report);
            // The status uses the file name without its extension: w.quenvale gives w.
            EXPECT_EQ(model.status(), "已打开「w」");
            ASSERT_EQ(model.recordings().size(), 2u);
            // The list has the order in which the workspace was saved, under the original names
            // that the recovery restored.
            EXPECT_EQ(model.recordings()[0].id(), dir / rain);
            EXPECT_EQ(model.recordings()[1].id(), dir / wind);
        }
    }
}

TEST(WorkspaceModelRecovery, ACleanStartStartsNothingAndSaysNothing) {
    const StateHome home;
    // The pass without a folder has to come first: `home` is shared by both, and the folder made
    // in the second pass would still be there.
    for (const bool folderExists : {false, true}) {
        SCOPED_TRACE(folderExists ? "an empty state folder" : "no state folder");
        if (folderExists) fs::create_directories(home.folder());
        EXPECT_EQ(start(), (Start{0, std::nullopt}));
    }
}

TEST(WorkspaceModelRecovery, AStateFolderThatCannotBeReadIsNamed) {
    const StateHome home;
    test::writeFile(home.folder(), Bytes{});  // a file where the folder should be
    // One job is started although there is no journal to read: something at that path other than
    // an empty folder is enough. The failure is reported with the path and the system's reason,
    // ENOTDIR, rather than passed over as a start with nothing to do.
    EXPECT_EQ(start(), (Start{1, "上次中断的改名或导出未能完全恢复。\n部分文件需要核对：\n" + home.folder().string() + " · " +
                                     describe(std::system_error(ENOTDIR, std::generic_category()))}));
}

}  // namespace
}  // namespace quenvale
