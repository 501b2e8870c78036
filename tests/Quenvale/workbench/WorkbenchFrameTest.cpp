/*
 * Drives the main window through an InterfaceRig with a faked environment and checks what a user
 * would see: pane widths, bar colours, theme and workflow switching, busy states, alerts, drops
 * and the workspace's name in the header. A test changes the model or sends input, lets the rig
 * process events or run its tasks, then finds widgets by accessible name and compares geometry,
 * text or pixels. The wait in between matters, because widgets catch up with the model in a later
 * event loop turn. Preferences that must be there at startup are stored before a rig built with
 * Start::later is started. PaintWatch adds a view over time, recording where widgets were at each
 * paint.
 */
#include "Quenvale/workbench/Workbench.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/ActivityIndicator.h"
#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/SegmentedSwitch.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/workbench/WorkbenchFooter.h"
#include "Quenvale/workbench/WorkbenchHeader.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/Pixels.h"

namespace quenvale {
namespace {

using test::hex;
using test::InterfaceRig;
using test::near;
using Access = test::WorkspaceModelAccess;

QString name(const char* accessibleName) { return QString::fromUtf8(accessibleName); }

// The window resized so that its content is `width` wide.
void resizeContent(InterfaceRig& rig, int width) {
    // The height of 800 is above the content's minimum of 643, so only the width is under test.
    // The new size reaches the child layouts while events are processed, so measuring must wait
    // for that.
    rig.window().resize(width, 800);
    rig.processEvents();
    // A failed ASSERT returns from this helper only, not from the calling test, which goes on and
    // measures at the wrong width.
    ASSERT_EQ(rig.workbench().width(), width);
}

TEST(WorkbenchFrame, SidePaneWidthsFollowTheContentWidth) {
    struct Case {
        int width;
        double list, inspector;
    };
    // The expected numbers fit 15.8 % of the width held between 170 and 204 for the list, and 23 %
    // held between 265 and 298 for the inspector. At 1200 both are proportional: 189.6 and 276. At
    // 1100 the list is 173.8, but the inspector's 253 is raised to 265. At 1400 both would be
    // over, 221.2 and 322, and stop at 204 and 298.
    for (const Case& c : {Case{1060, 170, 265}, Case{1200, 189.6, 276}, Case{1400, 204, 298}, Case{2000, 204, 298},
                          Case{1100, 173.8, 265}, Case{1250, 197.5, 287.5}}) {
        EXPECT_DOUBLE_EQ(recordingListWidth(c.width), c.list) << c.width;
        EXPECT_DOUBLE_EQ(inspectorWidth(c.width), c.inspector) << c.width;
    }
    InterfaceRig rig;
    // The real widgets are measured to within 1, since the functions give fractions and a widget's
    // width is a whole number. At 1200 the centre should get 1200 - 189.6 - 276 - 2 = 732.4.
    for (const Case& c : {Case{1060, 170, 265}, Case{1200, 189.6, 276}, Case{1400, 204, 298}}) {
        SCOPED_TRACE(c.width);
        resizeContent(rig, c.width);
        EXPECT_NEAR(rig.find(name(accessible::recordingList))->width(), c.list, 1);
        EXPECT_NEAR(rig.find(name(accessible::namingInspector))->width(), c.inspector, 1);
        // Two vertical rules of 1 between the three panes; the centre takes the rest.
        EXPECT_NEAR(rig.find(name(accessible::emptyWorkspace))->width(), c.width - c.list - c.inspector - 2, 1);
    }
}

TEST(WorkbenchFrame, WindowTitleSizeAndMinimum) {
    InterfaceRig rig;
    EXPECT_EQ(rig.window().windowTitle(), QStringLiteral("Quenvale R4.3"));
    EXPECT_EQ(rig.window().size(), QSize(1270, 780));
    // At the minimum width of 1060 both side panes are at their own minimum, 170 and 265, so a
    // change to one of these numbers should be weighed against the others.
    EXPECT_EQ(rig.workbench().minimumSize(), QSize(1060, 643));
    // Asks for less than the minimum in both directions; the window has to refuse it, or the panes
    // would be squeezed below their smallest widths.
    rig.window().resize(800, 500);
    rig.processEvents();
    EXPECT_GE(rig.workbench().width(), 1060);
    EXPECT_GE(rig.workbench().height(), 643);
}

TEST(WorkbenchFrame, TheWindowShowsTheApplicationsIcon) {
    InterfaceRig rig;
    const QIcon icon = rig.window().windowIcon();
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        // Rendered from the drawing: the dark tile in the middle of its left edge, its corners clear.
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        // The pixel positions below are worked out from `size`, so an image of another size would
        // be sampled in the wrong places; the test stops here instead.
        ASSERT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        // Whole-number division scales the sample point with the icon: (2, 3) at 16 and (64, 102)
        // at 512.
        const QColor tile = image.pixelColor(size / 8, size / 5);
        EXPECT_EQ(tile.alpha(), 255);
        // Only an upper bound on lightness, so the tile's exact shade may change as long as it
        // stays dark.
        EXPECT_LT(tile.lightness(), 110) << test::hex(tile);
    }
}

TEST(WorkbenchFrame, HeaderAndFooterBars) {
    struct Case {
        Ink ink;
        std::uint32_t bar, title;
    };
    for (const Case& c : {Case{Ink::live, 0x50534E, 0xF1EFE8}, Case{Ink::feishu, 0xF6F8FC, 0x1D2A40},
                          Case{Ink::wechat, 0xEAEAEA, 0x252525}}) {
        SCOPED_TRACE(std::string(rawValue(c.ink)));
        // The rig starts later because the theme has to be in the stored preferences before the
        // model reads them at startup. A fresh rig for each theme keeps one case's stored value
        // out of the next.
        InterfaceRig rig(InterfaceRig::Start::later);
        rig.fake.defaults.setText(WorkspaceModel::appearanceKey, rawValue(c.ink));
        rig.start();
        auto* header = rig.find<WorkbenchHeader>(name(accessible::header));
        EXPECT_EQ(header->height(), 43);
        EXPECT_EQ(header->geometry().top(), 0);
        const QImage bar = test::picture(header);
        // Sampled in row 2, above the rows from 8 on in which the title's ink is looked for, so
        // that text does not colour the sample.
        EXPECT_TRUE(near(bar.pixelColor(header->width() / 2, 2), rgbColor(c.bar))) << hex(bar.pixelColor(header->width() / 2, 2));
        // The title sits 13 in: the window manager's title bar is above, not beside it.
        const QRect title = header->childrenRect();
        // childrenRect() is the union of the header's visible children, so this is the left edge
        // of whichever child lies furthest left.
        EXPECT_EQ(title.left(), 13);
        // Smoothed text has few pixels of the pure ink colour, so the closest pixel in the title's
        // area is taken and compared with a wider tolerance than the bar's.
        const QColor ink = test::closestIn(bar, QRect(13, 8, 90, 28), rgbColor(c.title));
        EXPECT_TRUE(near(ink, rgbColor(c.title), 10)) << hex(ink);
        auto* import = rig.find<QuenvaleButton>(QStringLiteral("导入录音"));
        // QRect::right() is the last column inside the rectangle, left + width - 1, so one more is
        // subtracted to get the free space: the same 13 as on the left.
        EXPECT_EQ(header->width() - import->geometry().right() - 1, 13);
        EXPECT_EQ(import->toolTip(), QStringLiteral("导入录音（Ctrl+O）"));

        auto* footer = rig.find<WorkbenchFooter>(name(accessible::footer));
        EXPECT_EQ(footer->height(), 45);
        // Maps the point just below the footer's last row; it equals the content's height only if
        // the footer touches the bottom edge.
        EXPECT_EQ(footer->mapTo(&rig.workbench(), QPoint(0, footer->height())).y(), rig.workbench().height());
        EXPECT_TRUE(near(test::picture(footer).pixelColor(5, 20), inkColor(c.ink, palette::footer)));
    }
}

TEST(WorkbenchFrame, ThemePickerRecoloursTheWholeWindowAtOnce) {
    InterfaceRig rig;
    auto* picker = rig.find<QComboBox>(name(accessible::themePicker));
    // The rows are read by index below, and the keyboard step relies on their order, so a
    // different count ends the test.
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), QStringLiteral("Live"));
    EXPECT_EQ(picker->itemText(1), QStringLiteral("飞书"));
    EXPECT_EQ(picker->itemText(2), QStringLiteral("微信"));
    EXPECT_EQ(picker->width(), 65);
    EXPECT_EQ(picker->palette().color(QPalette::Button), darkControlPalette().color(QPalette::Button))
        << "dark on the live theme's dark bar";

    picker->showPopup();
    QAbstractItemView* list = picker->view();
    // Goes through the popup's own view, as a user would, rather than setting the index in code.
    // One step down from row 0, the live theme, lands on row 1, feishu.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    rig.processEvents();
    EXPECT_EQ(rig.model().appearance(), Ink::feishu);
    // The choice must be stored as well as shown, under the same key and in the same raw form that
    // startup reads.
    EXPECT_EQ(rig.fake.defaults.own.text(WorkspaceModel::appearanceKey), std::optional<std::string>("feishu"));
    EXPECT_EQ(inkOf(&rig.workbench()), Ink::feishu);
    auto* header = rig.find(name(accessible::header));
    EXPECT_TRUE(near(test::picture(header).pixelColor(header->width() / 2, 2), rgbColor(0xF6F8FC)));
    EXPECT_TRUE(near(test::picture(&rig.workbench()).pixelColor(5, 100), inkColor(Ink::feishu, palette::panel)));
    // The picker sits on the header, whose bar is dark only in the live theme, so its palette has
    // to change with the theme and must not stay at the dark one.
    EXPECT_NE(picker->palette().color(QPalette::Button), darkControlPalette().color(QPalette::Button));
    EXPECT_EQ(picker->palette().color(QPalette::Button), inkColor(Ink::feishu, palette::surface));

    // The model's own change of theme (an opened workspace) reaches the picker too.
    rig.model().setAppearance(Ink::wechat);
    rig.processEvents();
    // Row 2 is wechat. This covers the way from model to picker, while the key presses above cover
    // the way from picker to model.
    EXPECT_EQ(picker->currentIndex(), 2);
}

TEST(WorkbenchFrame, WorkflowSwitchRebuildsTheWorkArea) {
    InterfaceRig rig;
    auto* workflow = rig.find<SegmentedSwitch>(name(accessible::workflowSwitch));
    EXPECT_TRUE(workflow->segment(0)->isChecked());
    EXPECT_EQ(workflow->segment(0)->text(), QStringLiteral("裁切导出"));
    EXPECT_EQ(workflow->segment(1)->text(), QStringLiteral("原地改名"));
    // A QPointer turns null when its widget is destroyed. That lets the end of the test tell a
    // dropped pane from a hidden one, which a plain pointer could not do.
    QPointer<QWidget> list = rig.find(name(accessible::recordingList));
    EXPECT_FALSE(rig.has(name(accessible::fileRenameWorkspace)));

    // Clicking the selected segment changes nothing.
    QTest::mouseClick(workflow->segment(0), Qt::LeftButton);
    rig.processEvents();
    // The same pointer as before means the pane was kept. A rebuild here would throw away its
    // state on a harmless click.
    EXPECT_EQ(rig.find(name(accessible::recordingList)), list.data());
    QTest::mouseClick(workflow->segment(1), Qt::LeftButton);
    rig.processEvents();
    EXPECT_TRUE(rig.model().showsFileRenamer());
    EXPECT_TRUE(workflow->segment(1)->isChecked());
    EXPECT_FALSE(workflow->segment(0)->isChecked());
    EXPECT_FALSE(rig.has(name(accessible::recordingList)));
    EXPECT_FALSE(rig.has(name(accessible::footer)));
    EXPECT_FALSE(rig.has(name(accessible::namingInspector)));
    QWidget* rename = rig.find(name(accessible::fileRenameWorkspace));
    EXPECT_EQ(rename->mapTo(&rig.workbench(), QPoint(0, 0)).y(), 43) << "everything under the header";
    // The rename workspace has no footer, so it gets all the height but the header's 43.
    EXPECT_EQ(rename->height(), rig.workbench().height() - 43);

    QTest::mouseClick(workflow->segment(0), Qt::LeftButton);
    rig.processEvents();
    EXPECT_FALSE(rig.has(name(accessible::fileRenameWorkspace)));
    EXPECT_TRUE(list.isNull()) << "the cut workflow's panes were dropped with the workflow";
    EXPECT_TRUE(rig.find(name(accessible::recordingList))->isVisible()) << "and built anew";
}

TEST(WorkbenchFrame, CentrePaneFollowsTheSelection) {
    InterfaceRig rig;
    EXPECT_TRUE(rig.has(name(accessible::emptyWorkspace)));
    EXPECT_FALSE(rig.has(name(accessible::cutWorkspace)));
    const WaveFile wave = rig.addRecording("a.wav");
    rig.processEvents();
    EXPECT_TRUE(rig.has(name(accessible::emptyWorkspace))) << "loaded but not selected";
    // Adding a recording through the rig leaves it unselected, so the test selects it by its URL
    // to bring up the cut pane.
    rig.model().select(wave.url);
    rig.runTasks();
    EXPECT_FALSE(rig.has(name(accessible::emptyWorkspace)));
    EXPECT_TRUE(rig.find(name(accessible::cutWorkspace))->isVisible());
    // Removing the selected recording leaves nothing to cut, so the centre has to fall back to the
    // empty pane.
    rig.model().remove(wave.url);
    rig.processEvents();
    EXPECT_TRUE(rig.find(name(accessible::emptyWorkspace))->isVisible());
}

// One busy state and what it should leave usable. `set` is a plain function pointer, so the
// lambdas in the table cannot capture anything and get the model passed in; the flag turns the
// state on or off. `importEnabled` is the import button's own state, which counts only while the
// content is enabled.
struct BusyCase {
    const char* what;
    void (*set)(WorkspaceModel&, bool);
    bool contentEnabled;
    bool importEnabled;
};

TEST(WorkbenchFrame, BusyStates) {
    const BusyCase cases[] = {
        {"import", [](WorkspaceModel& m, bool on) { Access::setImportsInFlight(m, on ? 1 : 0); }, true, false},
        {"export", [](WorkspaceModel& m, bool on) { Access::setExporting(m, on); }, true, true},
        {"cover", [](WorkspaceModel& m, bool on) { Access::setLoadingArtwork(m, on); }, true, true},
        {"opening", [](WorkspaceModel& m, bool on) { Access::setOpeningWorkspace(m, on); }, false, true},
        // The window goes on working while the file is written.
        {"saving", [](WorkspaceModel& m, bool on) { Access::setSavingWorkspace(m, on); }, true, true},
        {"rename", [](WorkspaceModel& m, bool on) { Access::setRenaming(m, on); }, false, true},
    };
    for (const BusyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each state gets its own rig, so a state that fails to clear cannot affect the next case.
        InterfaceRig rig;
        auto* workflow = rig.find(name(accessible::workflowSwitch));
        auto* picker = rig.find(name(accessible::themePicker));
        auto* progress = rig.find<ActivityIndicator>(name(accessible::importProgress));
        auto* import = rig.find(QStringLiteral("导入录音"));
        EXPECT_TRUE(workflow->isEnabled());
        EXPECT_FALSE(progress->isVisible());

        c.set(rig.model(), true);
        rig.processEvents();
        // Every state in the table blocks the workflow switch, even those that leave the rest
        // usable, since switching drops the panes of the current workflow.
        EXPECT_FALSE(workflow->isEnabled());
        EXPECT_EQ(picker->isEnabled(), c.contentEnabled) << "the picker stays usable unless the whole content is off";
        EXPECT_EQ(rig.workbench().isEnabled(), c.contentEnabled);
        // Qt reports a widget inside a disabled parent as disabled. For "opening" the button's own
        // flag is true, but the content is off, so the button must be off too.
        EXPECT_EQ(import->isEnabled(), c.importEnabled && c.contentEnabled);
        // Only an import has a progress indicator in the header; the other states must leave it
        // hidden.
        EXPECT_EQ(progress->isVisible(), std::string(c.what) == "import");
        // The animation must stop with the indicator, or a hidden widget would keep running it.
        EXPECT_EQ(progress->animating(), progress->isVisible());

        c.set(rig.model(), false);
        rig.processEvents();
        // Clearing the state must bring everything back to where it started, without a new window.
        EXPECT_TRUE(workflow->isEnabled());
        EXPECT_TRUE(picker->isEnabled());
        EXPECT_TRUE(import->isEnabled());
        EXPECT_FALSE(progress->isVisible());
    }
}

TEST(WorkbenchFrame, DisabledContentKeepsItsThemeColours) {
    InterfaceRig rig(InterfaceRig::Start::later);
    rig.fake.defaults.setText(WorkspaceModel::appearanceKey, "wechat");
    rig.start();
    // The status is set before the first picture, so that being disabled is the only difference
    // between the two pictures.
    Access::setStatus(rig.model(), "已撤回上一步");
    rig.processEvents();
    const QImage before = test::picture(&rig.workbench());
    // Renaming is one of the states that turn off the whole content, which is what this test
    // needs.
    Access::setRenaming(rig.model(), true);
    rig.processEvents();
    ASSERT_FALSE(rig.workbench().isEnabled());
    const QImage during = test::picture(&rig.workbench());
    auto* status = rig.find(name(accessible::status));
    // The pictures are of the whole workbench, so the label's rectangle has to be mapped into the
    // workbench's coordinates.
    const QRect statusArea(status->mapTo(&rig.workbench(), QPoint(0, 0)), status->size());
    // Bars, panes and the status line look as they did; only the import button fades.
    for (const QPoint& p : {QPoint(600, 20), QPoint(50, 300), QPoint(600, 300), QPoint(1200, 300), statusArea.center()}) {
        // Compared exactly, with no tolerance: Qt's usual greying of disabled widgets would show
        // here. At the window's opening width of 1270 the points at 50, 600 and 1200 fall in the
        // list, the centre and the inspector.
        EXPECT_EQ(during.pixelColor(p), before.pixelColor(p)) << p.x() << "," << p.y();
    }
    // The centre of the status area may hit background between letters, so the text colour itself
    // is also looked for anywhere in that area.
    EXPECT_EQ(test::closestIn(during, statusArea, inkColor(Ink::wechat, palette::secondaryText)),
              inkColor(Ink::wechat, palette::secondaryText));
}

TEST(WorkbenchFrame, FooterShowsTheStatus) {
    InterfaceRig rig;
    auto* status = rig.find<QLabel>(name(accessible::status));
    EXPECT_FALSE(status->isVisible());
    Access::setStatus(rig.model(), "已导出 4 个文件");
    rig.processEvents();
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QStringLiteral("已导出 4 个文件"));
    // Plain text, so that characters such as < or & in a message are shown as they are and not
    // read as markup.
    EXPECT_EQ(status->textFormat(), Qt::PlainText);
    // No status is std::nullopt, and the label is then hidden rather than left showing an old
    // text.
    Access::setStatus(rig.model(), std::nullopt);
    rig.processEvents();
    EXPECT_FALSE(status->isVisible());
}

// An import of many files that fail shows the first ten and how many more; the whole list is in
// the alert's details, and the alert, its details open or not, fits a 1600 × 1000 screen.
TEST(WorkbenchFrame, TheAlertOfAThousandFailedFilesFitsTheScreen) {
    struct Case {
        const char* what;
        std::size_t files;
        std::string stem;  // of each file's name, before its number
    };
    // A thousand files test the number of lines. Eleven is the smallest count that goes past the
    // ten shown, leaving "1" in the last line, and its long names test the width.
    const std::vector<Case> cases = {
        {"a thousand takes", 1000, "take "},
        // Names as long as a name may be, in words that wrap.
        {"eleven long names", 11, [] {
             std::string stem;
             while (stem.size() < 220) stem += "Forest dawn chorus ";
             return stem;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceRig rig;
        std::vector<std::filesystem::path> files;
        std::vector<std::string> lines;
        for (std::size_t i = 1; i <= c.files; ++i) {
            // Counting from 10001 gives every number five digits and a leading 1, up to 11000 for
            // the thousandth file. Order by name is then the same as order by number, and the
            // search for " 1" below finds where the number starts.
            const std::string name = c.stem + std::to_string(10000 + i) + ".wav";
            files.push_back(rig.path(name));
            // Only the first four bytes of a WAV header, so the file exists but cannot be read as
            // a recording and its import fails.
            test::writeFile(files.back(), Bytes{'R', 'I', 'F', 'F'});
        }
        rig.model().importItems(files);
        rig.runTasks();
        ASSERT_TRUE(rig.model().alert().has_value());
        // A reference into the model's alert, valid only while that alert stays set; nothing below
        // dismisses it.
        const std::string& message = *rig.model().alert();
        QMessageBox* box = rig.workbench().alertBox();
        ASSERT_NE(box, nullptr);

        // The first ten lines in the order of the files, a long name cut in its middle, then the count.
        const QStringList all = QString::fromStdString(message).split("\n\n");
        // Entries are separated by a blank line: ten files and the closing count make eleven.
        const QStringList shown = box->text().split("\n\n");
        ASSERT_EQ(shown.size(), 11);
        for (int i = 0; i < 10; ++i) {
            // The stems hold no digits, so the first " 1" is the start of the file's number. The
            // tail then covers the number, the extension and whatever the message says after them.
            const QString tail = all[i].mid(all[i].indexOf(QStringLiteral(" 1")));  // from the number on
            // A line is either complete or cut with an ellipsis. If cut, its end must survive,
            // because the number there is all that tells these long names apart.
            EXPECT_TRUE(shown[i] == all[i] || (shown[i].contains(QChar(0x2026)) && shown[i].endsWith(tail))) << i;
        }
        EXPECT_EQ(shown[10].toStdString(), "以及另外 " + std::to_string(c.files - 10) + " 个文件。");
        EXPECT_EQ(box->detailedText().toStdString(), message);

        // Only sizes are compared with this rectangle, so the result does not depend on the screen
        // the test runs on.
        const QRect screen(0, 0, 1600, 1000);
        // Closed comes first: once the details are opened they stay open for the rest of the case.
        for (const bool details : {false, true}) {
            SCOPED_TRACE(details ? "with its details" : "without its details");
            if (details) {
                QAbstractButton* toggle = nullptr;
                // QMessageBox adds its details button in the action role, which sets it apart from
                // the one that closes the box.
                for (QAbstractButton* b : box->buttons())
                    if (box->buttonRole(b) == QMessageBox::ActionRole) toggle = b;
                ASSERT_NE(toggle, nullptr);
                EXPECT_EQ(toggle->text(), QStringLiteral("显示详情..."));
                toggle->click();
                rig.processEvents();
                auto* list = box->findChild<QTextEdit*>();
                ASSERT_NE(list, nullptr);
                EXPECT_TRUE(list->isVisible());
                EXPECT_TRUE(list->isReadOnly());
                // A range above 0 means the text is taller than the view. The box stays small
                // because the list scrolls instead of growing.
                EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "the whole list scrolls";
            }
            EXPECT_LE(box->width(), screen.width());
            EXPECT_LE(box->height(), screen.height());
            // Starts from the first button so that `ok` is never null, then prefers the one with
            // the right label.
            QAbstractButton* ok = box->buttons().front();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QStringLiteral("好")) ok = b;
            // The button must lie wholly inside the box, since a box that fits the screen is of no
            // use if its closing button is pushed out of sight.
            EXPECT_TRUE(box->rect().contains(QRect(ok->mapTo(box, QPoint(0, 0)), ok->size())));
        }
    }
}

TEST(WorkbenchFrame, AlertShowsClearsAndComesBack) {
    InterfaceRig rig;
    EXPECT_EQ(rig.alertText(), QString());
    rig.model().setAlert("请单独打开一个工作台文件。");
    rig.processEvents();
    QMessageBox* box = rig.workbench().alertBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Quenvale"));
    EXPECT_EQ(box->text(), QStringLiteral("请单独打开一个工作台文件。"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons().front()->text(), QStringLiteral("好"));
    // The box is a window of its own, so it has to be given the theme explicitly checked here.
    EXPECT_EQ(inkOf(box), rig.model().appearance());

    // A new message while it shows replaces the text.
    rig.model().setAlert("每批录音可以使用一张封面，请选择一张图片。");
    rig.processEvents();
    // The same box is reused; a second one on top would make the user dismiss two.
    EXPECT_EQ(rig.workbench().alertBox(), box);
    EXPECT_EQ(box->text(), QStringLiteral("每批录音可以使用一张封面，请选择一张图片。"));

    QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    rig.processEvents();
    // Closing the box must also clear the model's alert, or the next sync would still find a
    // message to show.
    EXPECT_EQ(rig.model().alert(), std::nullopt);
    EXPECT_EQ(rig.workbench().alertBox(), nullptr);

    // Shown again for a later message; Escape dismisses it as well.
    rig.model().setAlert("<b>a & b</b>");
    rig.processEvents();
    // The earlier box is gone after it was dismissed, so the old pointer must not be used and the
    // new box is fetched.
    box = rig.workbench().alertBox();
    ASSERT_NE(box, nullptr);
    // The tags and the ampersand come through unchanged, as the box shows plain text.
    EXPECT_EQ(box->text(), QStringLiteral("<b>a & b</b>"));
    QTest::keyClick(box, Qt::Key_Escape);
    rig.processEvents();
    EXPECT_EQ(rig.model().alert(), std::nullopt);
}

TEST(WorkbenchFrame, AnAlertSetBeforeTheWindowShowsWaitsForIt) {
    InterfaceRig rig(InterfaceRig::Start::later);
    // Broken JSON stored as the naming presets makes loading them fail, so the model already has
    // an alert before there is a window to show it over.
    rig.fake.defaults.own.setData(NamingPresetLibrary::defaultsKey, Bytes{'{', 'x'});
    rig.start();
    ASSERT_TRUE(rig.model().alert().has_value());
    // Only the first sentence, nine characters long, is compared; what follows it is left open.
    EXPECT_EQ(rig.alertText().left(9), QStringLiteral("无法读取命名预设。"));
    EXPECT_TRUE(rig.window().isVisible());
}

TEST(WorkbenchFrame, OneSyncPerEventLoopTurn) {
    InterfaceRig rig;
    int syncs = 0;
    // The callback runs after each sync with the set of changed properties. One call has to carry
    // both properties, which shows that changes are gathered and not handed on one by one.
    rig.workbench().setAfterSync([&](const ModelChanges& changes) {
        ++syncs;
        EXPECT_TRUE(changes.contains(WorkspaceModel::Property::status));
        EXPECT_TRUE(changes.contains(WorkspaceModel::Property::target));
    });
    // Four changes in a row without returning to the event loop. Processing events between them
    // would split them over several syncs.
    rig.model().setTarget("7");
    Access::setStatus(rig.model(), "一");
    Access::setStatus(rig.model(), "二");
    rig.model().setTail("3");
    rig.processEvents();
    EXPECT_EQ(syncs, 1);
    // The status was set twice in the same turn; only the last value reaches the label.
    EXPECT_EQ(rig.find<QLabel>(name(accessible::status))->text(), QStringLiteral("二"));
}

// Every paint of the widgets with the watched accessible names, as the window shows them: the
// widget's rectangle in its window at that moment.
class PaintWatch : public QObject {
public:
    // A filter on the application sees the events of all widgets, including ones created later, so
    // the watch can be set up before the window exists. It needs a QApplication, which qApp refers
    // to.
    explicit PaintWatch(std::vector<QString> names) : names_(std::move(names)) { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    // The place is stored as text at the time of painting, because the widget may be moved or
    // deleted afterwards.
    struct Paint {
        QString name;
        std::string place;  // "x,y w×h" in the window
    };
    std::vector<Paint> paints;
    // Returns the places in the order they were painted, or an empty list if the widget was never
    // painted; callers must check for that before looping.
    std::vector<std::string> of(const char* accessibleName) const {
        std::vector<std::string> places;
        for (const Paint& p : paints)
            if (p.name == name(accessibleName)) places.push_back(p.place);
        return places;
    }
    // Shared by the recording and the final comparison, so both are written alike. A widget at (5,
    // 7) that is 30 wide and 40 high gives "5,7 30×40".
    static std::string placeOf(const QWidget* widget) {
        const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
        return std::to_string(at.x()) + "," + std::to_string(at.y()) + " " + std::to_string(widget->width()) + "×" +
               std::to_string(widget->height());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter is called for every event of every object, so the cheap type check comes
        // first; isWidgetType() is also what makes the cast below valid.
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            const QString named = widget->accessibleName();
            if (std::find(names_.begin(), names_.end(), named) != names_.end())
                paints.push_back({named, placeOf(widget)});
        }
        // Returning false passes the event on. Returning true would swallow it and the widget
        // would never be painted.
        return false;
    }

private:
    std::vector<QString> names_;
};

TEST(WorkbenchFrame, TheFirstFrameShowsTheLayoutSettled) {
    // Created before the rig, which shows its window while starting, so that the very first paint
    // is recorded; it is also destroyed after the rig.
    PaintWatch watch({name(accessible::header), name(accessible::recordingList), name(accessible::emptyWorkspace),
                      name(accessible::footer)});
    InterfaceRig rig;
    // However often each is painted, it is always painted where it ends up: the header at the top
    // and the panes in their places, from the first frame on.
    for (const char* pane : {accessible::header, accessible::recordingList, accessible::emptyWorkspace, accessible::footer}) {
        SCOPED_TRACE(pane);
        const std::string settled = PaintWatch::placeOf(rig.find(pane));
        const std::vector<std::string> places = watch.of(pane);
        // Without this check a widget that was never painted would pass, as the loop below would
        // have nothing to compare.
        ASSERT_FALSE(places.empty());
        for (const std::string& place : places) EXPECT_EQ(place, settled);
    }
    // The header starts at the content's top left corner, wherever the content itself lies in the
    // window.
    EXPECT_EQ(rig.find(accessible::header)->mapTo(&rig.window(), QPoint(0, 0)), rig.workbench().mapTo(&rig.window(), QPoint(0, 0)));
}

TEST(WorkbenchFrame, AnImportShowsTheCutPaneSettled) {
    InterfaceRig rig;
    std::vector<std::filesystem::path> files;
    // With many recordings arriving, there are many chances for a frame to be painted halfway
    // through a layout.
    for (int i = 0; i < 200; ++i) {
        files.push_back(rig.path("take-" + std::to_string(i) + ".wav"));
        test::simpleWav(2, 1000, 16, 3000).write(files.back());
    }
    // The watch starts after the window is up but before the import, as the watched views belong
    // to the cut pane, which appears only with a selected recording.
    PaintWatch watch({name(accessible::cutWorkspace), name(accessible::waveTimeline), name(accessible::segmentTable)});
    rig.model().importItems(files);
    rig.runTasks();
    // Makes sure all the files were loaded; otherwise the frames would belong to a smaller import.
    ASSERT_EQ(rig.model().recordings().size(), files.size());
    for (const char* view : {accessible::cutWorkspace, accessible::waveTimeline, accessible::segmentTable}) {
        SCOPED_TRACE(view);
        // Taken once all tasks are done, so this is the final place every earlier paint is held
        // against. The cut pane is there without a call to select: the import chose a recording
        // itself.
        const std::string settled = PaintWatch::placeOf(rig.find(view));
        const std::vector<std::string> places = watch.of(view);
        ASSERT_FALSE(places.empty());
        for (const std::string& place : places) EXPECT_EQ(place, settled) << "a squeezed frame";
    }
}

}  // namespace
}  // namespace quenvale

namespace quenvale {
namespace {

// Gives a "file:" URL, which is how local files differ from web links in a drop.
QUrl fileUrl(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

TEST(WorkbenchFrame, DropsHandOnlyFilesToTheModel) {
    InterfaceRig rig;
    // Both files exist on disk but are not imported yet, so a name in the loaded list can only
    // come from a drop.
    for (const char* name : {"a.wav", "b.wav"}) test::simpleWav().write(rig.path(name));
    // Drops are given in window coordinates, so points inside the panes are mapped there first.
    const QPoint centre = rig.find(name(accessible::emptyWorkspace))->mapTo(&rig.window(), QPoint(200, 200));
    const QPoint header = rig.find(name(accessible::header))->mapTo(&rig.window(), QPoint(600, 20));

    // Only a web link: the drag shows the highlight, the drop is refused, nothing is imported.
    auto drop = rig.drop(centre, {QUrl(QStringLiteral("https://example.com/a.wav"))});
    // The workbench takes the drop itself, not the pane under the pointer, so dropping works the
    // same everywhere in the content.
    EXPECT_EQ(drop.target, &rig.workbench());
    EXPECT_TRUE(drop.highlighted);
    EXPECT_FALSE(drop.accepted);
    rig.runTasks();
    EXPECT_TRUE(rig.loadedNames().empty());
    EXPECT_FALSE(rig.workbench().dropTarget()) << "the highlight goes with the drop";

    // A file and a link onto the header: the file alone is imported.
    drop = rig.drop(header, {fileUrl(rig.path("a.wav")), QUrl(QStringLiteral("https://example.com/b.wav"))});
    EXPECT_TRUE(drop.accepted);
    rig.runTasks();
    // The link's file name, b.wav, is also that of a local file; were the link taken by its name,
    // b.wav would show up here.
    EXPECT_EQ(rig.loadedNames(), std::vector<std::string>{"a.wav"});

    // Onto a text field: the window takes the file, the field no text.
    auto* field = new QLineEdit(rig.find(name(accessible::namingInspector)));
    // A QLineEdit accepts drops by default and would insert the URL as text, which makes it a good
    // probe for a child that could take the drop away. The inspector owns it and deletes it.
    field->setGeometry(10, 10, 200, 24);
    field->show();
    drop = rig.drop(field->mapTo(&rig.window(), QPoint(20, 12)), {fileUrl(rig.path("b.wav"))});
    EXPECT_EQ(drop.target, &rig.workbench());
    EXPECT_TRUE(drop.accepted);
    rig.runTasks();
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(rig.loadedNames(), (std::vector<std::string>{"a.wav", "b.wav"}));
}

TEST(WorkbenchFrame, TheHighlightFollowsTheDrag) {
    InterfaceRig rig;
    QMimeData text;
    text.setText(QStringLiteral("plain words"));
    QDragEnterEvent words(QPoint(100, 100), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Clears the accepted flag first, so that only the workbench's own handling could set it.
    words.ignore();
    QCoreApplication::sendEvent(&rig.workbench(), &words);
    EXPECT_FALSE(words.isAccepted()) << "only what can be taken as URLs";
    EXPECT_FALSE(rig.workbench().dropTarget());

    QMimeData files;
    // The file is never created: the highlight depends on the URLs in the drag, not on what is on
    // disk.
    files.setUrls({fileUrl(rig.path("a.wav"))});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&rig.workbench(), &enter);
    ASSERT_TRUE(rig.workbench().dropTarget());
    // A 3-wide accent outline inside the content's edge, over the panes.
    const QImage shown = rig.workbench().grab().toImage();
    const QColor accent = inkColor(rig.model().appearance(), palette::accent);
    // The points lie in the outline's first and third column on the left, in its second row at the
    // top and in the last column on the right.
    for (const QPoint& p : {QPoint(0, 300), QPoint(2, 300), QPoint(600, 1), QPoint(rig.workbench().width() - 1, 300)})
        EXPECT_TRUE(near(shown.pixelColor(p), accent)) << p.x() << "," << p.y() << " " << hex(shown.pixelColor(p));
    // Column 3 is the first one past the outline, which covers columns 0 to 2, so this fixes its
    // width from the inside.
    EXPECT_FALSE(near(shown.pixelColor(QPoint(3, 300)), accent));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&rig.workbench(), &leave);
    EXPECT_FALSE(rig.workbench().dropTarget());
}

}  // namespace
}  // namespace quenvale

namespace quenvale {
namespace {

TEST(WorkbenchFrame, TheOpenWorkspaceIsNamedInTheHeader) {
    InterfaceRig rig;
    auto* label = rig.find<ElidedLabel>(name(accessible::workspaceName));
    EXPECT_FALSE(label->isVisible()) << "no workspace file yet";
    rig.addRecording("a.wav");
    rig.processEvents();

    // Saved through the menu's "工作台另存为…" into a file of a long name.
    rig.action(MenuCommand::saveWorkspaceAs)->trigger();
    // The faked panel only records the request; nothing is written until the test answers it with
    // a file.
    ASSERT_EQ(rig.fake.panels.saveRequests.size(), 1u);
    EXPECT_EQ(rig.fake.panels.saveRequests.back().title, "保存工作台");
    const std::string stem = "二〇二五年春季 野外录音 第三批 森林与溪流 清晨与黄昏的鸟鸣 远处的雷声与雨声 山谷回声 夜间虫鸣 完整工作台";
    const std::filesystem::path file = rig.path(stem + ".quenvale");
    // Stands in for the user choosing a file. The save then goes on as a task, so the workspace's
    // URL is checked only after runTasks().
    rig.fake.panels.answerSave(file);
    rig.runTasks();
    ASSERT_EQ(rig.model().workspaceURL(), file);
    EXPECT_TRUE(label->isVisible());
    // The label keeps the complete stem as its text even when there is no room for it; the full
    // path is in the tool tip.
    EXPECT_EQ(label->text(), QString::fromStdString(stem)) << "without its extension";
    EXPECT_EQ(label->toolTip(), QString::fromStdString(file.string()));
    EXPECT_EQ(label->font().pixelSize(), 12);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), rgbColor(0xD1D1C8));

    // Too long for the header: cut in the middle, both ends kept; the controls keep their place.
    rig.window().resize(1060, 780);
    rig.processEvents();
    // What is actually drawn, as opposed to text(), which stays complete.
    const QString shown = label->shownText();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("二"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("工作台"))) << shown.toStdString();
    auto* import = rig.find<QuenvaleButton>(QStringLiteral("导入录音"));
    // The import button keeps its 13 from the right edge, so a long name must shrink and not push
    // it out.
    EXPECT_EQ(rig.find(name(accessible::header))->width() - import->geometry().right() - 1, 13);
    EXPECT_GT(import->geometry().left(), label->geometry().right());

    // Ctrl+S now writes straight to that file, without a panel.
    std::filesystem::remove(file);
    // The file was removed just before, so finding it again proves that this command wrote it.
    rig.action(MenuCommand::saveWorkspace)->trigger();
    rig.runTasks();
    // Still the one request from the first save: the known file is used without asking.
    EXPECT_EQ(rig.fake.panels.saveRequests.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace quenvale
