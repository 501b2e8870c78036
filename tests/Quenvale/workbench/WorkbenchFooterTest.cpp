/*
 * Drives the footer and the empty workspace through a whole window and compares the widgets with
 * the model's state. The footer tests bring an InterfaceRig's model to a state, through its own
 * calls or through Access, run the pending events and then look widgets up by accessible name.
 * Clicks go the other way, from a button to the model, while the rig's fake panels and revealer
 * record what was asked for and play the user's answer. Slow work waits in the rig until runTasks,
 * which lets a test look at a half-finished state; the last test uses threads instead and checks
 * the files on disk. abbreviatedPath and dropBoxHeight are also checked directly, as plain
 * functions.
 */
#include "Quenvale/workbench/WorkbenchFooter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/cut/TableHeading.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/PathText.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/workbench/EmptyWorkspace.h"
#include "support/PictureFixtures.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/Pixels.h"

namespace quenvale {
namespace {

using test::InterfaceRig;
using Access = test::WorkspaceModelAccess;

// The match is by whole folders, not by letters: /home/annabel begins with the letters of
// /home/anna but lies outside it. A path with .. in it stays as it is, since it can lead out of
// the home folder again. A home of "/", an empty one or a relative one abbreviates nothing, and a
// slash at the end of either argument makes no difference.
TEST(PathText, OnlyTheHomeFolderBecomesATilde) {
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    for (const Case& c : {Case{"/home/anna", "/home/anna", "~"}, Case{"/home/anna/Desktop", "/home/anna", "~/Desktop"},
                          Case{"/home/anna/Desktop/Takes 2", "/home/anna", "~/Desktop/Takes 2"},
                          Case{"/home/anna/Desktop/", "/home/anna", "~/Desktop"},
                          Case{"/home/anna/x", "/home/anna/", "~/x"},
                          Case{"/home/annabel/Exports", "/home/anna", "/home/annabel/Exports"},
                          Case{"/home/ann", "/home/anna", "/home/ann"},
                          Case{"/srv/exports", "/home/anna", "/srv/exports"},
                          Case{"/home/anna/../bob/x", "/home/anna", "/home/anna/../bob/x"},
                          Case{"/home/anna/场记/第一天", "/home/anna", "~/场记/第一天"},
                          Case{"/data/exports", "/", "/data/exports"}, Case{"/data/exports", "", "/data/exports"},
                          Case{"/home/anna/x", "home/anna", "/home/anna/x"}}) {
        EXPECT_EQ(abbreviatedPath(c.path, c.home), c.shown) << c.path << " with home " << c.home;
    }
}

// One row of the state table: prepare brings a fresh rig to the state, and the other fields are
// what the footer must then show. The rows are filled by position, so a field added or moved here
// has to be added or moved in each row too.
struct FooterState {
    const char* what;
    std::function<void(InterfaceRig&)> prepare;
    // What shows.
    bool folderEnabled;
    // The button's whole text, from which the loop also derives the tooltip it expects.
    QString folderText;
    // Chooses which half of the row is read: when true the progress fields and cancelEnabled, when
    // false the status, reveal and export button fields. Values in the other half are
    // placeholders, except that exportCurrent is used in both.
    bool exportGroup;
    QString progressText;  // while exporting
    // In thousandths of the export's fraction: 0.25 is 250.
    int progressValue;
    bool cancelEnabled;
    // No value means that the label is hidden, which is not the same as a visible label without
    // text.
    std::optional<QString> status;  // idle
    bool reveal;
    std::optional<QString> exportAll;  // its text when shown
    bool exportAllEnabled;
    // Also the accessible name by which the loop finds the button, so a wrong segment count shows
    // up as a button that is not found.
    QString exportCurrent;
    bool exportCurrentEnabled;
};

// Adds r0.wav, r1.wav and so on, each of the given length, and selects one by its index, which
// must be below count. Without an index nothing is selected here. The tasks are run at the end, so
// callers go on from a settled model.
void recordings(InterfaceRig& rig, int count, std::optional<int> selected, double seconds = 3) {
    for (int i = 0; i < count; ++i) rig.addRecording("r" + std::to_string(i) + ".wav", seconds);
    if (selected) rig.model().select(rig.path("r" + std::to_string(*selected) + ".wav"));
    rig.runTasks();
}

TEST(WorkbenchFooter, WhatShowsInEachState) {
    const QString none = QStringLiteral("选择目录…");
    // The text without a count, expected for a single segment and also whenever there is nothing
    // to export. Several segments put their number into it.
    const QString current = QStringLiteral("导出当前录音");
    const FooterState states[] = {
        {"no recordings", [](InterfaceRig&) {}, false, none, false, {}, 0, false, std::nullopt, false, std::nullopt, false,
         current, false},
        {"one selected recording of one segment", [](InterfaceRig& rig) { recordings(rig, 1, 0); }, true, none, false, {}, 0,
         false, std::nullopt, false, std::nullopt, false, current, true},
        {"twelve segments",
         [](InterfaceRig& rig) {
             // 12 seconds cut at a target of 1 second with no tail give the 12 segments in the
             // button's text.
             rig.model().setTargetUnit(DurationUnit::seconds);
             rig.model().setTarget("1");
             rig.model().setTail("0");
             recordings(rig, 1, 0, 12);
         },
         true, none, false, {}, 0, false, std::nullopt, false, std::nullopt, false, QStringLiteral("导出当前 · 12 段"), true},
        {"two recordings, none selected", [](InterfaceRig& rig) { recordings(rig, 2, std::nullopt); }, true, none, false, {}, 0,
         false, std::nullopt, false, QStringLiteral("导出全部 2 条"), true, current, false},
        {"a plan that fails",
         [](InterfaceRig& rig) {
             recordings(rig, 2, 1);
             // An empty target leaves the selected recording without a plan. That disables only
             // the button for the current recording; the one for all recordings stays enabled.
             rig.model().setTarget("");
         },
         true, none, false, {}, 0, false, std::nullopt, false, QStringLiteral("导出全部 2 条"), true, current, false},
        {"a cover loading",
         [](InterfaceRig& rig) {
             recordings(rig, 3, 0);
             // A loading cover holds back both export buttons, though the plan itself is good. The
             // folder can still be chosen meanwhile.
             Access::setLoadingArtwork(rig.model(), true);
         },
         true, none, false, {}, 0, false, std::nullopt, false, QStringLiteral("导出全部 3 条"), false, current, false},
        {"an export before its first report",
         [](InterfaceRig& rig) {
             recordings(rig, 2, 0);
             // A status and files left from an earlier export are set on purpose: the loop then
             // proves that a running export hides both the status and the reveal button.
             Access::setStatus(rig.model(), "已导出 2 个文件");
             Access::setLastExport(rig.model(), {rig.path("out.wav")});
             Access::setExporting(rig.model(), true);
         },
         false, none, true, QStringLiteral("已写入 0 / 0 个文件"), 0, true, std::nullopt, false, std::nullopt, false, current,
         false},
        {"an export under way",
         [](InterfaceRig& rig) {
             recordings(rig, 2, 0);
             Access::setExporting(rig.model(), true);
             // The text takes the file counts and the bar takes the fraction: 0.2504 is 250.4
             // thousandths and shows as 250.
             Access::setExportProgress(rig.model(), ExportProgress{3, 12, 0.2504});
         },
         false, none, true, QStringLiteral("已写入 3 / 12 个文件"), 250, true, std::nullopt, false, std::nullopt, false, current,
         false},
        {"an export being cancelled",
         [](InterfaceRig& rig) {
             recordings(rig, 2, 0);
             Access::setExporting(rig.model(), true);
             Access::setExportProgress(rig.model(), ExportProgress{3, 12, 0.25});
             // Exporting stays true while cancelling. Only the text changes and the cancel button
             // goes disabled; the bar keeps its 250.
             Access::setCancelling(rig.model(), true);
         },
         false, none, true, QStringLiteral("正在取消…"), 250, false, std::nullopt, false, std::nullopt, false, current, false},
        {"after an export",
         [](InterfaceRig& rig) {
             recordings(rig, 2, 0);
             Access::setOutputFolder(rig.model(), std::filesystem::path("/srv/exports/day 1"));
             Access::setStatus(rig.model(), "已导出 4 个文件");
             // The files, not the status, bring the reveal button: the next state has a status but
             // no files, and expects no button.
             Access::setLastExport(rig.model(), {rig.path("a.wav"), rig.path("b.wav")});
         },
         true, QStringLiteral("/srv/exports/day 1"), false, {}, 0, false, QStringLiteral("已导出 4 个文件"), true,
         QStringLiteral("导出全部 2 条"), true, current, true},
        {"a status without files", [](InterfaceRig& rig) { recordings(rig, 1, 0); Access::setStatus(rig.model(), "已取消导出"); },
         true, none, false, {}, 0, false, QStringLiteral("已取消导出"), false, std::nullopt, false, current, true},
    };
    for (const FooterState& s : states) {
        SCOPED_TRACE(s.what);
        // A new rig for each state, so that nothing set through Access carries over into the next
        // row.
        InterfaceRig rig;
        s.prepare(rig);
        rig.processEvents();
        auto* folder = rig.find<QuenvaleButton>(accessible::outputFolder);
        EXPECT_EQ(folder->isEnabled(), s.folderEnabled);
        EXPECT_EQ(folder->text(), s.folderText);
        // Without a folder the tooltip is a prompt. Otherwise it equals the text here only because
        // no row has a folder that is shortened with a tilde; for those the tooltip keeps the
        // whole path.
        EXPECT_EQ(folder->toolTip(), s.folderText == none ? QStringLiteral("选择输出文件的位置") : s.folderText);
        auto* progress = rig.find<QProgressBar>(accessible::exportProgress);
        EXPECT_EQ(progress->isVisible(), s.exportGroup);
        auto* status = rig.find<ElidedLabel>(accessible::status);
        auto* reveal = rig.find(QStringLiteral("在文件管理器中显示"));
        // The export group takes the place of the idle one, so the idle widgets must be hidden and
        // the rest of the row is skipped.
        if (s.exportGroup) {
            EXPECT_EQ(rig.find<QLabel>(accessible::exportProgressText)->text(), s.progressText);
            EXPECT_EQ(progress->value(), s.progressValue);
            EXPECT_EQ(progress->width(), 114);
            EXPECT_FALSE(progress->isTextVisible());
            EXPECT_EQ(rig.find(QStringLiteral("取消导出"))->isEnabled(), s.cancelEnabled);
            EXPECT_FALSE(status->isVisible());
            EXPECT_FALSE(reveal->isVisible());
            EXPECT_FALSE(rig.find(s.exportCurrent)->isVisible());
            continue;
        }
        // The widgets exist in both groups and are found even when hidden, so absence is checked
        // with isVisible and not by a failed search.
        EXPECT_FALSE(rig.find(QStringLiteral("取消导出"))->isVisible());
        EXPECT_EQ(status->isVisible(), s.status.has_value());
        if (s.status) {
            EXPECT_EQ(status->text(), *s.status);
        }
        EXPECT_EQ(reveal->isVisible(), s.reveal);
        // The button's name contains the number of recordings, so the search covers both names the
        // table uses, for two and for three recordings.
        const auto all = rig.findAll(QStringLiteral("导出全部 2 条")).size() + rig.findAll(QStringLiteral("导出全部 3 条")).size();
        if (s.exportAll) {
            auto* button = rig.find(*s.exportAll);
            EXPECT_TRUE(button->isVisible());
            EXPECT_EQ(button->isEnabled(), s.exportAllEnabled);
        } else {
            EXPECT_EQ(all, 0u);
        }
        auto* button = rig.find<QuenvaleButton>(s.exportCurrent);
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(button->prominent());
        EXPECT_EQ(button->isEnabled(), s.exportCurrentEnabled);
    }
}

TEST(WorkbenchFooter, TheFolderButtonIsAtMost275Wide) {
    InterfaceRig rig;
    recordings(rig, 1, 0);
    // Long enough to need more than 275 pixels, with a start and an end that can be recognised
    // once the middle is cut out.
    const std::filesystem::path deep =
        "/srv/exports/2024 秋季 外景录音/第三周 海边/潮汐与海浪/近景 低频 全部素材/未剪辑的整条录音/按日期归档";
    Access::setOutputFolder(rig.model(), deep);
    rig.processEvents();
    auto* folder = rig.find<QuenvaleButton>(accessible::outputFolder);
    // text() keeps the whole path however narrow the button is; shownText() is the shortened form
    // with the ellipsis.
    EXPECT_EQ(folder->text(), QString::fromStdString(deep.string()));
    EXPECT_EQ(folder->toolTip(), QString::fromStdString(deep.string()));
    EXPECT_EQ(folder->width(), 275);
    EXPECT_TRUE(folder->shownText().contains(QStringLiteral("…")));
    EXPECT_TRUE(folder->shownText().startsWith(QStringLiteral("/srv")));
    EXPECT_TRUE(folder->shownText().endsWith(QStringLiteral("归档")));
    auto* title = rig.find(QStringLiteral("输出目录"));
    // QRect::right() is the last pixel inside, x + width - 1, so the 1 gives the true edge and the
    // 10 is the gap. A title at x 20 and 50 wide has right() 69, and the folder starts at 80. The
    // title's geometry is relative to its parent, which therefore has to share the footer's
    // origin.
    EXPECT_EQ(folder->mapTo(rig.find(accessible::footer), QPoint(0, 0)).x(), title->geometry().right() + 1 + 10);

    // A short one keeps its own width, at the leading edge of its room.
    Access::setOutputFolder(rig.model(), std::filesystem::path("/srv/x"));
    rig.processEvents();
    EXPECT_LT(folder->width(), 275);
    EXPECT_EQ(folder->shownText(), QStringLiteral("/srv/x"));
    EXPECT_EQ(folder->mapTo(rig.find(accessible::footer), QPoint(0, 0)).x(), title->geometry().right() + 1 + 10);
    // The idle group begins after the 275 the folder may take.
    Access::setStatus(rig.model(), "已撤回上一步");
    rig.processEvents();
    auto* status = rig.find(accessible::status);
    // The folder is narrow at this moment, yet the status starts 10 + 275 + 10 = 295 pixels after
    // the title. The room is reserved, so the status does not shift when the folder's text changes
    // length.
    EXPECT_EQ(status->mapTo(rig.find(accessible::footer), QPoint(0, 0)).x(), title->geometry().right() + 1 + 10 + 275 + 10);

    // Inside the home folder: a tilde.
    const std::filesystem::path home = QDir::homePath().toStdString();
    // The home folder is asked from Qt rather than written out, so the test holds for whichever
    // user runs it.
    Access::setOutputFolder(rig.model(), home / "Exports");
    rig.processEvents();
    EXPECT_EQ(folder->text(), QStringLiteral("~/Exports"));
    EXPECT_EQ(folder->toolTip(), QString::fromStdString((home / "Exports").string()));
}

TEST(WorkbenchFooter, TheEmptyWorkspace) {
    InterfaceRig rig;
    auto* empty = rig.find<EmptyWorkspace>(accessible::emptyWorkspace);
    auto* box = rig.find(accessible::dropBox);
    // The height function returns a fraction and a widget has whole pixels, so the expected value
    // is rounded to the nearest one.
    EXPECT_EQ(box->height(), int(std::lround(dropBoxHeight(empty->height()))));
    EXPECT_TRUE(rig.find(QStringLiteral("将录音拖到这里"))->isVisible());
    EXPECT_TRUE(rig.find(QStringLiteral("WAV、BWF、RF64、BW64"))->isVisible());
    EXPECT_TRUE(rig.find(QStringLiteral("0 个文件"))->isVisible());
    EXPECT_TRUE(rig.find(QStringLiteral("波形编辑"))->isVisible());
    EXPECT_TRUE(rig.find<TableHeading>(accessible::tableHeading)->isVisible());
    auto* choose = rig.find(QStringLiteral("选择录音…"));
    // Never disabled, also while an import reads files.
    Access::setImportsInFlight(rig.model(), 1);
    rig.processEvents();
    EXPECT_TRUE(choose->isEnabled());

    // The dash: 4 on, 4 off, from the corner 14 in, in the border colour on the inset fill.
    const QImage image = test::picture(box);
    const QColor border = inkColor(Ink::live, palette::border);
    const QColor inset = inkColor(Ink::live, palette::inset);
    // 24 pixels are three full periods of 8: x 14 to 17 are on, 18 to 21 off, 22 to 25 on again.
    for (int x = 14; x < 14 + 24; ++x) {
        const bool on = ((x - 14) / 4) % 2 == 0;
        EXPECT_EQ(image.pixelColor(x, 14), on ? border : inset) << x;
    }
    EXPECT_EQ(image.pixelColor(7, 7), inset) << "the margin is filled too";
    // The row just above the line is plain fill: a line smeared over two rows would colour this
    // pixel.
    EXPECT_EQ(image.pixelColor(14, 13), inset);

    // Its height: 0.48 of the pane, at least 220.
    for (const auto& [pane, height] : {std::pair{300.0, 220.0}, std::pair{458.0, 220.0}, std::pair{500.0, 240.0}, std::pair{1000.0, 480.0}})
        EXPECT_DOUBLE_EQ(dropBoxHeight(pane), height);
    // A pane with a height of its own, free of the window's layout: 0.48 of 400 is 192, so the
    // minimum of 220 applies. Being declared after the rig, it is destroyed before the model it
    // was given.
    EmptyWorkspace alone(rig.model());
    alone.resize(600, 400);
    alone.show();
    rig.processEvents();
    EXPECT_EQ(alone.dropBox()->height(), 220);
    // Makes the pane tall enough for the share to count: 0.48 of the height passes 220 at about
    // 458.3, and below that the comparison with the bare product would not hold.
    rig.window().resize(1270, 1200);
    rig.processEvents();
    EXPECT_EQ(box->height(), int(std::lround(empty->height() * 0.48)));
}


// Three recordings named for export, the first selected.
void exportable(InterfaceRig& rig, double seconds = 3) {
    recordings(rig, 3, 0, seconds);
    // Each recording is named after its own file, r0 for r0.wav, which gives three different
    // names.
    for (const Recording& r : rig.model().recordings()) rig.nameForExport(r.id(), r.id().stem().string());
    rig.processEvents();
}

TEST(WorkbenchFooter, CancellingShowsAtOnce) {
    InterfaceRig rig;
    exportable(rig);
    const std::filesystem::path out = rig.folder() / "out";
    std::filesystem::create_directory(out);
    // The folder is passed in directly, so no panel opens. The rig uses no threads here, and the
    // export stays under way until runTasks, which leaves time to look at it and cancel it.
    rig.model().export_(true, out);
    rig.processEvents();
    ASSERT_TRUE(rig.model().exporting());
    auto* cancel = rig.find(QStringLiteral("取消导出"));
    EXPECT_TRUE(cancel->isEnabled());
    QTest::mouseClick(cancel, Qt::LeftButton);
    rig.processEvents();
    // Before the export has noticed: the text and the button change at once.
    EXPECT_TRUE(rig.model().exporting());
    EXPECT_EQ(rig.find<QLabel>(accessible::exportProgressText)->text(), QStringLiteral("正在取消…"));
    EXPECT_FALSE(cancel->isEnabled());
    // Only now does the export get to run, find the cancellation and end. No file list is offered
    // afterwards, so the reveal button stays hidden.
    rig.runTasks();
    EXPECT_FALSE(rig.model().exporting());
    EXPECT_EQ(rig.find<ElidedLabel>(accessible::status)->text(), QStringLiteral("已取消导出"));
    EXPECT_FALSE(rig.find(QStringLiteral("在文件管理器中显示"))->isVisible());
}

TEST(WorkbenchFooter, TheRevealGetsTheLastExportsFiles) {
    InterfaceRig rig;
    recordings(rig, 1, 0);
    // These files are never written: the test compares only the list of paths that reaches the
    // revealer, whole, in order and in a single call.
    const std::vector<std::filesystem::path> files = {rig.path("out/a_01.wav"), rig.path("out/a_02.wav")};
    Access::setLastExport(rig.model(), files);
    rig.processEvents();
    auto* reveal = rig.find(QStringLiteral("在文件管理器中显示"));
    QTest::mouseClick(reveal, Qt::LeftButton);
    rig.processEvents();
    ASSERT_EQ(rig.fake.revealer.revealed.size(), 1u);
    EXPECT_EQ(rig.fake.revealer.revealed.front(), files);
    // Drawn underlined in its own colour.
    EXPECT_TRUE(reveal->font().weight() == QFont::Normal || reveal->font().weight() == QFont::Medium);

    // No file manager can show them: the status line says so, and the button stays for a retry.
    rig.fake.revealer.noFileManager();
    rig.processEvents();
    auto* status = rig.find<ElidedLabel>(accessible::status);
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QStringLiteral("没有可用的文件管理器。"));
    EXPECT_TRUE(reveal->isVisible());
}

TEST(WorkbenchFooter, TheFolderButtonAsksForAFolder) {
    InterfaceRig rig;
    recordings(rig, 1, 0);
    QTest::mouseClick(rig.find(accessible::outputFolder), Qt::LeftButton);
    rig.processEvents();
    ASSERT_EQ(rig.fake.panels.openRequests.size(), 1u);
    EXPECT_EQ(rig.fake.panels.openRequests.front().title, "选择输出目录");
    EXPECT_TRUE(rig.fake.panels.openRequests.front().choosesFolders);
    // Plays the user's choice in the panel. Until then the request is only recorded and the model
    // has no answer.
    rig.fake.panels.answerOpen(std::vector<std::filesystem::path>{rig.folder()});
    rig.processEvents();
    EXPECT_EQ(rig.model().outputFolder(), std::optional<std::filesystem::path>(rig.folder()));
    EXPECT_EQ(rig.find<QuenvaleButton>(accessible::outputFolder)->toolTip(), QString::fromStdString(rig.folder().string()));
    EXPECT_FALSE(rig.model().exporting()) << "choosing a folder exports nothing";
}

TEST(WorkbenchFooter, TheCoverButtonsCallTheModel) {
    InterfaceRig rig;
    QTest::mouseClick(rig.find(QStringLiteral("添加图片…")), Qt::LeftButton);
    rig.processEvents();
    ASSERT_EQ(rig.fake.panels.openRequests.size(), 1u);
    EXPECT_EQ(rig.fake.panels.openRequests.front().title, "选择批次封面");
    const std::filesystem::path picture = rig.path("cover.png");
    // The picture has to be a real file with real PNG data, since the model is handed only its
    // path and the cover must load from there.
    const Bytes png = test::makePng(test::filled(64, 32, test::blue));
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    rig.fake.panels.answerOpen(std::vector<std::filesystem::path>{picture});
    rig.processEvents();
    // The answer has started the load but its task has not run yet, so the progress is visible
    // between these two steps. After runTasks the cover is there and the add button has become the
    // change button.
    EXPECT_TRUE(rig.find(accessible::coverProgress)->isVisible());
    rig.runTasks();
    ASSERT_TRUE(rig.model().batchArtwork().has_value());
    EXPECT_TRUE(rig.find(QStringLiteral("更换…"))->isVisible());
    QTest::mouseClick(rig.find(QStringLiteral("移除批次封面")), Qt::LeftButton);
    rig.processEvents();
    EXPECT_FALSE(rig.model().batchArtwork().has_value());
    EXPECT_TRUE(rig.find(QStringLiteral("添加图片…"))->isVisible());
}

// The files of a folder, by name.
std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    // The folder must exist, or the iterator throws. It returns entries in no particular order, so
    // the names are sorted to be comparable with another sorted list.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WorkbenchFooter, ARealExportFromTheFooter) {
    // The start is put off because the switch to threads has to come before it.
    InterfaceRig rig(InterfaceRig::Start::later);
    rig.useThreads();
    rig.start();
    rig.model().setTargetUnit(DurationUnit::seconds);
    // 5 seconds at a target of 2 come to 2.5, so three segments for each recording: 3 files for
    // the current one and 9 for all three.
    rig.model().setTarget("2");
    rig.model().setTail("0");
    exportable(rig, 5);
    auto* current = rig.find<QuenvaleButton>(QStringLiteral("导出当前 · 3 段"));
    // No folder yet: the button asks for one first, then exports there.
    QTest::mouseClick(current, Qt::LeftButton);
    rig.processEvents();
    ASSERT_EQ(rig.fake.panels.openRequests.size(), 1u);
    EXPECT_EQ(rig.fake.panels.openRequests.front().title, "选择输出目录");
    const std::filesystem::path out = rig.folder() / "导出";
    std::filesystem::create_directory(out);
    rig.fake.panels.answerOpen(std::vector<std::filesystem::path>{out});
    // Not exporting is also true before the export has begun, so the status, empty until now, is
    // what tells that it has ended.
    ASSERT_TRUE(rig.waitUntil([&] { return !rig.model().exporting() && rig.model().status().has_value(); }, 60));
    auto* status = rig.find<ElidedLabel>(accessible::status);
    EXPECT_EQ(status->text(), QStringLiteral("已导出 3 个文件"));
    EXPECT_TRUE(rig.find(QStringLiteral("在文件管理器中显示"))->isVisible());
    std::vector<std::string> written;
    for (const auto& file : rig.model().lastExport()) written.push_back(file.filename().string());
    std::sort(written.begin(), written.end());
    // Equal lists mean both that each reported file exists and that the export left nothing else
    // in the folder.
    EXPECT_EQ(filesIn(out), written);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_TRUE(written.back().ends_with("_03.wav"));

    // All three recordings: the folder is known now.
    QTest::mouseClick(rig.find(QStringLiteral("导出全部 3 条")), Qt::LeftButton);
    rig.processEvents();
    EXPECT_FALSE(rig.find(QStringLiteral("在文件管理器中显示"))->isVisible()) << "hidden for the whole export";
    // The status may still be the first export's, so it cannot serve as the sign here. Waiting for
    // exporting alone works because, with the folder known, the click has already started the
    // export.
    ASSERT_TRUE(rig.waitUntil([&] { return !rig.model().exporting(); }, 60));
    EXPECT_EQ(rig.model().status(), std::optional<std::string>("导出失败")) << "the first export's names are taken";
    // An alert raised by the failure would stand in front of the window, so it is cleared before
    // the next click on the footer.
    rig.model().setAlert(std::nullopt);
    rig.processEvents();

    const std::filesystem::path second = rig.folder() / "second";
    std::filesystem::create_directory(second);
    // An empty folder, where none of the names is taken yet.
    Access::setOutputFolder(rig.model(), second);
    rig.processEvents();
    QTest::mouseClick(rig.find(QStringLiteral("导出全部 3 条")), Qt::LeftButton);
    ASSERT_TRUE(rig.waitUntil([&] { return !rig.model().exporting(); }, 60));
    EXPECT_EQ(status->text(), QStringLiteral("已导出 9 个文件"));
    EXPECT_EQ(filesIn(second).size(), 9u);
    QTest::mouseClick(rig.find(QStringLiteral("在文件管理器中显示")), Qt::LeftButton);
    ASSERT_EQ(rig.fake.revealer.revealed.size(), 1u);
    // 9 and not 12: the list holds the last successful export only, and the first one's 3 files
    // are no longer in it.
    EXPECT_EQ(rig.fake.revealer.revealed.front().size(), 9u);
    EXPECT_EQ(rig.fake.revealer.revealed.front().front().parent_path(), second);
}

}  // namespace
}  // namespace quenvale
