/*
 * Exercises the category popup of the naming inspector on a live X11 display: opening, searching,
 * choosing by key or click, and closing. The fixture's open() presses the category button and
 * waits for the popup, click() and type() send events to native windows, and the tests read the
 * result from the model's naming. However the popup ends, the inspector must hold no popup
 * afterwards. Events are processed after a step so that its effect has arrived before it is
 * checked.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QWindow>

#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/naming/CategoryButton.h"
#include "Quenvale/naming/CategoryPopup.h"
#include "Quenvale/naming/NameField.h"
#include "Quenvale/naming/NamingInspector.h"
#include "support/NamingFixtures.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/WindowKeys.h"

namespace quenvale {
namespace {

using test::InterfaceRig;

// The category popup driven through the window system, as a user drives it: presses and keys go
// where the display sends them, popup grabs included.
class NamingPopup : public ::testing::Test {
protected:
    // The order matters: the catalogue has to be in place before start(), and a recording has to
    // be selected before setNaming, because naming belongs to the selected recording. The category
    // is left empty so that a choice made by a test shows.
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        rig.catalogue = &catalogue;
        rig.start();
        rig.model().select(rig.addRecording("a.wav").url);
        rig.runTasks();
        rig.model().setNaming({"", "风", "ZHL", "", "", "", ""});
        rig.window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&rig.window()));
        rig.processEvents();
    }
    NamingInspector& inspector() { return *rig.find<NamingInspector>(QString::fromUtf8(accessible::namingInspector)); }
    // A press and release at the widget's point, sent to the window it lies in.
    void click(QWidget* widget, QPoint at) {
        QWindow* window = widget->window()->windowHandle();
        // The event goes to the widget's own top-level window, so the point is mapped into that
        // window. For a widget of the main window this holds even while the popup is open, which
        // is how the tests press outside it.
        QTest::mouseClick(window, Qt::LeftButton, {}, widget->mapTo(widget->window(), at));
        rig.processEvents();
    }
    void click(QWidget* widget) { click(widget, widget->rect().center()); }
    // Letters typed into the popup, as the display delivers them.
    void type(CategoryPopup* popup, const char* text) {
        for (const char* c = text; *c; ++c) QTest::keyClick(popup->windowHandle(), *c);
        rig.processEvents();
    }
    // Presses the button, then asks the inspector for the popup it opened. A missing popup is
    // recorded as a failure and returned as null, so callers assert on the result before using it.
    CategoryPopup* open() {
        click(inspector().categoryButton());
        CategoryPopup* popup = inspector().categoryPopup();
        EXPECT_NE(popup, nullptr);
        if (popup) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(popup));
        }
        rig.processEvents();
        return popup;
    }

    // Declared before the rig, which keeps a pointer to it: members are destroyed in reverse
    // order, so the catalogue outlives the rig.
    UCSCatalogue catalogue = test::namingCatalogue();
    InterfaceRig rig{InterfaceRig::Start::later};
};

TEST_F(NamingPopup, TheSearchFieldHasTheKeysOnceShown) {
    CategoryPopup* popup = open();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), popup);
    EXPECT_TRUE(popup->chooser()->searchField()->hasFocus());
    // No arrow key is pressed before Return, so the choice falls on the first match for "door".
    for (Qt::Key key : {Qt::Key_D, Qt::Key_O, Qt::Key_O, Qt::Key_R}) QTest::keyClick(popup->windowHandle(), key);
    rig.processEvents();
    EXPECT_EQ(popup->chooser()->searchField()->text(), QStringLiteral("door"));
    QTest::keyClick(popup->windowHandle(), Qt::Key_Return);
    rig.processEvents();
    EXPECT_EQ(rig.model().naming().categoryID, "DOORWood");
    EXPECT_EQ(inspector().categoryPopup(), nullptr);
}

TEST_F(NamingPopup, EscapeAndAnOutsideClickEndIt) {
    CategoryPopup* popup = open();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup->windowHandle(), Qt::Key_Escape);
    rig.processEvents();
    EXPECT_EQ(inspector().categoryPopup(), nullptr);
    // The button keeps an open state of its own, which has to fall back together with the popup.
    EXPECT_FALSE(inspector().categoryButton()->open());

    popup = open();
    ASSERT_NE(popup, nullptr);
    // A field of the inspector lies outside the popup, so this press must end the popup without
    // choosing a category.
    QLineEdit* creator = inspector().field(NamingInspector::Field::creatorID)->edit();
    click(creator);
    EXPECT_EQ(inspector().categoryPopup(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(rig.model().naming(), (UCSNaming{"", "风", "ZHL", "", "", "", ""})) << "nothing chosen";
}

TEST_F(NamingPopup, TheButtonClosesWhatItOpened) {
    ASSERT_NE(open(), nullptr);
    // The press that ends the popup lands on the button: it closes, it does not open again.
    click(inspector().categoryButton());
    EXPECT_EQ(inspector().categoryPopup(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // And the next press opens it again.
    EXPECT_NE(open(), nullptr);
}

TEST_F(NamingPopup, AClickOnARowChoosesItOnce) {
    CategoryPopup* popup = open();
    ASSERT_NE(popup, nullptr);
    QListView* list = popup->chooser()->resultList();
    // Counts the change notices that concern the recordings. A row chosen twice by one click, say
    // on the press and again on the release, would make this 2.
    int writes = 0;
    const auto subscription =
        rig.model().changes().subscribe(PropertySet{WorkspaceModel::Property::recordings}, [&](const PropertySet&) { ++writes; });
    QPointer<CategoryPopup> watched(popup);
    // visualRect is in viewport coordinates, hence the viewport as the widget. Nothing has been
    // searched for, so row 2 is the third of the unfiltered list, FOLYCloth.
    click(list->viewport(), list->visualRect(list->model()->index(2, 0)).center());
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(rig.model().naming(), (UCSNaming{"FOLYCloth", "风", "ZHL", "", "", "", ""}));
    EXPECT_EQ(writes, 1);
}

// The keyboard row starts as none, and Return then takes the first match. With the matches
// FOLYCloth, FOLYFeet, AMBForst as rows 0 to 2, one Down gives row 0, two give row 1, and four
// stop at row 2. Up from none goes to the last row, 2. Down, Down, Up runs 0, 1, 0 and ends on
// FOLYCloth.
TEST_F(NamingPopup, UpDownAndReturnInTheCategoryPopup) {
    struct Case {
        const char* what;
        std::vector<Qt::Key> moves;
        const char* chosen;
    };
    // "fo" matches the two FOLY rows first (their CatIDs begin with it), then AMBForst.
    const Case cases[] = {
        {"Return alone", {}, "FOLYCloth"},
        {"Down once", {Qt::Key_Down}, "FOLYCloth"},
        {"Down twice", {Qt::Key_Down, Qt::Key_Down}, "FOLYFeet"},
        {"past the last row", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}, "AMBForst"},
        {"Up first", {Qt::Key_Up}, "AMBForst"},
        {"down and up again", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, "FOLYCloth"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the category that the case before chose; otherwise a Return that did nothing
        // could pass on the old value.
        rig.model().setNaming({"", "风", "ZHL", "", "", "", ""});
        rig.processEvents();
        CategoryPopup* popup = open();
        ASSERT_NE(popup, nullptr);
        type(popup, "fo");
        // The moves in the table are worked out for exactly three matches, so a different count
        // stops the test here.
        ASSERT_EQ(popup->chooser()->results().size(), 3u);
        for (Qt::Key move : c.moves) QTest::keyClick(popup->windowHandle(), move);
        EXPECT_EQ(popup->chooser()->searchField()->text(), QStringLiteral("fo")) << "the keys stay out of the field";
        QTest::keyClick(popup->windowHandle(), Qt::Key_Return);
        rig.processEvents();
        EXPECT_EQ(rig.model().naming().categoryID, c.chosen);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // Makes the window active again for the next case, whose open() clicks in it.
        test::activate(rig);
    }
}

// Two Downs lead from none to row 0 and then row 1. The added "x" changes the matches, so the row
// must go back to none: a kept row 1 would point into a list that is now empty.
TEST_F(NamingPopup, TypingAgainStartsTheKeyboardRowAnew) {
    CategoryPopup* popup = open();
    ASSERT_NE(popup, nullptr);
    type(popup, "fo");
    QTest::keyClick(popup->windowHandle(), Qt::Key_Down);
    QTest::keyClick(popup->windowHandle(), Qt::Key_Down);
    EXPECT_EQ(popup->chooser()->keyboardRow(), std::optional<int>(1));
    type(popup, "x");
    EXPECT_EQ(popup->chooser()->keyboardRow(), std::nullopt);
    // "fox" matches nothing: the keys have nowhere to go and Return picks nothing.
    QTest::keyClick(popup->windowHandle(), Qt::Key_Down);
    EXPECT_EQ(popup->chooser()->keyboardRow(), std::nullopt);
    QTest::keyClick(popup->windowHandle(), Qt::Key_Return);
    rig.processEvents();
    EXPECT_EQ(rig.model().naming().categoryID, "");
}

TEST_F(NamingPopup, AnOutsideClickOnARecordingChoosesItAsWell) {
    const std::filesystem::path other = rig.addRecording("b.wav").url;
    // Goes to a.wav, which is still selected, since b.wav was added without being selected. The
    // empty category at the end therefore shows that the naming read there is b.wav's.
    rig.model().setNaming({"AMBForst", "风", "ZHL", "", "", "", ""});
    rig.processEvents();
    ASSERT_NE(open(), nullptr);
    auto* rows = rig.find<QListView>(accessible::recordingRows);
    click(rows->viewport(), rows->visualRect(rows->model()->index(1, 0)).center());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(inspector().categoryPopup(), nullptr);
    EXPECT_EQ(rig.model().selectedID(), other) << "one click closes the popup and chooses the recording";
    EXPECT_EQ(rig.model().naming().categoryID, "") << "the other recording's own naming";
}

}  // namespace
}  // namespace quenvale
