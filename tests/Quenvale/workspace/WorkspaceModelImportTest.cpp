/*
 * Checks how a WorkspaceModel takes in files that are opened, dropped or picked in a panel:
 * sorting them by kind, reading a batch in the background and merging the result into the list.
 * The tests build a Workspace, a temporary folder and a model on a FakePlatform, so background
 * work waits until a test runs it. An import call decides at once what to refuse and what to read;
 * the recordings appear only after the read has run and the queue has been drained. Calling settle
 * finishes whatever is outstanding, while Workspace::finish takes one chosen job, which lets a
 * test decide which of several batches merges first.
 */
#include "Quenvale/workspace/WorkspaceModel.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quenvale/workspace/WorkspaceDocument.h"
#include "QuenvaleCore/recording/WavePCM.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/Text.h"
#include "support/PictureFixtures.h"
#include "support/Recordings.h"
#include "support/TempDir.h"
#include "support/ThrownMessage.h"
#include "support/WavBuilder.h"
#include "support/platform/FakePlatform.h"
#include "support/platform/WorkspaceModelAccess.h"

namespace quenvale {
namespace {

namespace fs = std::filesystem;
using test::FakePlatform;
using test::WorkspaceModelAccess;
using Property = WorkspaceModel::Property;

// The first three names parse as UCS names and the fourth does not. Tests rely on that difference,
// because it decides the workflow after an import and with it whether an overview job starts.
constexpr const char* rain = "AMBForst_Rain_JD.wav";
constexpr const char* wind = "AMBForst_Wind_JD.wav";
constexpr const char* birds = "AMBForst_Birds_JD.wav";
constexpr const char* plain = "take 01.wav";

// An empty workspace over a folder of files the test writes. The folder is taken with its links
// resolved, as the import takes every folder.
struct Workspace {
    // Runs whatever building the model put on the queue, so that a later drain or count concerns
    // the test's own calls.
    Workspace() { fake.queue.drain(); }

    // A recording of its own length, so that no two are alike.
    fs::path wav(const std::string& name) {
        // The frame count is 1000 plus the number of recordings written so far: the first has 1000
        // frames, the second 1001, the third 1002. A test below checks the 1002, so the order of
        // wav calls matters.
        test::simpleWav(1, 1000, 16, 1000 + written++).write(dir / name);
        return dir / name;
    }
    fs::path file(const std::string& name, const std::string& bytes) {
        test::writeFile(dir / name, Bytes(bytes.begin(), bytes.end()));
        return dir / name;
    }
    // A small picture of the kind its extension names (a JPEG under any other name).
    fs::path picture(const std::string& name) {
        const RGBAImage image = test::filled(8, 8, test::red);
        // The extension is compared in lower case, so "封面.PNG" gets PNG bytes, while "b.HEIC" gets
        // a JPEG.
        const bool png = text::lowercased(name).ends_with(".png");
        test::writeFile(dir / name, png ? test::makePng(image) : test::makeJpeg(image));
        return dir / name;
    }
    std::vector<fs::path> wavs(const std::vector<std::string>& names) {
        std::vector<fs::path> out;
        // Written in list order, so the lengths grow along the list and index i of the result
        // belongs to index i of the names.
        for (const std::string& name : names) out.push_back(wav(name));
        return out;
    }
    // Gives file names in the model's order, without folders. Comparing the result therefore
    // checks the order of the recordings as well as their presence; the folder needs a check of
    // its own through id().
    std::vector<std::string> loaded() const {
        std::vector<std::string> names;
        for (const Recording& r : model.recordings()) names.push_back(r.id().filename().string());
        return names;
    }
    // The background reads not yet run, oldest first.
    std::vector<std::size_t> batches() const { return fake.tasks.unfinished(TaskPool::general); }
    // Runs one batch's read and its merge.
    void finish(std::size_t job) {
        // Only this job runs; other reads stay pending. The drain has to follow, as the read hands
        // its result to the queue and the list is unchanged until that is worked off.
        fake.tasks.run(job);
        fake.queue.drain();
    }
    // Counts batches that have started and not yet merged. A cover being loaded is not among them,
    // unlike in batches(), which lists any unfinished general job.
    std::int64_t inFlight() const { return WorkspaceModelAccess::importsInFlight(model); }

    // The order of the members matters: dir is computed from temp, and model is built from fake.
    // Members are destroyed in reverse, so the model goes before the platform it uses and the
    // folder goes last.
    test::TempDir temp;
    fs::path dir = fs::canonical(temp.path());
    int written = 0;
    FakePlatform fake;
    WorkspaceModel model{fake.defaults, fake.platform()};
};

// Routes a mixed list and checks the state twice, right after the call and after the reads. A
// workspace file among other items refuses the whole list, while too many pictures refuse only the
// cover and let the recordings through.
TEST(WorkspaceModelImport, OpenedAndDroppedItemsAreRoutedByKind) {
    struct Case {
        std::string name;
        std::vector<std::string> items;  // recordings are written as WAV files, the rest as a few bytes
        std::optional<std::string> alert;
        std::vector<std::string> imported;
        bool reads;  // a batch started
        std::optional<std::string> cover;
    };
    const std::string workspaceAlert = "请单独打开一个工作台文件。";
    const std::string coverAlert = "每批录音可以使用一张封面，请选择一张图片。";
    // Two rows fix less obvious rules: extensions count in any case ("WORK.QUENVALE"), and
    // pictures are counted by entry and not by file, so the same cover listed twice is refused
    // like two covers.
    const std::vector<Case> cases = {
        {"recordings", {rain, wind}, std::nullopt, {rain, wind}, true, std::nullopt},
        {"a workspace file among recordings", {rain, "work.quenvale"}, workspaceAlert, {}, false, std::nullopt},
        {"a workspace file in capitals among pictures", {"cover.jpg", "WORK.QUENVALE"}, workspaceAlert, {}, false,
         std::nullopt},
        {"one picture and two recordings", {rain, "cover.jpg", wind}, std::nullopt, {rain, wind}, true, "cover.jpg"},
        {"one picture alone", {"封面.PNG"}, std::nullopt, {}, false, "封面.PNG"},
        {"two pictures and a recording", {"a.jpg", rain, "b.HEIC"}, coverAlert, {rain}, true, std::nullopt},
        {"one picture listed twice", {"cover.jpg", "cover.jpg"}, coverAlert, {}, false, std::nullopt},
        {"nothing", {}, std::nullopt, {}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        std::vector<fs::path> items;
        for (const std::string& item : c.items) {
            if (item.ends_with(".wav")) items.push_back(w.wav(item));
            else if (item.ends_with(".quenvale") || item.ends_with(".QUENVALE")) items.push_back(w.file(item, "{}"));
            else items.push_back(w.picture(item));
        }
        w.model.importItems(items);
        // The refusal is already there before any job has run, so it comes from the call itself
        // and not from a read.
        EXPECT_EQ(w.model.alert(), c.alert);
        EXPECT_EQ(w.inFlight(), c.reads ? 1 : 0);
        EXPECT_EQ(w.model.importing(), c.reads);
        EXPECT_EQ(w.model.loadingArtwork(), c.cover.has_value());
        // The cover is a job apart from the batch: one picture with two recordings gives 1 + 1 = 2
        // jobs, as both recordings share a read.
        EXPECT_EQ(w.batches().size(), (c.reads ? 1u : 0u) + (c.cover ? 1u : 0u));
        w.fake.settle();
        EXPECT_EQ(w.loaded(), c.imported);
        EXPECT_EQ(w.model.alert(), c.alert) << "the refusal stays when every recording could be read";
        EXPECT_EQ(w.inFlight(), 0);
        EXPECT_EQ(w.model.artworkName(), c.cover);
        EXPECT_EQ(w.model.batchArtwork().has_value(), c.cover.has_value());
    }
}

// A single workspace file takes the opening path, even with its extension in capitals. Whether the
// user is asked depends on the recordings already loaded.
TEST(WorkspaceModelImport, ALoneWorkspaceFileIsOpenedInsteadOfImported) {
    Workspace saved;
    saved.model.importItems({saved.wav(rain)});
    saved.fake.settle();
    const fs::path file = saved.dir / "Work.QUENVALE";
    // The saved workspace refers to the recording in the folder of saved, so saved has to stay
    // alive while w opens the file.
    WorkspaceDocument(saved.model).write(file);

    // Into an empty workspace it opens at once.
    Workspace w;
    w.model.importItems({file});
    // Draining without running jobs stops halfway: the opening has begun and its background work
    // is still pending, which is the one moment at which openingWorkspace can be seen as true.
    w.fake.queue.drain();
    EXPECT_TRUE(w.model.openingWorkspace());
    EXPECT_EQ(w.inFlight(), 0) << "nothing is imported";
    w.fake.settle();
    EXPECT_FALSE(w.model.openingWorkspace());
    EXPECT_EQ(w.model.alert(), std::nullopt);
    EXPECT_EQ(w.model.workspaceURL(), file);
    ASSERT_EQ(w.model.recordings().size(), 1u);
    EXPECT_EQ(w.model.recordings()[0].id(), saved.dir / rain);

    // Over loaded recordings the user is asked first.
    w.model.importItems({file});
    // Exactly one request in total also shows that the first opening, into the empty workspace,
    // asked nothing.
    ASSERT_EQ(w.fake.dialogs.requests.size(), 1u);
    EXPECT_EQ(w.fake.dialogs.requests[0].message, "打开「Work」？");
    EXPECT_EQ(w.inFlight(), 0);
}

// Checks what a fresh recording starts with: the wave as read, no edits, no segment names, no
// undo, and the naming fields of the default preset if there is one.
TEST(WorkspaceModelImport, ANewRecordingIsItsFileWithTheDefaultPresetsFields) {
    struct Case {
        std::string name;
        std::optional<bool> presetWithSoundName;  // none: no default preset
        UCSNaming naming;
    };
    // Both expectations come from the same preset. It holds the sound name "Birds" in each case,
    // and its flag decides whether that name reaches the recording or is left empty.
    UCSNaming withoutName;
    withoutName.categoryID = "AMBForst";
    withoutName.creatorID = "JD";
    UCSNaming withName = withoutName;
    withName.fxName = "Birds";
    const std::vector<Case> cases = {
        {"no default preset", std::nullopt, UCSNaming{}},
        {"a default preset without the sound name", false, withoutName},
        {"a default preset with the sound name", true, withName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        if (c.presetWithSoundName) {
            NamingPresetLibrary library;
            library.add("森林", withName, *c.presetWithSoundName, true);
            // A second, blank preset that is not the default. Taking the last preset instead of
            // the default one would give empty fields and fail the test.
            library.add("其他", UCSNaming{}, false, false);
            w.model.setPresetLibrary(library);
        }
        const std::vector<fs::path> files = w.wavs({rain, plain});
        w.model.importItems(files);
        w.fake.settle();
        ASSERT_EQ(w.model.recordings().size(), 2u);
        // The recordings are matched to the files by index, which also requires a batch to be
        // merged in input order.
        for (std::size_t i = 0; i < files.size(); ++i) {
            const Recording& r = w.model.recordings()[i];
            EXPECT_EQ(r.wave, WaveFile::open(files[i]));
            EXPECT_EQ(r.existingName.originalName(), files[i].filename().string());
            EXPECT_TRUE(r.existingName.changes().empty());
            EXPECT_EQ(r.naming, c.naming);
            EXPECT_EQ(r.mode, RecordingMode::split);
            EXPECT_TRUE(r.segmentNames.entries().empty());
            EXPECT_EQ(r.edits.manualSegments(), nullptr);
            EXPECT_EQ(r.edits.startOverride(), std::nullopt);
            EXPECT_FALSE(r.edits.canUndo());
        }
        // The preset's fields do not influence this: the existing name is judged from the file
        // name alone, so "take 01.wav" stays a plain name even with a preset.
        EXPECT_TRUE(w.model.recordings()[0].existingName.isUCS());
        EXPECT_FALSE(w.model.recordings()[1].existingName.isUCS());
    }
}

// A recording's identity is its resolved folder plus the last name as given. Links in the folder
// part are followed, a link in the last part is not. The first path goes through "sub", which is
// never created, so it has to be cancelled against the ".." for the file to be found.
TEST(WorkspaceModelImport, PathsAreComparedByTheirResolvedFolderAndTheirOwnName) {
    Workspace w;
    fs::create_directory(w.dir / "real");
    const fs::path real = w.dir / "real";
    test::simpleWav(1, 1000, 16, 1000).write(real / rain);
    fs::create_directory_symlink(real, w.dir / "link");
    // The target is relative, so it is looked up in the folder that holds the link and leads to
    // the recording beside it.
    fs::create_symlink(rain, real / "alias.wav");

    // Through a linked folder, with a "." and a ".." on the way: the folder is resolved.
    w.model.importItems({w.dir / "link" / "." / "sub" / ".." / rain});
    w.fake.settle();
    ASSERT_EQ(w.model.recordings().size(), 1u);
    EXPECT_EQ(w.model.recordings()[0].id(), real / rain);

    // Known by any spelling of its folder: not read at all.
    const std::size_t jobs = w.fake.tasks.jobs().size();
    // Two spellings of a loaded file and an empty path leave nothing to read, so no job may start
    // and the model must not appear busy.
    w.model.importItems({w.dir / "link" / rain, real / rain, fs::path()});
    EXPECT_EQ(w.fake.tasks.jobs().size(), jobs);
    EXPECT_EQ(w.inFlight(), 0);
    EXPECT_FALSE(w.model.importing());

    // A link to a recording is imported under its own name; the same file twice is added once.
    w.model.importItems({real / "alias.wav", w.dir / "link" / "alias.wav"});
    w.fake.settle();
    // The alias has the same audio as the first recording and is still a second entry, since its
    // own name differs. Its two spellings in the call become one entry.
    EXPECT_EQ(w.loaded(), (std::vector<std::string>{rain, "alias.wav"}));
    EXPECT_EQ(w.model.recordings()[1].id(), real / "alias.wav");
}

// A file counts as known only once it is merged, so two batches may read the same one. The
// duplicate then has to be dropped at the merge, whatever the order in which the batches end.
TEST(WorkspaceModelImport, OverlappingBatchesAddEachFileOnce) {
    Workspace w;
    const std::vector<fs::path> files = w.wavs({rain, wind, birds});
    w.model.importItems({files[0], files[1]});
    w.model.importItems({files[1], files[2]});  // wind is not loaded yet, so this batch reads it too
    EXPECT_EQ(w.inFlight(), 2);
    EXPECT_TRUE(w.model.workspaceBusy());
    // Oldest first: index 0 reads rain and wind, index 1 reads wind and birds.
    const std::vector<std::size_t> batches = w.batches();
    ASSERT_EQ(batches.size(), 2u);

    // The second batch finishes first.
    w.finish(batches[1]);
    EXPECT_EQ(w.loaded(), (std::vector<std::string>{wind, birds}));
    // The first merge into an empty list selects the first recording of that batch, here wind,
    // although rain was asked for earlier.
    EXPECT_EQ(w.model.selectedID(), files[1]);
    EXPECT_EQ(w.inFlight(), 1);
    EXPECT_TRUE(w.model.importing());

    w.finish(batches[0]);
    // The late batch carries rain and wind. Wind is already there and is skipped, and rain goes to
    // the end, so the list follows the order of merging and not of the calls.
    EXPECT_EQ(w.loaded(), (std::vector<std::string>{wind, birds, rain}));
    EXPECT_EQ(w.model.selectedID(), files[1]) << "a batch added while a recording is selected leaves it";
    EXPECT_EQ(w.inFlight(), 0);
    EXPECT_FALSE(w.model.importing());
    EXPECT_FALSE(w.model.workspaceBusy());
    EXPECT_EQ(w.model.alert(), std::nullopt);
}

// A removal has to win over reads that began before it and lose to an import made after it.
// Otherwise a slow batch would return what the user took out, or a fresh drop would have no
// effect.
TEST(WorkspaceModelImport, ARecordingRemovedWhileABatchReadsDoesNotComeBack) {
    Workspace w;
    const std::vector<fs::path> files = w.wavs({rain, wind});
    w.model.importItems({files[0], files[1]});  // slow
    w.model.importItems({files[1]});            // quick
    const std::vector<std::size_t> first = w.batches();
    // The quick batch merges wind so that there is something to remove, while the slow one, index
    // 0, still holds its own read of the same file.
    w.finish(first[1]);
    ASSERT_EQ(w.loaded(), (std::vector<std::string>{wind}));
    w.model.remove(files[1]);
    // Dropped again after the removal: that batch brings it back, whichever finishes first.
    w.model.importItems({files[1]});
    // The newest job is last, so back() is the batch begun after the removal; the slow one is
    // still at the front.
    const std::size_t again = w.batches().back();

    w.finish(first[0]);
    EXPECT_EQ(w.loaded(), (std::vector<std::string>{rain})) << "the late read of the removed recording is dropped";
    w.finish(again);
    EXPECT_EQ(w.loaded(), (std::vector<std::string>{rain, wind}));
    EXPECT_EQ(w.inFlight(), 0);

    // Once no batch reads, a removal is forgotten: a later import is an import like any other.
    w.model.remove(files[1]);
    // With no batch pending, the removal must not suppress this import. Wind is appended after
    // rain as a new recording.
    w.model.importItems({files[1]});
    w.fake.settle();
    EXPECT_EQ(w.loaded(), (std::vector<std::string>{rain, wind}));
}

// One merge must not clear the memory of a removal while another batch from before it is pending.
// If it did, wind would stay out at the first merge and return with the second.
TEST(WorkspaceModelImport, ARemovedRecordingStaysAwayUntilTheLastBatchThatReadItHasMerged) {
    // Two batches that began before the removal still read it, and either may finish first.
    for (const bool laterFirst : {false, true}) {
        SCOPED_TRACE(laterFirst ? "the later batch merges first" : "the earlier batch merges first");
        Workspace w;
        const std::vector<fs::path> files = w.wavs({rain, wind, birds});
        w.model.importItems({files[0], files[1]});
        w.model.importItems({files[1], files[2]});
        w.model.importItems({files[1]});
        const std::vector<std::size_t> batches = w.batches();
        // The third batch reads wind alone and merges first, so that wind can be loaded and
        // removed while batches 0 and 1, which both read it as well, are pending.
        w.finish(batches[2]);
        ASSERT_EQ(w.loaded(), (std::vector<std::string>{wind}));
        w.model.remove(files[1]);

        // Wind is dropped from both merges, leaving one recording from each: rain from batch 0 and
        // birds from batch 1, listed in the order of the merges.
        w.finish(batches[laterFirst ? 1 : 0]);
        w.finish(batches[laterFirst ? 0 : 1]);
        EXPECT_EQ(w.loaded(), laterFirst ? (std::vector<std::string>{birds, rain}) : (std::vector<std::string>{rain, birds}));
        EXPECT_EQ(w.inFlight(), 0);
    }
}

// ----- Importing a loaded recording again

Segment cut(std::int64_t index, std::uint64_t lower, std::uint64_t upper) {
    // Both ranges are the same and the optional value between them stays empty. The upper bound is
    // exclusive: cut(1, 500, 1000) reaches the end of a file of 1000 frames.
    return Segment{index, FrameRange{lower, upper}, std::nullopt, FrameRange{lower, upper}};
}

// Gives the file another modification time, as a touch or an editor that keeps the size does.
void touch(const fs::path& file) {
    // The access time is left alone and the modification time gets a fixed value in the past. A
    // file just written therefore gets a different time without waiting for the clock; touching
    // the same file twice would change nothing the second time.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Importing a loaded file again reads it only if it differs on disk, and then updates the entry in
// place. What the user made survives as far as it still fits the new audio; the status speaks up
// only when manual cuts and segment names were dropped.
TEST(WorkspaceModelImport, ALoadedRecordingThatChangedOnDiskIsReadAgainWhenImportedAgain) {
    const std::string recut = "「take 01.wav」的长度或格式已改变，已恢复自动分段和自动命名。";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> change;  // none: the file stays as it was
        bool read;                                     // a batch starts
        bool keepsCut;                                 // manual list and custom names
        bool keepsStart;
        std::optional<std::string> status;
    };
    // The rows separate the rules. Going from 16 to 24 bits keeps everything, so bit depth does
    // not count as a changed format here. A new length or channel count drops the cuts but keeps
    // the start override; a new sample rate drops both.
    const std::vector<Case> cases = {
        {"unchanged: dropped without a word", nullptr, false, true, true, "之前的状态"},
        {"touched", touch, true, true, true, "之前的状态"},
        {"rewritten with the same length and format",
         [](const fs::path& f) { test::simpleWav(1, 1000, 24, 1000).write(f); }, true, true, true, "之前的状态"},
        {"longer", [](const fs::path& f) { test::simpleWav(1, 1000, 16, 4000).write(f); }, true, false, true, recut},
        {"at another rate", [](const fs::path& f) { test::simpleWav(1, 2000, 16, 1000).write(f); }, true, false, false, recut},
        {"with another channel count", [](const fs::path& f) { test::simpleWav(2, 1000, 16, 1000).write(f); }, true, false,
         true, recut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        const fs::path file = w.dir / plain;
        test::simpleWav(1, 1000, 16, 1000).write(file);
        w.model.importItems({file, w.wav(rain)});
        w.fake.settle();
        const std::vector<Segment> manual = {cut(0, 0, 400), cut(1, 500, 1000)};
        // Gives the recording one edit of each kind, so that every case shows which are kept. The
        // segment name belongs to the second manual cut and has to go when the cuts go.
        ASSERT_TRUE(WorkspaceModelAccess::updateRecording(w.model, file, [&](Recording& r) {
            r.edits = RecordingEdits(manual, 36'000'000, r.wave);
            r.segmentNames.set("雨声 第二段", manual[1], file);
            r.naming.fxName = "Rain";
            r.mode = RecordingMode::split;
            r.existingName.set(UCSFileField::stem, "新名字");
        }));
        // A known earlier status, so that a case expected to say nothing can be told from one that
        // clears or replaces the message.
        WorkspaceModelAccess::setStatus(w.model, "之前的状态");
        if (c.change) c.change(file);
        const std::size_t jobs = w.fake.tasks.jobs().size();

        // The changed file is spelled with a "." and must still be matched to its entry. The
        // second file is unchanged and adds no read, so at most one job starts.
        w.model.importItems({w.dir / "." / plain, w.dir / rain});
        EXPECT_EQ(w.fake.tasks.jobs().size(), jobs + (c.read ? 1 : 0));
        w.fake.settle();
        EXPECT_EQ(w.loaded(), (std::vector<std::string>{plain, rain})) << "in its place, not added again";
        const Recording& r = w.model.recordings()[0];
        // Compared with a fresh opening of the file, so the entry must hold the new identity even
        // where only the modification time moved.
        EXPECT_EQ(r.wave, WaveFile::open(file));
        EXPECT_NO_THROW(r.wave.openSource()) << "its audio can be read again";
        EXPECT_EQ(test::manualList(r.edits), c.keepsCut ? std::optional(manual) : std::nullopt);
        EXPECT_EQ(r.segmentNames.entries().empty(), !c.keepsCut);
        EXPECT_EQ(r.edits.startOverride(), c.keepsStart ? std::optional<std::uint64_t>(36'000'000) : std::nullopt);
        // The naming fields and the proposed file name do not depend on the audio, so they are
        // expected unchanged in each case, including those that reset the cuts.
        EXPECT_EQ(r.naming.fxName, "Rain");
        EXPECT_EQ(r.existingName.proposedName(), "新名字.wav");
        EXPECT_EQ(w.model.status(), c.status);
        EXPECT_EQ(w.model.alert(), std::nullopt);
        EXPECT_EQ(w.inFlight(), 0);
    }
}

// Reading the selected recording again must also renew what is derived from its audio: the
// overview, the cached wave, the player position and the monitored channels.
TEST(WorkspaceModelImport, TheSelectedRecordingReadAgainIsHeardAndDrawnFromTheNewAudio) {
    for (const bool sameLength : {true, false}) {
        SCOPED_TRACE(sameLength ? "same length" : "another length and channel count");
        Workspace w;
        const fs::path file = w.dir / plain;
        // With 3000 frames at 1000 per second and a target of one second, segment 1 covers frames
        // 1000 to 2000, and the player is stopped at 1500 inside it.
        test::simpleWav(1, 1000, 16, 3000).write(file);
        w.model.importItems({file});
        w.fake.settle();
        ASSERT_EQ(w.model.selectedID(), file);
        w.model.setTargetUnit(DurationUnit::seconds);
        w.model.setTarget("1");
        w.model.setTail("0");
        w.model.setSegmentIndex(1);
        w.model.player().stop(1500);
        // A copy taken before the change; a reference into the model's list would show the new
        // wave and make the comparison below pointless.
        const WaveFile old = w.model.recordings()[0].wave;
        if (sameLength) touch(file);
        else test::simpleWav(2, 1000, 16, 2000).write(file);

        w.model.importItems({file});
        w.fake.settle();
        const Recording& r = w.model.recordings()[0];
        ASSERT_NE(r.wave, old);
        // The expected peaks are computed from the new wave, so peaks left over from the old audio
        // fail here when the content differs.
        EXPECT_EQ(w.model.peaks(), WavePCM::overview(r.wave, 960, 8, std::nullopt));
        EXPECT_FALSE(w.model.waveLoading());
        EXPECT_FALSE(WorkspaceModelAccess::waveCache(w.model).empty());
        // Where the user was, while it still fits; else at the start, as for a recording chosen anew.
        EXPECT_EQ(w.model.player().frame(), sameLength ? 1500u : 0u);
        // The second file has 2000 frames, so frame 1500 would still lie inside it. Position and
        // segment go back to 0 all the same, because the length and the channel count have
        // changed.
        EXPECT_EQ(w.model.segmentIndex(), sameLength ? 1 : 0);
        // A mono recording sends channel 0 to both sides; after the change to two channels the
        // monitor becomes the pair 0 and 1.
        EXPECT_EQ(w.model.monitor(), sameLength ? Monitor::pair(0, 0) : Monitor::pair(0, 1));
    }
}

// Covers three side effects of reading again: one status line for the whole batch, the undo of the
// last rename, and entries that were not part of the call.
TEST(WorkspaceModelImport, RecordingsReadAgainAreNamedOnceInTheStatusAndKeepTheirUndo) {
    Workspace w;
    const std::vector<fs::path> files = w.wavs({rain, wind, birds});
    w.model.importItems(files);
    w.fake.settle();
    // As a rename leaves the undo: each file under its new name, with its identity then.
    WorkspaceModelAccess::setLastRename(w.model, {FileRename{w.model.recordings()[1].wave, "old.wav"}});
    // All three files change to 777 frames, but only two are imported again below, so the third
    // shows whether the model reads more than it was asked to.
    for (const fs::path& f : files) test::simpleWav(1, 1000, 16, 777).write(f);

    w.model.importItems({files[1], files[0], files[1]});
    w.fake.settle();
    // Wind is listed twice in the call and counted once, hence 2 recordings and not 3. The name
    // shown is the first in the call, not the first in the list.
    EXPECT_EQ(w.model.status(), "「AMBForst_Wind_JD.wav」等 2 条录音的长度或格式已改变，已恢复自动分段和自动命名。");
    ASSERT_EQ(w.model.lastRename().size(), 1u);
    // The undo entry has to follow the file's new identity. With the old one kept, it would no
    // longer match the file on disk.
    EXPECT_EQ(w.model.lastRename()[0].source, WaveFile::open(files[1]));
    EXPECT_EQ(w.model.recordings()[2].wave.frameCount, 1002u) << "not imported again: keeps what was read";

    // A file that can no longer be read stays as it was, and the import says why.
    const WaveFile before = w.model.recordings()[2].wave;
    // Four bytes are too few for a WAV header, so the read fails. The loaded entry must keep its
    // earlier wave instead of being emptied or removed.
    test::writeFile(files[2], Bytes{'R', 'I', 'F', 'F'});
    w.model.importItems({files[2]});
    w.fake.settle();
    EXPECT_EQ(w.model.alert(), std::string(birds) + " · 录音文件太短，缺少 WAV 文件头。");
    EXPECT_EQ(w.model.recordings()[2].wave, before);
}

// Each failure becomes a line of file name and reason. The lines are joined by a blank line and
// follow the input, so one alert describes the batch.
TEST(WorkspaceModelImport, FilesThatCannotBeReadMakeOneAlertInInputOrder) {
    Workspace w;
    const fs::path garbage = w.file("garbage.wav", "RIFF....JUNKnot a wave file at all");
    const fs::path tiny = w.file("tiny.wav", "RIFF");
    // Opening a pipe for reading waits for a writer, and none ever comes. The kind of file must be
    // checked before it is opened, or the read would hang here.
    ASSERT_EQ(::mkfifo((w.dir / "pipe.wav").c_str(), 0600), 0);
    fs::create_directory(w.dir / "folder.wav");
    const std::vector<fs::path> items = {garbage, w.dir / "pipe.wav", tiny, w.dir / "folder.wav", "/dev/null",
                                         w.dir / "missing.wav"};
    const std::string local = "请选择一个本地录音文件。";
    // The reason for the garbage file is taken from WaveFile::open itself, so the test checks that
    // the message is passed on unchanged without fixing its wording.
    const std::string expected = "garbage.wav · " + test::thrownMessage([&] { WaveFile::open(garbage); }) +
                                 "\n\npipe.wav · " + local + "\n\ntiny.wav · 录音文件太短，缺少 WAV 文件头。" +
                                 "\n\nfolder.wav · " + local + "\n\nnull · " + local +
                                 "\n\nmissing.wav · 文件或文件夹不存在。";

    // Into an empty workspace, every file failing: nothing is added or selected, and the workflow stays.
    w.model.importItems(items);
    w.fake.settle();
    EXPECT_EQ(w.model.alert(), expected);
    EXPECT_TRUE(w.model.recordings().empty());
    EXPECT_EQ(w.model.selectedID(), std::nullopt);
    EXPECT_FALSE(w.model.showsFileRenamer());
    EXPECT_EQ(w.inFlight(), 0);

    // Among readable files, which are imported; the batch's alert replaces the call's own refusal.
    w.model.setAlert(std::nullopt);
    const fs::path good = w.wav(rain);
    // Two alerts arise in turn: the two pictures are refused during the call, and the failed read
    // of the tiny file then replaces that message at the merge. The good recording is imported
    // regardless.
    w.model.importItems({w.file("a.jpg", "x"), tiny, good, w.file("b.png", "x")});
    EXPECT_EQ(w.model.alert(), "每批录音可以使用一张封面，请选择一张图片。");
    w.fake.settle();
    EXPECT_EQ(w.model.alert(), "tiny.wav · 录音文件太短，缺少 WAV 文件头。");
    EXPECT_EQ(w.loaded(), (std::vector<std::string>{rain}));

    // A batch without failures leaves the alert as it is.
    w.model.importItems({w.wav(wind)});
    w.fake.settle();
    EXPECT_EQ(w.model.alert(), "tiny.wav · 录音文件太短，缺少 WAV 文件头。");
}

// The switch to renaming needs an empty workspace, a batch made up of UCS names, and no workflow
// chosen by the user. In the rename workflow, a merge fills an empty selection with the first new
// recording but leaves an existing choice alone.
TEST(WorkspaceModelImport, UCSNamesIntoAnEmptyWorkspaceSwitchToTheRenameWorkflow) {
    struct Case {
        std::string name;
        std::vector<std::string> before;  // imported first
        std::function<void(Workspace&)> arrange;
        std::vector<std::string> names;
        bool renamer;
        std::set<std::string> chosen;
    };
    const auto none = [](Workspace&) {};
    const std::vector<Case> cases = {
        {"three UCS names", {}, none, {rain, wind, birds}, true, {rain}},
        {"one plain name among them", {}, none, {rain, plain, birds}, false, {}},
        {"a workspace that held a recording", {plain}, none, {rain, wind, birds}, false, {}},
        {"after the user chose a workflow", {}, [](Workspace& w) { w.model.chooseFileRenamer(false); }, {rain, wind, birds},
         false, {}},
        {"in the rename workflow with nothing chosen", {plain}, [](Workspace& w) { WorkspaceModelAccess::setShowsFileRenamer(w.model, true); },
         {wind, birds}, true, {wind}},
        {"in the rename workflow with a choice made", {plain},
         [](Workspace& w) {
             w.model.chooseFileRenamer(true);
             w.model.setRenameSelection({w.dir / plain});
         },
         {wind, birds}, true, {plain}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        if (!c.before.empty()) {
            w.model.importItems(w.wavs(c.before));
            w.fake.settle();
        }
        // Runs after the earlier recordings are merged and before the new batch starts, so the
        // state it sets is the one the merge finds.
        c.arrange(w);
        w.model.importItems(w.wavs(c.names));
        // Earlier jobs are settled, so the oldest unfinished one is the new batch. Finishing it
        // alone leaves any overview job begun by the merge pending, where the checks below can see
        // it.
        const std::size_t read = w.batches().front();
        w.finish(read);
        EXPECT_EQ(w.model.showsFileRenamer(), c.renamer);
        std::set<std::string> chosen;
        for (const fs::path& id : w.model.renameSelection()) chosen.insert(id.filename().string());
        EXPECT_EQ(chosen, c.chosen);
        // The selection stays on a recording that was there before; only an empty workspace takes
        // the first of the new ones.
        const std::string first = c.before.empty() ? c.names.front() : c.before.front();
        EXPECT_EQ(w.model.selectedID(), w.dir / first);
        // The overview of the selected recording loads only in the cut workflow.
        const bool loads = !c.renamer && c.before.empty();
        EXPECT_EQ(w.model.waveLoading(), loads);
        EXPECT_EQ(w.fake.tasks.live(TaskPool::general), loads ? 1u : 0u);
    }
}

// Checks the panel's request, then what becomes of the answer. The panel is attached to the main
// window only if there is one and it shows no sheet already.
TEST(WorkspaceModelImport, TheImportPanelOffersRecordingsAndImportsWhatIsChosen) {
    struct Case {
        std::string name;
        bool mainWindow;
        bool sheet;
        bool attached;
    };
    const std::vector<Case> cases = {
        {"on the main window", true, false, true},
        {"the main window shows a sheet", true, true, false},
        {"no main window", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace w;
        w.fake.windows.mainWindow = c.mainWindow;
        w.fake.windows.sheet = c.sheet;
        w.model.chooseRecordings();
        ASSERT_EQ(w.fake.panels.openRequests.size(), 1u);
        const OpenPanelRequest& request = w.fake.panels.openRequests[0];
        EXPECT_EQ(request.title, "导入录音");
        EXPECT_EQ(request.confirmButton, "导入");
        EXPECT_TRUE(request.allowsMultiple);
        EXPECT_TRUE(request.choosesFiles);
        EXPECT_FALSE(request.choosesFolders);
        ASSERT_EQ(request.filters.size(), 1u);
        EXPECT_EQ(request.filters[0].name, "录音");
        EXPECT_EQ(request.filters[0].extensions, (std::vector<std::string>{"wav", "wave", "bwf", "rf64", "bw64"}));
        EXPECT_EQ(request.attachedToMainWindow, c.attached);
    }

    // The chosen files are imported as recordings, a workspace file and a picture too: no routing.
    Workspace w;
    w.model.chooseRecordings();
    // Unlike importItems, the panel passes the three files to a single batch. The workspace file
    // and the picture are read as recordings and fail with a line each, and neither the opening
    // nor the cover path is taken.
    w.fake.panels.answerOpen(std::vector<fs::path>{w.wav(rain), w.file("work.quenvale", "{}"), w.file("cover.jpg", "x")});
    EXPECT_EQ(w.inFlight(), 1);
    w.fake.settle();
    EXPECT_EQ(w.loaded(), (std::vector<std::string>{rain}));
    ASSERT_TRUE(w.model.alert());
    EXPECT_TRUE(w.model.alert()->starts_with("work.quenvale · ")) << *w.model.alert();
    EXPECT_NE(w.model.alert()->find("\n\ncover.jpg · "), std::string::npos) << *w.model.alert();

    // Cancelling changes nothing; nor does a panel that ends after the model is gone.
    w.model.chooseRecordings();
    w.fake.panels.answerOpen(std::nullopt);
    // Finished jobs are still counted, so 1 is the earlier batch. It stays the only job because a
    // lone UCS name leads to the rename workflow, where no overview is loaded.
    EXPECT_EQ(w.fake.tasks.jobs().size(), 1u);
    auto gone = std::make_unique<WorkspaceModel>(w.fake.defaults, w.fake.platform());
    gone->chooseRecordings();
    // The panel is still open when its model is destroyed. The answer below must notice that and
    // do nothing, since using the model then would touch freed memory.
    gone.reset();
    w.fake.panels.answerOpen(std::vector<fs::path>{w.wav(wind)});
    EXPECT_EQ(w.fake.tasks.jobs().size(), 1u);
}

// While either state is on, both ways of importing are ignored without an alert. A batch already
// reading is not stopped by it.
TEST(WorkspaceModelImport, NothingIsImportedWhileAWorkspaceOpensOrARenameRuns) {
    const std::vector<std::pair<std::string, std::function<void(WorkspaceModel&, bool)>>> cases = {
        {"opening a workspace", WorkspaceModelAccess::setOpeningWorkspace},
        {"renaming", WorkspaceModelAccess::setRenaming},
    };
    for (const auto& [name, set] : cases) {
        SCOPED_TRACE(name);
        Workspace w;
        set(w.model, true);
        w.model.importItems({w.wav(rain), w.file("work.quenvale", "{}")});
        // Two pictures would normally raise the cover alert, and the call above the workspace
        // alert. Finding no alert shows that the calls end before the items are sorted.
        w.model.importItems({w.file("a.jpg", "x"), w.file("b.jpg", "x")});
        w.model.chooseRecordings();
        w.fake.panels.answerOpen(std::vector<fs::path>{w.wav(wind)});
        EXPECT_EQ(w.model.alert(), std::nullopt);
        EXPECT_TRUE(w.fake.tasks.jobs().empty());
        EXPECT_EQ(w.inFlight(), 0);
        // A batch that started before goes on and is merged.
        set(w.model, false);
        // The recording exists on disk since the refused call, whose arguments were still
        // evaluated. This import starts while the state is off; the state is switched on again
        // before the read runs, so the merge happens under it.
        w.model.importItems({w.dir / rain});
        set(w.model, true);
        w.fake.settle();
        EXPECT_EQ(w.loaded(), (std::vector<std::string>{rain}));
    }
}

}  // namespace
}  // namespace quenvale
