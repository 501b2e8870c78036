/*
 * Drives the naming column with real clicks and key events and checks its link to the model in
 * both directions: an edit lands in the selected recording's naming, and a model change reaches
 * the fields, the category button, the foot and the disclosure. A recording is usually selected
 * first, because the column is disabled without one. Direct model calls are followed by
 * processEvents(), or by runTasks() where a selection, a workspace file or a segment plan is
 * involved, before the widgets are read. The category popup ends with the selection it was opened
 * for and is deleted on a later event pass, hence the QPointer checks.
 */
#include "Quenvale/naming/NamingInspector.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include "NamingTestRig.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/naming/CategoryButton.h"
#include "Quenvale/naming/CategoryPopup.h"
#include "Quenvale/naming/DisclosureButton.h"
#include "Quenvale/naming/NameField.h"
#include "Quenvale/naming/NamingPresetBar.h"
#include "Quenvale/naming/SegmentNamePreview.h"
#include "Quenvale/workbench/Workbench.h"
#include "support/ui/Pixels.h"
#include "support/ui/Typing.h"

namespace quenvale {
namespace {

using test::qs;
using Field = NamingInspector::Field;
using Access = test::WorkspaceModelAccess;

// The category is left empty and the other six values all differ, so a value written to the wrong
// member shows in a comparison of the whole struct.
const UCSNaming allSix{"", "风声", "ZHL", "园区", "EXT", "北区", "AMBEO"};

class NamingInspectorTest : public test::NamingViewTest {
protected:
    QLineEdit* edit(Field field) { return inspector().field(field)->edit(); }
    CategoryButton* button() { return inspector().categoryButton(); }
    // The click toggles, so call this only while no popup is open; otherwise it closes the open
    // one. A function that returns a value cannot use ASSERT, so the caller has to stop on null
    // itself.
    CategoryPopup* openPopup() {
        QTest::mouseClick(button(), Qt::LeftButton);
        rig.processEvents();
        CategoryPopup* popup = inspector().categoryPopup();
        EXPECT_NE(popup, nullptr);
        return popup;
    }
    QListView* list(CategoryPopup* popup) { return popup->chooser()->resultList(); }
    // visualRect() is in viewport coordinates, so the click goes to the viewport and not to the
    // view. Nothing scrolls here: the row has to be in sight already.
    void clickRow(CategoryPopup* popup, int row) {
        QListView* view = list(popup);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
    }
};

TEST_F(NamingInspectorTest, WithoutARecordingTheColumnIsGreyedAndEmpty) {
    NamingInspector& pane = inspector();
    EXPECT_FALSE(pane.fieldColumn()->isEnabled());
    for (Field f : {Field::fxName, Field::creatorID, Field::sourceID, Field::userCategory, Field::vendorCategory, Field::userData})
        EXPECT_EQ(pane.field(f)->edit()->text(), QString());
    EXPECT_EQ(button()->shownText(), CategoryButton::prompt);
    EXPECT_FALSE(pane.copyButton()->isVisible());
    ASSERT_NE(pane.placeholder(), nullptr);
    // The foot holds either a preview or a placeholder. The one not in use is null rather than
    // hidden, so callers have to test the pointer.
    EXPECT_EQ(pane.preview(), nullptr);
    EXPECT_EQ(pane.placeholder()->reason(), QStringLiteral("导入录音后可预览"));
    EXPECT_TRUE(pane.presetBar()->isEnabled()) << "the preset bar is not part of the column";

    // Two recordings loaded, none selected: the copy button is there, and off.
    rig.addRecording("a.wav");
    rig.addRecording("b.wav");
    rig.processEvents();
    EXPECT_TRUE(pane.copyButton()->isVisible());
    EXPECT_FALSE(pane.copyButton()->isEnabled());
    EXPECT_FALSE(pane.fieldColumn()->isEnabled());
}

TEST_F(NamingInspectorTest, PaneLayout) {
    addSelected("a.wav");
    NamingInspector& pane = inspector();
    // A QLabel left at its default guesses whether its text is markup; plain text rules that out.
    EXPECT_EQ(rig.find<QLabel>(QStringLiteral("UCS 8.2.1"))->textFormat(), Qt::PlainText);
    EXPECT_EQ(button()->height(), 29);
    EXPECT_EQ(button()->accessibleName(), QStringLiteral("选择 UCS 音效分类"));
    struct Case {
        Field field;
        const char* title;
        const char* code;
        const char* prompt;
    };
    for (const Case& c : {Case{Field::fxName, "声音名称", "FXName", "例如 清晨林间鸟鸣"},
                          Case{Field::creatorID, "录音者", "CreatorID", "姓名、缩写或厂牌"},
                          Case{Field::sourceID, "项目或素材库", "SourceID", "留空使用原文件名"},
                          Case{Field::userCategory, "自定义分类", "UserCategory", "例如 EXT 或户外"},
                          Case{Field::vendorCategory, "素材库子类", "VendorCategory", "例如 北区公园"},
                          Case{Field::userData, "附加信息", "UserData", "例如 AMBEO 或 Wide"}}) {
        SCOPED_TRACE(c.code);
        NameField* field = pane.field(c.field);
        EXPECT_EQ(field->caption()->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(field->caption()->field(), QString::fromUtf8(c.code));
        EXPECT_EQ(field->edit()->placeholderText(), QString::fromUtf8(c.prompt));
        EXPECT_EQ(field->edit()->accessibleName(), QString::fromUtf8(c.title));
        EXPECT_EQ(field->surface()->height(), 29);
        EXPECT_FALSE(field->edit()->acceptDrops()) << "a dropped file is the window's, not a field's text";
        // Finding the edit by its title shows that the accessible name leads to this very widget,
        // not merely that the string was set somewhere.
        EXPECT_EQ(rig.find<QLineEdit>(QString::fromUtf8(c.title)), field->edit());
    }
    // The three further fields are closed by default; the column is inset 13 on the panel.
    EXPECT_FALSE(pane.moreFields()->isVisible());
    EXPECT_EQ(button()->mapTo(pane.fieldColumn(), QPoint(0, 0)).x(), 13);
    // At x = 5 the pixel lies left of the 13 pixel inset, so it shows the bare panel and not a
    // control.
    EXPECT_TRUE(test::near(test::picture(&pane).pixelColor(5, pane.height() / 2), inkColor(Ink::live, palette::panel)));
}

TEST_F(NamingInspectorTest, DrawsInEachTheme) {
    addSelected("a.wav");
    setNaming({"AMBForst", "Wind", "", "", "", "", ""});
    // The themes are switched on one living window, so this covers recolouring of existing widgets
    // as well as their first drawing.
    for (Ink ink : {Ink::feishu, Ink::wechat, Ink::live}) {
        SCOPED_TRACE(std::string(rawValue(ink)));
        rig.model().setAppearance(ink);
        rig.processEvents();
        NamingInspector& pane = inspector();
        const QImage image = test::picture(&pane);
        // The picture is of the whole pane, so a point inside a child has to be mapped to the pane
        // before its pixel is read.
        auto at = [&](QWidget* widget, QPoint point) { return image.pixelColor(widget->mapTo(&pane, point)); };
        EXPECT_TRUE(test::near(at(pane.fieldColumn(), QPoint(4, 4)), inkColor(ink, palette::panel)));
        EXPECT_TRUE(test::near(at(pane.presetBar(), QPoint(4, 4)), inkColor(ink, palette::bar)));
        ASSERT_NE(pane.preview(), nullptr);
        EXPECT_TRUE(test::near(at(pane.preview(), QPoint(4, 4)), inkColor(ink, palette::inset)));
        EXPECT_TRUE(test::near(at(button(), QPoint(button()->width() / 2, 3)), inkColor(ink, palette::surface)));
        CategoryPopup* popup = openPopup();
        ASSERT_NE(popup, nullptr);
        // The popup is no part of the pane's picture and has to take up the theme itself, so it is
        // checked and pictured on its own.
        EXPECT_EQ(inkOf(popup->chooser()), ink);
        EXPECT_TRUE(test::near(test::picture(popup->chooser()).pixelColor(2, 2), inkColor(ink, palette::background)));
        // It has to be gone before the next round, or the click in openPopup() would close it
        // instead of opening a new one.
        popup->close();
        rig.processEvents();
    }
}

TEST_F(NamingInspectorTest, CopyButtonNeedsTwoRecordingsAndAnExactCatID) {
    const WaveFile a = addSelected("a.wav");
    NamingInspector& pane = inspector();
    // The CatID is valid here, so the missing button can only be due to there being a single
    // recording.
    setNaming({"AMBForst", "风", "", "", "", "", ""});
    EXPECT_FALSE(pane.copyButton()->isVisible()) << "absent with one recording";
    const WaveFile b = rig.addRecording("b.wav");
    rig.processEvents();
    ASSERT_TRUE(pane.copyButton()->isVisible());
    EXPECT_EQ(pane.copyButton()->text(), QStringLiteral("复制当前全部字段到其他录音"));
    EXPECT_EQ(pane.copyButton()->toolTip(), QStringLiteral("包含声音名称。SourceID 留空时，每条录音使用自己的原文件名。"));

    struct Case {
        const char* catID;
        bool category;
    };
    // The lookup is exact: "ambforst" and "AMBFORST" differ only in case and "AMBFors" is one
    // letter short, yet all three count as no category. The copy button and the category button
    // have to agree on each.
    for (const Case& c : {Case{"AMBForst", true}, Case{"ambforst", false}, Case{"AMBFORST", false}, Case{"", false},
                          Case{"AMBFors", false}, Case{"DOORWood", true}}) {
        SCOPED_TRACE(c.catID);
        setNaming({c.catID, "风", "", "", "", "", ""});
        EXPECT_EQ(pane.copyButton()->isEnabled(), c.category);
        // This has to stop the test on a mismatch, because the next statement dereferences the
        // category whenever one is expected.
        ASSERT_EQ(button()->category().has_value(), c.category);
        EXPECT_EQ(button()->shownText(), c.category ? qs(std::string(c.catID)) + " " + qs(button()->category()->title())
                                                    : CategoryButton::prompt);
    }
    EXPECT_EQ(button()->shownText(), QStringLiteral("DOORWood 门 / 木门"));

    setNaming(allSix);
    // allSix has no category, which would leave the copy button off. This call keeps its six
    // values and adds the CatID that turns the button on.
    setNaming({"DOORWood", "风声", "ZHL", "园区", "EXT", "北区", "AMBEO"});
    QTest::mouseClick(pane.copyButton(), Qt::LeftButton);
    rig.processEvents();
    // Index 1 is b, added second, while a is the selected source. The sound name is copied along
    // with the rest, and the status counts the source too, which gives 2.
    EXPECT_EQ(rig.model().recordings()[1].naming, (UCSNaming{"DOORWood", "风声", "ZHL", "园区", "EXT", "北区", "AMBEO"}));
    EXPECT_EQ(rig.model().status(), std::optional<std::string>("命名字段已应用到 2 条录音"));
    (void)a;
    (void)b;
}

TEST_F(NamingInspectorTest, TypingWritesTheFieldAsTypedAndKeepsTheCursor) {
    addSelected("a.wav");
    setNaming(allSix);
    QLineEdit* fx = edit(Field::fxName);
    fx->setFocus();
    fx->setCursorPosition(1);
    // The cursor stands between the two characters, so the three typed ones land in the middle:
    // position 1 plus 3 gives 4. Had the sync written the text back with setText(), the cursor
    // would have jumped to the end, at 5.
    QTest::keyClicks(fx, QStringLiteral(" a "));
    rig.processEvents();
    EXPECT_EQ(rig.model().naming().fxName, "风 a 声") << "untrimmed, as typed";
    EXPECT_EQ(fx->text(), QStringLiteral("风 a 声"));
    EXPECT_EQ(fx->cursorPosition(), 4) << "the sync left the field alone";
    // The other six fields went back unchanged with it.
    UCSNaming expected = allSix;
    expected.fxName = "风 a 声";
    EXPECT_EQ(rig.model().naming(), expected);

    struct Case {
        Field field;
        std::string UCSNaming::*member;
    };
    // Each edit is paired with the member it must write, so two fields wired the wrong way round
    // would fail here.
    for (const Case& c : {Case{Field::creatorID, &UCSNaming::creatorID}, Case{Field::sourceID, &UCSNaming::sourceID},
                          Case{Field::userCategory, &UCSNaming::userCategory},
                          Case{Field::vendorCategory, &UCSNaming::vendorCategory}, Case{Field::userData, &UCSNaming::userData}}) {
        QLineEdit* field = edit(c.field);
        // allSix has filled the field, so it is emptied first; what is read afterwards is then
        // just the typed text, with both outer spaces.
        field->clear();
        test::typeText(field, QStringLiteral("  雨 "));
        rig.processEvents();
        EXPECT_EQ(rig.model().naming().*c.member, "  雨 ");
    }
    // The sound name typed earlier has to survive the five later edits. A field that sent back an
    // outdated copy of the naming would undo it.
    EXPECT_EQ(rig.model().naming().fxName, "风 a 声");
}

TEST_F(NamingInspectorTest, ModelChangesReachTheFields) {
    const WaveFile a = addSelected("a.wav");
    const WaveFile b = rig.addRecording("b.wav");
    // This changes b behind the pane while a is selected. setNaming() then acts on a, so the two
    // recordings hold different values before the switch.
    Access::updateRecording(rig.model(), b.url, [](Recording& r) { r.naming = UCSNaming{"FOLYCloth", "布", "", "", "", "", ""}; });
    setNaming(allSix);
    EXPECT_EQ(edit(Field::userData)->text(), QStringLiteral("AMBEO"));
    rig.model().select(b.url);
    rig.runTasks();
    EXPECT_EQ(edit(Field::fxName)->text(), QStringLiteral("布"));
    // Going from "AMBEO" to nothing matters as much as going from one text to another: skipping
    // empty values would leave the previous recording's text in the field.
    EXPECT_EQ(edit(Field::userData)->text(), QString());
    EXPECT_EQ(button()->shownText(), QStringLiteral("FOLYCloth 拟音 / 布料"));
    (void)a;
}

TEST_F(NamingInspectorTest, ChoosingACategoryKeepsTheOtherFieldsAndClosesThePopup) {
    addSelected("a.wav");
    setNaming(allSix);
    CategoryPopup* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(button()->open()) << "the button shows the focus ring while the popup is open";
    EXPECT_TRUE(popup->chooser()->searchField()->hasFocus());
    EXPECT_EQ(popup->chooser()->selected(), QString());
    EXPECT_EQ(popup->chooser()->searchField()->text(), QString());

    // QPointer turns null once the popup is deleted. The raw pointer may still be read right after
    // the click, because the deletion waits for the event pass; after that pass only the QPointer
    // may be asked.
    QPointer<CategoryPopup> watched(popup);
    // Row 2 of the unfiltered list is FOLYCloth in the rig's catalogue. A change to the
    // catalogue's order would change the expected CatID below.
    clickRow(popup, 2);
    EXPECT_FALSE(popup->isVisible()) << "closed at once";
    rig.processEvents();
    EXPECT_TRUE(watched.isNull()) << "and deleted afterwards";
    EXPECT_FALSE(inspector().choosingCategory());
    EXPECT_FALSE(button()->open());
    UCSNaming expected = allSix;
    expected.categoryID = "FOLYCloth";
    EXPECT_EQ(rig.model().naming(), expected);
    EXPECT_EQ(button()->shownText(), QStringLiteral("FOLYCloth 拟音 / 布料"));

    // Reopened: a fresh chooser with the chosen CatID highlighted; Return takes the first match.
    popup = openPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->chooser()->selected(), QStringLiteral("FOLYCloth"));
    // FOLYCloth is still the selected CatID when typing starts. Return nevertheless takes the
    // first row left by the filter, DOORWood, with no arrow key needed.
    QTest::keyClicks(popup->chooser()->searchField(), QStringLiteral("DOOR"));
    QTest::keyClick(popup->chooser()->searchField(), Qt::Key_Return);
    rig.processEvents();
    expected.categoryID = "DOORWood";
    EXPECT_EQ(rig.model().naming(), expected);
    EXPECT_EQ(inspector().categoryPopup(), nullptr);
}

TEST_F(NamingInspectorTest, PopupEndsByEscapeByTheButtonAndByAnotherRecording) {
    const WaveFile a = addSelected("a.wav");
    const WaveFile b = rig.addRecording("b.wav");
    rig.processEvents();
    struct Case {
        const char* how;
        std::function<void()> end;
    };
    // The cases run in this order on one rig, and the selection carries over from one to the next.
    // The lambdas therefore ask for the selected id when they run and pick the other recording
    // from it.
    const Case cases[] = {
        {"Escape", [&] { QTest::keyClick(inspector().categoryPopup()->chooser()->searchField(), Qt::Key_Escape); }},
        {"the button again", [&] { QTest::mouseClick(button(), Qt::LeftButton); }},
        {"another recording", [&] { rig.model().select(rig.model().selectedID() == a.url ? b.url : a.url); }},
        {"another row of the recording list",
         [&] {
             auto* rows = rig.find<QListView>(QString::fromUtf8(accessible::recordingRows));
             // This takes a as row 0 and b as row 1. That holds only while nothing has been
             // removed and added again, so the removal case has to stay below this one.
             const int other = rig.model().selectedID() == a.url ? 1 : 0;
             QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                               rows->visualRect(rows->model()->index(other, 0)).center());
         }},
        {"the recording removed",
         [&] {
             // A copy is needed, since remove() changes the selection this was read from. The
             // recording is then added again, so that later cases still find two.
             const std::filesystem::path gone = *rig.model().selectedID();
             rig.model().remove(gone);
             rig.addRecording(gone.filename().string());
         }},
        {"no recording any more", [&] { Access::setSelectedID(rig.model(), std::nullopt); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // A case may end with nothing selected. The column is disabled then and the popup could
        // not be opened, so a recording is selected again first.
        if (!rig.model().selectedID()) rig.model().select(a.url);
        rig.runTasks();
        const UCSNaming before = rig.model().naming();
        CategoryPopup* popup = openPopup();
        ASSERT_NE(popup, nullptr);
        QPointer<CategoryPopup> watched(popup);
        c.end();
        rig.runTasks();
        EXPECT_TRUE(watched.isNull());
        EXPECT_FALSE(inspector().choosingCategory());
        EXPECT_FALSE(button()->open());
        // Where the selection changes, naming() speaks of another recording, so a comparison with
        // the earlier value says something only for an ending that keeps the selection.
        if (std::string(c.how) == "Escape") {
            EXPECT_EQ(rig.model().naming(), before) << "nothing chosen";
        }
    }
}

TEST_F(NamingInspectorTest, PopupStandsBesideTheButtonOnItsLeadingSide) {
    addSelected("a.wav");
    CategoryPopup* popup = openPopup();
    ASSERT_NE(popup, nullptr);
    const QRect anchor(button()->mapToGlobal(QPoint(0, 0)), button()->size());
    const QRect placed = popup->geometry();
    // QRect::right() is left + width - 1, so 1 is added to get the true outer edge before the gap
    // is counted.
    EXPECT_EQ(placed.right() + 1 + CategoryPopup::gap, anchor.left());
    EXPECT_NEAR(placed.center().y(), anchor.center().y(), 1);
    EXPECT_EQ(popup->chooser()->size(), QSize(335, 344));

    // The placement keeps the popup on the screen, and takes the trailing side when the leading
    // side has no room.
    const QRect screen(0, 0, 1920, 1200);
    // The leading side gives x = 1500 - 6 - 337 = 1157. Centred on the button, the top would lie
    // about 150 pixels above the screen, so y is held at 0.
    EXPECT_EQ(CategoryPopup::placement(QRect(1500, 5, 200, 29), QSize(337, 346), screen), QPoint(1500 - 6 - 337, 0));
    // Centred, the top would be near 1031 and the bottom near 1377. The screen ends at 1200, so y
    // is moved up to 854.
    EXPECT_EQ(CategoryPopup::placement(QRect(1500, 1190, 200, 29), QSize(337, 346), screen).y(), 1200 - 346);
    // The leading side would need x = 100 - 6 - 337 = -243, so the popup goes to the other side:
    // the button ends at 300, plus the gap of 6.
    EXPECT_EQ(CategoryPopup::placement(QRect(100, 500, 200, 29), QSize(337, 346), screen).x(), 300 + 6);
}

TEST_F(NamingInspectorTest, AnEmptyCatalogueStillOpensTheChooser) {
    rig.catalogue = nullptr;
    // The rig keeps only a pointer to the catalogue, so this is declared first and is destroyed
    // after it.
    const UCSCatalogue empty;
    // A late start leaves room to set the catalogue before the window is built.
    test::InterfaceRig other(test::InterfaceRig::Start::later);
    other.catalogue = &empty;
    other.start();
    const WaveFile wave = other.addRecording("a.wav");
    other.model().select(wave.url);
    other.runTasks();
    // AMBForst is a real CatID elsewhere in these tests, but an empty catalogue does not know it.
    // The button shows its prompt, and copying stays off even with two recordings.
    other.model().setNaming({"AMBForst", "", "", "", "", "", ""});
    other.addRecording("b.wav");
    other.processEvents();
    auto& pane = *other.find<NamingInspector>(QString::fromUtf8(accessible::namingInspector));
    EXPECT_EQ(pane.categoryButton()->shownText(), CategoryButton::prompt);
    EXPECT_FALSE(pane.copyButton()->isEnabled());
    QTest::mouseClick(pane.categoryButton(), Qt::LeftButton);
    other.processEvents();
    ASSERT_NE(pane.categoryPopup(), nullptr);
    EXPECT_TRUE(pane.categoryPopup()->chooser()->results().empty());
    EXPECT_TRUE(other.find<QLabel>(CategoryChooser::noMatches)->isVisible());
}

TEST_F(NamingInspectorTest, TheDisclosureFollowsTheModel) {
    addSelected("a.wav");
    NamingInspector& pane = inspector();
    EXPECT_EQ(pane.disclosure()->text(), QStringLiteral("更多 UCS 字段"));
    EXPECT_FALSE(pane.moreFields()->isVisible());
    QTest::mouseClick(pane.disclosure(), Qt::LeftButton);
    rig.processEvents();
    EXPECT_TRUE(rig.model().expandedNaming());
    EXPECT_TRUE(pane.moreFields()->isVisible());
    EXPECT_EQ(pane.disclosure()->arrowType(), Qt::DownArrow);
    QTest::mouseClick(pane.disclosure(), Qt::LeftButton);
    rig.processEvents();
    EXPECT_FALSE(rig.model().expandedNaming());
    EXPECT_FALSE(pane.moreFields()->isVisible());

    // The model's own change (a workspace opened) shows too, and survives a change of recording.
    rig.model().setExpandedNaming(true);
    rig.processEvents();
    EXPECT_TRUE(pane.disclosure()->isChecked());
    EXPECT_TRUE(pane.moreFields()->isVisible());
    rig.model().select(rig.addRecording("b.wav").url);
    rig.runTasks();
    EXPECT_TRUE(pane.moreFields()->isVisible());
}

TEST_F(NamingInspectorTest, TheDisclosureTravelsWithTheWorkspaceFile) {
    addSelected("a.wav");
    NamingInspector& pane = inspector();
    // The save panel is opened first, then answered, and the tasks run after that to write the
    // file. The ASSERT leaves only this lambda, not the test that calls it.
    auto saveAs = [&](const std::filesystem::path& file) {
        rig.model().saveWorkspace(true);
        rig.fake.panels.answerSave(file);
        rig.runTasks();
        ASSERT_TRUE(std::filesystem::exists(file));
    };
    QTest::mouseClick(pane.disclosure(), Qt::LeftButton);
    rig.processEvents();
    saveAs(rig.folder() / "open.quenvale");
    QTest::mouseClick(pane.disclosure(), Qt::LeftButton);
    rig.processEvents();
    // Without this check the second file could hold the open state again, and the two cases below
    // would no longer differ.
    ASSERT_FALSE(rig.model().expandedNaming());
    saveAs(rig.folder() / "closed.quenvale");

    struct Case {
        const char* file;
        bool before;
        bool shown;
    };
    // Each case starts from the opposite of what its file holds, so the state seen after opening
    // can only have come from the file.
    for (const Case& c : {Case{"open.quenvale", false, true}, Case{"closed.quenvale", true, false}}) {
        SCOPED_TRACE(c.file);
        test::InterfaceRig other(test::InterfaceRig::Start::later);
        other.catalogue = &catalogue;
        other.start();
        other.model().setExpandedNaming(c.before);
        other.processEvents();
        auto& reopened = *other.find<NamingInspector>(QString::fromUtf8(accessible::namingInspector));
        ASSERT_EQ(reopened.moreFields()->isVisible(), c.before);
        other.model().openWorkspace(rig.folder() / c.file);
        other.runTasks();
        // One recording shows that the workspace was really loaded; the disclosure is worth
        // checking only after that.
        ASSERT_EQ(other.model().recordings().size(), 1u);
        EXPECT_EQ(reopened.disclosure()->isChecked(), c.shown);
        EXPECT_EQ(reopened.moreFields()->isVisible(), c.shown);
    }
}

TEST_F(NamingInspectorTest, FootPreviewsTheCurrentSegmentOrSaysWhyNot) {
    const WaveFile wave = addSelected("a.wav", 3);
    pieces(1);
    setNaming({"AMBForst", "Wind", "", "", "", "", ""});
    NamingInspector& pane = inspector();
    ASSERT_NE(pane.preview(), nullptr);
    EXPECT_EQ(pane.placeholder(), nullptr);
    EXPECT_EQ(pane.preview()->counter()->text(), QStringLiteral("01 / 03"));

    // A position past the end previews the last segment.
    rig.model().setSegmentIndex(5);
    rig.processEvents();
    ASSERT_NE(pane.preview(), nullptr);
    EXPECT_EQ(pane.preview()->counter()->text(), QStringLiteral("03 / 03"));
    EXPECT_EQ(pane.preview()->frames(), (FrameRange{2000, 3000}));

    struct Case {
        const char* what;
        std::function<void()> set;
        const char* reason;
    };
    const Case cases[] = {
        {"no position", [&] { rig.model().setSegmentIndex(std::nullopt); }, "请检查分段参数"},
        {"a plan that fails", [&] { rig.model().setTarget("abc"); }, "请检查分段参数"},
        {"one file without a position",
         [&] {
             rig.model().setMode(RecordingMode::renameOnly);
             rig.model().setSegmentIndex(std::nullopt);
         },
         "请检查分段参数"},
        {"every segment deleted",
         [&] {
             // Each command deletes one segment, so three empty the plan. A plan with nothing kept
             // has a reason of its own, apart from a plan that cannot be made.
             for (int i = 0; i < 3; ++i) rig.model().edit(ClipCommand::delete_);
         },
         "请选择保留的片段"},
        {"no recording", [&] { rig.model().remove(wave.url); }, "导入录音后可预览"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        rig.runTasks();
        EXPECT_EQ(pane.preview(), nullptr);
        ASSERT_NE(pane.placeholder(), nullptr);
        EXPECT_EQ(pane.placeholder()->reason(), QString::fromUtf8(c.reason));
        EXPECT_GE(pane.placeholder()->height(), 68);
        // This puts back the target, the mode and the position for the next case. It does not
        // bring back a removed recording, so the case that removes it has to stay last.
        rig.model().setTarget("1");
        rig.model().setMode(RecordingMode::split);
        rig.model().setSegmentIndex(0);
        rig.runTasks();
    }
}

// The field's state an input method relies on: the committed text, the cursor, and where the
// cursor is drawn (after the pre-edit text while one is composed).
struct FieldState {
    QString text;
    int cursor;
    QRect cursorRect;
    bool operator==(const FieldState&) const = default;
};

FieldState stateOf(QLineEdit* field) {
    return {field->text(), field->cursorPosition(), field->inputMethodQuery(Qt::ImCursorRectangle).toRect()};
}

TEST_F(NamingInspectorTest, AnInputMethodCompositionSurvivesSyncsCausedElsewhere) {
    const WaveFile wave = addSelected("a.wav");
    rig.addRecording("b.wav");
    setNaming({"AMBForst", "林风", "", "", "", "", ""});
    QLineEdit* fx = edit(Field::fxName);
    fx->setFocus();
    fx->setCursorPosition(1);
    const FieldState before = stateOf(fx);
    // The pre-edit text stands between the two characters, but text() leaves it out. Only the
    // cursor rectangle, pushed to the right, shows that a composition is under way.
    test::preedit(fx, QStringLiteral("yu"));
    const FieldState composing = stateOf(fx);
    ASSERT_GT(composing.cursorRect.x(), before.cursorRect.x()) << "the pre-edit text stands before the cursor";
    EXPECT_EQ(composing.text, QStringLiteral("林风"));

    // The counter guards the loop below: if no sync ran at all, an unchanged field would prove
    // nothing.
    int syncs = 0;
    rig.workbench().setAfterSync([&](const ModelChanges&) { ++syncs; });
    struct Case {
        const char* what;
        std::function<void()> cause;
    };
    const Case cases[] = {
        {"a player tick", [&] { rig.model().player().stop(std::uint64_t(1500)); }},
        {"a status line", [&] { Access::setStatus(rig.model(), "已撤回上一步"); }},
        {"apply to all", [&] { rig.model().applyNamingToAll(); }},
        {"another segment", [&] { rig.model().setSegmentIndex(0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.cause();
        rig.processEvents();
        // The comparison includes the cursor rectangle. A sync that set the very same text again
        // would end the composition and move the cursor back, which text() alone would not show.
        EXPECT_EQ(stateOf(fx), composing);
        EXPECT_EQ(rig.model().naming().fxName, "林风") << "nothing is written while composing";
    }
    // The bound is two and not four, so a cause that leads to no sync of its own does not fail the
    // test.
    EXPECT_GE(syncs, 2) << "the syncs did run";

    // The committed character replaces the pre-edit text at position 1, so the text becomes 林雨风
    // and the cursor stands at 2.
    test::commit(fx, QStringLiteral("雨"));
    rig.processEvents();
    EXPECT_EQ(fx->text(), QStringLiteral("林雨风"));
    EXPECT_EQ(fx->cursorPosition(), 2);
    EXPECT_EQ(rig.model().naming().fxName, "林雨风") << "the commit lands once";
    (void)wave;
}

}  // namespace
}  // namespace quenvale
