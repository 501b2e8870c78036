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

namespace quenvale {
namespace {

using test::InterfaceRig;

// The category popup driven through the window system, as a user drives it: presses and keys go
// where the display sends them, popup grabs included.
class NamingPopup : public ::testing::Test {
protected:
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
        QTest::mouseClick(window, Qt::LeftButton, {}, widget->mapTo(widget->window(), at));
        rig.processEvents();
    }
    void click(QWidget* widget) { click(widget, widget->rect().center()); }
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

    UCSCatalogue catalogue = test::namingCatalogue();
    InterfaceRig rig{InterfaceRig::Start::later};
};

TEST_F(NamingPopup, TheSearchFieldHasTheKeysOnceShown) {
    CategoryPopup* popup = open();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), popup);
    EXPECT_TRUE(popup->chooser()->searchField()->hasFocus());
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
    EXPECT_FALSE(inspector().categoryButton()->open());

    popup = open();
    ASSERT_NE(popup, nullptr);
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
    int writes = 0;
    const auto subscription =
        rig.model().changes().subscribe(PropertySet{WorkspaceModel::Property::recordings}, [&](const PropertySet&) { ++writes; });
    QPointer<CategoryPopup> watched(popup);
    click(list->viewport(), list->visualRect(list->model()->index(2, 0)).center());
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(rig.model().naming(), (UCSNaming{"FOLYCloth", "风", "ZHL", "", "", "", ""}));
    EXPECT_EQ(writes, 1);
}

}  // namespace
}  // namespace quenvale
