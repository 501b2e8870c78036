/*
 * Checks when a quit closes the window at once, waits, asks or is refused. Most cases run through
 * both the menu command and the window's close button, which have to behave alike. A rename
 * refuses the quit, an export is cancelled and cleaned up first, and a running save is awaited;
 * otherwise unsaved work brings up a question whose answer decides. QuitRig supplies a loaded
 * recording and real message boxes, and its question() runs pending tasks before looking for a
 * box, so a save started by an answer has run by the time the result is checked.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>

#include <QAbstractButton>
#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/workbench/MenuCommands.h"
#include "SlowDiskRig.h"
#include "support/FaultyFileSystem.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"

namespace quenvale {
namespace {

using test::InterfaceRig;
using Access = test::WorkspaceModelAccess;
using namespace std::chrono_literals;

// The names in a folder, hidden ones included.
std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting makes front() and whole-list comparisons
    // repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Quit, RefusedWhileARenameRuns) {
    InterfaceRig rig;
    Access::setRenaming(rig.model(), true);
    rig.processEvents();
    // The unary plus turns each captureless lambda into a plain function pointer. Two lambdas have
    // different types, and the braced list needs one common type.
    for (auto quit : {+[](InterfaceRig& r) { r.action(MenuCommand::quit)->trigger(); },
                      +[](InterfaceRig& r) { r.window().close(); }}) {
        quit(rig);
        rig.processEvents();
        EXPECT_TRUE(rig.window().isVisible());
        EXPECT_EQ(rig.alertText(), QStringLiteral("正在改名，请等改名完成后再退出。"));
        // Clearing the alert makes the second way of quitting raise its own, rather than pass on
        // the first one's.
        rig.model().setAlert(std::nullopt);
        rig.processEvents();
    }
    // The same command closes the window once the state is cleared, so it was the rename alone
    // that held it back.
    Access::setRenaming(rig.model(), false);
    rig.processEvents();
    rig.action(MenuCommand::quit)->trigger();
    rig.processEvents();
    EXPECT_FALSE(rig.window().isVisible());
}

TEST(Quit, WhileExportingCancelsAndClosesAfterTheCleanUp) {
    InterfaceRig rig(InterfaceRig::Start::later);
    rig.useThreads();
    rig.start();
    // Enough audio that the export is still writing when the user quits.
    const WaveFile wave = rig.addRecording("long.wav", 240, 2, 48000);
    rig.nameForExport(wave.url);
    rig.model().setTarget("1");
    const std::filesystem::path out = rig.folder() / "out";
    std::filesystem::create_directory(out);
    rig.model().export_(true, out);
    ASSERT_TRUE(rig.model().exporting());
    // Waiting for the first entry in the folder makes the quit land in the middle of the export,
    // when there is something on disk to clean up.
    ASSERT_TRUE(rig.waitUntil([&] { return !entries(out).empty(); })) << "the batch's hidden folder";
    // rfind() with position 0 can match only at the start, so a result of 0 means that the name
    // begins with this prefix.
    ASSERT_EQ(entries(out).front().rfind(".Quenvale-", 0), 0u) << entries(out).front();

    rig.action(MenuCommand::quit)->trigger();
    EXPECT_TRUE(rig.window().isVisible()) << "not before the export has cleaned up";
    EXPECT_TRUE(rig.model().cancelling());
    // The recording was never saved: once the export is gone, the question comes.
    ASSERT_TRUE(rig.waitUntil([&] { return !rig.model().exporting() && !rig.fake.dialogs.waiting.empty(); }));
    EXPECT_EQ(rig.fake.dialogs.requests.back().message, WorkspaceModel::quitQuestion);
    EXPECT_TRUE(rig.window().isVisible());
    rig.fake.dialogs.answer(1);
    ASSERT_TRUE(rig.waitUntil([&] { return !rig.window().isVisible(); }));
    EXPECT_FALSE(rig.model().exporting());
    EXPECT_EQ(rig.model().status(), std::optional<std::string>("已取消导出"));
    EXPECT_EQ(entries(out), std::vector<std::string>{}) << "nothing of the batch, and no hidden folder, is left";
}

// The two ways out of the program.
struct Way {
    const char* what;
    void (*quit)(InterfaceRig&);
};
const Way ways[] = {
    {"退出 (Ctrl+Q)", [](InterfaceRig& r) { r.action(MenuCommand::quit)->trigger(); }},
    {"the window's close button", [](InterfaceRig& r) { InterfaceRig::closeLikeTheWindowManager(&r.window()); }},
};

// A rig whose questions are the program's own message boxes, with one recording loaded.
struct QuitRig {
    QuitRig() {
        rig.useRealDialogs();
        rig.model().select(rig.addRecording("a.wav").url);
        rig.processEvents();
    }
    void saveAs(const std::string& name) {
        rig.model().saveWorkspace(true);
        rig.fake.panels.answerSave(rig.path(name));
        rig.runTasks();
        // A failed ASSERT returns from this function only, not from the test that called it.
        ASSERT_EQ(rig.model().alert(), std::nullopt);
    }
    // The question of the window, once it shows (and a save it asked for has run).
    QMessageBox* question() {
        rig.runTasks();
        return rig.question();
    }
    // Declared before the rig because members are destroyed in reverse order: the model that may
    // be writing through this file system goes first.
    test::FaultyFileSystem files;  // where the model writes once a test says so
    InterfaceRig rig;
};

TEST(Quit, WithNothingToLoseTheWindowClosesAtOnce) {
    struct Case {
        const char* what;
        std::function<void(QuitRig&)> setUp;
    };
    const std::vector<Case> cases = {
        {"nothing loaded", [](QuitRig& q) { Access::assignRecordings(q.rig.model(), {}); }},
        {"right after a save", [](QuitRig& q) { q.saveAs("w.quenvale"); }},
        {"right after an open",
         [](QuitRig& q) {
             q.saveAs("w.quenvale");
             // The changed tail makes the work unsaved, so the open has to ask. It also proves the
             // load: the tail goes from "3" back to the "10" that was saved.
             q.rig.model().setTail("3");
             q.rig.model().openWorkspace(q.rig.path("w.quenvale"));
             QMessageBox* open = q.question();
             ASSERT_NE(open, nullptr);
             InterfaceRig::button(open, QStringLiteral("打开"))->click();
             q.rig.runTasks();
             ASSERT_EQ(q.rig.model().tail(), "10");
         }},
    };
    for (const Way& way : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.what) + ", " + c.what);
            // A fresh rig for each pair of way and case, since a successful quit closes the
            // window.
            QuitRig q;
            c.setUp(q);
            way.quit(q.rig);
            EXPECT_EQ(q.question(), nullptr);
            EXPECT_FALSE(q.rig.window().isVisible());
        }
    }
}

TEST(Quit, WithUnsavedWorkTheWindowAsksAndClosesOnlyWhenNothingIsLost) {
    struct Case {
        const char* what;
        bool hasFile;  // saved once before the work changed
        std::function<void(QuitRig&, QMessageBox*)> answer;
        bool closes;
        QString alert;
        // Null for the cases that leave no file to read back; they omit the member and the check
        // is skipped.
        const char* written = nullptr;  // the file that holds the work afterwards
    };
    const auto click = [](const char* text) {
        // The inner lambda copies only the pointer, which stays valid because the callers pass
        // string literals.
        return [text](QuitRig&, QMessageBox* box) { InterfaceRig::button(box, QString::fromUtf8(text))->click(); };
    };
    const std::vector<Case> cases = {
        {"保存 into its file", true, click("保存"), true, {}, "w.quenvale"},
        {"保存 through the save panel", false,
         [](QuitRig& q, QMessageBox* box) {
             InterfaceRig::button(box, QStringLiteral("保存"))->click();
             q.rig.processEvents();
             // The click only opens the panel. The window has to stay until the panel is answered
             // and the file written, which happens when the loop below next calls question().
             ASSERT_EQ(q.rig.fake.panels.waitingSave.size(), 1u);
             EXPECT_EQ(q.rig.fake.panels.saveRequests.back().defaultName, "录音工作台.quenvale");
             EXPECT_TRUE(q.rig.window().isVisible()) << "not before the save has ended";
             q.rig.fake.panels.answerSave(q.rig.path("新.quenvale"));
         },
         true, {}, "新.quenvale"},
        {"保存, the save panel cancelled", false,
         [](QuitRig& q, QMessageBox* box) {
             InterfaceRig::button(box, QStringLiteral("保存"))->click();
             q.rig.processEvents();
             q.rig.fake.panels.answerSave(std::nullopt);
         },
         false, {}},
        {"保存, the write failing", true,
         [](QuitRig& q, QMessageBox* box) {
             // The fault is set up after the first save has gone through the normal file system,
             // so w.quenvale exists and only the save asked for by the quit fails.
             q.files.fail(FileSystem::Operation::createExclusive, 0, EROFS);
             Access::setWorkspaceFiles(q.rig.model(), q.files);
             InterfaceRig::button(box, QStringLiteral("保存"))->click();
         },
         false, QStringLiteral("「w.quenvale」磁盘是只读的。")},
        {"不保存", false, click("不保存"), true, {}},
        {"取消", false, click("取消"), false, {}},
        {"Escape", false, [](QuitRig&, QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false, {}},
        {"closing the question", false,
         [](QuitRig&, QMessageBox* box) { InterfaceRig::closeLikeTheWindowManager(box); }, false, {}},
    };
    for (const Way& way : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.what) + ", " + c.what);
            QuitRig q;
            if (c.hasFile) q.saveAs("w.quenvale");
            // Naming the recording after the optional first save leaves unsaved work in every
            // case. The name also tells the saves apart: finding 雨声 in the file shows that the
            // quit's save wrote it, not the earlier one.
            q.rig.nameForExport(q.rig.path("a.wav"), "雨声");
            way.quit(q.rig);
            QMessageBox* box = q.question();
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(q.rig.window().isVisible());
            EXPECT_EQ(box->text(), QStringLiteral("退出前保存工作台吗？"));
            EXPECT_EQ(box->informativeText(), QStringLiteral("尚未保存的修改将会丢失。"));
            EXPECT_EQ(box->windowModality(), Qt::WindowModal);
            // Return saves and Escape cancels, so neither key discards the work; that takes the
            // separate 不保存 button, marked as destructive.
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), InterfaceRig::button(box, QStringLiteral("保存")));
            EXPECT_EQ(box->escapeButton(), InterfaceRig::button(box, QStringLiteral("取消")));
            EXPECT_EQ(box->buttonRole(InterfaceRig::button(box, QStringLiteral("不保存"))), QMessageBox::DestructiveRole);

            c.answer(q, box);
            // question() first runs the pending tasks, so a save begun by the answer is finished
            // before the window, alert and file are checked.
            EXPECT_EQ(q.question(), nullptr) << "answered";
            EXPECT_EQ(q.rig.window().isVisible(), !c.closes);
            EXPECT_EQ(q.rig.alertText(), c.alert);
            if (c.written) {
                const WorkspaceDocument::Loaded saved = WorkspaceDocument::read(q.rig.path(c.written));
                ASSERT_EQ(saved.recordings.size(), 1u);
                EXPECT_EQ(saved.recordings[0].naming.fxName, "雨声");
            }
            if (c.closes) continue;
            // Still running with the work in place; the next quit asks again.
            EXPECT_EQ(q.rig.model().recordings().size(), 1u);
            q.rig.model().setAlert(std::nullopt);
            // Puts the real file system back after the failing write and, with the alert cleared,
            // gives the second quit the same starting point in each case that stayed open.
            Access::setWorkspaceFiles(q.rig.model(), FileSystem::posix());
            way.quit(q.rig);
            box = q.question();
            ASSERT_NE(box, nullptr);
            InterfaceRig::button(box, QStringLiteral("不保存"))->click();
            q.rig.processEvents();
            EXPECT_FALSE(q.rig.window().isVisible());
        }
    }
}

TEST(Quit, WhileASaveRunsItWaitsForTheOutcome) {
    struct Case {
        const char* what;
        // The errno value the save fails with; 0 lets it succeed.
        int error;
        bool closes;
        QString alert;
    };
    const Case cases[] = {
        {"written: the window closes without a question", 0, true, QString()},
        {"failed: the window stays and says why", EIO, false, QStringLiteral("「外景.quenvale」读写磁盘时发生输入输出错误。")},
    };
    for (const Way& way : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.what) + ", " + c.what);
            // The delay keeps the save running long enough for the quit to arrive during it; the
            // check of savingWorkspace() below confirms that it did.
            test::SlowDiskRig slow(300ms, c.error);
            InterfaceRig& rig = slow.rig;
            slow.pressCtrlS();
            ASSERT_TRUE(rig.model().savingWorkspace());
            way.quit(rig);
            rig.processEvents();
            EXPECT_TRUE(rig.window().isVisible()) << "not before the save has ended";
            ASSERT_TRUE(slow.waitForTheSave());
            // The outcome reaches the window through the event loop, so events are handled once
            // more after the save before the window is checked.
            rig.processEvents();
            EXPECT_EQ(rig.window().isVisible(), !c.closes);
            EXPECT_EQ(rig.alertText(), c.alert);
            // Holds for the failure too: the quit is dropped and the alert explains why, with no
            // question about saving on top.
            EXPECT_TRUE(rig.fake.dialogs.requests.empty()) << "nothing to ask";
        }
    }
}

}  // namespace
}  // namespace quenvale
