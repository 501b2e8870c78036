// Pixel probes of the window states rendered for review (tests/screenshots), in every theme: what a
// user sees in the pictures, checked where it can be measured.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QScrollBar>

#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/cut/AbsoluteClockRow.h"
#include "Quenvale/cut/ClipTools.h"
#include "Quenvale/cut/SegmentColumns.h"
#include "Quenvale/cut/SegmentTable.h"
#include "Quenvale/cut/TableHeading.h"
#include "Quenvale/cut/Transport.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/naming/NamingInspector.h"
#include "Quenvale/naming/SegmentNamePreview.h"
#include "screenshots/ScreenshotStates.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/Pixels.h"

namespace quenvale {
namespace {

using test::InterfaceRig;

// A rig brought to a screenshot state in a theme, and its picture.
struct Shot {
    // The rig is made with Start::later so that startIn can bring it up in the wanted ink before
    // the state is prepared. Events are processed before the capture, so that layout and painting
    // still pending from the state reach the picture.
    Shot(Ink ink, const char* state) : rig(InterfaceRig::Start::later) {
        test::startIn(rig, ink);
        test::screenshotState(state).prepare(rig);
        rig.processEvents();
        image = rig.capture();
    }
    // Where `widget` lies in the picture.
    QRect place(const QWidget* widget) {
        // The way through global coordinates also works for a widget in a window of its own, such
        // as an open drop-down list, which has no parent chain to the main window's origin. The
        // answer follows the widget's present position, so it fits the picture only while the
        // widget has not moved since the capture.
        return QRect(widget->mapToGlobal(QPoint(0, 0)) - rig.window().geometry().topLeft(), widget->size());
    }

    // Kept with the picture, so that a test can go on driving the window and asking its widgets
    // for their places.
    InterfaceRig rig;
    // A snapshot that does not follow the rig: after a change a test must capture again before it
    // probes pixels.
    QImage image;
};

// Returns a std::string rather than a view, so that tests can append a state's name to it with +.
std::string traced(Ink ink) { return std::string(rawValue(ink)); }

TEST(ScreenshotProbes, AnOpenDropDownListTakesTheTheme) {
    for (Ink ink : allInks) {
        SCOPED_TRACE(traced(ink));
        Shot shot(ink, "monitor-list");
        auto* picker = shot.rig.find<QComboBox>(accessible::monitorPicker);
        // The view sits inside a popup with its own top-level window. That window, not the view,
        // carries the frame probed below.
        QWidget* list = picker->view()->window();
        ASSERT_TRUE(list->isVisible());
        const QRect area = shot.place(list);
        // visualRect answers in the viewport's coordinates, so the row is moved by the viewport's
        // place in the picture.
        const QRect current = picker->view()->visualRect(picker->model()->index(picker->currentIndex(), 0))
                                  .translated(shot.place(picker->view()->viewport()).topLeft());
        // The last row stands for a plain one, which holds only while the current choice is
        // another row.
        const QRect other = picker->view()->visualRect(picker->model()->index(picker->count() - 1, 0))
                                .translated(shot.place(picker->view()->viewport()).topLeft());
        // Beside the rows' texts: the highlighted row, a plain row, the frame.
        const QPoint highlighted(current.left() + 2, current.center().y());
        const QPoint plain(other.left() + 2, other.center().y());
        EXPECT_TRUE(test::near(shot.image.pixelColor(highlighted), inkColor(ink, palette::accent)))
            << test::hex(shot.image.pixelColor(highlighted));
        EXPECT_TRUE(test::near(shot.image.pixelColor(plain), inkColor(ink, palette::background)))
            << test::hex(shot.image.pixelColor(plain));
        // The leftmost pixel column of the popup, at half its height and so away from the corners.
        const QPoint frame(area.left(), area.center().y());
        EXPECT_TRUE(test::near(shot.image.pixelColor(frame), inkColor(ink, palette::border))) << test::hex(shot.image.pixelColor(frame));
    }
}

// A list that was already shown in the old theme must be drawn in the new one when it opens again,
// and so must the lists of the other two pickers.
TEST(ScreenshotProbes, DropDownListsFollowAThemeChange) {
    Shot shot(Ink::feishu, "monitor-list");
    auto* picker = shot.rig.find<QComboBox>(accessible::monitorPicker);
    // Closed before the theme changes, so that each list below is checked on a fresh opening.
    picker->hidePopup();
    shot.rig.model().setAppearance(Ink::wechat);
    shot.rig.processEvents();
    for (QComboBox* box : {picker, shot.rig.find<QComboBox>(accessible::unitMenu), shot.rig.find<QComboBox>(accessible::themePicker)}) {
        SCOPED_TRACE(box->accessibleName().toStdString());
        box->showPopup();
        shot.rig.processEvents();
        // A new capture, because shot.image still shows the old theme. Only shot.place is used
        // from the shot, as it reads live positions.
        const QImage image = shot.rig.capture();
        const QRect row = box->view()->visualRect(box->model()->index(box->currentIndex(), 0))
                              .translated(shot.place(box->view()->viewport()).topLeft());
        const QColor highlighted = image.pixelColor(row.left() + 2, row.center().y());
        EXPECT_TRUE(test::near(highlighted, inkColor(Ink::wechat, palette::accent))) << test::hex(highlighted);
        // Closed before the next one opens, so that two popups never share a picture.
        box->hidePopup();
        shot.rig.processEvents();
    }
}

// The darkest pixel of a control in the picture: the ink of its label.
QColor labelInk(Shot& shot, const QWidget* control) { return test::closestIn(shot.image, shot.place(control), Qt::black); }

TEST(ScreenshotProbes, DisabledToolsAndButtonsStandApartFromEnabledOnes) {
    for (Ink ink : allInks) {
        SCOPED_TRACE(traced(ink));
        Shot shot(ink, "one-segment");
        auto* tools = shot.rig.find<ClipTools>(accessible::editTools);
        auto* transport = shot.rig.find<Transport>(accessible::transport);
        // The bar is what shows through a faded control, so it is the background that the expected
        // disabled colour is blended with.
        const QColor bar = inkColor(ink, palette::bar);
        // Two controls of the same kind in one picture, whose labels differ only by the fade. That
        // lets the enabled one's ink predict the disabled one's.
        struct Pair {
            const char* what;
            const QWidget* enabled;
            const QWidget* disabled;
        };
        for (const Pair& p : {Pair{"a tool", tools->tool(ClipCommand::split), tools->tool(ClipCommand::crossfade)},
                              Pair{"a button", transport->hearSegment(), transport->hearCut()}}) {
            SCOPED_TRACE(p.what);
            // The state has to supply one control of each kind; otherwise the colours below would
            // compare nothing.
            ASSERT_TRUE(p.enabled->isEnabled());
            ASSERT_FALSE(p.disabled->isEnabled());
            const QColor on = labelInk(shot, p.enabled);
            const QColor off = labelInk(shot, p.disabled);
            // Both at the one fade of the window, and far apart: the disabled label is at least 50
            // levels lighter in every channel.
            EXPECT_TRUE(test::near(off, test::blend(on, bar, QuenvaleButton::disabledOpacity), 4))
                << test::hex(off) << " from " << test::hex(on);
            // At an opacity of 0.55 the label moves 45% of the way from its ink to the bar, so a
            // gain of 50 levels needs ink and bar at least 112 levels apart in that channel. The
            // difference is signed: a disabled label darker than the enabled one fails.
            for (int channel : {0, 1, 2}) {
                const int a[] = {on.red(), on.green(), on.blue()};
                const int b[] = {off.red(), off.green(), off.blue()};
                EXPECT_GE(b[channel] - a[channel], 50) << test::hex(on) << " against " << test::hex(off);
            }
        }
        // The undo button, off on a fresh recording and on after an edit.
        QAbstractButton* undo = tools->undo();
        ASSERT_FALSE(undo->isEnabled());
        // Read from the first picture, before the edit turns the button on. The same button then
        // gives both colours.
        const QColor off = labelInk(shot, undo);
        shot.rig.model().player().stop(20'000);
        shot.rig.model().edit(ClipCommand::split);
        // Tasks are run before the button's state is checked and the window is captured again, so
        // that both show the result of the split.
        shot.rig.runTasks();
        ASSERT_TRUE(undo->isEnabled());
        // labelInk reads shot.image, so without a new capture the enabled colour would come from
        // the old pixels and equal the disabled one.
        shot.image = shot.rig.capture();
        const QColor on = labelInk(shot, undo);
        EXPECT_TRUE(test::near(off, test::blend(on, bar, QuenvaleButton::disabledOpacity), 4))
            << test::hex(off) << " from " << test::hex(on);
        EXPECT_GE(off.lightness() - on.lightness(), 50) << test::hex(on) << " against " << test::hex(off);
    }
}

// The number column has to widen for six digits. The probes read the last row's pixels, so the
// state must leave that row in view.
TEST(ScreenshotProbes, HundredThousandSegmentsShowTheirWholeNumbers) {
    for (Ink ink : allInks) {
        SCOPED_TRACE(traced(ink));
        Shot shot(ink, "100000-segments");
        auto* table = shot.rig.find<SegmentTable>(accessible::segmentTable);
        ASSERT_EQ(table->rows()->model()->rowCount(), 100'000);
        // Rows count from 0 and the numbers shown from 1, so row 99,999 is number 100000.
        EXPECT_EQ(table->rowTexts(99'999).number, "100000");
        const QFont font = uiFont(12);
        // The widths of six and of five digits in the rows' font bound the sixth digit: it is
        // drawn between `five` and `six`, measured from the start of the number.
        const double six = QFontMetricsF(font).horizontalAdvance(QStringLiteral("100000"));
        const double five = QFontMetricsF(font).horizontalAdvance(QStringLiteral("10000"));
        // The heading's columns move with the rows'.
        EXPECT_EQ(table->heading()->columns()->numberColumnWidth(), std::ceil(six));
        // The last row's sixth digit is drawn, in the text colour, and nothing of the number spills
        // into the gap before the start time.
        const QRect row = table->rowRect(99'999).translated(shot.place(table->rows()->viewport()).topLeft());
        const int left = row.left() + int(SegmentRowLayout::sideInset);
        // Starts where five digits end and leaves out 4 pixels at the top and bottom, which keeps
        // the neighbouring rows out of the search for the darkest pixel.
        const QRect sixth(left + int(five), row.top() + 4, int(std::ceil(six - five)), row.height() - 8);
        // Thin strokes are smoothed and may have no pixel of the full text colour, hence the wide
        // tolerance of 24.
        EXPECT_TRUE(test::near(test::closestIn(shot.image, sixth, Qt::black), inkColor(ink, palette::text), 24))
            << test::hex(test::closestIn(shot.image, sixth, Qt::black));
        // One pixel is left out at each end of the gap, so that the smoothed edges of the number
        // and of the start time do not count as spilled ink.
        const QRect gap(left + int(std::ceil(six)) + 1, row.top() + 4, int(SegmentColumns::spacing) - 2, row.height() - 8);
        // If even the darkest pixel of the gap is the fill, no ink is there. The fill is the
        // selection colour, so the last row must be the selected one.
        EXPECT_TRUE(test::near(test::closestIn(shot.image, gap, Qt::black), inkColor(ink, palette::selection), 3))
            << test::hex(test::closestIn(shot.image, gap, Qt::black));
    }
}

// The field has to grow with its text: neither two nor five lines may need scrolling.
TEST(ScreenshotProbes, TheNameEditorShowsTwoAndFiveLinesOfChineseWhole) {
    struct Case {
        const char* state;
        int lines;
    };
    for (Ink ink : allInks) {
        for (const Case& c : {Case{"name-editor-2", 2}, Case{"name-editor-5", 5}}) {
            SCOPED_TRACE(traced(ink) + " " + c.state);
            Shot shot(ink, c.state);
            GrowingTextField* editor = shot.rig.find<NamingInspector>(accessible::namingInspector)->preview()->editor();
            ASSERT_TRUE(editor->isVisible());
            EXPECT_EQ(editor->lineCount(), c.lines);
            EXPECT_FALSE(editor->verticalScrollBar()->isVisible());
            // A hidden scroll bar could still have a range and leave lines out of sight; a maximum
            // of 0 means there is nothing to scroll to.
            EXPECT_EQ(editor->verticalScrollBar()->maximum(), 0) << "every line is shown";
            // The last line's first glyphs (clear of the caret at its end) lie inside the field,
            // above its bottom edge.
            const QRect field = shot.place(editor);
            // The strip covers the pixel rows from 12 to 5 above the field's last one, so a line
            // cut off at the bottom would leave it without ink.
            const QRect lastLine(field.left(), field.bottom() - 12, 36, 8);
            const QColor glyphs = test::closestIn(shot.image, lastLine, Qt::black);
            EXPECT_TRUE(test::near(glyphs, inkColor(ink, palette::text), 40)) << test::hex(glyphs);
        }
    }
}

TEST(ScreenshotProbes, TheStartTimeMessageIsShownWholeAtTheDefaultAndTheMinimumSize) {
    for (Ink ink : allInks) {
        for (const char* state : {"start-time-refused", "start-time-refused-small"}) {
            SCOPED_TRACE(traced(ink) + " " + state);
            Shot shot(ink, state);
            ClockEditor* editor = shot.rig.find<AbsoluteClockRow>(accessible::clockRow)->editor();
            // The probes need an open editor, so the test stops here rather than follow a null
            // pointer.
            ASSERT_NE(editor, nullptr);
            QLabel* status = editor->status();
            EXPECT_EQ(status->text(), QStringLiteral("请输入 时:分:秒 或 时:分:秒.毫秒，例如 10:30:00.125。"));
            // Two lines at the editor's width, both inside the editor, above its buttons.
            const int needed = status->heightForWidth(status->width());
            // Shows that the message does wrap at this width. If it fitted on one line, the checks
            // on the second line would prove nothing.
            EXPECT_GE(needed, 2 * status->fontMetrics().lineSpacing());
            EXPECT_GE(status->height(), needed);
            EXPECT_LE(shot.place(status).bottom(), shot.place(editor->applyButton()).top());
            EXPECT_TRUE(shot.place(editor).contains(shot.place(editor->applyButton())));
            // Only the top edge moves, which leaves the lower half of the label. Ink in the
            // problem colour there means that the second line is drawn and not only given room.
            const QRect second = shot.place(status).adjusted(0, status->height() / 2, 0, 0);
            EXPECT_TRUE(test::near(test::closestIn(shot.image, second, inkColor(ink, palette::problem)), inkColor(ink, palette::problem), 30));
        }
    }
}

TEST(ScreenshotProbes, TheTransportsProblemIsShortenedAtTheMinimumSize) {
    for (Ink ink : allInks) {
        SCOPED_TRACE(traced(ink));
        Shot shot(ink, "play-problem-small");
        // The state has to have shrunk the window all the way, since the message is expected to be
        // shortened at this size.
        EXPECT_EQ(shot.rig.window().size(), shot.rig.window().minimumSizeHint());
        auto* transport = shot.rig.find<Transport>(accessible::transport);
        ElidedLabel* problem = transport->problem();
        ASSERT_TRUE(problem->isVisible());
        // Checks the text as drawn, not the full message: it ends in an ellipsis and, by the next
        // check, fits the label's inner width.
        EXPECT_TRUE(problem->shownText().endsWith(QChar(u'…'))) << problem->shownText().toStdString();
        EXPECT_LE(problem->fontMetrics().horizontalAdvance(problem->shownText()), problem->contentsRect().width());
        // Between the hear buttons and the monitor caption, and every control of the bar inside it.
        EXPECT_GT(problem->geometry().left(), transport->hearCut()->geometry().right());
        const QRect bar = transport->rect();
        // Only direct children, because geometry() is relative to the parent and can be compared
        // with the bar's own rect only for them.
        for (const QWidget* child : transport->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Hidden children are passed over, since they take no part in the layout and their
            // geometry need not lie inside the bar.
            if (child->isVisible()) {
                EXPECT_TRUE(bar.contains(child->geometry())) << child->metaObject()->className();
            }
        }
        EXPECT_LT(problem->geometry().right(), transport->monitorPicker()->geometry().left());
    }
}

}  // namespace
}  // namespace quenvale
