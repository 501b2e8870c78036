/*
 * Checks how a workspace model saves itself to a file and restores itself from one, including
 * refusals, failures and kills in the middle of a save. A model runs here on a fake platform that
 * holds its main-thread queue and its background jobs until the test releases them, so a test can
 * stop between a command, its file work and its outcome. Draining the queue advances the main
 * thread alone, running a job by its index performs one piece of background work, and settling
 * lets both finish. Most round trips use two models over one folder, each with its own fakes, so
 * what the second one knows comes from the files. State that the normal commands cannot reach is
 * set through the access helper or by editing a document before it is written.
 */
#include "Quenvale/workspace/WorkspaceModel.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QuenvaleCore/recording/WavePCM.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/CrashRun.h"
#include "support/FaultyFileSystem.h"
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
using Access = test::WorkspaceModelAccess;
using Deliveries = test::ModelDeliveries;
using Property = WorkspaceModel::Property;

// Without a naming range the segment is named by the frames it keeps. Passing one gives a segment
// whose cut and name differ, such as 0..900 named by 0..1000.
Segment segment(std::int64_t index, std::uint64_t lower, std::uint64_t upper, std::optional<ClipCrossfade> crossfade = {},
                std::optional<FrameRange> naming = {}) {
    return Segment{index, FrameRange{lower, upper}, crossfade, naming.value_or(FrameRange{lower, upper})};
}

std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Directory iteration skips just "." and "..", so hidden temporary files are listed too. The kill
// test depends on that to notice leftovers.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Gives the file another modification time, as a touch or an editor that keeps the size does.
void touch(const fs::path& file, std::int64_t seconds = 1'600'000'000) {
    // UTIME_OMIT leaves the access time alone, so the modification time is the one thing set here;
    // size and contents stay equal.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
    // A failed ASSERT returns from this helper, not from the test that called it; the test is
    // marked failed but goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// The tests' state folder holds no record of work in progress.
bool holdsNoRecord() {
    const fs::path folder = StateFolder::standard().path;
    // A state folder that was never created counts as holding no record, and is_empty would throw
    // on it, so existence is tested first.
    return !fs::exists(folder) || fs::is_empty(folder);
}

// A model over recordings written at 1 kHz, cut in one-second segments, on fakes the test drives.
struct Workspace {
    // With a target of 1 second at 1 kHz a segment is 1000 frames, so the default recording of
    // 3500 frames is planned as four: 0..1000, 1000..2000, 2000..3000 and 3000..3500. The drain at
    // the end delivers the notices of this setup, which would otherwise reach a listener the test
    // attaches later.
    explicit Workspace(const fs::path& folder) : dir(folder) {
        model.setTargetUnit(DurationUnit::seconds);
        model.setTarget("1");
        model.setTail("0");
        fake.queue.drain();
    }

    // Writes the recording unless it is there already, and loads it as an import would: the first
    // one loaded is selected and its overview shown.
    void add(const std::string& name, std::uint16_t channels = 2, std::uint64_t frames = 3500) {
        // An existing file is kept because several models may share a folder. Writing it again
        // would give it a new modification time, and recordings already loaded from it would count
        // as changed. It also means that channels and frames have no effect when the file is
        // already there.
        if (!fs::exists(dir / name)) test::simpleWav(channels, 1000, 16, frames).write(dir / name);
        WorkspaceModelAccess::append(model, {test::importedRecording(WaveFile::open(dir / name))});
        if (!model.selectedID()) show(name);
    }
    template <class Change>
    void change(const std::string& name, Change&& change) {
        // Stops the helper, not the calling test, if no recording has this path, so the edits a
        // test relies on are reported here when they did not take place.
        ASSERT_TRUE(WorkspaceModelAccess::updateRecording(model, dir / name, std::forward<Change>(change)));
    }
    void show(const std::string& name) {
        model.select(dir / name);
        fake.settle();
    }
    // Saves to the current file, or through the save panel to `file`, and lets the write finish.
    void save() {
        model.saveWorkspace(false);
        fake.settle();
    }
    // The order matters: the command puts up the panel, the answer then picks the file, and
    // settling runs the write that the answer started.
    void saveAs(const fs::path& file) {
        model.saveWorkspace(true);
        fake.panels.answerSave(file);
        fake.settle();
    }
    // Opens `file` without a confirmation in the way and lets everything finish.
    void open(const fs::path& file) {
        // No question is answered here. With recordings loaded and a main window present the model
        // would ask first and the open would stop there, so callers with recordings set
        // windows.mainWindow to false beforehand.
        model.openWorkspace(file);
        fake.settle();
    }
    const Recording& recording(const std::string& name) const {
        for (const Recording& r : model.recordings()) {
            if (r.id() == dir / name) return r;
        }
        // Throwing ends the test with the name in its message, where a test that went on would
        // have no recording to refer to.
        throw std::logic_error("not loaded: " + name);
    }
    // Background jobs started so far: reads and overviews.
    std::size_t jobs() const { return fake.tasks.jobs().size(); }

    fs::path dir;
    // Declared before the model because members are built in this order and destroyed in reverse:
    // the model's initializer uses the fakes, and they must still exist while the model is torn
    // down.
    FakePlatform fake;
    WorkspaceModel model{fake.defaults, fake.platform()};
};

// A workspace file of one recording, x.wav, saved in `dir`.
fs::path savedWorkspace(const fs::path& dir, const std::string& name = "w.quenvale") {
    // The source model is gone when this returns; what stays in the folder is x.wav and the
    // workspace file that names it. Tests therefore recognise a finished restore by x.wav being
    // the first recording.
    Workspace source(dir);
    source.add("x.wav");
    source.saveAs(dir / name);
    return dir / name;
}

// A workspace with everything the file can hold: manual cuts with a crossfade, a start override,
// custom names, pending file-name edits, a rename selection, a cover, an output folder, settings.
void fillEverything(Workspace& w) {
    w.add("AMBForst_Birds Dawn_JD_Park.wav", 3, 3500);
    w.add("take2.wav", 1, 2000);
    w.add("c.wav", 2, 1200);
    const fs::path first = w.dir / "AMBForst_Birds Dawn_JD_Park.wav";
    w.change("AMBForst_Birds Dawn_JD_Park.wav", [&](Recording& r) {
        // The first segment keeps 0..900 but is named by 0..1000, so a file that stored one range
        // for both would fail the comparison. Frames 900..1000 and 2500..2600 belong to no
        // segment, and the middle segment alone has a crossfade.
        r.edits = RecordingEdits(std::vector<Segment>{segment(0, 0, 900, std::nullopt, FrameRange{0, 1000}),
                                                      segment(1, 1000, 2500, ClipCrossfade{FrameRange{1000, 1100}, 900}),
                                                      segment(2, 2600, 3500)},
                                 172'800'000, r.wave);
        r.naming = UCSNaming{"AMBForst", "Birds Dawn", "JD", "Park", "", "Vendor", "Take 1"};
        // Names are attached to segments of the manual list, so the edits have to be assigned
        // before this. The middle segment gets none, which lets the round trip cover named and
        // unnamed segments together, and one name carries its own .WAV ending.
        r.segmentNames.set("黎明 第一段", r.edits.manualSegments()->at(0), first);
        r.segmentNames.set("黎明 第三段.WAV", r.edits.manualSegments()->at(2), first);
        r.existingName.set(UCSFileField::fxName, "Birds Morning");
    });
    w.change("take2.wav", [](Recording& r) {
        r.mode = RecordingMode::renameOnly;
        // Just the stem is changed; the proposed name checked after reopening is "第二条.wav", with
        // the extension of the file still in place.
        r.existingName.set(UCSFileField::stem, "第二条");
    });
    w.model.setTargetUnit(DurationUnit::seconds);
    // The decimal comma is deliberate input: the text is expected back as "0,5", not rewritten as
    // a number.
    w.model.setTarget("0,5");
    w.model.setTail("0.25");
    w.model.select(first);
    w.fake.settle();
    w.model.setSegmentIndex(1);
    // Frame 1200 lies in segment 1, which keeps 1000..2500, so cursor and segment agree and the
    // restore has no reason to move either. The cursor test further down covers positions that do
    // get moved.
    w.model.player().stop(1200);
    w.model.setExpandedNaming(true);
    w.model.setAppearance(Ink::wechat);
    WorkspaceModelAccess::setBatchArtwork(w.model, WaveArtwork(test::makePng(test::quarters(8, 8, test::red, test::green, test::blue, test::white))),
                                          "封面 1.png");
    WorkspaceModelAccess::setOutputFolder(w.model, w.dir / "导出");
    WorkspaceModelAccess::setShowsFileRenamer(w.model, true);
    w.model.setRenameSelection({w.dir / "take2.wav", first});
    w.fake.queue.drain();
}

TEST(WorkspaceModelFile, SavedAndReopenedGivesTheSameWorkspace) {
    test::TempDir dir;
    Workspace saved(dir.path());
    fillEverything(saved);
    const fs::path file = dir / "我的工作台.quenvale";
    saved.saveAs(file);
    ASSERT_EQ(saved.model.alert(), std::nullopt);
    EXPECT_EQ(saved.model.status(), "工作台已保存");
    EXPECT_EQ(saved.model.workspaceURL(), file);
    // This snapshot is taken after the save. Equal bytes show both that the file is the plain
    // encoding of the document and that saving changed nothing the document records.
    const std::string written = WorkspaceDocument(saved.model).encoded();
    EXPECT_EQ(test::readFile(file), Bytes(written.begin(), written.end()));

    Workspace opened(dir.path());
    // The second model has its own defaults and queue, so the settings it shows afterwards, the
    // theme included, were carried by the file.
    opened.open(file);
    ASSERT_EQ(opened.model.alert(), std::nullopt);
    EXPECT_EQ(WorkspaceDocument(opened.model), WorkspaceDocument(saved.model));

    // Field by field, what the comparison of snapshots rests on.
    ASSERT_EQ(opened.model.recordings().size(), 3u);
    const Recording& first = opened.recording("AMBForst_Birds Dawn_JD_Park.wav");
    const Recording& before = saved.recording("AMBForst_Birds Dawn_JD_Park.wav");
    EXPECT_EQ(first.wave, before.wave);
    EXPECT_EQ(test::manualList(first.edits), test::manualList(before.edits));
    EXPECT_EQ(first.edits.startOverride(), 172'800'000u);
    // Undo history is not part of the file: the manual list comes back as the starting point, with
    // no earlier step to return to.
    EXPECT_FALSE(first.edits.canUndo());
    EXPECT_EQ(first.segmentNames, before.segmentNames);
    EXPECT_EQ(first.naming, before.naming);
    EXPECT_EQ(first.existingName.changes(), before.existingName.changes());
    EXPECT_EQ(opened.recording("take2.wav").mode, RecordingMode::renameOnly);
    EXPECT_EQ(opened.recording("take2.wav").existingName.proposedName(), "第二条.wav");
    EXPECT_EQ(opened.model.selectedID(), dir / "AMBForst_Birds Dawn_JD_Park.wav");
    EXPECT_EQ(opened.model.segmentIndex(), 1);
    EXPECT_EQ(opened.model.player().frame(), 1200u);
    EXPECT_EQ(opened.model.monitor(), Monitor::all());
    EXPECT_EQ(opened.model.target(), "0,5");
    EXPECT_EQ(opened.model.tail(), "0.25");
    EXPECT_EQ(opened.model.appearance(), Ink::wechat);
    // Opening does more than show the theme: it also stores it in the defaults, as choosing it
    // would.
    EXPECT_EQ(opened.fake.defaults.own.text(WorkspaceModel::appearanceKey), "wechat");
    EXPECT_TRUE(opened.model.expandedNaming());
    ASSERT_TRUE(opened.model.batchArtwork());
    EXPECT_EQ(opened.model.batchArtwork()->imageData(), saved.model.batchArtwork()->imageData());
    EXPECT_EQ(opened.model.batchArtwork()->thumbnail(), saved.model.batchArtwork()->thumbnail());
    EXPECT_EQ(opened.model.artworkName(), "封面 1.png");
    EXPECT_EQ(opened.model.outputFolder(), dir / "导出");
    EXPECT_TRUE(opened.model.showsFileRenamer());
    EXPECT_EQ(opened.model.renameSelection(), saved.model.renameSelection());
    EXPECT_TRUE(Access::choseWorkflow(opened.model));
    EXPECT_EQ(opened.model.workspaceURL(), file);
    EXPECT_EQ(opened.model.status(), "已打开「我的工作台」");
    EXPECT_FALSE(opened.model.openingWorkspace());
    EXPECT_FALSE(opened.model.workspaceBusy());
}

TEST(WorkspaceModelFile, TheSnapshotTakesTheCurrentSegmentAndLeavesOutWhatIsNotThere) {
    test::TempDir dir;
    // Each case prepares a fresh model and then examines the document made directly from it,
    // without writing a file.
    struct Case {
        const char* name;
        std::function<void(Workspace&)> setUp;
        std::function<void(const WorkspaceDocument&)> check;
    };
    const std::vector<Case> cases = {
        {"nothing loaded",
         [](Workspace&) {},
         [](const WorkspaceDocument& d) {
             EXPECT_TRUE(d.recordings.empty());
             EXPECT_FALSE(d.selectedPath);
             EXPECT_FALSE(d.selectedSegment);
             EXPECT_FALSE(d.cover);
             EXPECT_FALSE(d.outputFolder);
             EXPECT_FALSE(d.fileRenamer);
             EXPECT_FALSE(d.renameSelection);
         }},
        {"a segment position past the list",
         [](Workspace& w) {
             w.add("a.wav");
             w.show("a.wav");
             // The four planned segments have positions 0 to 3, so 40 is stored as 3, the last
             // one.
             w.model.setSegmentIndex(40);
         },
         [](const WorkspaceDocument& d) { EXPECT_EQ(d.selectedSegment, 3); }},
        {"no segment position",
         [](Workspace& w) {
             w.add("a.wav");
             w.show("a.wav");
             // The recording stays selected while the position is cleared, so the path is recorded
             // and the segment is left out.
             w.model.setSegmentIndex(std::nullopt);
         },
         [](const WorkspaceDocument& d) {
             EXPECT_TRUE(d.selectedPath);
             EXPECT_FALSE(d.selectedSegment);
         }},
        {"a plan that cannot be made",
         [](Workspace& w) {
             w.add("a.wav");
             w.show("a.wav");
             // "abc" is no duration, so there is no list for position 0 to point into, and the
             // document leaves the position out instead of storing a 0 that means nothing.
             w.model.setTarget("abc");
             w.model.setSegmentIndex(0);
         },
         [](const WorkspaceDocument& d) { EXPECT_FALSE(d.selectedSegment); }},
        {"the manual list, not the plan, of a split recording",
         [](Workspace& w) {
             w.add("a.wav");
             w.change("a.wav", [](Recording& r) {
                 // Two manual segments replace the four the plan would give. Position 2 would be
                 // valid in the plan, so getting 1 back shows that the limit came from the manual
                 // list.
                 r.edits = RecordingEdits(std::vector<Segment>{segment(0, 0, 100), segment(1, 500, 600)}, std::nullopt, r.wave);
             });
             w.show("a.wav");
             w.model.setSegmentIndex(2);
         },
         [](const WorkspaceDocument& d) { EXPECT_EQ(d.selectedSegment, 1); }},
        {"a cover without a name",
         [](Workspace& w) { Access::setBatchArtwork(w.model, WaveArtwork(test::makePng(test::filled(2, 2, test::red))), std::nullopt); },
         [](const WorkspaceDocument& d) { EXPECT_EQ(d.cover->name, "封面"); }},
        {"a cover whose file name is not UTF-8: kept as it reads",
         [](Workspace& w) { Access::setBatchArtwork(w.model, WaveArtwork(test::makePng(test::filled(2, 2, test::red))), "图\xff.png"); },
         [](const WorkspaceDocument& d) { EXPECT_EQ(d.cover->name, "图\xEF\xBF\xBD.png"); }},
        {"the rename selection, sorted as composed text",
         [](Workspace& w) {
             w.add("b.wav");
             w.add("e\xCC\x81.wav");  // decomposed é sorts as the composed one, after "f"
             w.add("f.wav");
             w.model.setRenameSelection({w.dir / "f.wav", w.dir / "e\xCC\x81.wav", w.dir / "b.wav"});
         },
         [&](const WorkspaceDocument& d) {
             // Compared as raw bytes the decomposed name starts with "e", 0x65, and would come
             // before "f", 0x66. Composed it is U+00E9, which comes after. The text that is stored
             // is still the decomposed path, because that is how the file is named on disk.
             EXPECT_EQ(d.renameSelection,
                       (std::vector<std::string>{(dir / "b.wav").native(), (dir / "f.wav").native(), (dir / "e\xCC\x81.wav").native()}));
             // A renamer that is not shown is recorded as an absent value, not as false.
             EXPECT_FALSE(d.fileRenamer);
         }},
        {"an output folder given with a trailing /",
         [](Workspace& w) { Access::setOutputFolder(w.model, w.dir.native() + "/导出/"); },
         [&](const WorkspaceDocument& d) { EXPECT_EQ(d.outputFolder, (dir / "导出").native()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w(dir.path());
        c.setUp(w);
        c.check(WorkspaceDocument(w.model));
        // The cases share one folder and add() keeps files it finds, so each case clears its
        // recordings to let the next one write its own.
        for (const Recording& r : w.model.recordings()) fs::remove(r.id());
    }
}

// ----- Opening

TEST(WorkspaceModelFile, OpeningIsRefusedWhileTheWorkspaceIsBusy) {
    const std::string busyText = "请在当前导入或导出结束后打开工作台。";
    // The sentence depends on what is running: a save in progress has its own, while the other six
    // states share one.
    struct Case {
        const char* name;
        std::function<void(WorkspaceModel&)> makeBusy;
        std::string alert;
    };
    const std::vector<Case> busy = {
        {"import", [](WorkspaceModel& m) { Access::setImportsInFlight(m, 1); }, busyText},
        {"export", [](WorkspaceModel& m) { Access::setExporting(m, true); }, busyText},
        {"cover load", [](WorkspaceModel& m) { Access::setLoadingArtwork(m, true); }, busyText},
        {"opening", [](WorkspaceModel& m) { Access::setOpeningWorkspace(m, true); }, busyText},
        {"save", [](WorkspaceModel& m) { Access::setSavingWorkspace(m, true); }, "工作台正在读写文件。"},
        {"rename", [](WorkspaceModel& m) { Access::setRenaming(m, true); }, busyText},
        {"recovery", [](WorkspaceModel& m) { Access::setRecovering(m, true); }, busyText},
    };
    for (const auto& [name, makeBusy, alert] : busy) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        Workspace w(dir.path());
        w.add("a.wav");
        makeBusy(w.model);
        // Setting the flags posts notices of its own. They are delivered before the listener is
        // attached, so that the single delivery expected below can only come from the refused
        // open.
        w.fake.queue.drain();
        const std::size_t jobs = w.jobs();
        Deliveries deliveries(w.model);
        // No file of this name exists in the folder. The alert is still the busy sentence, which
        // shows that the refusal comes before the file is looked at.
        w.model.openWorkspace(dir / "w.quenvale");
        w.fake.settle();
        EXPECT_EQ(w.model.alert(), alert);
        EXPECT_TRUE(w.fake.dialogs.requests.empty());
        EXPECT_EQ(w.jobs(), jobs);
        // One delivery that names the alert alone: the refusal must not announce openingWorkspace,
        // not even briefly.
        ASSERT_EQ(deliveries.seen.size(), 1u);
        EXPECT_EQ(deliveries.seen[0], PropertySet({Property::alert}));
    }
}

TEST(WorkspaceModelFile, AsksBeforeReplacingLoadedRecordingsWhenAWindowCanAsk) {
    // The question needs both something to replace and a window to attach to. A sheet already on
    // the window does not suppress it.
    struct Case {
        const char* name;
        bool loaded;
        bool window;
        bool sheet;
        bool asks;
    };
    const std::vector<Case> cases = {
        {"nothing loaded", false, true, false, false},
        {"recordings and a window", true, true, false, true},
        {"recordings and a window showing a sheet", true, true, true, true},
        {"recordings but no window", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // The dot inside the name checks that the question drops just the last extension and shows
        // 田野.录音, not 田野.
        savedWorkspace(dir.path(), "田野.录音.quenvale");

        Workspace w(dir.path());
        if (c.loaded) w.add("a.wav");
        w.fake.windows.mainWindow = c.window;
        w.fake.windows.sheet = c.sheet;
        const std::size_t jobs = w.jobs();
        w.model.openWorkspace(dir / "田野.录音.quenvale");
        w.fake.settle();
        if (!c.asks) {
            EXPECT_TRUE(w.fake.dialogs.requests.empty());
            EXPECT_EQ(w.model.recordings().size(), 1u);
            EXPECT_EQ(w.model.recordings()[0].id(), dir / "x.wav");
            continue;
        }
        // The positions of the buttons matter to whoever answers: 0 is cancel and 1 is open, and
        // the next test answers by these numbers.
        ASSERT_EQ(w.fake.dialogs.requests.size(), 1u);
        const ConfirmationRequest& request = w.fake.dialogs.requests[0];
        EXPECT_EQ(request.message, "打开「田野.录音」？");
        EXPECT_EQ(request.informative, "当前工作台将被替换。尚未保存的编辑可先用 Ctrl+S 保存。");
        EXPECT_EQ(request.buttons, (std::vector<std::string>{"取消", "打开"}));
        EXPECT_EQ(request.destructiveButton, std::nullopt);
        EXPECT_EQ(request.cancelButton, 0u) << "Escape and closing the question open nothing";
        EXPECT_TRUE(request.attachedToMainWindow);
        // Until the question is answered nothing has been read and the model does not count as
        // opening, so a dismissal has nothing to undo.
        EXPECT_EQ(w.jobs(), jobs);
        EXPECT_FALSE(w.model.openingWorkspace());
    }
}

TEST(WorkspaceModelFile, OnlyTheOpenButtonStartsTheRestore) {
    // The empty value stands for closing the question without pressing a button, which must act
    // like button 0.
    for (const std::optional<std::size_t> answer :
         {std::optional<std::size_t>(), std::optional<std::size_t>(0), std::optional<std::size_t>(1)}) {
        SCOPED_TRACE(answer ? std::to_string(*answer) : "dismissed");
        test::TempDir dir;
        savedWorkspace(dir.path());

        Workspace w(dir.path());
        w.add("a.wav");
        w.show("a.wav");
        Access::setStatus(w.model, "之前的状态");
        w.model.openWorkspace(dir / "w.quenvale");
        w.fake.settle();
        // Counted once the question is up, so a difference later is due to the answer alone.
        const std::size_t jobs = w.jobs();
        if (answer) {
            w.fake.dialogs.answer(*answer);
        } else {
            w.fake.dialogs.dismiss();
        }
        w.fake.settle();
        // An empty optional compares unequal to 1, so the dismissed case takes the else branch
        // together with cancel.
        if (answer == 1) {
            EXPECT_EQ(w.model.recordings()[0].id(), dir / "x.wav");
            EXPECT_EQ(w.model.status(), "已打开「w」");
        } else {
            EXPECT_EQ(w.jobs(), jobs);
            EXPECT_EQ(w.model.recordings()[0].id(), dir / "a.wav");
            EXPECT_EQ(w.model.status(), "之前的状态");
            EXPECT_EQ(w.model.alert(), std::nullopt);
        }
    }
}

TEST(WorkspaceModelFile, AnImportThatStartedMeanwhileStopsTheRestore) {
    test::TempDir dir;
    savedWorkspace(dir.path());

    // While the confirmation is shown.
    Workspace w(dir.path());
    w.add("a.wav");
    const std::size_t jobs = w.jobs();
    w.model.openWorkspace(dir / "w.quenvale");
    // The open passed its busy check before the question appeared. The import begins while the
    // question is up, so the model has to check again once it is answered.
    Access::setImportsInFlight(w.model, 1);
    w.fake.dialogs.answer(1);
    w.fake.settle();
    // This is not the sentence the first check gives for an import. It tells that the second
    // check, made when the restore was about to start, is the one that refused.
    EXPECT_EQ(w.model.alert(), "工作台正在读写文件。");
    EXPECT_FALSE(w.model.openingWorkspace());
    EXPECT_EQ(w.jobs(), jobs);
    EXPECT_EQ(w.model.recordings()[0].id(), dir / "a.wav");

    // Between the open and the restore's own turn.
    Workspace empty(dir.path());
    // With nothing loaded there is no question, and the restore waits for its turn on the main
    // queue. The flag must be set before settling, since settling would run the restore.
    empty.model.openWorkspace(dir / "w.quenvale");
    Access::setExporting(empty.model, true);
    empty.fake.settle();
    EXPECT_EQ(empty.model.alert(), "工作台正在读写文件。");
    EXPECT_TRUE(empty.model.recordings().empty());
}

TEST(WorkspaceModelFile, AFailedOpenLeavesTheWorkspaceAsItWas) {
    test::TempDir dir;
    Workspace w(dir.path());
    fillEverything(w);
    w.saveAs(dir / "old.quenvale");
    Access::setLastExport(w.model, {dir / "out.wav"});
    Access::setStatus(w.model, "已导出 1 个文件");
    w.fake.windows.mainWindow = false;  // no confirmation in the way
    w.fake.queue.drain();
    // Taken after all the setup, the last export and the status included, so the comparison below
    // covers what the failed open might have touched.
    const WorkspaceDocument before(w.model);
    const std::string token = Access::artworkRequest(w.model);

    // The file can be parsed but has version 2, which this program answers with the alert that a
    // newer Quenvale is needed. The failure therefore comes from inside the background read, after
    // the open has begun.
    const std::string newer = R"({"version":2,"recordings":[],"cursor":0,"monitor":{"all":{}},"target":"1","unit":"秒","tail":"0","appearance":"live","expandedNaming":false})";
    test::writeFile(dir / "newer.quenvale", Bytes(newer.begin(), newer.end()));
    Deliveries deliveries(w.model);
    w.model.openWorkspace(dir / "newer.quenvale");
    // Draining starts the read without running it, which holds the model in the middle of the open
    // for the two checks that follow.
    w.fake.queue.drain();
    EXPECT_TRUE(w.model.openingWorkspace());
    EXPECT_TRUE(w.model.workspaceBusy());
    w.fake.settle();

    EXPECT_EQ(w.model.alert(), "此工作台文件需要更新版本的 Quenvale。");
    EXPECT_FALSE(w.model.openingWorkspace());
    EXPECT_EQ(WorkspaceDocument(w.model), before);
    EXPECT_EQ(w.model.workspaceURL(), dir / "old.quenvale");
    EXPECT_EQ(w.model.status(), "已导出 1 个文件");
    EXPECT_EQ(w.model.lastExport(), std::vector<fs::path>{dir / "out.wav"});
    // The token identifies the current cover load. A failed open must leave it alone, or a load
    // under way would be discarded for a workspace that stays.
    EXPECT_EQ(Access::artworkRequest(w.model), token);
    // The deliveries are merged because the number of batches does not matter. What matters is
    // that no other property was announced, as that would make views refresh for a change that did
    // not happen.
    PropertySet all;
    for (const PropertySet& s : deliveries.seen) all.merge(s);
    EXPECT_EQ(all, PropertySet({Property::openingWorkspace, Property::alert}));
}

TEST(WorkspaceModelFile, ACoverLoadThatStartedDuringTheReadIsVoided) {
    test::TempDir dir;
    savedWorkspace(dir.path());
    const Bytes picture = test::makePng(test::filled(4, 4, test::green));
    test::writeFile(dir / "封面.png", picture);

    Workspace w(dir.path());
    w.model.openWorkspace(dir / "w.quenvale");
    w.fake.queue.drain();
    ASSERT_TRUE(w.model.openingWorkspace());
    // A cover panel confirmed while the file is read: its load starts, with a token of its own.
    Access::loadArtwork(w.model, dir / "封面.png");
    // The unfinished jobs come back in the order they were started, so 0 is the read of the
    // workspace and 1 the cover.
    const std::vector<std::size_t> pending = w.fake.tasks.unfinished();
    ASSERT_EQ(pending.size(), 2u);  // the read, then the cover

    // The read goes first on purpose: the restore has to complete while the cover load is still
    // outstanding.
    w.fake.tasks.run(pending[0]);
    w.fake.queue.drain();
    EXPECT_FALSE(w.model.openingWorkspace());
    // The flag is cleared by the restore although the cover job has not run. Its result will be
    // ignored, so nobody else would clear the flag and the workspace would stay busy.
    EXPECT_FALSE(w.model.loadingArtwork());
    EXPECT_FALSE(w.model.workspaceBusy());
    EXPECT_FALSE(w.model.batchArtwork());

    // The cover arrives for a workspace that is gone: nothing of it shows.
    w.fake.tasks.run(pending[1]);
    w.fake.settle();
    EXPECT_FALSE(w.model.batchArtwork());
    EXPECT_EQ(w.model.artworkName(), std::nullopt);
    EXPECT_FALSE(w.model.loadingArtwork());
    EXPECT_EQ(w.model.alert(), std::nullopt);

    // And the workspace can be saved again: nothing is left busy.
    w.save();
    EXPECT_EQ(w.model.status(), "工作台已保存");
}

TEST(WorkspaceModelFile, AnOverviewStillRunningForTheOldWorkspaceIsDropped) {
    test::TempDir dir;
    Workspace source(dir.path());
    source.add("b.wav", 2, 2500);
    // Two kept parts with a gap at 1000..1500 give this recording an overview that depends on its
    // manual list, which the final comparison uses.
    source.change("b.wav", [](Recording& r) {
        r.edits = RecordingEdits(std::vector<Segment>{segment(0, 0, 1000), segment(1, 1500, 2500)}, std::nullopt, r.wave);
    });
    source.show("b.wav");
    source.saveAs(dir / "w.quenvale");

    Workspace w(dir.path());
    w.add("a.wav");
    w.add("c.wav");
    w.model.select(dir / "c.wav");  // its overview is being computed
    w.fake.windows.mainWindow = false;
    w.model.openWorkspace(dir / "w.quenvale");
    w.fake.queue.drain();
    const std::vector<std::size_t> pending = w.fake.tasks.unfinished();
    ASSERT_EQ(pending.size(), 2u);  // the old overview, then the read
    // Running the read before the older overview produces the order under test: the new workspace
    // is in place when the old result arrives.
    w.fake.tasks.run(pending[1]);
    w.fake.queue.drain();
    EXPECT_EQ(w.model.selectedID(), dir / "b.wav");
    EXPECT_TRUE(w.model.waveLoading());
    // Nothing of the old recording's curve may remain while the overview of b.wav is still to be
    // computed.
    EXPECT_TRUE(w.model.peaks().empty());

    // The old overview finishes now: nothing of it shows or is cached.
    w.fake.tasks.run(pending[0]);
    w.fake.queue.drain();
    EXPECT_TRUE(w.model.peaks().empty());
    EXPECT_TRUE(w.model.waveLoading());
    // The cache matters as well as the display: an entry kept here would be served later if c.wav
    // were loaded again, possibly after its contents or edits had changed.
    EXPECT_FALSE(Access::waveCache(w.model).contains(dir / "c.wav"));

    w.fake.settle();
    EXPECT_FALSE(w.model.waveLoading());
    const Recording& b = w.recording("b.wav");
    // The expected curve is computed directly from the restored manual list, so an overview of the
    // uncut file would not match.
    EXPECT_EQ(w.model.peaks(), WavePCM::overview(b.wave, 960, 8, test::manualList(b.edits)));
}

TEST(WorkspaceModelFile, AnOverviewOfTheSameFileForTheOldWorkspaceIsDroppedToo) {
    // The opened workspace selects the same file but shows the rename workflow, so no overview of
    // its own replaces the old one.
    test::TempDir dir;
    Workspace source(dir.path());
    source.add("a.wav");
    WorkspaceModelAccess::setShowsFileRenamer(source.model, true);
    source.saveAs(dir / "w.quenvale");

    Workspace w(dir.path());
    w.add("b.wav");
    // b.wav was loaded first and therefore had its overview finished by add(). a.wav is loaded
    // without one, so selecting it starts a job that stays unfinished.
    w.add("a.wav");
    w.model.select(dir / "a.wav");
    w.fake.windows.mainWindow = false;
    w.model.openWorkspace(dir / "w.quenvale");
    w.fake.queue.drain();
    const std::vector<std::size_t> pending = w.fake.tasks.unfinished();
    ASSERT_EQ(pending.size(), 2u);
    w.fake.tasks.run(pending[1]);
    w.fake.queue.drain();
    // The selection is the same path before and after the open. Comparing the path of a finished
    // overview with the selected one is thus not enough to recognise it as stale.
    ASSERT_EQ(w.model.selectedID(), dir / "a.wav");
    ASSERT_TRUE(w.model.showsFileRenamer());
    w.fake.tasks.run(pending[0]);
    w.fake.settle();
    EXPECT_TRUE(w.model.peaks().empty());
    EXPECT_FALSE(w.model.waveLoading());
    // Empty covers both recordings: the late overview of a.wav was not stored, and the one of
    // b.wav from before the open was thrown away.
    EXPECT_TRUE(Access::waveCache(w.model).empty());
}

TEST(WorkspaceModelFile, OpeningReplacesTheStateOfTheOldWorkspace) {
    test::TempDir dir;
    Workspace source(dir.path());
    source.add("x.wav");
    source.show("x.wav");
    source.model.setAppearance(Ink::live);
    source.saveAs(dir / "w.quenvale");

    Workspace w(dir.path());
    w.add("a.wav");
    w.show("a.wav");
    w.model.setAppearance(Ink::feishu);
    Access::setLastExport(w.model, {dir / "out.wav"});
    Access::setLastRename(w.model, {FileRename{w.recording("a.wav").wave, "old.wav"}});
    Access::setBatchArtwork(w.model, WaveArtwork(test::makePng(test::filled(2, 2, test::red))), "旧封面.png");
    Access::setOutputFolder(w.model, dir / "旧导出");
    w.model.player().setProblem("试听已中断：");
    w.model.setAlert("先前的提示");
    w.fake.windows.mainWindow = false;
    // Counted after the theme was set to feishu, so the open accounts for exactly one more write,
    // the change to live.
    const int writes = w.fake.defaults.own.writes;
    w.open(dir / "w.quenvale");

    EXPECT_TRUE(w.model.lastExport().empty());
    EXPECT_TRUE(w.model.lastRename().empty());
    EXPECT_FALSE(w.model.batchArtwork());
    EXPECT_EQ(w.model.artworkName(), std::nullopt);
    EXPECT_EQ(w.model.outputFolder(), std::nullopt);
    EXPECT_EQ(w.model.player().problem(), std::nullopt);
    EXPECT_EQ(w.model.alert(), "先前的提示");  // the alert is the user's to dismiss
    EXPECT_EQ(w.model.appearance(), Ink::live);
    EXPECT_EQ(w.fake.defaults.own.text(WorkspaceModel::appearanceKey), "live");
    EXPECT_EQ(w.fake.defaults.own.writes, writes + 1);
    EXPECT_FALSE(Access::waveCache(w.model).contains(dir / "a.wav"));

    // The same theme again writes nothing.
    w.open(dir / "w.quenvale");
    // The window is still absent, so this second open runs without a question even though x.wav is
    // now loaded.
    EXPECT_EQ(w.fake.defaults.own.writes, writes + 1);
}

TEST(WorkspaceModelFile, TheRenameWorkflowKeepsOnlyLoadedRecordingsAndFallsBackToTheSelection) {
    test::TempDir dir;
    struct Case {
        const char* name;
        bool renamer;
        std::vector<std::string> stored;
        std::set<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"the stored selection", true, {"b.wav", "a.wav"}, {"a.wav", "b.wav"}},
        {"a file no longer loaded is dropped", true, {"gone.wav", "b.wav"}, {"b.wav"}},
        {"nothing loaded left: the selected recording", true, {"gone.wav"}, {"a.wav"}},
        {"no fallback in the cut workflow", false, {"gone.wav"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace source(dir.path());
        source.add("a.wav");
        source.add("b.wav");
        source.show("a.wav");
        // The snapshot is edited and written directly, because the file has to name gone.wav,
        // which no model in this test has loaded.
        WorkspaceDocument d(source.model);
        // The flag is left out instead of stored as false, which is the form a snapshot of the cut
        // workflow has.
        d.fileRenamer = c.renamer ? std::optional<bool>(true) : std::nullopt;
        d.renameSelection = std::vector<std::string>();
        for (const std::string& name : c.stored) d.renameSelection->push_back((dir / name).native());
        d.write(dir / "w.quenvale");

        Workspace w(dir.path());
        w.open(dir / "w.quenvale");
        std::set<fs::path> expected;
        for (const std::string& name : c.expected) expected.insert(dir / name);
        EXPECT_EQ(w.model.renameSelection(), expected);
        EXPECT_EQ(w.model.showsFileRenamer(), c.renamer);
        // No overview is loaded for the rename workflow.
        EXPECT_EQ(w.model.waveLoading(), false);
        // The read of the file is one job. The cut workflow adds the overview of the selected
        // recording, which makes two.
        EXPECT_EQ(w.jobs(), c.renamer ? 1u : 2u);
    }
}

TEST(WorkspaceModelFile, TheCursorLeavesAudioThatManualEditsRemoved) {
    test::TempDir dir;
    // The first two values are written into the file and the last two are expected after opening
    // it.
    struct Case {
        const char* name;
        std::uint64_t cursor;
        std::optional<std::int64_t> segment;
        std::uint64_t frame;
        std::optional<std::int64_t> index;
    };
    // Kept audio: 0..1000, 1500..2500, 3000..3500.
    const std::vector<Case> cases = {
        {"on kept audio", 1600, 1, 1600, 1},
        {"in a gap: the next kept frame", 1200, 0, 1500, 1},
        {"at the end of the current segment", 1000, 0, 1000, 0},
        {"past all kept audio", 3500, 2, 3500, 2},
        {"in the last gap", 2700, 1, 3000, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace source(dir.path());
        source.add("a.wav", 2, 3600);
        source.change("a.wav", [](Recording& r) {
            r.edits = RecordingEdits(std::vector<Segment>{segment(0, 0, 1000), segment(1, 1500, 2500), segment(2, 3000, 3500)},
                                     std::nullopt, r.wave);
        });
        source.show("a.wav");
        WorkspaceDocument d(source.model);
        // Cursor and segment are set independently, so the file can hold pairs that disagree. For
        // example cursor 1200 with segment 0 falls in the gap 1000..1500 and must come back as
        // frame 1500 in segment 1, and 2700 with segment 1 must come back as 3000 in segment 2.
        d.cursor = c.cursor;
        d.selectedSegment = c.segment;
        d.write(dir / "w.quenvale");

        Workspace w(dir.path());
        w.open(dir / "w.quenvale");
        // Frame 1000 with segment 0 stays where it is: the end of the current segment is a valid
        // place for the cursor, although the audio after it is cut. Likewise 3500, the end of the
        // last segment, stays although the recording goes on to 3600.
        EXPECT_EQ(w.model.player().frame(), c.frame);
        EXPECT_EQ(w.model.segmentIndex(), c.index);
        fs::remove(dir / "a.wav");
    }
}

TEST(WorkspaceModelFile, AnEmptyWorkspaceOpensWithNothingSelected) {
    test::TempDir dir;
    // Nothing is added, so the file holds an empty list. Opening it still has to replace the
    // loaded a.wav and clear what belonged to it: selection, segment, curve and player problem.
    Workspace source(dir.path());
    source.saveAs(dir / "空.quenvale");

    Workspace w(dir.path());
    w.add("a.wav");
    w.show("a.wav");
    w.model.player().setProblem("x");
    w.fake.windows.mainWindow = false;
    w.open(dir / "空.quenvale");
    EXPECT_TRUE(w.model.recordings().empty());
    EXPECT_EQ(w.model.selectedID(), std::nullopt);
    EXPECT_EQ(w.model.segmentIndex(), std::nullopt);
    EXPECT_TRUE(w.model.peaks().empty());
    EXPECT_FALSE(w.model.waveLoading());
    EXPECT_EQ(w.model.waveProblem(), std::nullopt);
    EXPECT_EQ(w.model.status(), "已打开「空」");
}

TEST(WorkspaceModelFile, AGoneModelIgnoresTheReadThatFinishesLater) {
    test::TempDir dir;
    savedWorkspace(dir.path());

    FakePlatform fake;
    // Held by pointer so that the model can be destroyed while the fakes and the job they hold
    // live on.
    auto model = std::make_unique<WorkspaceModel>(fake.defaults, fake.platform());
    model->openWorkspace(dir / "w.quenvale");
    fake.queue.drain();
    ASSERT_EQ(fake.tasks.unfinished().size(), 1u);
    // The read is started but not run. It has to cope with the model being gone, because settling
    // runs it and then delivers whatever it posts to the main queue.
    model.reset();
    fake.settle();
    EXPECT_EQ(fake.tasks.unfinished().size(), 0u);
}

TEST(WorkspaceModelFile, ThePanelOpensTheChosenFile) {
    test::TempDir dir;
    savedWorkspace(dir.path());

    for (const bool sheet : {false, true}) {
        Workspace w(dir.path());
        w.fake.windows.sheet = sheet;
        w.model.chooseWorkspace();
        ASSERT_EQ(w.fake.panels.openRequests.size(), 1u);
        const OpenPanelRequest& request = w.fake.panels.openRequests[0];
        EXPECT_EQ(request.title, "打开工作台");
        ASSERT_EQ(request.filters.size(), 1u);
        EXPECT_EQ(request.filters[0].extensions, std::vector<std::string>{"quenvale"});
        EXPECT_FALSE(request.allowsMultiple);
        EXPECT_TRUE(request.choosesFiles);
        EXPECT_FALSE(request.choosesFolders);
        // The open panel stands alone when the window already shows a sheet. The save panel
        // differs: it attaches even then, as the saving test checks.
        EXPECT_EQ(request.attachedToMainWindow, !sheet);
        w.fake.panels.answerOpen(std::vector<fs::path>{dir / "w.quenvale"});
        w.fake.settle();
        EXPECT_EQ(w.model.workspaceURL(), dir / "w.quenvale");
    }

    Workspace w(dir.path());
    w.fake.windows.mainWindow = false;
    w.model.chooseWorkspace();
    EXPECT_FALSE(w.fake.panels.openRequests[0].attachedToMainWindow);
    // An empty answer means that the panel was cancelled: no job is started and the workspace has
    // no file.
    w.fake.panels.answerOpen(std::nullopt);
    w.fake.settle();
    EXPECT_EQ(w.jobs(), 0u);
    EXPECT_EQ(w.model.workspaceURL(), std::nullopt);
}

// ----- Saving

TEST(WorkspaceModelFile, SavingGoesToTheCurrentFileOrThroughThePanel) {
    test::TempDir dir;
    Workspace w(dir.path());
    w.add("a.wav");

    // The first save offers the default name in the panel's own folder.
    w.model.saveWorkspace(false);
    ASSERT_EQ(w.fake.panels.saveRequests.size(), 1u);
    // A copy, since the list of requests grows with the next panel and a reference into it could
    // be left dangling.
    SavePanelRequest request = w.fake.panels.saveRequests[0];
    EXPECT_EQ(request.title, "保存工作台");
    EXPECT_EQ(request.extension, "quenvale");
    EXPECT_EQ(request.defaultName, "录音工作台.quenvale");
    EXPECT_EQ(request.startFolder, std::nullopt);
    EXPECT_TRUE(request.attachedToMainWindow);
    // Cancelling must leave no trace: no current file, no status line and nothing on disk.
    w.fake.panels.answerSave(std::nullopt);
    EXPECT_EQ(w.model.workspaceURL(), std::nullopt);
    EXPECT_EQ(w.model.status(), std::nullopt);
    EXPECT_FALSE(fs::exists(dir / "录音工作台.quenvale"));

    w.model.saveWorkspace(false);
    w.fake.panels.answerSave(dir / "第一版.quenvale");
    w.fake.settle();
    EXPECT_EQ(w.model.workspaceURL(), dir / "第一版.quenvale");

    // Then straight to that file, without a panel.
    w.add("b.wav");
    Access::setStatus(w.model, std::nullopt);
    w.save();
    // Two panels so far, the cancelled one and the answered one. The save just made added none
    // because the workspace now has a file.
    EXPECT_EQ(w.fake.panels.saveRequests.size(), 2u);
    EXPECT_EQ(w.model.status(), "工作台已保存");
    EXPECT_EQ(WorkspaceDocument::read(dir / "第一版.quenvale").recordings.size(), 2u);

    // "Save as" always asks, starting from the current file; with a sheet shown it still attaches.
    w.fake.windows.sheet = true;
    w.model.saveWorkspace(true);
    ASSERT_EQ(w.fake.panels.saveRequests.size(), 3u);
    request = w.fake.panels.saveRequests[2];
    EXPECT_EQ(request.defaultName, "第一版.quenvale");
    EXPECT_EQ(request.startFolder, dir.path());
    EXPECT_TRUE(request.attachedToMainWindow);
    w.fake.panels.answerSave(dir / "第二版.quenvale");
    w.fake.settle();
    EXPECT_EQ(w.model.workspaceURL(), dir / "第二版.quenvale");

    w.fake.windows.mainWindow = false;
    w.model.saveWorkspace(true);
    EXPECT_FALSE(w.fake.panels.saveRequests[3].attachedToMainWindow);
}

TEST(WorkspaceModelFile, SavingAWorkspaceOpenedThroughALinkKeepsTheLinkAndTheFilesBits) {
    test::TempDir dir;
    fs::create_directory(dir / "工作");
    const fs::path real = savedWorkspace(dir / "工作");
    // The permissions are narrowed to the owner, so a save that made a new file with default
    // permissions would show up in the check below.
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    const fs::path link = dir / "当前.quenvale";
    // The target is relative and is resolved from the folder of the link, not from the working
    // directory, so the save has to follow it the same way.
    fs::create_symlink("工作/w.quenvale", link);

    Workspace w(dir / "工作");
    w.open(link);
    // The model remembers the path that was opened, not the one it leads to. That is why the save
    // below has to resolve the link by itself.
    ASSERT_EQ(w.model.workspaceURL(), link);
    w.add("y.wav");
    w.save();
    EXPECT_EQ(w.model.status(), "工作台已保存");
    // Renaming a finished temporary file over the link would replace the link with a regular file
    // and leave the real workspace file at its old contents.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "工作/w.quenvale");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(WorkspaceDocument::read(link).recordings.size(), 2u);
}

TEST(WorkspaceModelFile, SavingDoesNothingWhileBusy) {
    test::TempDir dir;
    Workspace w(dir.path());
    w.add("a.wav");
    w.saveAs(dir / "w.quenvale");
    const Bytes before = test::readFile(dir / "w.quenvale");
    w.add("b.wav");
    Access::setExporting(w.model, true);
    Access::setStatus(w.model, std::nullopt);
    w.fake.queue.drain();
    Deliveries deliveries(w.model);
    w.model.saveWorkspace(false);
    w.model.saveWorkspace(true);
    w.fake.settle();
    EXPECT_EQ(test::readFile(dir / "w.quenvale"), before);
    // The one request is from the first saveAs. Neither command put up another panel, not even the
    // one that normally asks for a name.
    EXPECT_EQ(w.fake.panels.saveRequests.size(), 1u);
    // Unlike a refused open, a save refused for being busy is silent: no alert and no change of
    // status.
    EXPECT_TRUE(deliveries.seen.empty());
}

TEST(WorkspaceModelFile, TheFileIsWrittenInTheBackgroundAndTheWorkspaceStaysUsableMeanwhile) {
    test::TempDir dir;
    Workspace w(dir.path());
    w.add("a.wav");
    w.saveAs(dir / "w.quenvale");
    w.add("b.wav");
    const Bytes before = test::readFile(dir / "w.quenvale");
    const std::size_t jobs = w.jobs();
    w.fake.queue.drain();
    Deliveries deliveries(w.model);

    w.model.saveWorkspace(true);
    w.fake.panels.answerSave(dir / "新.quenvale");
    w.fake.queue.drain();
    // Answering the panel queues one background job and draining does not run it, so everything up
    // to its run shows the model in the middle of saving.
    ASSERT_EQ(w.jobs(), jobs + 1);
    EXPECT_TRUE(w.model.savingWorkspace());
    EXPECT_TRUE(w.model.workspaceBusy());
    EXPECT_FALSE(fs::exists(dir / "新.quenvale")) << "nothing is written on the main thread";
    EXPECT_EQ(w.model.workspaceURL(), dir / "w.quenvale");
    EXPECT_EQ(w.model.status(), "工作台已保存") << "still the line of the save before";
    ASSERT_EQ(deliveries.seen.size(), 1u);
    // The file and the status are not announced yet because they change with the outcome, not with
    // the start.
    EXPECT_EQ(deliveries.seen[0], PropertySet({Property::savingWorkspace}));

    // Meanwhile another save does nothing and an open is refused, while the work goes on: what
    // changes now belongs to the next save.
    std::optional<bool> second;
    // The refused save reports false through its callback before returning, without waiting for
    // the save that is running.
    w.model.saveWorkspace(false, [&](bool saved) { second = saved; });
    EXPECT_EQ(second, false);
    w.model.saveWorkspace(true);
    EXPECT_EQ(w.fake.panels.saveRequests.size(), 2u);
    w.model.openWorkspace(dir / "w.quenvale");
    EXPECT_EQ(w.model.alert(), "工作台正在读写文件。");
    w.model.setAlert(std::nullopt);
    w.change("b.wav", [](Recording& r) { r.naming.fxName = "Rain"; });
    EXPECT_EQ(w.jobs(), jobs + 1);

    // Written and synchronised in the background; the outcome is the main thread's.
    w.fake.tasks.run(jobs);
    // The count taken before the save is the index of the job it added, as indexes start at 0.
    // With that job done the new file is written, but the model still shows the old state until
    // its main queue runs.
    EXPECT_TRUE(w.model.savingWorkspace());
    EXPECT_EQ(w.model.workspaceURL(), dir / "w.quenvale");
    w.fake.queue.drain();
    EXPECT_FALSE(w.model.savingWorkspace());
    EXPECT_FALSE(w.model.workspaceBusy());
    EXPECT_EQ(w.model.workspaceURL(), dir / "新.quenvale");
    EXPECT_EQ(w.model.status(), "工作台已保存");
    EXPECT_EQ(w.model.alert(), std::nullopt);
    EXPECT_EQ(test::readFile(dir / "w.quenvale"), before);
    // Reading the new file back shows which moment was captured: both recordings are there, but
    // the name "Rain" given during the write is not.
    const WorkspaceDocument::Loaded saved = WorkspaceDocument::read(dir / "新.quenvale");
    ASSERT_EQ(saved.recordings.size(), 2u);
    EXPECT_EQ(saved.recordings[1].naming.fxName, "") << "the workspace as it was when the save began";
    EXPECT_TRUE(w.model.hasUnsavedWork()) << "the change made meanwhile is still to be saved";
    EXPECT_TRUE(deliveries.saw(Property::workspaceURL));
}

TEST(WorkspaceModelFile, ASavePanelAnsweredWhileAWorkspaceOpensWritesTheOldOneAndKeepsTheOpenedFile) {
    // Either job may finish first, and the outcome has to be the same in both orders.
    for (const bool saveFirst : {false, true}) {
        SCOPED_TRACE(saveFirst ? "the save ends first" : "the open ends first");
        test::TempDir dir;
        const fs::path opened = savedWorkspace(dir.path(), "b.quenvale");
        Workspace w(dir.path());
        w.add("a.wav");
        w.fake.windows.mainWindow = false;  // the open asks nothing
        // The panel is put up before the open begins, when the model is not busy, and stays
        // unanswered. A save command given after the open had started would be refused.
        w.model.saveWorkspace(true);
        w.model.openWorkspace(opened);
        w.fake.queue.drain();
        ASSERT_TRUE(w.model.openingWorkspace());
        // The last unfinished job is the newest one, here the read of the workspace. The same
        // expression after the panel is answered gives the save.
        const std::size_t open = w.fake.tasks.unfinished().back();
        // The answer is accepted although an open is under way. It writes the workspace that held
        // a.wav when the panel was answered, even if the write runs after b.quenvale has replaced
        // it.
        w.fake.panels.answerSave(dir / "a.quenvale");
        w.fake.queue.drain();
        ASSERT_TRUE(w.model.savingWorkspace());
        const std::size_t save = w.fake.tasks.unfinished().back();

        w.fake.tasks.run(saveFirst ? save : open);
        w.fake.queue.drain();
        w.fake.tasks.run(saveFirst ? open : save);
        w.fake.settle();
        // A save now must not put the opened workspace over the one just saved.
        EXPECT_EQ(w.model.workspaceURL(), opened);
        EXPECT_EQ(w.model.status(), "已打开「b」");
        EXPECT_EQ(w.model.alert(), std::nullopt);
        EXPECT_FALSE(w.model.hasUnsavedWork());
        // The contents decide whether the right workspace was written: a.wav belongs to the old
        // one, x.wav to the one opened meanwhile.
        const WorkspaceDocument::Loaded saved = WorkspaceDocument::read(dir / "a.quenvale");
        ASSERT_EQ(saved.recordings.size(), 1u);
        EXPECT_EQ(saved.recordings[0].id(), dir / "a.wav");
    }
}

TEST(WorkspaceModelFile, TheRecordingsAreComparedWithTheDiskWhenTheFileIsWritten) {
    test::TempDir dir;
    Workspace w(dir.path());
    w.add("a.wav");
    w.add("b.wav");
    w.saveAs(dir / "w.quenvale");
    // The save is started and its job left waiting, so the change below happens after the document
    // was taken but before the comparison with the disk.
    w.model.saveWorkspace(false);
    w.fake.queue.drain();
    // Changed after the command, before the write: still refused, nothing written.
    touch(dir / "b.wav");
    // Taken after the touch, so a difference at the end would be the work of the refused save.
    const test::FolderSnapshot touched = test::snapshot(dir.path());
    w.fake.settle();
    EXPECT_EQ(w.model.alert(), "「b.wav」在导入后发生变化。请重新导入。");
    // The line "工作台已保存" of the first save is cleared. Left standing beside the alert it would seem
    // to describe the save that was refused.
    EXPECT_EQ(w.model.status(), std::nullopt);
    EXPECT_FALSE(w.model.savingWorkspace());
    EXPECT_EQ(test::snapshot(dir.path()), touched);
}

TEST(WorkspaceModelFile, AModelGoneWhileItsSaveRunsIsLeftAlone) {
    test::TempDir dir;
    FakePlatform fake;
    test::simpleWav(2, 1000, 16, 2000).write(dir / "a.wav");
    bool told = false;
    {
        // The inner scope ends the model with its save still waiting, while the fakes outside keep
        // the job and the queue.
        WorkspaceModel model(fake.defaults, fake.platform());
        Access::append(model, {test::importedRecording(WaveFile::open(dir / "a.wav"))});
        Access::setSelectedID(model, dir / "a.wav");
        model.saveWorkspace(true, [&](bool) { told = true; });
        fake.panels.answerSave(dir / "w.quenvale");
        fake.queue.drain();
        ASSERT_TRUE(model.savingWorkspace());
    }
    fake.settle();
    // The callback belongs to a caller that may have gone with the model, so it is not called at
    // all, neither with success nor with failure.
    EXPECT_FALSE(told);
    // The file the user asked for is written all the same.
    EXPECT_EQ(WorkspaceDocument::read(dir / "w.quenvale").recordings.size(), 1u);
    // The record of work in progress is cleared by the save job itself, with no model left to do
    // it.
    EXPECT_TRUE(holdsNoRecord());
}

TEST(WorkspaceModelFile, ASaveThatFailsTellsTheUserAndKeepsTheOldFile) {
    test::TempDir dir;
    Workspace w(dir.path());
    w.add("a.wav");
    w.saveAs(dir / "w.quenvale");
    w.add("b.wav");
    // Taken after b.wav was added, so the comparisons below concern the workspace file and any
    // temporary file the failed saves might leave.
    const test::FolderSnapshot before = test::snapshot(dir.path());
    Access::setStatus(w.model, "之前的状态");

    // A folder the program may not write into: every new file there is refused.
    test::FaultyFileSystem readOnly;
    readOnly.fail(FileSystem::Operation::createExclusive, 0, EROFS);
    // Just the model's own file access is replaced. The test's snapshots still look at the real
    // folder.
    Access::setWorkspaceFiles(w.model, readOnly);
    w.save();
    EXPECT_EQ(w.model.alert(), "「w.quenvale」磁盘是只读的。");
    EXPECT_EQ(w.model.status(), "之前的状态");
    EXPECT_EQ(w.model.workspaceURL(), dir / "w.quenvale");
    EXPECT_EQ(test::snapshot(dir.path()), before);

    // Save as into the same folder fails the same way and keeps the current file.
    w.model.setAlert(std::nullopt);
    w.saveAs(dir / "other.quenvale");
    EXPECT_EQ(w.model.alert(), "「other.quenvale」磁盘是只读的。");
    EXPECT_EQ(w.model.workspaceURL(), dir / "w.quenvale");
    EXPECT_EQ(test::snapshot(dir.path()), before);

    // The line of the save before does not stay to say that this one was done.
    Access::setStatus(w.model, "工作台已保存");
    // A status of another kind survived the failure above, whereas the line that reports a
    // finished save is removed.
    w.save();
    EXPECT_EQ(w.model.status(), std::nullopt);

    // A folder removed since it was chosen: the sentence says which file could not be written.
    Access::setWorkspaceFiles(w.model, FileSystem::posix());
    w.model.setAlert(std::nullopt);
    // The folder does not exist, and the save does not create it. The alert names the file, which
    // stays the same for the user whichever part of the path is absent.
    w.saveAs(dir / "已删除" / "w.quenvale");
    EXPECT_EQ(w.model.alert(), "「w.quenvale」文件或文件夹不存在。");
    EXPECT_EQ(w.model.workspaceURL(), dir / "w.quenvale");
}

TEST(WorkspaceModelFile, ASaveOverRecordingsChangedSinceTheyWereReadWritesNothing) {
    const std::string changedA = "「a.wav」在导入后发生变化。请重新导入。";
    const std::string changedC = "「c.wav」在导入后发生变化。请重新导入。";
    // The change is made to the folder after a first successful save, and the alert says what a
    // second save must then report.
    struct Case {
        const char* name;
        std::function<void(const fs::path& dir)> change;
        std::optional<std::string> alert;  // none: saved
    };
    const std::vector<Case> cases = {
        {"one touched", [](const fs::path& d) { touch(d / "c.wav"); }, changedC},
        {"two changed: one line each, in list order",
         [](const fs::path& d) {
             // c.wav is changed before a.wav, yet the alert names a.wav first: the order is that
             // of the list, not that of the changes. The rewritten a.wav is one frame longer, 3501
             // instead of 3500.
             touch(d / "c.wav");
             test::simpleWav(2, 1000, 16, 3501).write(d / "a.wav");
         },
         changedA + "\n" + changedC},
        {"one replaced by a copy of itself", [](const fs::path& d) {
             // The contents are identical, but after the rename the path leads to a different
             // file. Comparing size and contents alone would miss this.
             fs::copy_file(d / "a.wav", d / "copy.wav");
             fs::rename(d / "copy.wav", d / "a.wav");
         },
         changedA},
        // The file opens again once the recording is back where it was.
        {"one gone", [](const fs::path& d) { fs::remove(d / "b.wav"); }, std::nullopt},
    };
    for (const Case& c : cases) {
        for (const bool throughPanel : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (throughPanel ? ", saved as" : ", saved"));
            test::TempDir dir;
            Workspace w(dir.path());
            w.add("a.wav");
            w.add("b.wav");
            w.add("c.wav");
            w.saveAs(dir / "w.quenvale");
            // An edit that the second save should carry, read back at the end to tell the new file
            // from the first one.
            w.change("a.wav", [](Recording& r) { r.naming.fxName = "Rain"; });
            c.change(dir.path());
            if (throughPanel) Access::setStatus(w.model, "之前的状态");  // else the first save's line
            // Taken after the change to the recordings, so equality means that the refused save
            // left the folder exactly as the case had made it.
            const test::FolderSnapshot before = test::snapshot(dir.path());

            if (throughPanel) w.saveAs(dir / "新.quenvale");
            else w.save();
            EXPECT_EQ(w.model.alert(), c.alert);
            if (c.alert) {
                // In the direct save the status was the first save's own line, which a failure
                // clears. Through the panel it was an unrelated one, which stays.
                EXPECT_EQ(w.model.status(), throughPanel ? std::optional<std::string>("之前的状态") : std::nullopt);
                EXPECT_EQ(w.model.workspaceURL(), dir / "w.quenvale");
                EXPECT_EQ(test::snapshot(dir.path()), before) << "nothing is written, no temporary file is left";
            } else {
                EXPECT_EQ(w.model.status(), "工作台已保存");
                const fs::path saved = throughPanel ? dir / "新.quenvale" : dir / "w.quenvale";
                EXPECT_EQ(w.model.workspaceURL(), saved);
                // Decoded from its bytes without opening the recordings, because in this case
                // b.wav has been removed.
                EXPECT_EQ(WorkspaceDocument::decoded(json::parse(ByteView(test::readFile(saved)))).recordings[0].naming.fxName, "Rain");
            }
        }
    }
}

// A save killed before any of its calls, over an older save of the same file or as the first one:
// once the next start has run its recovery, the folder holds the recording and the workspace file
// with the old or the new document, whole, and nothing hidden; the start says nothing, and keeps no
// record.
TEST(WorkspaceModelFile, ASaveKilledAtAnyCallLeavesNothingBehindOnceTheNextStartHasRun) {
    const fs::path workspace = "w.quenvale";
    // The model the killed process saves from, its target changed since the older save.
    const auto edited = [](Workspace& w) {
        // a.wav is there already from the preparation, so this loads it without writing. The
        // target then becomes 7 instead of 1, which makes the new document differ from the older
        // one.
        w.add("a.wav");
        w.model.setTarget("7");
    };
    // Used for the counting run and for the killed runs alike, so that call k means the same step
    // in both. The given file system is the one whose calls are counted and cut off.
    const auto saveFrom = [&](const fs::path& dir, FileSystem& files) {
        Workspace w(dir);
        edited(w);
        Access::setWorkspaceFiles(w.model, files);
        if (fs::exists(dir / workspace)) {
            // The current file is set directly, because opening it would bring back the older
            // document and lose the changed target.
            Access::setWorkspaceURL(w.model, dir / workspace);
            w.save();
        } else {
            w.saveAs(dir / workspace);
        }
    };
    for (const bool overAnOlderSave : {false, true}) {
        // Runs on the ordinary file system, outside the counted calls, so the kills hit the save
        // under test and not its preparation.
        const auto prepare = [&](const fs::path& dir) {
            test::simpleWav(2, 1000, 16, 3500).write(dir / "a.wav");
            if (!overAnOlderSave) return;
            Workspace older(dir);
            older.add("a.wav");
            older.saveAs(dir / workspace);
        };
        // A complete save in a folder of its own tells how many calls there are, so the loop below
        // follows by itself when the save gains or loses a step.
        int calls = 0;
        {
            test::TempDir dry;
            prepare(dry.path());
            calls = test::callsOf([&](FileSystem& files) { saveFrom(dry.path(), files); });
        }
        // Guards the loop: if the save no longer went through the given file system the count
        // would be close to zero and the test would pass without testing anything.
        ASSERT_GT(calls, 10);
        // Killed before call k means that k - 1 calls were carried out: nothing at k = 1, and
        // everything but the last call at k = calls.
        for (int k = 1; k <= calls; ++k) {
            SCOPED_TRACE(std::string(overAnOlderSave ? "over an older save" : "the first save") + ", killed before call " +
                         std::to_string(k));
            test::TempDir dir;
            prepare(dir.path());
            const std::optional<std::string> older =
                overAnOlderSave ? std::optional<std::string>(textOf(test::readFile(dir / workspace))) : std::nullopt;
            std::string newer;
            {
                // The document the killed save was about to write is encoded by a model prepared
                // in the same way in the same folder, since its text contains the paths of that
                // folder.
                Workspace w(dir.path());
                edited(w);
                newer = WorkspaceDocument(w.model).encoded();
            }
            // False would mean that the save finished without reaching call k, and the case would
            // then check an ordinary save.
            ASSERT_TRUE(test::killedBeforeCall(k, [&](FileSystem& files) { saveFrom(dir.path(), files); }));

            FakePlatform fake;
            // Building a model is what starts the recovery; settling then lets it finish before
            // the folder is examined.
            WorkspaceModel next(fake.defaults, fake.platform());
            fake.settle();
            EXPECT_EQ(next.alert(), std::nullopt);
            const std::set<std::string> names = namesIn(dir.path());
            if (names.count(workspace.string())) {
                const std::string now = textOf(test::readFile(dir / workspace));
                // Either document will do, depending on how far the save got, but it has to be
                // complete: the whole text is compared, so a truncated or mixed file fails.
                EXPECT_TRUE(now == older || now == newer) << now;
                // The exact set of names rules out leftover temporary files, hidden ones included.
                EXPECT_EQ(names, (std::set<std::string>{"a.wav", workspace.string()}));
            } else {
                // No workspace file is acceptable after a first save, which may have died before
                // putting it in place. Over an older save there must be one at every k.
                EXPECT_FALSE(overAnOlderSave) << "the older save is gone";
                EXPECT_EQ(names, std::set<std::string>{"a.wav"});
            }
            EXPECT_TRUE(holdsNoRecord());
        }
    }
}

TEST(WorkspaceModelFile, APathThatIsNotUtf8IsNamedAndNothingIsWritten) {
    test::TempDir dir;
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so the path of a recording in this
    // folder cannot be stored as JSON text.
    const fs::path folder = dir / "\xff\xfe";
    fs::create_directory(folder);
    Workspace w(folder);
    w.add("a.wav");
    w.saveAs(dir / "w.quenvale");
    // The alert shows the path with one replacement character, EF BF BD, for each of the two bad
    // bytes. The workspace file itself was to go into a folder with a valid name, so it is the
    // recording's path that stops the save.
    EXPECT_EQ(w.model.alert(), "「" + (dir.path().native() + "/\xEF\xBF\xBD\xEF\xBF\xBD/a.wav") +
                                   "」的路径不是有效的 UTF-8 文本，无法存入工作台。请重命名路径中的文件夹后再保存。");
    EXPECT_FALSE(fs::exists(dir / "w.quenvale"));
    EXPECT_EQ(w.model.workspaceURL(), std::nullopt);
}

}  // namespace
}  // namespace quenvale
