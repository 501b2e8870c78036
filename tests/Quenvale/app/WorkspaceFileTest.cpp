/*
 * Runs saving, opening and importing again through a window: menu commands, keys and dropped files
 * go in, and the alert, the status line, the segment table and the file on disk are what gets
 * checked. The first tests let queued work finish with runTasks. Those on a slow disk use
 * SlowDiskRig, whose saves run on the program's own threads, so there a test looks at the model
 * right after the key press and then waits for the save or closes the window.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include <QAction>
#include <QEvent>
#include <QListView>
#include <QTimer>
#include <QUrl>

#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/cut/SegmentTable.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/workbench/MenuCommands.h"
#include "SlowDiskRig.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"

namespace quenvale {
namespace {

using test::InterfaceRig;
using Access = test::WorkspaceModelAccess;
using namespace std::chrono_literals;

QUrl fileUrl(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

// Gives the file a fixed modification time and leaves its contents and access time alone, so a
// recording looks changed although its samples are the same.
void touch(const std::filesystem::path& file) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// The footer's status line as the user reads it; empty while it is hidden.
QString statusLine(InterfaceRig& rig) {
    auto* status = rig.find<ElidedLabel>(accessible::status);
    return status->isVisible() ? status->text() : QString();
}

int segmentRows(InterfaceRig& rig) { return rig.find<SegmentTable>(accessible::segmentTable)->rows()->model()->rowCount(); }

// Drops the files on the middle of the window, as from a file manager.
void dropOnWindow(InterfaceRig& rig, const std::vector<std::filesystem::path>& files) {
    QList<QUrl> urls;
    for (const std::filesystem::path& file : files) urls.push_back(fileUrl(file));
    ASSERT_TRUE(rig.drop(rig.window().rect().center(), urls).accepted);
    rig.runTasks();
}

TEST(WorkspaceFile, CtrlSOverAChangedRecordingSavesNothingUntilItIsImportedAgain) {
    InterfaceRig rig;
    rig.model().select(rig.addRecording("a.wav").url);
    rig.addRecording("b.wav");
    rig.addRecording("c.wav");
    rig.processEvents();
    rig.action(MenuCommand::saveWorkspaceAs)->trigger();
    const std::filesystem::path file = rig.path("工作台.quenvale");
    rig.fake.panels.answerSave(file);
    rig.runTasks();
    ASSERT_EQ(statusLine(rig), QStringLiteral("工作台已保存"));
    rig.model().setNaming(UCSNaming{"AMBForst", "Rain", "", "", "", "", ""});
    const Bytes before = test::readFile(file);

    touch(rig.path("c.wav"));
    // Both kinds of change count: c.wav has only a new time, b.wav has new contents of 4000
    // frames. The alert names them in the order of the recordings, not in that of the changes.
    test::simpleWav(2, 1000, 16, 4000).write(rig.path("b.wav"));
    rig.action(MenuCommand::saveWorkspace)->trigger();
    rig.runTasks();
    EXPECT_EQ(rig.alertText(), QStringLiteral("「b.wav」在导入后发生变化。请重新导入。\n「c.wav」在导入后发生变化。请重新导入。"));
    EXPECT_EQ(statusLine(rig), QString()) << "nothing says it was saved";
    EXPECT_EQ(test::readFile(file), before);

    // As the sentence says: both imported again, then Ctrl+S saves a file that opens again.
    rig.model().setAlert(std::nullopt);
    rig.processEvents();
    dropOnWindow(rig, {rig.path("b.wav"), rig.path("c.wav")});
    // Importing a file that is already listed replaces it in its place; appending it would give a
    // second b.wav or another order.
    EXPECT_EQ(rig.loadedNames(), (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    rig.action(MenuCommand::saveWorkspace)->trigger();
    rig.runTasks();
    // The first alert was cleared by hand above, so an empty one here speaks for the second save.
    EXPECT_EQ(rig.alertText(), QString());
    EXPECT_EQ(statusLine(rig), QStringLiteral("工作台已保存"));
    const WorkspaceDocument::Loaded reopened = WorkspaceDocument::read(file);
    EXPECT_EQ(reopened.recordings[0].naming.fxName, "Rain");
    EXPECT_EQ(reopened.recordings[1].wave.frameCount, 4000u);
}

TEST(WorkspaceFile, ARecordingDroppedAgainAfterAChangeKeepsItsCutOrSaysItIsCutAnew) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
        int rows;
        QString status;
    };
    // At 1000 frames a second and a target of 1 second with no tail, 5000 frames give five
    // automatic segments. The hand-made cut has two, so the row count tells which of them the
    // table shows.
    const std::vector<Case> cases = {
        {"touched: the hand-made cut stays", touch, 2, QStringLiteral("之前的状态")},
        {"longer: the automatic plan", [](const auto& f) { test::simpleWav(2, 1000, 16, 5000).write(f); }, 5,
         QStringLiteral("「a.wav」的长度或格式已改变，已恢复自动分段和自动命名。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterfaceRig rig;
        const WaveFile wave = rig.addRecording("a.wav", 3);
        rig.model().setTargetUnit(DurationUnit::seconds);
        rig.model().setTarget("1");
        rig.model().setTail("0");
        rig.model().select(wave.url);
        rig.runTasks();
        ASSERT_TRUE(Access::updateRecording(rig.model(), wave.url, [&](Recording& r) {
            r.edits = RecordingEdits(std::vector<Segment>{Segment{0, FrameRange{0, 1500}, std::nullopt, FrameRange{0, 1500}},
                                                          Segment{1, FrameRange{1500, 3000}, std::nullopt, FrameRange{1500, 3000}}},
                                     std::nullopt, r.wave);
        }));
        // Serves as a marker: if this text is still there after the drop, the import reported
        // nothing.
        Access::setStatus(rig.model(), "之前的状态");
        rig.runTasks();
        ASSERT_EQ(segmentRows(rig), 2);

        c.change(wave.url);
        dropOnWindow(rig, {wave.url});
        EXPECT_EQ(rig.loadedNames(), std::vector<std::string>{"a.wav"});
        EXPECT_EQ(segmentRows(rig), c.rows);
        EXPECT_EQ(statusLine(rig), c.status);
        EXPECT_EQ(rig.alertText(), QString());
    }
}

TEST(WorkspaceFile, AWorkspaceFileOver256MBIsRefusedWithoutReadingIt) {
    InterfaceRig rig;
    const std::filesystem::path file = rig.path("巨大.quenvale");
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Makes a sparse file of 1 GiB: its size is over the limit while no data is written, which
    // keeps the test quick. Starting from off_t{1} does the shift in the width of off_t.
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
    rig.opener().open({file});
    rig.runTasks();
    EXPECT_EQ(rig.alertText(), QStringLiteral("工作台文件超过 256 MB，无法打开。"));
    // The refusal must leave no half-opened state, neither the address of the file nor the mark
    // that an opening is under way.
    EXPECT_EQ(rig.model().workspaceURL(), std::nullopt);
    EXPECT_FALSE(rig.model().openingWorkspace());
}

// ----- The save on a slow disk

// What the window does while a save is in flight: the turns of a 10 ms timer, each of which asks
// for a repaint, the repaints themselves, and whether the save command was off at every turn.
class WhileSaving : public QObject {
public:
    explicit WhileSaving(InterfaceRig& rig) : rig_(rig) {
        rig.window().installEventFilter(this);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (!rig_.model().savingWorkspace()) return;
            ++turns;
            // Cleared once and never set again, so a single turn with the command on is enough to
            // fail. With no turn at all it stays true, so it means something only together with
            // the count of turns.
            if (rig_.action(MenuCommand::saveWorkspace)->isEnabled()) saveCommandOff = false;
            rig_.window().update();
        });
        timer_.start(10);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && rig_.model().savingWorkspace()) ++repaints;
        return false;
    }

    int turns = 0;
    int repaints = 0;
    bool saveCommandOff = true;

private:
    InterfaceRig& rig_;
    QTimer timer_;
};

TEST(WorkspaceFile, CtrlSOnASlowDiskLeavesTheWindowWorkingUntilTheFileIsSafe) {
    test::SlowDiskRig slow(2s);
    InterfaceRig& rig = slow.rig;
    // Must exist before the key press, or the start of the save would go unwatched.
    WhileSaving meanwhile(rig);
    slow.pressCtrlS();
    EXPECT_TRUE(rig.model().savingWorkspace()) << "the key is handled before the file is written";
    // The rig sets the name after its first save, so an empty name here shows that the file has
    // not been replaced yet.
    EXPECT_EQ(slow.savedName(), "") << "still the first save";
    ASSERT_TRUE(slow.waitForTheSave());

    // With a 10 ms timer and a sync of 2 seconds there is time for some 200 turns; asking for 2
    // keeps a busy machine from failing the test.
    EXPECT_GE(meanwhile.turns, 2) << "the event loop kept turning while the file was written";
    EXPECT_GT(meanwhile.repaints, 0) << "and the window was drawn";
    EXPECT_TRUE(meanwhile.saveCommandOff) << "a second save waits for this one";
    // The outcome, as the save has always told it.
    EXPECT_EQ(statusLine(rig), QStringLiteral("工作台已保存"));
    EXPECT_EQ(rig.alertText(), QString());
    EXPECT_EQ(slow.savedName(), "雨声");
    EXPECT_FALSE(rig.model().hasUnsavedWork());
    EXPECT_TRUE(rig.action(MenuCommand::saveWorkspace)->isEnabled());
}

TEST(WorkspaceFile, ASaveThatFailsOnTheDiskSaysSoAndKeepsTheFileItHad) {
    test::SlowDiskRig slow(300ms, EIO);
    InterfaceRig& rig = slow.rig;
    // Left by the rig's first save. It has to be there now, or its absence after the failure would
    // prove nothing.
    ASSERT_EQ(statusLine(rig), QStringLiteral("工作台已保存"));
    const Bytes before = test::readFile(slow.workspace);
    slow.pressCtrlS();
    ASSERT_TRUE(rig.model().savingWorkspace());
    ASSERT_TRUE(slow.waitForTheSave());

    EXPECT_EQ(rig.alertText(), QStringLiteral("「外景.quenvale」读写磁盘时发生输入输出错误。"));
    EXPECT_EQ(statusLine(rig), QString()) << "the line of the first save does not stay to say this one was done";
    EXPECT_EQ(test::readFile(slow.workspace), before);
    // With position 0, rfind can match only at the start of the name, so a result of 0 means that
    // the name begins with the prefix.
    for (const auto& entry : std::filesystem::directory_iterator(rig.folder()))
        EXPECT_NE(entry.path().filename().string().rfind(".Quenvale-", 0), 0u) << "a temporary is left: " << entry.path();
    EXPECT_TRUE(rig.model().hasUnsavedWork());
}

TEST(WorkspaceFile, AWindowClosedWhileItsSaveRunsLeavesTheFileWritten) {
    // Declared outside the block, so the folder is still there to read from after the rig is gone.
    test::TempDir elsewhere;
    std::filesystem::path workspace;
    {
        test::SlowDiskRig slow(500ms, 0, elsewhere.path());
        workspace = slow.workspace;
        slow.pressCtrlS();
        ASSERT_TRUE(slow.rig.model().savingWorkspace());
    }  // the window and the model go at once; the program's threads finish what they write
    // Nothing waits here: leaving the block must itself have waited for the write, 500 ms of sync
    // included. Read too early, the file would still hold the empty name of the first save.
    EXPECT_EQ(WorkspaceDocument::decoded(json::parse(ByteView(test::readFile(workspace)))).recordings.at(0).naming.fxName,
              "雨声");
}

}  // namespace
}  // namespace quenvale
