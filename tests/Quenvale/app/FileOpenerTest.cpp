/*
 * Checks how paths handed to the program, from its command line or by a second start, turn into
 * loaded recordings or an opened workspace. Arguments are first made absolute; the opener then
 * passes them to the rig's model, whose recordings, workspace path and alert the tests read back.
 * Workspace files come from a separate saver rig, so the rig under test starts without that
 * workspace. Work queued by an open has to be run with runTasks() or waitUntil() before its result
 * is checked. The later tests cover what holds an open back: unsaved work, a running recovery and
 * a running rename.
 */
#include "Quenvale/app/QuenvaleFileOpener.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include <QAbstractButton>
#include <QAction>
#include <QMessageBox>
#include <QTest>

#include "QuenvaleCore/export/OriginalFileRenamer.h"
#include "support/CrashRun.h"
#include "support/WavBuilder.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"

namespace quenvale {
namespace {

using test::InterfaceRig;
using Access = test::WorkspaceModelAccess;

// A workspace file saved from a rig with one recording.
std::filesystem::path savedWorkspace(InterfaceRig& rig, const std::string& name) {
    // saveWorkspace(true) asks for a path through the save panel, so the answer has to follow it,
    // and the file can be relied on only after runTasks() has run the save.
    rig.model().select(rig.addRecording("in-workspace.wav").url);
    rig.model().saveWorkspace(true);
    const std::filesystem::path file = rig.path(name);
    rig.fake.panels.answerSave(file);
    rig.runTasks();
    return file;
}

TEST(FileOpener, CommandLineArgumentsBecomeAbsolutePathsInOrder) {
    // Five arguments give four paths: the empty one is dropped, an absolute one ignores the
    // folder, and "." and ".." are resolved, so "../up/c.WAV" from /home/r/rec becomes
    // /home/r/up/c.WAV. The case of the extension is kept.
    const auto files = filesFromArguments({"b.wav", "/x/./a.wav", "", "../up/c.WAV", "d/../e.quenvale"}, "/home/r/rec");
    EXPECT_EQ(files, (std::vector<std::filesystem::path>{"/home/r/rec/b.wav", "/x/a.wav", "/home/r/up/c.WAV",
                                                         "/home/r/rec/e.quenvale"}));
}

TEST(FileOpener, AWorkspaceFileComesAlone) {
    InterfaceRig saver;
    const std::filesystem::path workspace = savedWorkspace(saver, "批次.quenvale");

    InterfaceRig rig;
    test::simpleWav().write(rig.path("other.wav"));
    rig.opener().open({workspace, rig.path("other.wav")});
    rig.runTasks();
    EXPECT_EQ(rig.alertText(), QStringLiteral("请单独打开一个工作台文件。"));
    EXPECT_TRUE(rig.model().recordings().empty()) << "neither is opened";

    // The refusal's alert is cleared first, so any text printed by a failure below belongs to the
    // second open.
    rig.model().setAlert(std::nullopt);
    rig.opener().open({workspace});
    rig.runTasks();
    EXPECT_EQ(rig.model().workspaceURL(), workspace) << rig.model().alert().value_or("");
    EXPECT_EQ(rig.loadedNames(), std::vector<std::string>{"in-workspace.wav"});
}

TEST(FileOpener, UnreadableFilesAreReportedWithoutAHang) {
    // The start is put off so that useThreads() is called before start().
    InterfaceRig rig(InterfaceRig::Start::later);
    rig.useThreads();
    rig.start();
    test::simpleWav().write(rig.path("good.wav"));
    std::filesystem::create_directory(rig.path("a folder.wav"));
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so an import that simply opened each path would never end.
    ASSERT_EQ(::mkfifo(rig.path("pipe.wav").c_str(), 0600), 0);
    rig.opener().open({rig.path("missing.wav"), rig.path("a folder.wav"), rig.path("pipe.wav"), rig.path("good.wav")});
    // Both conditions count: the import has to be over and its alert shown, or the checks below
    // could read a half-finished result.
    ASSERT_TRUE(rig.waitUntil([&] { return !rig.model().importing() && !rig.alertText().isEmpty(); }, 20))
        << "a FIFO among the files must not keep the import waiting";
    EXPECT_EQ(rig.loadedNames(), std::vector<std::string>{"good.wav"});
    const QString alert = rig.alertText();
    // One alert has to name all three failures, while the good file among them still loads and is
    // not mentioned.
    for (const char* name : {"missing.wav", "a folder.wav", "pipe.wav"})
        EXPECT_TRUE(alert.contains(QString::fromUtf8(name))) << name << " in " << alert.toStdString();
    EXPECT_FALSE(alert.contains(QStringLiteral("good.wav")));
}

TEST(FileOpener, AWorkspaceHandedToTheOpenWindowReplacesItsWorkOnlyWhenTheUserSaysSo) {
    InterfaceRig saver;
    const std::filesystem::path workspace = savedWorkspace(saver, "b.quenvale");
    struct Case {
        const char* what;
        std::function<void(QMessageBox*)> answer;
        bool opens;
    };
    // Three of the four answers keep the current work; Return is among them because the default
    // button is 取消, so a hasty Enter replaces nothing.
    const std::vector<Case> cases = {
        {"取消, the default", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"closing the question", [](QMessageBox* box) { InterfaceRig::closeLikeTheWindowManager(box); }, false},
        {"打开", [](QMessageBox* box) { InterfaceRig::button(box, QStringLiteral("打开"))->click(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own rig, since the accepted one replaces the recordings. Real
        // dialogs give a QMessageBox that can take keys, clicks and a close.
        InterfaceRig rig;
        rig.useRealDialogs();
        rig.model().select(rig.addRecording("current.wav").url);
        rig.processEvents();
        // As a second start hands it over.
        rig.opener().open({workspace});
        rig.processEvents();
        QMessageBox* box = rig.question();
        ASSERT_NE(box, nullptr);
        // The question shows the file's name without its extension: "b.quenvale" is asked about as
        // 「b」.
        EXPECT_EQ(box->text(), QStringLiteral("打开「b」？"));
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        c.answer(box);
        rig.runTasks();
        EXPECT_EQ(rig.question(), nullptr) << "answered";
        EXPECT_EQ(rig.loadedNames(), std::vector<std::string>{c.opens ? "in-workspace.wav" : "current.wav"});
        // current.wav was never saved to a workspace, so a declined open leaves no workspace path
        // at all.
        EXPECT_EQ(rig.model().workspaceURL(), c.opens ? std::optional(workspace) : std::nullopt);
    }
}

// A workspace named on the command line of a start that finds a rename of its recording killed
// part way: the window is busy while the recovery runs, and the workspace opens once the recording
// is back under its name, after the report of what was put back.
TEST(FileOpener, AWorkspaceOfTheCommandLineOpensOnceTheRecoveryHasPutItsRecordingBack) {
    InterfaceRig saver;
    const WaveFile take = saver.addRecording("take.wav");
    saver.model().select(take.url);
    saver.model().saveWorkspace(true);
    const std::filesystem::path workspace = saver.path("批次.quenvale");
    saver.fake.panels.answerSave(workspace);
    saver.runTasks();
    ASSERT_EQ(saver.model().workspaceURL(), workspace);
    // Killed once the file has its new name, before the folder is synchronised and the journal ends.
    ASSERT_TRUE(test::killedBefore(FileSystem::Operation::syncFolder, 2, [&](FileSystem& files) {
        OriginalFileRenamer::apply({FileRename(take, "moved.wav")}, {}, files);
    }));
    // The old name being gone proves that the rename had reached the disk, so the next start
    // really has something to put back.
    ASSERT_FALSE(std::filesystem::exists(take.url));

    InterfaceRig rig;
    EXPECT_TRUE(rig.model().recovering());
    EXPECT_FALSE(rig.action(MenuCommand::openWorkspace)->isEnabled());
    rig.opener().open({workspace});
    rig.processEvents();
    // The open request is held while the recovery runs: handling events alone neither begins to
    // open the workspace nor raises an alert.
    EXPECT_FALSE(rig.model().openingWorkspace());
    EXPECT_EQ(rig.alertText(), QString());

    rig.runTasks();
    EXPECT_EQ(rig.alertText(), QString::fromStdString("上次中断的改名已撤回，以下录音已恢复原名：\n" +
                                                      saver.path("moved.wav").string() + " → take.wav"));
    // The workspace was saved with the recording as take.wav, so loading it under that name
    // depends on the recovery having finished first.
    EXPECT_EQ(rig.model().workspaceURL(), workspace);
    EXPECT_EQ(rig.loadedNames(), std::vector<std::string>{"take.wav"});
    EXPECT_TRUE(rig.action(MenuCommand::openWorkspace)->isEnabled());
}

TEST(FileOpener, IgnoredWhileARenameRuns) {
    InterfaceRig rig;
    test::simpleWav().write(rig.path("late.wav"));
    // Only the model's renaming state is set; no file is renamed. It stays set through runTasks(),
    // so the check covers an open requested and processed during a rename.
    Access::setRenaming(rig.model(), true);
    rig.opener().open({rig.path("late.wav")});
    rig.runTasks();
    EXPECT_TRUE(rig.model().recordings().empty());
}

}  // namespace
}  // namespace quenvale
