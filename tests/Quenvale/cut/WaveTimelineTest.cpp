/*
 * Checks the waveform view by sending it mouse events and reading back its drag, its hover label,
 * the model's cursor and the pixels it draws. A press or a move with the button held changes the
 * view's own drag position, and the release hands the snapped frame to the model as one seek.
 * Seeks are counted through the fake window's endedEditing, because a seek also ends text editing.
 * Pixel tests take a picture after processEvents(), since a model change has to reach the view
 * before it is drawn. Loading and playing advance when a test calls runTasks() or hearABuffer(),
 * so the states between them can be held and examined.
 */
#include "Quenvale/cut/WaveTimeline.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QAccessible>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "CutPaneFixtures.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/ActivityIndicator.h"
#include "Quenvale/look/Theme.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/Pixels.h"

namespace quenvale {
namespace {

using test::fourSegments;
using test::hearABuffer;
using test::InterfaceRig;
using Access = test::WorkspaceModelAccess;


WaveTimeline* timelineOf(InterfaceRig& rig) { return rig.find<WaveTimeline>(accessible::waveTimeline); }

// x of a source frame on the unedited 20 000-frame timeline.
double xOf(WaveTimeline* view, std::uint64_t frame) { return 36 + double(frame) / 20000 * (view->width() - 44); }

// Delivers the event straight to the view and returns once it is handled, so view->drag() can be
// read on the next line. The height of 100 is below the ruler, and only x varies between calls. In
// Qt, button names the one that caused the event and buttons those still held, which is why a move
// has no button and a release leaves none held.
void send(QWidget* view, QEvent::Type type, double x, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF at(x, 100);
    QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
}
void press(QWidget* view, double x) { send(view, QEvent::MouseButtonPress, x, Qt::LeftButton, Qt::LeftButton); }
// The held left button is what sets a drag apart from a hover; both are plain mouse moves.
void drag(QWidget* view, double x) { send(view, QEvent::MouseMove, x, Qt::NoButton, Qt::LeftButton); }
void hover(QWidget* view, double x) { send(view, QEvent::MouseMove, x, Qt::NoButton, Qt::NoButton); }
void release(QWidget* view, double x) { send(view, QEvent::MouseButtonRelease, x, Qt::LeftButton, Qt::NoButton); }

// Starts an audition of the whole recording through the fake output and lets it play.
void startAudition(InterfaceRig& rig, const WaveFile& wave) {
    // Toggling begins the loading, and running the tasks carries it through to playing.
    rig.model().togglePlayback(wave);
    rig.runTasks();
    ASSERT_TRUE(rig.model().player().playing());
}


TEST(WaveTimeline, PressMoveReleaseSeeksOnceToTheSnappedFrame) {
    InterfaceRig rig;
    const WaveFile wave = fourSegments(rig);
    WaveTimeline* view = timelineOf(rig);
    // The count may already be above zero after loading, so later checks use the difference.
    const int seeksBefore = rig.fake.windows.endedEditing;

    press(view, xOf(view, 3000));
    // Frame 3000 is well away from the cuts, so the drag stays under the pointer. Half a pixel is
    // allowed for rounding to a frame.
    EXPECT_NEAR(*view->drag(), xOf(view, 3000), 0.5);
    drag(view, xOf(view, 9000));
    drag(view, xOf(view, 10000) + 3);  // within 5 of the cut at 10000
    EXPECT_DOUBLE_EQ(*view->drag(), xOf(view, 10000)) << "the cursor follows the snapped position";
    rig.processEvents();
    EXPECT_EQ(rig.fake.windows.endedEditing, seeksBefore) << "nothing reaches the model during the drag";
    EXPECT_EQ(rig.model().player().frame(), 0u);

    release(view, xOf(view, 10000) + 3);
    rig.processEvents();
    EXPECT_FALSE(view->drag().has_value());
    EXPECT_EQ(rig.fake.windows.endedEditing, seeksBefore + 1) << "exactly one seek, which ends text editing";
    EXPECT_EQ(rig.model().player().frame(), 10000u);
    // Segments are half open: frame 10000 ends segment 1 and already belongs to segment 2.
    EXPECT_EQ(rig.model().segmentIndex(), std::optional<std::int64_t>(2));
    (void)wave;

    // A plain click is a drag of length 0; the gutter seeks to the start, unsnapped.
    press(view, 10);
    // x = 10 lies in the gutter, left of where the plot starts at 36, so it is taken as frame 0.
    release(view, 10);
    rig.processEvents();
    EXPECT_EQ(rig.fake.windows.endedEditing, seeksBefore + 2);
    EXPECT_EQ(rig.model().player().frame(), 0u);
    EXPECT_EQ(rig.model().segmentIndex(), std::optional<std::int64_t>(0));
    // Right of the plot: the end of the kept audio.
    press(view, view->width() - 2);
    // The plot ends 8 pixels before the right edge, so width - 2 is beyond it. The result is
    // 20000, one past the last frame, not 19999.
    release(view, view->width() - 2);
    rig.processEvents();
    EXPECT_EQ(rig.model().player().frame(), 20000u);
}

TEST(WaveTimeline, TheCursorFollowsADragWhileThePlayerPlaysElsewhere) {
    InterfaceRig rig;
    const WaveFile wave = fourSegments(rig);
    WaveTimeline* view = timelineOf(rig);
    startAudition(rig, wave);
    // 12000 is away from the cuts and far from the start, where the player will be, so the two
    // possible cursor places cannot be confused in the picture.
    const double dragged = xOf(view, 12000);
    press(view, dragged);
    // Sound must advance after the press. Otherwise the view could pass by never having a player's
    // move to ignore.
    hearABuffer(rig);
    ASSERT_GT(rig.model().player().frame(), 0u) << "the player moved on";
    EXPECT_TRUE(rig.model().player().playing()) << "the drag leaves the audition alone";
    // The expected x goes from pixel to nearest offset and back, because the drag rests on a whole
    // frame and not on the raw pointer position.
    EXPECT_DOUBLE_EQ(*view->drag(), view->geometry().xOfOffset(view->geometry().nearestOffset(dragged)));

    // The accent is at the drag, not at the player's frame.
    const QImage shown = test::picture(view);
    const QColor accent = inkColor(Ink::live, palette::accent);
    const int y = view->height() - 10;
    // Looks at three pixels in one row and takes the closest to the accent, since the line's x is
    // fractional and may spread over neighbours. The tolerance of 8 is far less than a different
    // palette colour should need.
    auto accentNear = [&](double x) {
        return test::near(test::closestIn(shown, QRect(int(std::floor(x)) - 1, y, 3, 1), accent), accent, 8);
    };
    EXPECT_TRUE(accentNear(*view->drag()));
    EXPECT_FALSE(accentNear(view->geometry().xOfFrame(rig.model().player().frame())));

    // Released, the cursor is the player's again, restarted from the drop.
    release(view, dragged);
    rig.processEvents();
    EXPECT_FALSE(view->drag().has_value());
    EXPECT_TRUE(rig.model().player().playing() || rig.model().player().loading());
    // The tasks of the restart have not run, so the cursor still stands exactly at the drop.
    EXPECT_EQ(rig.model().player().frame(), 12000u);
}

TEST(WaveTimeline, ALostGrabSeeksNothing) {
    // Both ways of losing the mouse get a rig of their own, since the second must not inherit a
    // drag or a cursor from the first.
    for (QEvent::Type lost : {QEvent::UngrabMouse, QEvent::WindowDeactivate}) {
        InterfaceRig rig;
        fourSegments(rig);
        WaveTimeline* view = timelineOf(rig);
        const int seeksBefore = rig.fake.windows.endedEditing;
        press(view, xOf(view, 4000));
        drag(view, xOf(view, 7000));
        QEvent event(lost);
        QCoreApplication::sendEvent(view, &event);
        EXPECT_FALSE(view->drag().has_value());
        // The release still arrives after the drag was dropped, and must find nothing to finish.
        // If the view took any release as a seek, the cursor would land at 7000.
        release(view, xOf(view, 7000));
        rig.processEvents();
        EXPECT_EQ(rig.fake.windows.endedEditing, seeksBefore) << lost;
        EXPECT_EQ(rig.model().player().frame(), 0u) << lost;
    }
    // Hidden mid-drag: the same.
    InterfaceRig rig;
    fourSegments(rig);
    WaveTimeline* view = timelineOf(rig);
    press(view, xOf(view, 4000));
    // Hiding has to end the drag by itself. The view is shown again before the release, so that
    // the release meets a visible view with no drag.
    view->hide();
    EXPECT_FALSE(view->drag().has_value());
    view->show();
    release(view, xOf(view, 4000));
    EXPECT_EQ(rig.model().player().frame(), 0u);
}

TEST(WaveTimeline, TheActiveHighlightAndThePlayheadInEveryTheme) {
    for (Ink ink : {Ink::live, Ink::feishu, Ink::wechat}) {
        SCOPED_TRACE(std::string(rawValue(ink)));
        InterfaceRig rig;
        // The theme is set before the recording is loaded, and the colours below are asked for
        // with the same ink, so each pass compares the view with its own palette.
        rig.model().setAppearance(ink);
        fourSegments(rig);
        rig.model().setSegmentIndex(1);  // 5000 ..< 10000
        // The cursor goes to 15000, outside the highlighted segment, which keeps the playhead off
        // both sampled points and shows that the highlight follows the current segment and not the
        // cursor.
        rig.model().player().stop(15000);
        rig.processEvents();
        WaveTimeline* view = timelineOf(rig);
        const QImage shown = test::picture(view);
        // A quarter down the first lane, away from grid lines and the waveform.
        const int y = 26 + int((view->height() - 26) / 2 * 0.2);
        // Three pixels to the right of the frame's own x, so that a grid line drawn exactly there
        // is not what gets sampled.
        const int inside = int(xOf(view, 7000)) + 3;
        const int outside = int(xOf(view, 2000)) + 3;
        EXPECT_TRUE(test::near(shown.pixelColor(inside, y), inkColor(ink, palette::selection)))
            << test::hex(shown.pixelColor(inside, y));
        EXPECT_TRUE(test::near(shown.pixelColor(outside, y), inkColor(ink, palette::inset)))
            << test::hex(shown.pixelColor(outside, y));
        // The playhead: a 2-wide accent line from just above the ruler's foot down.
        const QColor accent = inkColor(ink, palette::accent);
        // Three columns around the fractional x, so the accent is found wherever the line falls
        // after rounding.
        const QRect line(int(xOf(view, 15000)) - 1, y - 2, 3, 5);
        EXPECT_TRUE(test::near(test::closestIn(shown, line, accent), accent, 8));
        // Its marker's point touches the foot of the ruler.
        EXPECT_TRUE(test::near(test::closestIn(shown, QRect(int(xOf(view, 15000)) - 1, 17, 3, 4), accent), accent, 8));
        // The gutter: the panel colour over the lane gutter.
        EXPECT_TRUE(test::near(shown.pixelColor(3, 3), inkColor(ink, palette::panel)));
        // The ruler is 26 high: y = 3 is the corner beside it and y = 60 is the gutter beside the
        // lanes, each with its own colour.
        EXPECT_TRUE(test::near(shown.pixelColor(3, 60), inkColor(ink, palette::bar)));
    }
}

TEST(WaveTimeline, CutsAndCrossfadesAreMarked) {
    InterfaceRig rig;
    const WaveFile wave = rig.addRecording("take.wav", 20);
    // Two segments by hand, the second starting with a crossfade over its first 2 seconds.
    const std::vector<Segment> list = {Segment{0, {0, 8000}, std::nullopt, {0, 8000}},
                                       Segment{1, {8000, 20000}, ClipCrossfade{{8000, 10000}, 7000}, {8000, 20000}}};
    // The edits are put in before the recording is selected, so the view is loaded with these
    // segments and no plan is asked to produce them.
    Access::updateRecording(rig.model(), wave.url, [&](Recording& r) { r.edits = RecordingEdits(list, std::nullopt, r.wave); });
    rig.model().select(wave.url);
    rig.runTasks();
    // No current segment and a cursor at the far end: a highlight or a playhead over the sampled
    // pixels would change the plain background they are compared with.
    rig.model().setSegmentIndex(std::nullopt);
    rig.model().player().stop(20000);
    rig.processEvents();
    WaveTimeline* view = timelineOf(rig);
    const QImage shown = test::picture(view);
    const QColor inset = inkColor(Ink::live, palette::inset);
    const QColor accent = inkColor(Ink::live, palette::accent);
    // Two lanes share the height under the 26 high ruler. In a view 226 high a lane is 100, so y =
    // 26 + 20 = 46, above the waveform's middle.
    const int y = 26 + int((view->height() - 26) / 2 * 0.2);
    // The shaded span: the accent at 0.15 over the plot, from the cut for 2 seconds.
    const QColor shaded = test::blend(accent, inset, 0.15);
    // The points lie near the start, in the middle and near the end of 8000 to 10000, so a span
    // that is too short fails as well as one that is missing.
    for (std::uint64_t frame : {8500u, 9000u, 9800u})
        EXPECT_TRUE(test::near(shown.pixelColor(int(xOf(view, frame)), y), shaded)) << frame << " " << test::hex(shown.pixelColor(int(xOf(view, frame)), y));
    // 10300 and 7700 are 300 frames outside either end and must show the bare plot, which bounds
    // the shading on both sides.
    EXPECT_TRUE(test::near(shown.pixelColor(int(xOf(view, 10300)), y), inset));
    EXPECT_TRUE(test::near(shown.pixelColor(int(xOf(view, 7700)), y), inset));
    // The cut's triangle at the top of the tracks, in the cut colour, and the crossfade's cross.
    const QColor cut = inkColor(Ink::live, 0x5D635A, 0x626D7F, 0x646865);
    // The triangle is sought in the first rows under the ruler, around the cut's x. The cross is
    // sought a little to its right at two heights, 3 and 10 below the ruler, with a tolerance of
    // 40 because thin slanted strokes blend with what is behind them.
    EXPECT_TRUE(test::near(test::closestIn(shown, QRect(int(xOf(view, 8000)) - 1, 27, 3, 2), cut), cut, 10));
    EXPECT_TRUE(test::near(test::closestIn(shown, QRect(int(xOf(view, 8000)) + 2, 26 + 3, 3, 3), accent), accent, 40));
    EXPECT_TRUE(test::near(test::closestIn(shown, QRect(int(xOf(view, 8000)) + 2, 26 + 10, 3, 3), accent), accent, 40));
}

TEST(WaveTimeline, HoverShowsTheSnappedTime) {
    InterfaceRig rig;
    fourSegments(rig);
    WaveTimeline* view = timelineOf(rig);
    // Four pixels left of the cut is within the snapping distance of 5, so the label gives the
    // cut's time and not the pointer's.
    hover(view, xOf(view, 5000) - 4);
    EXPECT_EQ(view->hoverText(), QStringLiteral("00:00:05.000")) << "named where a click would go";
    hover(view, xOf(view, 2500));
    EXPECT_EQ(view->hoverText(), QStringLiteral("00:00:02.500"));
    // x = 20 is in the gutter. A click there would seek to the start, but hovering names no time.
    hover(view, 20);
    EXPECT_EQ(view->hoverText(), QString()) << "not over the gutter";
    hover(view, xOf(view, 2500));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view, &leave);
    EXPECT_EQ(view->hoverText(), QString());
    // The label's face: text colour on the surface, 20 high, centred 17 under the ruler.
    hover(view, xOf(view, 10000) + 20);
    const QImage shown = test::picture(view);
    const int centre = int(xOf(view, 10000) + 20);
    // The label's middle is at 26 + 17 = 43 and it reaches from 33 to 53, so 35 is just inside its
    // top. Thirty pixels left of the centre is still on the face. The text is then searched for
    // around the middle.
    EXPECT_TRUE(test::near(shown.pixelColor(centre - 30, 43 - 8), inkColor(Ink::live, palette::surface)));
    const QColor text = inkColor(Ink::live, palette::text);
    EXPECT_TRUE(test::near(test::closestIn(shown, QRect(centre - 20, 38, 40, 10), text), text, 30));
}

TEST(WaveTimeline, ACursorStepOrAHoverRedrawsNoWaveform) {
    InterfaceRig rig;
    const WaveFile wave = fourSegments(rig);
    WaveTimeline* view = timelineOf(rig);
    (void)test::picture(view);
    // Read after a first picture, which draws the tracks once. Without that picture the first
    // drawing would be counted against the cursor steps.
    const int renders = view->trackRenders();
    startAudition(rig, wave);
    for (int i = 0; i < 3; ++i) hearABuffer(rig);
    hover(view, xOf(view, 3000));
    (void)test::picture(view);
    // The view was drawn again with a moved cursor and a hover label, yet the count stands: those
    // are painted over tracks that are kept from the earlier drawing.
    EXPECT_EQ(view->trackRenders(), renders);
    // What the tracks show draws them again: another current segment, another theme.
    rig.model().setSegmentIndex(3);
    rig.processEvents();
    (void)test::picture(view);
    // Exactly one more, so a change must neither be missed nor draw the tracks twice. The events
    // are processed first, or the picture would still show the old segment.
    EXPECT_EQ(view->trackRenders(), renders + 1);
    rig.model().setAppearance(Ink::wechat);
    rig.processEvents();
    (void)test::picture(view);
    EXPECT_EQ(view->trackRenders(), renders + 2);
}

TEST(WaveTimeline, AccessibleTexts) {
    InterfaceRig rig;
    fourSegments(rig, 6);
    // The interface is asked for once and read again after the model changes, so its value has to
    // be worked out when it is read.
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(timelineOf(rig));
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("波形与裁切位置"));
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("6 声道，4 段"));
    EXPECT_EQ(element->text(QAccessible::Description), QStringLiteral("点按波形定位，靠近切点时吸附。剪辑后的时间从零开始。"));
    EXPECT_EQ(element->childCount(), 0) << "one element; the status box is not another";
    rig.model().setTarget("10");
    rig.processEvents();
    // A target of 10 cuts the 20 second recording into two, while the channel count stays.
    EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("6 声道，2 段"));
}

TEST(WaveTimeline, TheStatusBoxAndTheNoticeOfRemovedSegments) {
    InterfaceRig rig;
    const WaveFile wave = rig.addRecording("take.wav", 4);
    rig.model().select(wave.url);
    rig.processEvents();  // the overview is still being read
    WaveTimeline* view = timelineOf(rig);
    ActivityIndicator* spinner = view->statusSpinner();
    QLabel* status = view->statusText();
    ASSERT_TRUE(rig.model().waveLoading());
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QStringLiteral("正在读取波形…"));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), inkColor(Ink::live, palette::secondaryText));
    // Either widget may carry the attribute: when the parent lets the mouse through, its children
    // do too.
    EXPECT_TRUE(status->testAttribute(Qt::WA_TransparentForMouseEvents) ||
                status->parentWidget()->testAttribute(Qt::WA_TransparentForMouseEvents))
        << "clicks on the box reach the waveform";
    rig.runTasks();
    EXPECT_FALSE(status->isVisible());

    // Every segment deleted by hand: while the overview reloads the status box, then the notice
    // with the Linux key.
    rig.model().player().stop(0);
    // This recording is a single segment, so one deletion removes all of it.
    rig.model().edit(ClipCommand::delete_);
    rig.processEvents();
    // The edit starts another reading of the overview. The status box has the place until that is
    // done, and the notice must not show beside it.
    EXPECT_TRUE(status->isVisible());
    EXPECT_FALSE(view->removedNotice()->isVisible());
    rig.runTasks();
    EXPECT_FALSE(status->isVisible());
    EXPECT_TRUE(view->removedNotice()->isVisible());
    EXPECT_EQ(view->removedNotice()->text(), QStringLiteral("片段已全部移除 · Ctrl+Z 撤回"));

    // A failed overview: its text in the problem colour, over the lanes, without the spinner.
    rig.model().undoEdit();
    rig.runTasks();
    rig.model().player().stop(2000);
    // The split is there to start one more reading that can be made to fail.
    rig.model().edit(ClipCommand::split);
    rig.processEvents();
    ASSERT_TRUE(rig.model().waveLoading());
    // The newest unfinished task is the reading just started. It has to be failed before
    // runTasks(), which would otherwise complete it, and waveProblem() would stay empty.
    rig.fake.tasks.fail(rig.fake.tasks.unfinished().back(), std::make_exception_ptr(QuenvaleError("无法读取波形。")));
    rig.runTasks();
    ASSERT_TRUE(rig.model().waveProblem().has_value());
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QString::fromStdString(*rig.model().waveProblem()));
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_EQ(status->palette().color(QPalette::WindowText), inkColor(Ink::live, palette::problem));
}

TEST(WaveTimeline, AnEmptyTimelineNeverSeeksNorLabels) {
    InterfaceRig rig;
    const WaveFile wave = rig.addRecording("take.wav", 4);
    rig.model().select(wave.url);
    rig.runTasks();
    rig.model().edit(ClipCommand::delete_);
    rig.runTasks();
    WaveTimeline* view = timelineOf(rig);
    // The rest of the test rests on this: with no frames left there is no offset to snap to or
    // name, so x = 200 is a plain pixel position inside the plot.
    ASSERT_EQ(view->geometry().frameCount(), 0u);
    const int seeksBefore = rig.fake.windows.endedEditing;
    press(view, 200);
    // The hover comes between press and release, so the label is checked while the mouse has been
    // pressed on an empty timeline.
    hover(view, 200);
    EXPECT_EQ(view->hoverText(), QString());
    release(view, 200);
    rig.processEvents();
    EXPECT_EQ(rig.fake.windows.endedEditing, seeksBefore);
}

}  // namespace
}  // namespace quenvale
