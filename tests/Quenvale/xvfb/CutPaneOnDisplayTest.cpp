/*
 * Drives the cut pane's clock editor popup and the waveform timeline with synthetic mouse and key
 * events on a live X11 display, then asks the model what changed. The editor tests start from
 * openEditor, which selects a recording, opens the popup and waits until its field has the focus;
 * the drag test works on the timeline directly. Each test builds its own rig, so no state passes
 * between them. Timed waits stand between many events and their checks, because activation, focus
 * and closing come through the event loop.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/cut/AbsoluteClockRow.h"
#include "Quenvale/cut/WaveTimeline.h"
#include "Quenvale/look/AccessibleNames.h"
#include "support/WavBuilder.h"
#include "support/ui/InterfaceRig.h"

namespace quenvale {
namespace {

using test::InterfaceRig;

// The window active on the display with a recording of 10:30:00 selected and its editor open.
ClockEditor* openEditor(InterfaceRig& rig) {
    test::WavBuilder file;
    // The time reference counts samples: at 1000 per second, 37'800'000 is 37,800 s, which is 10 h
    // 30 min. The 4000 silent samples below last 4 s.
    file.fmt(test::pcmFormat(1, 1000, 16)).chunk("bext", test::bextPayload(37'800'000));
    file.data(test::pcmSamples(std::vector<std::int64_t>(4000, 0), 2));
    rig.model().select(rig.addRecording("take.wav", file).url);
    rig.runTasks();
    rig.window().activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&rig.window()));
    auto* row = rig.find<AbsoluteClockRow>(accessible::clockRow);
    QTest::mouseClick(row->timeButton(), Qt::LeftButton);
    ClockEditor* editor = row->editor();
    EXPECT_TRUE(editor && QTest::qWaitForWindowExposed(editor));
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->field()->hasFocus(); }, 5000));
    EXPECT_EQ(QApplication::activePopupWidget(), editor);
    return editor;
}

// Looks the row up anew on each call, so the polling lambdas keep no row pointer of their own
// between polls.
AbsoluteClockRow* rowOf(InterfaceRig& rig) { return rig.find<AbsoluteClockRow>(accessible::clockRow); }

TEST(CutPaneOnADisplay, EscapeClosesIt) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    InterfaceRig rig;
    ClockEditor* editor = openEditor(rig);
    QTest::keyClicks(editor->field(), QStringLiteral("11"));
    QTest::keyClick(editor->field(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rowOf(rig)->editing(); }, 5000));
    // The "11" typed before Escape must be dropped: closing this way is not a way of applying.
    EXPECT_FALSE(rig.model().selected()->edits.startOverride().has_value()) << "nothing applied";
}

TEST(CutPaneOnADisplay, AClickOutsideClosesItAndReachesNothingElse) {
    InterfaceRig rig;
    ClockEditor* editor = openEditor(rig);
    // Becomes null by itself when the popup is destroyed, so the check below can accept a popup
    // that is hidden or one already deleted without touching freed memory.
    const QPointer<ClockEditor> watched(editor);
    // A press on the waveform, delivered as the display delivers it: to the window, with the
    // popup open.
    auto* timeline = rig.find<WaveTimeline>(accessible::waveTimeline);
    // The event is sent to the window, so the point has to be in window coordinates: half the
    // timeline's width, 100 pixels below its top.
    const QPoint at = timeline->mapTo(&rig.window(), QPoint(timeline->width() / 2, 100));
    QTest::mouseClick(rig.window().windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rowOf(rig)->editing(); }, 5000));
    EXPECT_TRUE(watched.isNull() || !watched->isVisible());
    rig.processEvents();
    EXPECT_EQ(rowOf(rig)->editor(), nullptr) << "the closed editor is deleted";
    EXPECT_FALSE(rig.model().selected()->edits.startOverride().has_value());
}

TEST(CutPaneOnADisplay, TypedLettersStayInTheField) {
    InterfaceRig rig;
    rig.model().player().stop(2000);
    ClockEditor* editor = openEditor(rig);
    editor->field()->clear();
    // The letters are the window's keys for the cutting tools, Space auditions and Backspace
    // deletes, so a key that slipped past the field would act on the recording. Backspace removes
    // the last letter: "ab sf" becomes "ab s".
    QTest::keyClicks(editor->field(), QStringLiteral("ab sf"));
    QTest::keyClick(editor->field(), Qt::Key_Backspace);
    EXPECT_EQ(editor->field()->text(), QStringLiteral("ab s"));
    rig.processEvents();
    EXPECT_FALSE(rig.model().selected()->edits.manualSegments() != nullptr) << "the window's keys did not act";
    EXPECT_FALSE(rig.model().player().loading());
    // Return applies: refused, the editor stays with the format message.
    QTest::keyClick(editor->field(), Qt::Key_Return);
    rig.processEvents();
    EXPECT_TRUE(rowOf(rig)->editing());
    EXPECT_EQ(editor->status()->text(), QStringLiteral("请输入 时:分:秒 或 时:分:秒.毫秒，例如 10:30:00.125。"));
}

TEST(CutPaneOnADisplay, ADragWhoseWindowLosesTheMouseSeeksNothing) {
    InterfaceRig rig;
    rig.model().select(rig.addRecording("take.wav", 20).url);
    rig.runTasks();
    rig.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.window()));
    auto* timeline = rig.find<WaveTimeline>(accessible::waveTimeline);
    // A third of the way along, so a seek to this point would leave frame 0 and the last check
    // would notice it.
    const QPoint from = timeline->mapTo(&rig.window(), QPoint(timeline->width() / 3, 100));
    QWindow* window = rig.window().windowHandle();
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(window, from + QPoint(40, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return timeline->drag().has_value(); }, 5000));
    // An alert takes the window in the middle of the drag.
    rig.model().setAlert("磁盘已满。");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.alertText().isEmpty(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timeline->drag().has_value(); }, 5000));
    // The button comes up after the drag has been dropped. Taken as the drag's end, this release
    // would still seek.
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, from + QPoint(40, 0));
    rig.processEvents();
    EXPECT_EQ(rig.model().player().frame(), 0u) << "the lost drag moved nothing";
}

}  // namespace
}  // namespace quenvale
