/*
 * Drives the playback bar in a real window against a fake sound output and fake background tasks,
 * so a test decides when loading ends and sound advances. The shared recording is 20 seconds at
 * 1000 frames a second, cut at 5000, 10000 and 15000 into four segments, and the expected frame
 * numbers follow from that. A test changes the model or clicks a button, lets the rig deliver the
 * change, then reads the widgets. The order matters: processEvents() brings model changes to the
 * widgets, while runTasks() also finishes the loading that lies between a press and playing.
 * Calling the first without the second holds the player in its loading state.
 */
#include "Quenvale/cut/Transport.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "CutPaneFixtures.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/ActivityIndicator.h"
#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/Theme.h"
#include "QuenvaleCore/recording/RecordingClock.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"

namespace quenvale {
namespace {

using test::fourSegments;
using test::hearABuffer;
using test::InterfaceRig;
using Access = test::WorkspaceModelAccess;


Transport* transportOf(InterfaceRig& rig) { return rig.find<Transport>(accessible::transport); }

// Keeps the order of the choices, so a comparison also fails when the right items stand in the
// wrong places.
QStringList items(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Presses the real button rather than calling the model, so the click's wiring is covered too. The
// function returns void because ASSERT_TRUE needs that. A failure ends this helper but not the
// test that called it.
void startAudition(InterfaceRig& rig) {
    QTest::mouseClick(transportOf(rig)->playButton(), Qt::LeftButton);
    rig.runTasks();
    ASSERT_TRUE(rig.model().player().playing());
}

TEST(Transport, MonitorChoicesByChannelCount) {
    struct Case {
        std::uint16_t channels;
        QStringList items;
        QString chosen;  // the first choice, which selecting the recording picks
    };
    // The cases sit where the list changes shape. One channel has no pair, two channels have one
    // pair and no separate entry for all, and five have two full pairs with channel 5 left over,
    // so it appears singly. The widest choice stands first.
    const Case cases[] = {
        {1, {QStringLiteral("声道 1")}, QStringLiteral("声道 1")},
        {2, {QStringLiteral("声道 1–2"), QStringLiteral("声道 1"), QStringLiteral("声道 2")}, QStringLiteral("声道 1–2")},
        {5,
         {QStringLiteral("全部声道"), QStringLiteral("声道 1–2"), QStringLiteral("声道 3–4"), QStringLiteral("声道 1"),
          QStringLiteral("声道 2"), QStringLiteral("声道 3"), QStringLiteral("声道 4"), QStringLiteral("声道 5")},
         QStringLiteral("全部声道")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        // A new rig for each channel count keeps the monitor chosen for one recording from
        // carrying over to the next.
        InterfaceRig rig;
        fourSegments(rig, c.channels);
        auto* picker = rig.find<QComboBox>(accessible::monitorPicker);
        EXPECT_EQ(items(picker), c.items);
        EXPECT_EQ(picker->currentText(), c.chosen);
        EXPECT_EQ(picker->toolTip(), QStringLiteral("全部声道使用双声道监听：奇数声道混到左耳，偶数声道混到右耳。导出保留全部 ") +
                                         QString::number(c.channels) + QStringLiteral(" 个声道。"));
        EXPECT_EQ(picker->focusPolicy(), Qt::TabFocus) << "a click leaves the keyboard with the window";
    }
}

TEST(Transport, ChoosingAMonitorRestartsARunningAuditionASyncDoesNot) {
    InterfaceRig rig;
    const WaveFile wave = fourSegments(rig, 5);
    Transport* transport = transportOf(rig);
    startAudition(rig);
    test::FakeAudioOutput* output = rig.fake.output();
    // Taken once the audition runs, so stops made while starting it do not count. Later checks
    // compare with this number, not with zero.
    const int stops = output->stops;

    // Syncs of every kind: the picker is set again without calling the model.
    test::ModelDeliveries deliveries(rig.model(), PropertySet{WorkspaceModel::Property::monitor});
    // Three unrelated model changes, each of which can refresh the bar. If refreshing the picker
    // were taken for a choice, the monitor would be delivered again or the output stopped.
    Access::setStatus(rig.model(), std::string("别的消息"));
    rig.model().setTarget("5");
    rig.model().setAppearance(Ink::feishu);
    rig.processEvents();
    EXPECT_TRUE(deliveries.seen.empty());
    EXPECT_EQ(output->stops, stops) << "the audition goes on";
    EXPECT_TRUE(rig.model().player().playing());

    // The user's choice reaches the model and restarts the audition with the new routing.
    QComboBox* picker = transport->monitorPicker();
    // Index 2 is the third of the five-channel choices, channels 3–4. Qt emits activated() for a
    // user's choice but not for setCurrentIndex(), so the test makes the two steps apart and emits
    // the signal itself.
    picker->setCurrentIndex(2);
    EXPECT_EQ(rig.model().monitor(), Monitor::all()) << "a programmatic change is not a choice";
    Q_EMIT picker->activated(2);
    rig.processEvents();
    // The model counts channels from zero: the entry labelled 3–4 is pair(2, 3).
    EXPECT_EQ(rig.model().monitor(), Monitor::pair(2, 3));
    // A restart shows as a further stop of the running output. Its tasks have not been run here,
    // so the player may be loading again instead of playing.
    EXPECT_GT(output->stops, stops);
    EXPECT_TRUE(rig.model().player().loading() || rig.model().player().playing());
    (void)wave;
}

TEST(Transport, AMonitorThatIsNoChoiceShowsNothing) {
    InterfaceRig rig;
    const WaveFile wave = fourSegments(rig, 2);
    // Counted from zero, pair(4, 5) means channels 5 and 6, which a two-channel recording lacks.
    // The picker then has no entry to select and falls to index -1, while the model keeps the
    // stored value.
    rig.model().changeMonitor(Monitor::pair(4, 5), wave);  // as an old workspace file could hold
    rig.processEvents();
    QComboBox* picker = transportOf(rig)->monitorPicker();
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(picker->currentText(), QString());
    EXPECT_EQ(rig.model().monitor(), Monitor::pair(4, 5)) << "nothing is called to mend it";
}

TEST(Transport, PlayButtonByState) {
    InterfaceRig rig;
    fourSegments(rig);
    QAbstractButton* play = transportOf(rig)->playButton();
    // The spinner is a child of the button, so it is looked up there and not by an accessible name
    // in the window.
    auto* spinner = play->findChild<ActivityIndicator*>();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(play->size(), QSize(32, 24));
    EXPECT_EQ(play->accessibleName(), QStringLiteral("播放保留的片段"));
    EXPECT_EQ(play->toolTip(), QStringLiteral("从光标位置播放（空格）"));
    EXPECT_FALSE(spinner->isVisible());

    QTest::mouseClick(play, Qt::LeftButton);
    // Events without tasks: the click arrives but the loading stays unfinished, which is the state
    // under test.
    rig.processEvents();
    ASSERT_TRUE(rig.model().player().loading());
    EXPECT_TRUE(spinner->isVisible()) << "the spinner stands in for the glyph while loading";

    // Pressed while loading it stops instead of starting again.
    QTest::mouseClick(play, Qt::LeftButton);
    rig.processEvents();
    EXPECT_FALSE(rig.model().player().loading());
    EXPECT_FALSE(rig.model().player().playing());
    EXPECT_FALSE(spinner->isVisible());

    startAudition(rig);
    EXPECT_EQ(play->accessibleName(), QStringLiteral("暂停试听"));
    EXPECT_EQ(play->toolTip(), QStringLiteral("暂停（空格）"));
    EXPECT_FALSE(spinner->isVisible());
    QTest::mouseClick(play, Qt::LeftButton);
    rig.processEvents();
    EXPECT_FALSE(rig.model().player().playing());
    EXPECT_EQ(play->accessibleName(), QStringLiteral("播放保留的片段"));
    // The glyphs differ: white on the emphasis fill.
    const QImage paused = play->grab().toImage();
    // The first picture was taken after a pause and this one while playing, with the same size and
    // enabled state, so a difference comes from what the button draws for its state.
    startAudition(rig);
    const QImage playing = play->grab().toImage();
    EXPECT_NE(paused, playing);
    // The button is 32 by 24, so (2, 12) lies halfway down near the left edge, on the fill and
    // clear of the glyph.
    EXPECT_EQ(paused.pixelColor(2, 12), inkColor(Ink::live, palette::emphasis));
}

TEST(Transport, Enablement) {
    struct Case {
        const char* what;
        // A plain function pointer: the lambdas in the table must capture nothing. Null leaves the
        // recording as it was loaded.
        void (*after)(WorkspaceModel&);
        bool play, segment, cut;
    };
    // Each later case takes something away. Without a current segment there is neither a segment
    // nor a cut to hear. A target of 20 leaves the 20 second recording whole, so it has a segment
    // but no cut. An empty target gives no plan, so nothing can play.
    const Case cases[] = {
        {"segments and a current one", nullptr, true, true, true},
        {"no current segment", [](WorkspaceModel& m) { m.setSegmentIndex(std::nullopt); }, true, false, false},
        {"one segment", [](WorkspaceModel& m) { m.setTarget("20"); }, true, true, false},
        {"a plan that fails", [](WorkspaceModel& m) { m.setTarget(""); }, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceRig rig;
        fourSegments(rig);
        if (c.after) c.after(rig.model());
        rig.processEvents();
        Transport* transport = transportOf(rig);
        EXPECT_EQ(transport->playButton()->isEnabled(), c.play);
        EXPECT_EQ(transport->hearSegment()->isEnabled(), c.segment);
        EXPECT_EQ(transport->hearCut()->isEnabled(), c.cut);
        EXPECT_EQ(transport->hearCut()->toolTip(), QStringLiteral("试听切点前后各 3 秒"));
        // Checked in each case, so disabling buttons must not change the bar's height.
        EXPECT_EQ(transport->height(), 38);
    }
}

TEST(Transport, HearTheSegmentAndTheCut) {
    struct Case {
        const char* what;
        bool cut;  // else the segment
        std::int64_t index;
        std::uint64_t from, to;
    };
    // A cut is heard from 3000 frames before to 3000 after. Segment 0 has no cut at its start, so
    // its end at 5000 gives 2000 to 8000. Segment 2 starts at 10000, giving 7000 to 13000, and
    // segment 3 starts at 15000, giving 12000 to 18000.
    const Case cases[] = {
        {"the segment", false, 2, 10000, 15000},
        {"the first segment's cut is at its end", true, 0, 2000, 8000},
        {"another segment's cut is at its start", true, 2, 7000, 13000},
        {"the last segment's too", true, 3, 12000, 18000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceRig rig;
        fourSegments(rig);
        rig.model().setSegmentIndex(c.index);
        // Parks the cursor at 19000, which is the start of no expected range, so a button that
        // played from the cursor would fail.
        rig.model().player().stop(19000);
        rig.processEvents();
        Transport* transport = transportOf(rig);
        QTest::mouseClick(c.cut ? transport->hearCut() : transport->hearSegment(), Qt::LeftButton);
        rig.processEvents();
        EXPECT_TRUE(rig.model().player().loading());
        EXPECT_EQ(rig.model().player().frame(), c.from);
        EXPECT_EQ(rig.model().player().endFrame(), c.to);
        EXPECT_EQ(rig.model().segmentIndex(), std::optional<std::int64_t>(c.index));
    }
    // "听本段" makes the segment it plays the current one, also an index past the end.
    InterfaceRig rig;
    fourSegments(rig);
    // With four segments the last index is 3. Index 9 is brought back to it, and playing begins at
    // that segment's start, 15000.
    rig.model().setSegmentIndex(9);
    rig.processEvents();
    QTest::mouseClick(transportOf(rig)->hearSegment(), Qt::LeftButton);
    EXPECT_EQ(rig.model().segmentIndex(), std::optional<std::int64_t>(3));
    EXPECT_EQ(rig.model().player().frame(), 15000u);
}

TEST(Transport, ThePositionOnTheEditedTimeline) {
    InterfaceRig rig;
    const WaveFile wave = fourSegments(rig);
    // Delete the second segment: 5000 ..< 10000 is removed audio.
    rig.model().setSegmentIndex(1);
    rig.model().edit(ClipCommand::delete_);
    rig.runTasks();
    Transport* transport = transportOf(rig);
    // 7500 lies inside the removed span, so the edited time stays at its start, 5 seconds. For
    // 12250 below, the 5000 removed frames are subtracted, giving 7250. The tooltip keeps the
    // source time in both cases.
    rig.model().player().stop(7500);
    rig.processEvents();
    EXPECT_EQ(transport->position()->text(), QStringLiteral("00:00:05.000")) << "where the next kept section starts";
    EXPECT_EQ(transport->position()->toolTip(), QStringLiteral("原录音位置 00:00:07.500"));
    rig.model().player().stop(12250);
    rig.processEvents();
    EXPECT_EQ(transport->position()->text(), QStringLiteral("00:00:07.250"));
    EXPECT_EQ(transport->position()->toolTip(), QStringLiteral("原录音位置 00:00:12.250"));

    // While playing it follows the player's cursor.
    rig.model().player().stop(0);
    startAudition(rig);
    const QString before = transport->position()->text();
    // The source frame can be compared directly because the cursor started at 0 and is still
    // before the removed span. Past 10000 the two times would differ by 5 seconds.
    hearABuffer(rig);
    EXPECT_NE(transport->position()->text(), before);
    EXPECT_EQ(transport->position()->text(), QString::fromStdString(clockTime(rig.model().player().frame(), 1000, true)));
    (void)wave;
}

TEST(Transport, TheProblemOnOneLineWholeInItsTooltip) {
    InterfaceRig rig;
    fourSegments(rig);
    Transport* transport = transportOf(rig);
    EXPECT_FALSE(transport->problem()->isVisible());
    const std::string problem = "无法启动试听。这台电脑没有可用的声音输出设备，请连接耳机或扬声器后再试一次，或者检查系统的声音设置是否正确。";
    rig.model().player().setProblem(problem);
    rig.processEvents();
    // text() keeps the whole message and shownText() gives what fits. The message must stay too
    // long for the bar, or there would be no ellipsis to find.
    ElidedLabel* label = transport->problem();
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), QString::fromStdString(problem));
    EXPECT_EQ(label->toolTip(), QString::fromStdString(problem));
    EXPECT_TRUE(label->shownText().endsWith(QStringLiteral("…"))) << label->shownText().toStdString();
    EXPECT_LE(label->height(), 20) << "one line";
    EXPECT_EQ(label->palette().color(QPalette::WindowText), inkColor(Ink::live, palette::problem));
    // The next audition clears it.
    startAudition(rig);
    EXPECT_FALSE(transport->problem()->isVisible());
}

}  // namespace
}  // namespace quenvale
