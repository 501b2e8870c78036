/*
 * Checks when the model counts the work as unsaved and how it answers a request to end the
 * program. QuitWorkspace holds a model with real wave files in a temporary folder, on a fake
 * queue, fake panels and fake dialogs. Tests change or save the work, call prepareQuit with a
 * callback that counts agreements, answer whatever question came up and compare the count, the
 * alert and the file. The callback runs only when the program may end, so a count of zero means it
 * keeps running. Settling the fakes lets a save finish; draining just the queue leaves it under
 * way, which the test of a quit during a save relies on.
 */
#include "Quenvale/workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/FaultyFileSystem.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"
#include "support/platform/FakePlatform.h"
#include "support/platform/WorkspaceModelAccess.h"

namespace quenvale {
namespace {

namespace fs = std::filesystem;
using Access = test::WorkspaceModelAccess;

// Two recordings at 1 kHz, a.wav selected, cut in one-second segments, on fakes the test drives;
// quit() asks the model whether the program may end and counts how often it agreed.
struct QuitWorkspace {
    // Each file holds 3000 frames at 1000 Hz, three seconds, so a one-second target gives three
    // segments and the cases have others to move to. The work is left imported but never saved, so
    // a quit straight afterwards finds something to lose.
    QuitWorkspace() {
        model.setTargetUnit(DurationUnit::seconds);
        model.setTarget("1");
        model.setTail("0");
        add("a.wav");
        add("b.wav");
        model.select(dir / "a.wav");
        fake.settle();
    }
    // The recording is put into the model directly, so a case can add one without an import to
    // wait for. The file has to be written first, as it is opened right away.
    void add(const std::string& name) {
        test::simpleWav(2, 1000, 16, 3000).write(dir / name);
        Access::append(model, {test::importedRecording(WaveFile::open(dir / name))});
    }
    // Passing true brings up the panel even when a file is already open, and the panel must have
    // been asked for before it can be answered. A failed write does not throw here; it shows in
    // the model's alert.
    void saveAs(const fs::path& file) {
        model.saveWorkspace(true);
        fake.panels.answerSave(file);
        fake.settle();
    }
    // If the model agrees, quits has gone up by one on return. If it asks instead, the count is
    // unchanged and the question is still waiting in the fake dialogs.
    void quit() {
        model.prepareQuit([this] { ++quits; });
        fake.settle();
    }
    // The reference points into the model's list, so use it before that list changes. An unknown
    // name throws, which keeps a case from carrying on with the wrong recording.
    const WaveFile& wave(const std::string& name) const {
        for (const Recording& r : model.recordings()) {
            if (r.id() == dir / name) return r.wave;
        }
        throw std::logic_error("not loaded: " + name);
    }

    // The folder and both fakes are declared before the model, so they exist when it is built and
    // are destroyed after it.
    test::TempDir dir;
    test::FakePlatform fake;
    test::FaultyFileSystem files;  // where the model writes once a test says so
    WorkspaceModel model{fake.defaults, fake.platform()};
    int quits = 0;
};

TEST(WorkspaceModelQuit, OnlyChangesToTheWorkAreUnsaved) {
    struct Case {
        const char* what;
        std::function<void(QuitWorkspace&)> change;
        bool unsaved;
    };
    // Every row, also in the first group, has to change what a save would write. hasUnsavedWork
    // therefore cannot be a plain comparison of two documents; it has to leave out the parts that
    // only describe the view.
    const std::vector<Case> cases = {
        // Where the user is looking, and how the window shows it.
        {"another recording selected", [](QuitWorkspace& w) { w.model.select(w.dir / "b.wav"); }, false},
        {"another segment", [](QuitWorkspace& w) { w.model.setSegmentIndex(2); }, false},
        {"the cursor moved", [](QuitWorkspace& w) { w.model.player().stop(1500); }, false},
        {"another monitor", [](QuitWorkspace& w) { w.model.changeMonitor(Monitor::pair(1, 1), w.wave("a.wav")); }, false},
        {"another theme", [](QuitWorkspace& w) { w.model.setAppearance(Ink::feishu); }, false},
        {"the naming fields disclosed", [](QuitWorkspace& w) { w.model.setExpandedNaming(true); }, false},
        {"the rename workflow shown, another file chosen there",
         [](QuitWorkspace& w) {
             // Showing the workflow and choosing a file there is still only a view. The later row
             // that starts the same way counts as work because it edits a name.
             w.model.chooseFileRenamer(true);
             w.model.setRenameSelection({w.dir / "b.wav"});
         },
         false},
        // The work itself.
        {"the segment length", [](QuitWorkspace& w) { w.model.setTarget("2"); }, true},
        {"its unit", [](QuitWorkspace& w) { w.model.setTargetUnit(DurationUnit::minutes); }, true},
        {"the short tail", [](QuitWorkspace& w) { w.model.setTail("3"); }, true},
        {"a segment deleted", [](QuitWorkspace& w) { w.model.edit(ClipCommand::delete_); }, true},
        {"a mode", [](QuitWorkspace& w) { w.model.setMode(RecordingMode::renameOnly); }, true},
        {"a naming field",
         [](QuitWorkspace& w) {
             // Starts from the current fields, so just the sound name differs from what was saved.
             UCSNaming naming = w.model.naming();
             naming.fxName = "Rain";
             w.model.setNaming(naming);
         },
         true},
        {"a custom segment name",
         [](QuitWorkspace& w) {
             const Recording& a = *w.model.selected();
             w.model.setSegmentName("雨声", w.model.segments(a)->at(0), a.id());
         },
         true},
        {"a pending file name",
         [](QuitWorkspace& w) {
             w.model.chooseFileRenamer(true);
             w.model.editFileNames(UCSFileField::stem, "第一条");
         },
         true},
        {"a recording removed", [](QuitWorkspace& w) { w.model.remove(w.dir / "b.wav"); }, true},
        {"a recording added", [](QuitWorkspace& w) { w.add("c.wav"); }, true},
        {"the cover",
         [](QuitWorkspace& w) {
             Access::setBatchArtwork(w.model, WaveArtwork(test::makePng(test::quarters(4, 4, test::red, test::green,
                                                                                       test::blue, test::white))),
                                     "封面.png");
         },
         true},
        {"the output folder", [](QuitWorkspace& w) { Access::setOutputFolder(w.model, w.dir / "导出"); }, true},
        // Nothing left to lose.
        {"every recording removed",
         [](QuitWorkspace& w) {
             // Removing b.wav alone counts as unsaved work. Once a.wav is gone too the workspace
             // is empty and there is nothing to ask about, although the saved file still lists
             // both.
             w.model.remove(w.dir / "a.wav");
             w.model.remove(w.dir / "b.wav");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuitWorkspace w;
        ASSERT_TRUE(w.model.hasUnsavedWork()) << "imported and never saved";
        w.saveAs(w.dir / "w.quenvale");
        ASSERT_EQ(w.model.alert(), std::nullopt);
        EXPECT_FALSE(w.model.hasUnsavedWork()) << "right after the save";
        const WorkspaceDocument saved(w.model);
        c.change(w);
        w.fake.settle();
        // Guards the rows that expect false: a change without any effect would pass the next check
        // as well.
        EXPECT_NE(WorkspaceDocument(w.model), saved) << "a save would write something else";
        EXPECT_EQ(w.model.hasUnsavedWork(), c.unsaved);
    }
}

TEST(WorkspaceModelQuit, QuitsAtOnceWithNothingToLoseAndAsksOtherwise) {
    struct Case {
        const char* what;
        std::function<void(QuitWorkspace&)> setUp;
        bool asks;
    };
    const std::vector<Case> cases = {
        {"nothing loaded",
         [](QuitWorkspace& w) { Access::assignRecordings(w.model, {}); },
         false},
        {"imported, never saved", [](QuitWorkspace&) {}, true},
        {"right after a save", [](QuitWorkspace& w) { w.saveAs(w.dir / "w.quenvale"); }, false},
        {"right after an open",
         [](QuitWorkspace& w) {
             w.saveAs(w.dir / "w.quenvale");
             // Saved last with other work than the file opened.
             w.model.setTarget("2");
             // The last save now holds a target of 2 and w.quenvale one of 1. Opening w.quenvale
             // must also replace what counts as saved, or the quit would compare with the wrong
             // file and ask.
             w.saveAs(w.dir / "other.quenvale");
             w.model.openWorkspace(w.dir / "w.quenvale");
             w.fake.dialogs.answer(1);
             w.fake.settle();
             // A failing ASSERT leaves only this lambda; the test itself goes on with its own
             // checks.
             ASSERT_EQ(w.model.status(), "已打开「w」");
         },
         false},
        {"changed after an open",
         [](QuitWorkspace& w) {
             w.saveAs(w.dir / "w.quenvale");
             w.model.openWorkspace(w.dir / "w.quenvale");
             w.fake.dialogs.answer(1);
             w.fake.settle();
             w.model.setTail("4");
         },
         true},
        {"a failed save",
         [](QuitWorkspace& w) {
             // The folder "missing" was never created, so the write fails. Clearing the alert
             // afterwards leaves just the question whether a failed save is wrongly taken for a
             // good one.
             w.saveAs(w.dir / "missing" / "w.quenvale");
             ASSERT_TRUE(w.model.alert());
             w.model.setAlert(std::nullopt);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuitWorkspace w;
        c.setUp(w);
        // The set-up can raise questions of its own, as the rows that open a file do, so only
        // requests added by the quit are counted.
        const std::size_t asked = w.fake.dialogs.requests.size();
        w.quit();
        // Asking and agreeing exclude each other: either one new request and no quit, or no
        // request and one quit.
        EXPECT_EQ(w.fake.dialogs.requests.size() - asked, c.asks ? 1u : 0u);
        EXPECT_EQ(w.quits, c.asks ? 0 : 1);
    }
}

TEST(WorkspaceModelQuit, TheQuestionNamesItsCancellingChoice) {
    QuitWorkspace w;
    w.quit();
    ASSERT_EQ(w.fake.dialogs.requests.size(), 1u);
    const ConfirmationRequest& request = w.fake.dialogs.requests[0];
    EXPECT_EQ(request.message, "退出前保存工作台吗？");
    EXPECT_EQ(request.informative, "尚未保存的修改将会丢失。");
    EXPECT_EQ(request.buttons, (std::vector<std::string>{"保存", "不保存", "取消"}));
    // Both numbers are indices into the buttons above: 1 is 不保存, which gives up the changes, and 2
    // is 取消. The answers in the next test use the same numbering.
    EXPECT_EQ(request.destructiveButton, 1u);
    EXPECT_EQ(request.cancelButton, 2u);
    EXPECT_TRUE(request.attachedToMainWindow);

    // While it is shown, quitting again asks nothing more.
    w.quit();
    EXPECT_EQ(w.fake.dialogs.requests.size(), 1u);
    EXPECT_EQ(w.quits, 0);
}

TEST(WorkspaceModelQuit, EachAnswerQuitsOnlyWhenNothingIsLost) {
    struct Case {
        const char* what;
        // May be left empty; the loop checks it first, because calling an empty std::function
        // throws.
        std::function<void(QuitWorkspace&)> setUp;  // before quitting
        std::function<void(QuitWorkspace&)> answer;
        int quits;
        std::optional<std::string> alert;
        std::optional<std::string> written;  // the file that holds the work afterwards
    };
    // Leaves an open file with a target of 1 and a model with a target of 2, so a file written on
    // quitting can be told from the earlier one.
    const auto withFile = [](QuitWorkspace& w) {
        w.saveAs(w.dir / "w.quenvale");
        w.model.setTarget("2");
    };
    const auto save = [](QuitWorkspace& w) { w.fake.dialogs.answer(0); };
    // In the last row 保存 is chosen while an import counts as running: the save is turned down with
    // an alert, and the quit is given up with it.
    const std::vector<Case> cases = {
        {"不保存", {}, [](QuitWorkspace& w) { w.fake.dialogs.answer(1); }, 1, std::nullopt, std::nullopt},
        {"取消", {}, [](QuitWorkspace& w) { w.fake.dialogs.answer(2); }, 0, std::nullopt, std::nullopt},
        {"Escape or closing the question", {}, [](QuitWorkspace& w) { w.fake.dialogs.dismiss(); }, 0, std::nullopt,
         std::nullopt},
        {"保存 into the open file", withFile, save, 1, std::nullopt, "w.quenvale"},
        {"保存 through the panel",
         {},
         [](QuitWorkspace& w) {
             // No file is open yet, so 保存 leads to the panel, and the quit has to wait until that
             // is answered and the file written.
             w.fake.dialogs.answer(0);
             w.fake.settle();
             ASSERT_EQ(w.fake.panels.saveRequests.size(), 1u);
             EXPECT_EQ(w.fake.panels.saveRequests[0].defaultName, "录音工作台.quenvale");
             EXPECT_EQ(w.quits, 0) << "not before the save has ended";
             w.fake.panels.answerSave(w.dir / "新.quenvale");
         },
         1, std::nullopt, "新.quenvale"},
        {"保存, the panel cancelled",
         {},
         [](QuitWorkspace& w) {
             w.fake.dialogs.answer(0);
             w.fake.panels.answerSave(std::nullopt);
         },
         0, std::nullopt, std::nullopt},
        {"保存, the write failing",
         [&withFile](QuitWorkspace& w) {
             // The first save must run before the failing file system is put in. It gives the
             // model a file to write to, so 保存 goes straight to the write that fails.
             withFile(w);
             w.files.fail(FileSystem::Operation::createExclusive, 0, EROFS);
             Access::setWorkspaceFiles(w.model, w.files);
         },
         save, 0, "「w.quenvale」磁盘是只读的。", std::nullopt},
        {"保存 while an import reads", [](QuitWorkspace& w) { Access::setImportsInFlight(w.model, 1); }, save, 0,
         "工作台正在读写文件。", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuitWorkspace w;
        if (c.setUp) c.setUp(w);
        // Read after the set-up, since a save made there leaves a status of its own.
        const std::optional<std::string> status = w.model.status();
        w.quit();
        ASSERT_EQ(w.fake.dialogs.waiting.size(), 1u);
        c.answer(w);
        w.fake.settle();
        EXPECT_EQ(w.quits, c.quits);
        EXPECT_EQ(w.model.alert(), c.alert);
        EXPECT_TRUE(w.fake.dialogs.waiting.empty());
        if (c.written) {
            EXPECT_EQ(w.model.workspaceURL(), w.dir / *c.written);
            // Read back from disk, so the check covers what was really written, such as the target
            // of 2 set after the first save.
            const WorkspaceDocument::Loaded loaded = WorkspaceDocument::read(w.dir / *c.written);
            EXPECT_EQ(loaded.document, WorkspaceDocument(w.model)) << "the work as it was when quitting";
            EXPECT_FALSE(w.model.hasUnsavedWork());
        } else {
            // A failed write takes the line of an earlier save with it; nothing else touches the status.
            const bool earlierSaveTaken = c.alert && status == WorkspaceModel::workspaceSavedStatus;
            EXPECT_EQ(w.model.status(), earlierSaveTaken ? std::nullopt : status) << "no save was reported";
        }
        if (c.quits == 0) {
            // Still running: the next quit asks again.
            w.model.setAlert(std::nullopt);
            // With the pretended import ended and the alert cleared, only unsaved work decides
            // what the second quit does.
            Access::setImportsInFlight(w.model, 0);
            w.quit();
            EXPECT_EQ(w.fake.dialogs.waiting.size(), w.model.hasUnsavedWork() ? 1u : 0u);
        }
    }
}

TEST(WorkspaceModelQuit, AQuitWhileASaveRunsWaitsForItsOutcome) {
    struct Case {
        const char* what;
        std::function<void(QuitWorkspace&)> meanwhile;  // after the quit, before the write
        bool fails;
        int quits;
        bool asks;
        std::optional<std::string> alert;
    };
    const std::vector<Case> cases = {
        {"the file written", {}, false, 1, false, std::nullopt},
        {"the file written, the work changed meanwhile", [](QuitWorkspace& w) { w.model.setTarget("2"); }, false, 0, true,
         std::nullopt},
        {"the write failing", {}, true, 0, false, "「w.quenvale」磁盘是只读的。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QuitWorkspace w;
        if (c.fails) {
            w.files.fail(FileSystem::Operation::createExclusive, 0, EROFS);
            Access::setWorkspaceFiles(w.model, w.files);
        }
        // Started step by step, because saveAs would settle the fakes and end the save before the
        // quit could be requested.
        w.model.saveWorkspace(true);
        w.fake.panels.answerSave(w.dir / "w.quenvale");
        w.model.prepareQuit([&w] { ++w.quits; });
        // The ten tells the two callbacks apart: quits would be 11 if both ran and 10 if this one
        // replaced the first.
        w.model.prepareQuit([&w] { w.quits += 10; });  // asked again while waiting: nothing more
        // The save has already begun, so the file gets the target of 1 while the model moves on to
        // 2. The finished save then leaves something unsaved, and the waiting quit turns into a
        // question.
        if (c.meanwhile) c.meanwhile(w);
        w.fake.queue.drain();
        ASSERT_TRUE(w.model.savingWorkspace());
        EXPECT_EQ(w.quits, 0) << "not before the save has ended";
        EXPECT_TRUE(w.fake.dialogs.requests.empty()) << "nothing to ask before the save has ended";

        w.fake.settle();
        EXPECT_EQ(w.quits, c.quits);
        // A failed write raises no question of its own: the alert tells of it and the waiting quit
        // is dropped.
        EXPECT_EQ(w.fake.dialogs.requests.size(), c.asks ? 1u : 0u);
        EXPECT_EQ(w.model.alert(), c.alert);
        if (c.fails) {
            // Still running with the work in place: the next quit asks.
            w.model.setAlert(std::nullopt);
            w.quit();
            EXPECT_EQ(w.fake.dialogs.requests.size(), 1u);
            EXPECT_EQ(w.quits, 0);
        }
    }
}

TEST(WorkspaceModelQuit, AGoneModelIgnoresTheAnswer) {
    // Declared outside the inner block, so the dialogs and the count are still there once the
    // model has been destroyed.
    test::FakePlatform fake;
    test::TempDir dir;
    int quits = 0;
    {
        WorkspaceModel model(fake.defaults, fake.platform());
        test::simpleWav(1, 1000, 16, 1000).write(dir / "a.wav");
        Access::append(model, {test::importedRecording(WaveFile::open(dir / "a.wav"))});
        // The recording was never saved, so the model asks instead of agreeing, and its question
        // is still open when the block ends.
        model.prepareQuit([&] { ++quits; });
    }
    // With the model alive, button 1 would let the program end. Now the answer must reach neither
    // the destroyed model nor the callback.
    fake.dialogs.answer(1);
    EXPECT_EQ(quits, 0);
}

}  // namespace
}  // namespace quenvale
