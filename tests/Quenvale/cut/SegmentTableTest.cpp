#include "Quenvale/cut/SegmentTable.h"

#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include "Quenvale/cut/CutWorkspace.h"
#include "Quenvale/cut/TableHeading.h"
#include "Quenvale/cut/WaveTimeline.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/Theme.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/Pixels.h"

namespace quenvale {
namespace {

using test::InterfaceRig;
using Access = test::WorkspaceModelAccess;

// A selected recording of `seconds` at 1 kHz cut into segments of `each` seconds.
WaveFile selected(InterfaceRig& rig, double seconds, const std::string& each) {
    const WaveFile wave = rig.addRecording("take.wav", seconds);
    rig.model().setTargetUnit(DurationUnit::seconds);
    rig.model().setTarget(each);
    rig.model().setTail("0");
    rig.model().select(wave.url);
    rig.runTasks();
    return wave;
}

SegmentTable* tableOf(InterfaceRig& rig) { return rig.find<SegmentTable>(accessible::segmentTable); }

// A click on a row's select button (its columns) or its play button, where the view shows it.
void clickRow(SegmentTable* table, int position, bool play = false) {
    const QRect row = table->rowRect(position);
    const QPoint at = play ? QPoint(row.right() - 13 - 11, row.center().y()) : QPoint(row.left() + 100, row.center().y());
    QTest::mouseClick(table->rows()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

int scrolled(SegmentTable* table) { return table->rows()->verticalScrollBar()->value(); }

bool fullyVisible(SegmentTable* table, int position) {
    return table->rows()->viewport()->rect().contains(table->rowRect(position));
}

TEST(SegmentTable, RowsNumberedByTheListLength) {
    struct Case {
        const char* each;
        double seconds;
        int count;
        QString first, last;
    };
    for (const Case& c : {Case{"1", 9, 9, QStringLiteral("01"), QStringLiteral("09")},
                          Case{"1", 100, 100, QStringLiteral("001"), QStringLiteral("100")}}) {
        InterfaceRig rig;
        selected(rig, c.seconds, c.each);
        SegmentTable* table = tableOf(rig);
        ASSERT_EQ(table->rows()->model()->rowCount(), c.count);
        EXPECT_EQ(QString::fromStdString(table->rowTexts(0).number), c.first);
        EXPECT_EQ(QString::fromStdString(table->rowTexts(c.count - 1).number), c.last);
    }
}

TEST(SegmentTable, AnEmptyListShowsTheHeadingAlone) {
    InterfaceRig rig;
    selected(rig, 9, "1");
    rig.model().setTarget("");
    rig.processEvents();
    SegmentTable* table = tableOf(rig);
    EXPECT_EQ(table->rows()->model()->rowCount(), 0);
    EXPECT_TRUE(table->heading()->isVisible());
    EXPECT_EQ(table->heading()->geometry().top(), 0);
}

TEST(SegmentTable, TimesAfterAGapAndNames) {
    InterfaceRig rig;
    const WaveFile wave = selected(rig, 20, "5");
    // Delete the second segment: the rows after it count on the edited timeline.
    rig.model().setSegmentIndex(1);
    rig.model().edit(ClipCommand::delete_);
    rig.runTasks();
    SegmentTable* table = tableOf(rig);
    ASSERT_EQ(table->rows()->model()->rowCount(), 3);
    const SegmentRowTexts& after = table->rowTexts(1);
    EXPECT_EQ(after.start, "00:00:05");
    EXPECT_EQ(after.end, "00:00:10");
    EXPECT_EQ(after.duration, "00:00:05");
    EXPECT_EQ(after.name, "—");
    EXPECT_EQ(after.toolTip, "样本 10000–15000");

    // A custom name shows although the fields cannot make one; a naming change redraws in place.
    const Segment named = (*rig.model().selected()->edits.manualSegments())[2];
    const int resets = table->resets();
    rig.model().setSegmentName("Door slam", named, wave.url);
    rig.processEvents();
    EXPECT_EQ(table->resets(), resets);
    EXPECT_EQ(table->rowTexts(2).name, "Door slam.wav");
    EXPECT_EQ(table->rows()->model()->data(table->rows()->model()->index(2, 0), Qt::DisplayRole).toString(),
              QStringLiteral("Door slam.wav"));
    rig.nameForExport(wave.url);
    rig.processEvents();
    EXPECT_NE(table->rowTexts(0).name, "—");
    EXPECT_EQ(table->rowTexts(2).name, "Door slam.wav");
}

TEST(SegmentTable, AClickSelectsAndParksThePlayButtonAuditions) {
    InterfaceRig rig;
    const WaveFile wave = selected(rig, 20, "5");
    SegmentTable* table = tableOf(rig);
    rig.model().togglePlayback(wave);
    rig.runTasks();
    ASSERT_TRUE(rig.model().player().playing());

    // A row click while playing: the audition stops, the cursor at the row's first frame.
    clickRow(table, 2);
    rig.processEvents();
    EXPECT_FALSE(rig.model().player().playing());
    EXPECT_FALSE(rig.model().player().loading());
    EXPECT_EQ(rig.model().player().frame(), 10000u);
    EXPECT_EQ(rig.model().segmentIndex(), std::optional<std::int64_t>(2));

    // Another row's play button while playing switches the audition to that row.
    rig.model().togglePlayback(wave);
    rig.runTasks();
    ASSERT_TRUE(rig.model().player().playing());
    clickRow(table, 3, true);
    rig.processEvents();
    EXPECT_TRUE(rig.model().player().loading());
    EXPECT_EQ(rig.model().player().frame(), 15000u);
    EXPECT_EQ(rig.model().player().endFrame(), 20000u);
    EXPECT_EQ(rig.model().segmentIndex(), std::optional<std::int64_t>(3));

    // Between the two buttons, and in the side insets, nothing happens.
    const QRect row = table->rowRect(0);
    QTest::mouseClick(table->rows()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(row.left() + 5, row.center().y()));
    QTest::mouseClick(table->rows()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(row.right() - 13 - 22 - 3, row.center().y()));
    rig.processEvents();
    EXPECT_EQ(rig.model().segmentIndex(), std::optional<std::int64_t>(3));
    EXPECT_EQ(table->rows()->focusPolicy(), Qt::TabFocus) << "Tab reaches the rows; a click leaves the keyboard where it was";
}

TEST(SegmentTable, ARowClickEndsTheEditingOfAField) {
    InterfaceRig rig;
    selected(rig, 20, "5");
    auto* workspace = rig.find<CutWorkspace>(accessible::cutWorkspace);
    QLineEdit* field = workspace->tailField()->edit();
    field->setFocus();
    rig.processEvents();
    ASSERT_TRUE(field->hasFocus());
    clickRow(tableOf(rig), 1);
    rig.processEvents();
    EXPECT_FALSE(field->hasFocus());
    EXPECT_EQ(rig.model().segmentIndex(), std::optional<std::int64_t>(1));
}

TEST(SegmentTable, ScrollsOnlyForANewCurrentRowAndOnlyAsFarAsItNeeds) {
    InterfaceRig rig;
    selected(rig, 100, "1");
    SegmentTable* table = tableOf(rig);
    EXPECT_EQ(scrolled(table), 0);
    ASSERT_FALSE(fullyVisible(table, 80));

    // Chosen by the model (a window key, the waveform, an edit): scrolled into view, at the bottom.
    rig.model().setSegmentIndex(80);
    rig.processEvents();
    EXPECT_TRUE(fullyVisible(table, 80));
    EXPECT_EQ(table->rowRect(80).bottom(), table->rows()->viewport()->rect().bottom()) << "the least scrolling";
    const int at = scrolled(table);

    // A row already in view does not move the list.
    rig.model().setSegmentIndex(78);
    rig.processEvents();
    EXPECT_EQ(scrolled(table), at);
    // Nor does a sync that keeps the current row, nor losing it.
    rig.model().setAppearance(Ink::wechat);
    rig.model().setSegmentIndex(std::nullopt);
    rig.processEvents();
    EXPECT_EQ(scrolled(table), at);

    // A naming change keeps the list where it is: no rebuild.
    const int resets = table->resets();
    rig.nameForExport(rig.model().selected()->id());
    rig.processEvents();
    EXPECT_EQ(table->resets(), resets);
    EXPECT_EQ(scrolled(table), at);

    // A table shown afresh does not scroll to its current row.
    rig.model().setSegmentIndex(90);
    const QPointer<SegmentTable> old(table);
    rig.model().chooseFileRenamer(true);
    rig.processEvents();
    rig.model().chooseFileRenamer(false);
    rig.runTasks();
    ASSERT_TRUE(old.isNull()) << "the table was built anew";
    SegmentTable* fresh = tableOf(rig);
    EXPECT_EQ(rig.model().segmentIndex(), std::optional<std::int64_t>(90));
    EXPECT_EQ(scrolled(fresh), 0);
}

TEST(SegmentTable, TheViewsDrawTheListTheyHoldUntilTheySyncAndAnEditKeepsTheListInPlace) {
    InterfaceRig rig;
    selected(rig, 100, "1");
    SegmentTable* table = tableOf(rig);
    auto* timeline = rig.find<WaveTimeline>(accessible::waveTimeline);
    rig.model().setSegmentIndex(80);
    rig.processEvents();
    const int at = scrolled(table);
    ASSERT_GT(at, 0);
    ASSERT_EQ(timeline->geometry().marks().cuts.size(), 99u);

    // The model moves on to a new list; until the next sync the views draw, and make rows from,
    // the one they were handed, which no edit changes.
    rig.model().setSegmentIndex(99);
    rig.model().player().stop(99'500);
    rig.model().edit(ClipCommand::delete_);
    ASSERT_EQ(rig.model().segments(*rig.model().selected())->size(), 99u);
    EXPECT_EQ(table->rows()->model()->rowCount(), 100);
    EXPECT_EQ(table->rowTexts(98).end, "00:01:39");
    EXPECT_EQ(table->rowTexts(99).number, "100");
    timeline->repaint();
    table->rows()->viewport()->repaint();
    EXPECT_EQ(timeline->geometry().marks().cuts.size(), 99u);
    rig.runTasks();
    EXPECT_EQ(table->rows()->model()->rowCount(), 99);
    EXPECT_EQ(timeline->geometry().marks().cuts.size(), 98u);

    // A split of a row in view rebuilds the rows but leaves the list where it was.
    rig.model().setSegmentIndex(0);
    rig.processEvents();
    rig.model().setSegmentIndex(80);
    rig.processEvents();
    ASSERT_EQ(scrolled(table), at);
    const int resets = table->resets();
    rig.model().setSegmentIndex(75);
    rig.model().player().stop(75'500);
    rig.model().edit(ClipCommand::split);
    rig.runTasks();
    EXPECT_EQ(table->resets(), resets + 1);
    EXPECT_EQ(table->rows()->model()->rowCount(), 100);
    EXPECT_EQ(rig.model().segmentIndex(), std::optional<std::int64_t>(76));
    EXPECT_EQ(scrolled(table), at);
    EXPECT_EQ(table->rowTexts(76).start, "00:01:15.500");
}

TEST(SegmentTable, WithAHundredThousandSegmentsOnlyVisibleRowsResolveNames) {
    InterfaceRig rig;
    // 100,000 segments of 10 frames at 1 kHz.
    const WaveFile wave = rig.addRecording("long.wav", 1000, 1);
    rig.nameForExport(wave.url);
    rig.model().setTargetUnit(DurationUnit::seconds);
    rig.model().setTarget("0.01");
    rig.model().setTail("0");
    rig.model().select(wave.url);
    rig.runTasks();
    SegmentTable* table = tableOf(rig);
    ASSERT_EQ(table->rows()->model()->rowCount(), 100000);
    (void)table->rows()->viewport()->grab();
    const int visible = table->rows()->viewport()->height() / 29 + 2;
    EXPECT_GT(table->rowsMade(), 0u);
    EXPECT_LE(table->rowsMade(), std::size_t(visible));

    // The current row at the far end: still only what is on screen.
    const std::size_t before = table->rowsMade();
    rig.model().setSegmentIndex(99990);
    rig.processEvents();
    (void)table->rows()->viewport()->grab();
    EXPECT_TRUE(fullyVisible(table, 99990));
    EXPECT_LE(table->rowsMade() - before, std::size_t(visible));
}

TEST(SegmentTable, TooltipsAndAccessibleNamesPerButton) {
    InterfaceRig rig;
    selected(rig, 20, "5");
    SegmentTable* table = tableOf(rig);
    QWidget* viewport = table->rows()->viewport();
    const QRect row = table->rowRect(1);
    auto tipAt = [&](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QCoreApplication::sendEvent(viewport, &help);
        const QString tip = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return tip;
    };
    EXPECT_EQ(tipAt(QPoint(row.left() + 100, row.center().y())), QStringLiteral("样本 5000–10000"));
    EXPECT_EQ(tipAt(QPoint(row.right() - 13 - 11, row.center().y())), QStringLiteral("试听第 2 段"));

    QAbstractItemModel* rows = table->rows()->model();
    EXPECT_EQ(rows->data(rows->index(1, 0), Qt::AccessibleTextRole).toString(), QStringLiteral("选中第 2 段"));
    EXPECT_EQ(rows->data(rows->index(1, 0), Qt::AccessibleDescriptionRole).toString(), QStringLiteral("试听第 2 段"));
    // The current row is the selected one for assistive technology.
    rig.model().setSegmentIndex(2);
    rig.processEvents();
    EXPECT_EQ(table->rows()->selectionModel()->selectedIndexes(), QModelIndexList{rows->index(2, 0)});
}

TEST(SegmentTable, RowLookInEveryTheme) {
    for (Ink ink : {Ink::live, Ink::feishu, Ink::wechat}) {
        SCOPED_TRACE(std::string(rawValue(ink)));
        InterfaceRig rig;
        rig.model().setAppearance(ink);
        selected(rig, 20, "5");
        rig.model().setSegmentIndex(1);
        rig.processEvents();
        SegmentTable* table = tableOf(rig);
        EXPECT_EQ(table->rowRect(0).height(), int(tableRowHeight(ink)));
        const QImage shown = test::picture(table->rows()->viewport());
        const QRect current = table->rowRect(1);
        const QRect other = table->rowRect(0);
        EXPECT_TRUE(test::near(shown.pixelColor(current.left() + 1, current.top() + 3), inkColor(ink, palette::selectionBar)));
        EXPECT_TRUE(test::near(shown.pixelColor(current.left() + 6, current.top() + 3), inkColor(ink, palette::selection)));
        EXPECT_TRUE(test::near(shown.pixelColor(other.left() + 1, other.top() + 3), inkColor(ink, palette::background)));
        // The faint rule along every row's bottom.
        const QColor rule = test::blend(inkColor(ink, palette::rule), inkColor(ink, palette::background), 0.6);
        EXPECT_TRUE(test::near(shown.pixelColor(other.left() + 6, other.bottom()), rule))
            << test::hex(shown.pixelColor(other.left() + 6, other.bottom()));
        // The heading above: 25 high on the bar colour.
        EXPECT_EQ(table->heading()->height(), 25);
    }
}

}  // namespace
}  // namespace quenvale
