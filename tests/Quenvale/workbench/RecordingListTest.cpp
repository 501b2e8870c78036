/*
 * Checks the pane that lists the recordings: its durations, rows, selection, removal menu and
 * batch cover. Most tests put the model into a state, through the rig or through Access where no
 * real file or running job is wanted, and then let processEvents bring it to the widgets. Work
 * that selecting or removing queues is finished with runTasks. Results are read from the item
 * model's roles, from row rectangles or from a picture of the pane. Row rectangles are in the
 * viewport's coordinates and must be moved by its offset before they index such a picture.
 */
#include "Quenvale/workbench/RecordingList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/ActivityIndicator.h"
#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/Theme.h"
#include "support/PictureFixtures.h"
#include "support/Recordings.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/Pixels.h"

namespace quenvale {
namespace {

using test::hex;
using test::InterfaceRig;
using test::near;
using Access = test::WorkspaceModelAccess;

// A recording of any length without a file behind it: the list reads only its format and length.
Recording described(const std::string& name, std::uint64_t frames, std::uint32_t rate, std::uint16_t channels = 2) {
    // The helper called here takes channels before rate and frames last, unlike this function. The
    // tooltip check relies on the "/takes/" folder.
    return test::importedRecording(test::describedRecording("/takes/" + name, channels, rate, 16, frames));
}

QListView* rowsOf(InterfaceRig& rig) { return rig.find<QListView>(accessible::recordingRows); }

QString rowText(InterfaceRig& rig, int row, int role) {
    QListView* view = rowsOf(rig);
    return view->model()->index(row, 0).data(role).toString();
}

// In the coordinates of the viewport, not of the list or the pane.
QRect rowRect(InterfaceRig& rig, int row) {
    QListView* view = rowsOf(rig);
    return view->visualRect(view->model()->index(row, 0));
}

void clickRow(InterfaceRig& rig, int row) {
    QListView* view = rowsOf(rig);
    // Sent to the viewport, because an item view takes its mouse events there and the row's
    // rectangle is measured in it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowRect(rig, row).center());
    rig.processEvents();
}

// Picks "从列表移除" from the row's context menu.
void removeThroughMenu(InterfaceRig& rig, int row) {
    QListView* view = rowsOf(rig);
    // The signal stands in for a right click. The handler has to open the menu without blocking,
    // as the lines below run only once the signal returns.
    Q_EMIT view->customContextMenuRequested(rowRect(rig, row).center());
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // A failed ASSERT leaves only this helper, so the calling test goes on and fails on its row
    // count too.
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("从列表移除(&R)"));
    menu->actions().front()->trigger();
    // trigger() runs the action but leaves the popup open. It is closed here so that a later call
    // does not find this menu as the active one.
    menu->close();
    rig.processEvents();
}

TEST(RecordingList, DurationsTruncateEachRowAndTheTotalOnce) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> recordings;  // frames, rate
        std::vector<std::string> rows;
        std::string total;
    };
    // At one frame a second this is 18446744073709551615 s, which is 5124095576030431 hours and 15
    // seconds.
    const std::uint64_t most = UINT64_MAX;
    // Fractions are cut, not rounded: 3599 × 48000 + 43200 frames are 3599.9 s and show as
    // 00:59:59. The total cuts only after adding: twice 1.6 s is 3.2 s and shows 3, although the
    // rows show 1 and 1.
    const Case cases[] = {
        {"nothing", {}, {}, "00:00:00"},
        {"a tenth short of an hour", {{3599ull * 48000 + 43200, 48000}}, {"00:59:59"}, "00:59:59"},
        {"a hundred hours", {{100ull * 3600 * 44100, 44100}}, {"100:00:00"}, "100:00:00"},
        {"two of 1.6 s", {{16000, 10000}, {16000, 10000}}, {"00:00:01", "00:00:01"}, "00:00:03"},
        // Each beyond what seconds in 64 bits can sum to: the total holds at the largest count.
        {"a sum beyond 64 bits", {{most, 1}, {most, 1}}, {"5124095576030431:00:15", "5124095576030431:00:15"},
         "5124095576030431:00:15"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Recording> recordings;
        for (std::size_t i = 0; i < c.recordings.size(); ++i)
            recordings.push_back(described("r" + std::to_string(i) + ".wav", c.recordings[i].first, c.recordings[i].second));
        for (std::size_t i = 0; i < recordings.size(); ++i)
            EXPECT_EQ(recordingDuration(recordings[i].wave.frameCount, recordings[i].wave.format.sampleRate), c.rows[i]);
        EXPECT_EQ(totalDuration(recordings), c.total);
    }
    // The sum holds at the largest value. Wrapping round would give one less, and the text above
    // would end in 00:14.
    EXPECT_EQ(totalSeconds({described("a.wav", most, 1), described("b.wav", most, 1)}), UINT64_MAX);
}

// With no recordings the total and the cover's remove button still exist as widgets but are
// hidden, so they are found and then asked for visibility. Adding a cover is offered even now.
TEST(RecordingList, AnEmptyList) {
    InterfaceRig rig;
    EXPECT_EQ(rig.find<QLabel>(accessible::recordingCount)->text(), QStringLiteral("0 条"));
    EXPECT_EQ(rowsOf(rig)->model()->rowCount(), 0);
    EXPECT_EQ(rig.find<QuenvaleButton>(QStringLiteral("添加图片…"))->isVisible(), true);
    EXPECT_FALSE(rig.find(accessible::totalDuration)->isVisible());
    EXPECT_FALSE(rig.find(QStringLiteral("移除批次封面"))->isVisible());
}

TEST(RecordingList, RowsShowNameChannelsLengthAndTheTotal) {
    InterfaceRig rig;
    // The channel counts differ, so that a role reading the wrong row shows. Both last 1.6 s,
    // which makes the total 3 seconds where the rows show 1.
    Access::append(rig.model(), {described("场记 01.wav", 16000, 10000, 2), described("AMB_Forest.wav", 16000, 10000, 6)});
    rig.processEvents();
    EXPECT_EQ(rig.find<QLabel>(accessible::recordingCount)->text(), QStringLiteral("2 条"));
    ASSERT_EQ(rowsOf(rig)->model()->rowCount(), 2);
    EXPECT_EQ(rowText(rig, 0, Qt::DisplayRole), QStringLiteral("场记 01.wav"));
    EXPECT_EQ(rowText(rig, 0, Qt::AccessibleTextRole), QStringLiteral("场记 01.wav"));
    EXPECT_EQ(rowText(rig, 0, Qt::ToolTipRole), QStringLiteral("/takes/场记 01.wav"));
    EXPECT_EQ(rowText(rig, 1, RecordingListModel::channelsRole), QStringLiteral("6 声道"));
    EXPECT_EQ(rowText(rig, 1, RecordingListModel::durationRole), QStringLiteral("00:00:01"));
    auto* total = rig.find<QLabel>(accessible::totalDuration);
    EXPECT_TRUE(total->isVisible());
    EXPECT_EQ(total->text(), QStringLiteral("00:00:03"));
    EXPECT_EQ(total->parentWidget()->height(), 29);
}

TEST(RecordingList, RowHeightFollowsTheTheme) {
    InterfaceRig rig;
    Access::append(rig.model(), {described("a.wav", 1000, 1000), described("b.wav", 1000, 1000)});
    rig.processEvents();
    // The heights go 54, 50, 54, so each switch after the first has to lay out again a list that
    // is already on screen. A height kept from the previous theme would fail.
    for (const auto& [ink, height] : {std::pair{Ink::feishu, 54}, std::pair{Ink::live, 50}, std::pair{Ink::wechat, 54}}) {
        rig.model().setAppearance(ink);
        rig.processEvents();
        EXPECT_EQ(rowRect(rig, 0).height(), height) << rawValue(ink);
        // The first row starts at 0, so the second one's top equals the row height only when no
        // gap lies between them.
        EXPECT_EQ(rowRect(rig, 1).top(), height) << rawValue(ink);
    }
}

TEST(RecordingList, TheSelectedRowHasItsFillBarAndWeight) {
    struct Case {
        Ink ink;
        QColor fill;
    };
    // Two themes fill the selected row with their palette's selection colour; wechat is expected
    // to use a fixed grey instead.
    for (const Case& c : {Case{Ink::live, inkColor(Ink::live, palette::selection)},
                          Case{Ink::feishu, inkColor(Ink::feishu, palette::selection)},
                          Case{Ink::wechat, QColor(214, 214, 214)}}) {
        SCOPED_TRACE(std::string(rawValue(c.ink)));
        InterfaceRig rig(InterfaceRig::Start::later);
        // The theme is stored before start(), so the window comes up in it rather than being
        // switched later.
        rig.fake.defaults.setText(WorkspaceModel::appearanceKey, rawValue(c.ink));
        rig.start();
        rig.addRecording("a.wav");
        rig.addRecording("b.wav");
        rig.processEvents();
        clickRow(rig, 1);
        ASSERT_EQ(rig.model().selectedID(), rig.path("b.wav"));
        QListView* view = rowsOf(rig);
        // The pane as drawn: the rows lie over its fill.
        auto* pane = rig.find(accessible::recordingList);
        const QImage image = test::picture(pane);
        // Where the viewport's corner lies in the pane. The picture is of the pane, so both row
        // rectangles are shifted by this before a pixel is read.
        const QPoint offset = view->viewport()->mapTo(pane, QPoint(0, 0));
        const QRect selected = rowRect(rig, 1).translated(offset);
        const QRect other = rowRect(rig, 0).translated(offset);
        // Above the text, and in the gap between the two lines' texts on the right.
        for (const QPoint p : {QPoint(selected.center().x(), selected.top() + 2), QPoint(selected.right() - 40, selected.top() + 2)})
            EXPECT_TRUE(near(image.pixelColor(p), c.fill)) << hex(image.pixelColor(p));
        // The unselected row shows the panel's own colour, so the fill has not spread to it.
        EXPECT_TRUE(near(image.pixelColor(other.center().x(), other.top() + 2), inkColor(c.ink, palette::panel)));
        // The bar lies over the leading 3 pixels of the selected row only.
        EXPECT_EQ(image.pixelColor(1, selected.center().y()), inkColor(c.ink, palette::selectionBar));
        // Columns 0 to 2 are the bar, so column 3 is the first with the plain fill. It is compared
        // with the middle of the same pixel row, two below the top and clear of the text.
        EXPECT_EQ(image.pixelColor(3, selected.top() + 2), image.pixelColor(selected.center().x(), selected.top() + 2));
        EXPECT_TRUE(near(image.pixelColor(1, other.center().y()), inkColor(c.ink, palette::panel)));
        // The rule at 0.65 along every row's bottom edge.
        const QColor rule = test::blend(inkColor(c.ink, palette::rule), inkColor(c.ink, palette::panel), 0.65);
        // bottom() is the last pixel row inside the rectangle, where the rule is drawn. The small
        // tolerance allows for rounding in the blend.
        EXPECT_TRUE(near(image.pixelColor(other.center().x(), other.bottom()), rule, 2)) << hex(image.pixelColor(other.center().x(), other.bottom()));
        // Selected for assistive technology as well.
        ASSERT_EQ(view->selectionModel()->selectedIndexes().size(), 1);
        EXPECT_EQ(view->selectionModel()->selectedIndexes().front().row(), 1);
    }
}

TEST(RecordingList, ALongNameIsCutInTheMiddleAndTheTagNever) {
    const QString name = QStringLiteral("FOLEY-Door_Creak_Heavy_Wooden_Long_Take_Number_One.wav");
    // Too narrow for the name beside the tag, so the layout has to cut one of them.
    const QRectF row(0, 0, 189, 50);
    for (const bool selected : {false, true}) {
        const RecordingRowDelegate::Layout l = RecordingRowDelegate::layout(row, name, true, selected);
        const QFontMetricsF tagMetrics(uiFont(10));
        // The full text width rounded up to a whole pixel: the tag keeps its room however long the
        // name is.
        EXPECT_EQ(l.tag.width(), std::ceil(tagMetrics.horizontalAdvance(QStringLiteral("改名副本"))));
        // The tag ends 13 short of the row's right edge, at 176.
        EXPECT_DOUBLE_EQ(l.tag.right(), 189 - 13);
        EXPECT_TRUE(l.shownName.contains(QStringLiteral("…")));
        EXPECT_TRUE(l.shownName.startsWith(QStringLiteral("FOLEY")));
        EXPECT_TRUE(l.shownName.endsWith(QStringLiteral(".wav")));
        // At least 9 pixels stay free between the name and the tag; the 0.001 only absorbs
        // floating-point error.
        EXPECT_LE(l.name.right() + 4 + 1 + 4, l.tag.left() + 0.001);
        // Without the tag the name has the tag's room too.
        const RecordingRowDelegate::Layout plain = RecordingRowDelegate::layout(row, name, false, selected);
        // More characters survive without the tag, which shows that its width is given back to the
        // name and not just left blank.
        EXPECT_GT(plain.shownName.size(), l.shownName.size());
        EXPECT_TRUE(plain.tag.isEmpty());
    }
    // A name that fits is left whole even beside the tag.
    const RecordingRowDelegate::Layout shortName = RecordingRowDelegate::layout(row, QStringLiteral("a.wav"), true, false);
    EXPECT_EQ(shortName.shownName, QStringLiteral("a.wav"));
}

TEST(RecordingList, ARenameOnlyRowShowsItsTag) {
    InterfaceRig rig;
    const WaveFile wave = rig.addRecording("a.wav");
    rig.processEvents();
    EXPECT_FALSE(rowsOf(rig)->model()->index(0, 0).data(RecordingListModel::renameOnlyRole).toBool());
    // Only the mode changes, on the recording already in the list, so the tag has to appear
    // through an update of the existing row.
    Access::updateRecording(rig.model(), wave.url, [](Recording& r) { r.mode = RecordingMode::renameOnly; });
    rig.processEvents();
    EXPECT_TRUE(rowsOf(rig)->model()->index(0, 0).data(RecordingListModel::renameOnlyRole).toBool());
    // The tag's ink at the right end of the name line.
    auto* pane = rig.find(accessible::recordingList);
    const QImage image = test::picture(pane);
    const QRect row = rowRect(rig, 0).translated(rowsOf(rig)->viewport()->mapTo(pane, QPoint(0, 0)));
    // The same layout the row is drawn with, given the row's place in the pane, tells where to
    // look for the tag.
    const RecordingRowDelegate::Layout l = RecordingRowDelegate::layout(QRectF(row), QStringLiteral("a.wav"), true, false);
    const QColor ink = inkColor(Ink::live, palette::secondaryText);
    // Thin antialiased text may contain no pixel of the pure ink. The closest one inside the tag's
    // rectangle is taken instead, with a wide tolerance.
    EXPECT_TRUE(near(test::closestIn(image, l.tag.toAlignedRect(), ink), ink, 40));
}

TEST(RecordingList, ReachesTheViewAsResetOnlyWhenTheFilesChange) {
    InterfaceRig rig;
    const WaveFile a = rig.addRecording("a.wav");
    const WaveFile b = rig.addRecording("b.wav");
    rig.processEvents();
    // The spies start after both recordings have reached the view, so the resets from adding them
    // are not counted. Their counts add up over the whole test.
    RecordingListModel* rows = rig.find<RecordingList>(accessible::recordingList)->rows();
    QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
    QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);

    rig.model().select(b.url);
    rig.runTasks();
    EXPECT_EQ(resets.size(), 0);
    // Nothing was selected before, so only the row of b changes.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.front()[0].toModelIndex().row(), 1);

    rig.model().select(a.url);
    rig.runTasks();
    EXPECT_EQ(resets.size(), 0);
    ASSERT_EQ(changes.size(), 2) << "the old and the new selected row, neighbours: one notification";
    // A dataChanged signal carries the first and the last changed index: rows 0 to 1 in one signal
    // cover the row losing the selection and the one gaining it.
    EXPECT_EQ(changes.back()[0].toModelIndex().row(), 0);
    EXPECT_EQ(changes.back()[1].toModelIndex().row(), 1);

    // The mode of the selected recording shows in its row as the tag, so this is one more change
    // and no reset. A reset would make the view drop its selection and current row.
    rig.model().setMode(RecordingMode::renameOnly);
    rig.processEvents();
    EXPECT_EQ(resets.size(), 0);
    EXPECT_EQ(changes.size(), 3);

    rig.model().setTarget("7");
    rig.processEvents();
    EXPECT_EQ(changes.size(), 3) << "nothing a row shows changed";

    // A new file changes the set of rows, and for that a single reset is expected.
    rig.addRecording("c.wav");
    rig.processEvents();
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(rows->rowCount(), 3);
}

TEST(RecordingList, ClickingARowSelectsIt) {
    InterfaceRig rig;
    rig.addRecording("a.wav");
    rig.addRecording("b.wav");
    rig.processEvents();
    clickRow(rig, 1);
    rig.runTasks();
    EXPECT_EQ(rig.model().selectedID(), rig.path("b.wav"));
    EXPECT_TRUE(rig.find(accessible::cutWorkspace)->isVisible());
    // The already selected row: nothing changes.
    test::ModelDeliveries deliveries(rig.model());
    // The recorder is created after the first click was handled, so whatever it sees comes from
    // this second click.
    clickRow(rig, 1);
    EXPECT_TRUE(deliveries.seen.empty());
}

TEST(RecordingList, RemovingRows) {
    struct Case {
        const char* what;
        int count;
        std::optional<int> selected;
        int removed;
        std::optional<std::string> after;
    };
    // When the selected row goes, the selection moves to the row that follows (r1 removed from
    // three gives r2), or to the one before when none follows (r2 gives r1), or to nothing.
    // Removing another row leaves the selection as it was.
    const Case cases[] = {
        {"the only one", 1, 0, 0, std::nullopt},
        {"the selected middle one of three", 3, 1, 1, "r2.wav"},
        {"the selected last one of three", 3, 2, 2, "r1.wav"},
        {"one that is not selected", 3, 0, 2, "r0.wav"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceRig rig;
        for (int i = 0; i < c.count; ++i) rig.addRecording("r" + std::to_string(i) + ".wav");
        if (c.selected) rig.model().select(rig.path("r" + std::to_string(*c.selected) + ".wav"));
        // The selection's tasks finish first, so the removal starts from a settled model.
        rig.runTasks();
        removeThroughMenu(rig, c.removed);
        rig.runTasks();
        EXPECT_EQ(rowsOf(rig)->model()->rowCount(), c.count - 1);
        EXPECT_EQ(rig.model().recordings().size(), std::size_t(c.count - 1));
        if (c.after) {
            EXPECT_EQ(rig.model().selectedID(), rig.path(*c.after));
        } else {
            // With the last recording gone there is no selection, and the empty workspace takes
            // the place of the editor.
            EXPECT_FALSE(rig.model().selectedID().has_value());
            EXPECT_TRUE(rig.find(accessible::emptyWorkspace)->isVisible());
        }
        EXPECT_TRUE(std::filesystem::exists(rig.path("r" + std::to_string(c.removed) + ".wav"))) << "nothing on disk changes";
    }
}

// A cover whose thumbnail is 120 × 60.
WaveArtwork wideCover() { return WaveArtwork(test::makePng(test::filled(240, 120, test::red))); }

TEST(RecordingList, TheCoverBlock) {
    InterfaceRig rig;
    // These widgets are looked up once and asked again after each change, so the pane has to
    // update them in place and not build new ones.
    auto* block = rig.find(accessible::coverBlock);
    auto* button = rig.find<QuenvaleButton>(QStringLiteral("添加图片…"));
    EXPECT_EQ(block->toolTip(),
              QStringLiteral("选择或拖入 HEIC、HEIF、JPEG 或 PNG。HEIC 和 HEIF 会转为 JPEG，嵌入本批导出的每个文件。"));
    auto* spinner = rig.find<ActivityIndicator>(accessible::coverProgress);
    EXPECT_FALSE(spinner->isVisible());

    // Loading the first cover: the spinner, and the button still offers to add one.
    Access::setLoadingArtwork(rig.model(), true);
    rig.processEvents();
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("添加图片…"));

    const std::string name = "Cover_Forest_Dawn_Long_Name_For_Two_Lines_In_A_Narrow_Pane_Final_Version_2.png";
    // Loading ends before the cover is set, and both reach the pane in the same round of events.
    Access::setLoadingArtwork(rig.model(), false);
    Access::setBatchArtwork(rig.model(), wideCover(), name);
    rig.processEvents();
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("更换…"));
    auto* remove = rig.find(QStringLiteral("移除批次封面"));
    EXPECT_TRUE(remove->isVisible());
    EXPECT_EQ(remove->toolTip(), QStringLiteral("移除批次封面"));
    auto* label = block->findChild<WrappedElidedLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromStdString(name));
    const QStringList lines = label->shownLines();
    // The name is too long even for two lines, so it fills both and is cut in the middle: the
    // start and the number with the extension stay readable.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("Cover")));
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral("2.png")));
    EXPECT_TRUE(lines.join(QString()).contains(QStringLiteral("…")));
    // The 2:1 thumbnail fitted into 32 × 32 keeps its aspect, centred.
    const QImage image = test::picture(block);
    // Taken as the first child widget beside the remove button, so it depends on the order in
    // which the block creates them. The size check below catches a wrong one.
    QWidget* thumbnail = remove->parentWidget()->findChildren<QWidget*>().front();
    ASSERT_EQ(thumbnail->size(), QSize(32, 32));
    const QPoint origin = thumbnail->mapTo(block, QPoint(0, 0));
    EXPECT_TRUE(near(image.pixelColor(origin + QPoint(16, 16)), QColor(255, 0, 0), 30)) << hex(image.pixelColor(origin + QPoint(16, 16)));
    // Fitted into 32 × 32, a 2:1 picture is 32 × 16 and covers the rows 8 to 23. Row 9 is just
    // inside it and row 6 just above.
    EXPECT_TRUE(near(image.pixelColor(origin + QPoint(16, 9)), QColor(255, 0, 0), 30));
    EXPECT_FALSE(near(image.pixelColor(origin + QPoint(16, 6)), QColor(255, 0, 0), 60)) << "8 free above a 16-high picture";

    // A newer load while a cover is shown: the old one stays with "更换…".
    Access::setLoadingArtwork(rig.model(), true);
    rig.processEvents();
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("更换…"));
    EXPECT_TRUE(remove->isVisible());
}

TEST(RecordingList, DuringAnExportTheCoverIsOffAndTheRowsStayUsable) {
    InterfaceRig rig;
    rig.addRecording("a.wav");
    rig.addRecording("b.wav");
    rig.addRecording("c.wav");
    // The cover is set before the export begins, so there is something to replace and remove, and
    // both buttons exist to be disabled.
    Access::setBatchArtwork(rig.model(), wideCover(), std::string("cover.png"));
    Access::setExporting(rig.model(), true);
    rig.processEvents();
    auto* change = rig.find<QuenvaleButton>(QStringLiteral("更换…"));
    auto* remove = rig.find(QStringLiteral("移除批次封面"));
    EXPECT_FALSE(change->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    // Disabled, the button shows its faded look.
    auto* pane = rig.find(accessible::recordingList);
    const QImage faded = test::picture(pane);
    // Three pixels in from the left at half height: past the button's edge and before its text, so
    // only the fill is read.
    const QPoint inside = change->mapTo(pane, QPoint(3, change->height() / 2));
    const QColor surface = inkColor(Ink::live, palette::surface);
    const QColor under = inkColor(Ink::live, palette::panel);
    // At 0.55 the button's surface is mixed with the panel beneath it, which gives the faded
    // colour.
    EXPECT_TRUE(near(faded.pixelColor(inside), test::blend(surface, under, 0.55), 4)) << hex(faded.pixelColor(inside));
    // A disabled button ignores the click, so the cover must still be there.
    QTest::mouseClick(remove, Qt::LeftButton);
    rig.processEvents();
    EXPECT_TRUE(rig.model().batchArtwork().has_value());

    clickRow(rig, 2);
    EXPECT_EQ(rig.model().selectedID(), rig.path("c.wav"));
    // The first row goes while the third is selected, so of three recordings two remain even
    // though an export is marked as running.
    removeThroughMenu(rig, 0);
    EXPECT_EQ(rig.model().recordings().size(), 2u);
}

TEST(RecordingList, TwoLineElision) {
    const QFont font = uiFont(11);
    const double width = 110;
    // Text that fits comes back as one unchanged line, not padded to two. Empty text gives no
    // lines at all.
    EXPECT_EQ(elidedLines(QStringLiteral("cover.png"), font, width, 2, Qt::ElideMiddle), QStringList{QStringLiteral("cover.png")});
    EXPECT_TRUE(elidedLines(QString(), font, width, 2, Qt::ElideMiddle).isEmpty());
    const QString chinese = QStringLiteral("森林清晨鸟鸣与溪流远景素材封面图片最终版本第二稿修订.jpg");
    // Neither text has a space, so the break has to fall inside a run of Chinese characters or of
    // joined words.
    for (const QString& text : {chinese, QStringLiteral("Cover_Forest_Dawn_Long_Name_For_Two_Lines_Final.png")}) {
        const QStringList lines = elidedLines(text, font, width, 2, Qt::ElideMiddle);
        ASSERT_EQ(lines.size(), 2) << text.toStdString();
        // Each line is measured by itself with the ellipsis included, because a cut that forgot
        // the width of "…" would overflow.
        for (const QString& line : lines) EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), width);
        EXPECT_TRUE(lines.join(QString()).contains(QStringLiteral("…")));
        // The middle is what gets lost: the first character and the four of the extension must
        // survive.
        EXPECT_EQ(lines.front().front(), text.front());
        EXPECT_TRUE(lines.back().endsWith(text.right(4)));
    }
}

}  // namespace
}  // namespace quenvale
