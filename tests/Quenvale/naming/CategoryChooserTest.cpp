/*
 * Drives the category chooser through its search field and list, and checks what it finds, reports
 * and draws. Most tests put it in a ChooserRig, which shows the widget on its own and gathers each
 * reported category in `chosen`, so a choice can be checked for content as well as for how often
 * it was reported. Drawing is checked by pixels at places worked out from the fixed layout, in the
 * live theme. One test uses the shared catalogue, because the small fixture is too short to
 * scroll.
 */
#include "Quenvale/naming/CategoryChooser.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include "Quenvale/look/Theme.h"
#include "support/NamingFixtures.h"
#include "support/ui/Pixels.h"
#include "support/ui/Typing.h"

namespace quenvale {
namespace {

using test::hex;
using test::near;

// A chooser shown on its own, recording every category it reports.
struct ChooserRig {
    // The callback captures `this`, so a rig must stay where it was built. The window has to be
    // exposed before the tests send it keys or take pictures.
    explicit ChooserRig(const UCSCatalogue& catalogue, QString selected = {})
        : chooser(catalogue, std::move(selected), [this](const UCSCategory& row) { chosen.push_back(row); }) {
        chooser.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&chooser));
    }

    QLineEdit* field() const { return chooser.searchField(); }
    QListView* list() const { return chooser.resultList(); }
    // Found by its accessible name, as its text changes with every query. Null if no label has
    // that name, and callers use the result unchecked.
    QLabel* countLabel() const {
        for (QLabel* label : chooser.findChildren<QLabel*>()) {
            if (label->accessibleName() == QStringLiteral("匹配数")) return label;
        }
        return nullptr;
    }
    // Found by its text, which also works while it is hidden: findChildren does not look at
    // visibility.
    QLabel* emptyLabel() const {
        for (QLabel* label : chooser.findChildren<QLabel*>()) {
            if (label->text() == CategoryChooser::noMatches) return label;
        }
        return nullptr;
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const UCSCategory& row : chooser.results()) out.push_back(row.id);
        return out;
    }
    // Clears the field first, so the query is exactly `text`. An empty text leaves an empty query.
    void type(const QString& text) {
        field()->clear();
        test::typeText(field(), text);
    }
    // The click goes to the viewport, because visualRect is in its coordinates and the rows take
    // their mouse events there. The row has to be in view.
    void clickRow(int row) {
        const QRect area = list()->visualRect(list()->model()->index(row, 0));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, area.center());
    }

    // Declared before the chooser so that it is built first and destroyed last: the callback
    // writes to it for as long as the chooser exists.
    std::vector<UCSCategory> chosen;
    CategoryChooser chooser;
};

class CategoryChooserTest : public ::testing::Test {
protected:
    UCSCatalogue catalogue = test::namingCatalogue();
};

TEST_F(CategoryChooserTest, SizeAndSearchRow) {
    ChooserRig rig(catalogue);
    EXPECT_EQ(rig.chooser.size(), QSize(335, 344));
    EXPECT_EQ(rig.field()->accessibleName(), QStringLiteral("搜索分类"));
    EXPECT_EQ(rig.field()->placeholderText(), QStringLiteral("森林、forest、AMBForst"));
    EXPECT_FALSE(rig.field()->hasFrame());
    QWidget* surface = rig.field()->parentWidget();
    EXPECT_EQ(surface->height(), 34);
    EXPECT_EQ(surface->geometry().topLeft(), QPoint(7, 7));
    EXPECT_EQ(surface->width(), 335 - 14);
    // The margin of 7, the field's 34, another 7 and the rule's single pixel put the list's top at
    // 49.
    EXPECT_EQ(rig.list()->geometry().top(), 7 + 34 + 7 + 1) << "under the search row and its rule";
    // QRect's bottom is the last row of pixels inside, so 343 means that the list reaches the end
    // of the 344 high chooser.
    EXPECT_EQ(rig.list()->geometry().bottom(), 343);
    EXPECT_EQ(rig.list()->sizeHintForRow(0), 36);
}

TEST_F(CategoryChooserTest, QueriesCountsAndReturn) {
    struct Case {
        const char* query;
        std::vector<std::string> ids;  // in the order shown
    };
    // Blanks alone count as no query and show the whole catalogue. Letter case makes no
    // difference, and with several words a row must match each of them: 木门 and gate both fit
    // DOORWood, while no row has both 森林 and fabric.
    const Case cases[] = {
        {"", {"AMBForst", "DOORWood", "FOLYCloth", "FOLYFeet", "RAINGen", "WATRSurf"}},
        {"   ", {"AMBForst", "DOORWood", "FOLYCloth", "FOLYFeet", "RAINGen", "WATRSurf"}},
        // A query that begins a CatID puts those rows first; AMBForst matches by its keyword "foliage".
        {"fol", {"FOLYCloth", "FOLYFeet", "AMBForst"}},
        {"FOL", {"FOLYCloth", "FOLYFeet", "AMBForst"}},
        {"folyc", {"FOLYCloth"}},
        {"森林", {"AMBForst"}},
        {"forest", {"AMBForst"}},
        {"木门 gate", {"DOORWood"}},
        {"zzz", {}},
        {"森林 fabric", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // A new chooser for each query, so that `chosen` starts empty and the count after Return
        // belongs to this query alone.
        ChooserRig rig(catalogue);
        rig.type(QString::fromUtf8(c.query));
        EXPECT_EQ(rig.ids(), c.ids);
        EXPECT_EQ(rig.countLabel()->text(), QString::number(c.ids.size()));
        EXPECT_EQ(rig.list()->model()->rowCount(), int(c.ids.size()));
        // The list and the message for no matches take turns: exactly one of them is visible.
        EXPECT_EQ(rig.list()->isVisible(), !c.ids.empty());
        EXPECT_EQ(rig.emptyLabel()->isVisible(), c.ids.empty());

        // Return reports the first row shown, so the order of the results decides which category
        // is taken. For "fol" that is FOLYCloth, although AMBForst comes first in the catalogue.
        QTest::keyClick(rig.field(), Qt::Key_Return);
        if (c.ids.empty()) {
            EXPECT_TRUE(rig.chosen.empty()) << "Return without a match does nothing";
        } else {
            ASSERT_EQ(rig.chosen.size(), 1u) << "once per Return";
            EXPECT_EQ(rig.chosen.front().id, c.ids.front());
        }
    }
}

TEST_F(CategoryChooserTest, AClickReportsTheWholeRowOnce) {
    ChooserRig rig(catalogue);
    rig.clickRow(2);
    ASSERT_EQ(rig.chosen.size(), 1u);
    // With no query the list keeps the catalogue's order, so list row 2 is catalogue row 2. The
    // whole record is compared, not just its id.
    EXPECT_EQ(rig.chosen.front(), catalogue.rows()[2]);
    EXPECT_EQ(rig.chosen.front().categoryZH, "拟音");
    rig.clickRow(0);
    // A second click on another row is reported as well: the chooser does not stop after its first
    // choice.
    ASSERT_EQ(rig.chosen.size(), 2u);
    EXPECT_EQ(rig.chosen.back().id, "AMBForst");
    // The list holds no selection and never takes the keyboard.
    EXPECT_EQ(rig.list()->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(rig.list()->focusPolicy(), Qt::NoFocus);
}

// The colour at the leading edge of each row of the list, inside its inset.
std::vector<QColor> rowFills(const ChooserRig& rig) {
    // Takes a picture of the viewport alone, so the rectangles from visualRect fit it without
    // being moved.
    const QImage image = test::picture(rig.list()->viewport());
    std::vector<QColor> out;
    for (int row = 0; row < rig.list()->model()->rowCount(); ++row) {
        const QRect area = rig.list()->visualRect(rig.list()->model()->index(row, 0));
        out.push_back(image.pixelColor(area.left() + 3, area.top() + 3));
    }
    return out;
}

// Unlike the search, the comparison with the selected CatID respects letter case: "doorwood"
// highlights nothing.
TEST_F(CategoryChooserTest, OnlyTheExactSelectedCatIDIsHighlighted) {
    struct Case {
        const char* selected;
        int highlighted;  // -1: none
    };
    for (const Case& c : {Case{"", -1}, Case{"DOORWood", 1}, Case{"doorwood", -1}, Case{"DOORWOOD", -1},
                          Case{"WATRSurf", 5}, Case{"NOPE", -1}}) {
        SCOPED_TRACE(c.selected);
        ChooserRig rig(catalogue, QString::fromUtf8(c.selected));
        const std::vector<QColor> fills = rowFills(rig);
        for (int row = 0; row < int(fills.size()); ++row) {
            // Every row is checked, not only the expected one, so a second highlighted row would
            // fail too.
            const QColor expected = inkColor(Ink::live, row == c.highlighted ? palette::selection : palette::background);
            EXPECT_TRUE(near(fills[std::size_t(row)], expected)) << row << " " << hex(fills[std::size_t(row)]);
        }
        // The mouse over a row changes nothing.
        QTest::mouseMove(rig.list()->viewport(), rig.list()->visualRect(rig.list()->model()->index(0, 0)).center());
        EXPECT_EQ(rowFills(rig), fills);
    }
}

TEST_F(CategoryChooserTest, CheckmarkOnlyOnTheSelectedRow) {
    ChooserRig rig(catalogue, QStringLiteral("DOORWood"));
    const QImage image = test::picture(rig.list()->viewport());
    const QColor text = inkColor(Ink::live, palette::text);
    // The selected row 1 is tested with a neighbour on each side, which also catches a checkmark
    // drawn one row off.
    for (int row = 0; row < 3; ++row) {
        const QRect area = rig.list()->visualRect(rig.list()->model()->index(row, 0));
        // The checkmark's place: the last 10 pixels before the trailing inset.
        const QRect check(area.right() - 8 - 10, area.top() + 8, 10, area.height() - 16);
        // The closest pixel to the text colour tells whether the mark is there. The tolerance of
        // 40 allows for smoothed strokes.
        const bool inked = near(test::closestIn(image, check, text), text, 40);
        EXPECT_EQ(inked, row == 1) << row;
    }
}

TEST_F(CategoryChooserTest, TheIdColumnIs95WideForEveryRowAndLongTextsStayOnOneLine) {
    std::vector<UCSCategory> rows = catalogue.rows();
    // The two added rows are the extremes: a nine-letter id with texts far too long for the row,
    // and a one-letter id with very short texts. The id column must end at the same place in both.
    rows.push_back({"LONGTitle", std::string(200, 'E'), std::string(200, 'S'), std::string(80, 'X'), "子类", "", ""});
    rows.push_back({"I", "A", "B", "短", "短", "", ""});
    const UCSCatalogue longer(rows);
    ChooserRig rig(longer);
    const QImage image = test::picture(rig.list()->viewport());
    const QColor text = inkColor(Ink::live, palette::text);
    for (int row = 0; row < rig.list()->model()->rowCount(); ++row) {
        SCOPED_TRACE(row);
        const QRect area = rig.list()->visualRect(rig.list()->model()->index(row, 0));
        // No ink between the id column's end and where the names begin: 8 + 95, then 6 of spacing.
        const QRect gap(area.left() + 8 + 95, area.top(), 6, area.height());
        // The gap covers x from 103 to 108 within the row. An id too wide for its column, or a
        // column sized to its own id, would put ink there.
        EXPECT_FALSE(near(test::closestIn(image, gap, text), text, 60)) << "ink in the gap after the id column";
        // The 14 pixels from x 109 on have to hold ink in every row, so a short id must not pull
        // the names to the left.
        const QRect names(area.left() + 8 + 95 + 6, area.top(), 14, area.height());
        EXPECT_TRUE(near(test::closestIn(image, names, text), text, 60)) << "the title begins right after the gap";
        // Nothing reaches the trailing inset and the spacing before it, however long the text.
        const QRect trailing(area.right() - 8 - 6 + 1, area.top(), 8 + 6, area.height());
        EXPECT_FALSE(near(test::closestIn(image, trailing, text), text, 60));
    }
    // The last but one row is the one with the long texts; wrapping would make it taller than 36.
    EXPECT_EQ(rig.list()->sizeHintForRow(int(rows.size()) - 2), 36) << "one line, not wrapped";
}

TEST_F(CategoryChooserTest, TypingScrollsBackToTheFirstRowButOpeningDoesNotScroll) {
    const UCSCatalogue& real = UCSCatalogue::shared();
    // Makes sure that row 600 exists and that the list is long enough to scroll.
    ASSERT_GT(real.rows().size(), 700u);
    // A CatID far down the list: the chooser still opens at the top.
    ChooserRig rig(real, QString::fromUtf8(real.rows()[600].id));
    QScrollBar* bar = rig.list()->verticalScrollBar();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(rig.countLabel()->text(), QString::number(real.rows().size()));

    bar->setValue(bar->maximum());
    // Without this the check for 0 after typing would pass on a list that had never been scrolled.
    ASSERT_GT(bar->value(), 0);
    QTest::keyClicks(rig.field(), QStringLiteral("a"));
    EXPECT_EQ(bar->value(), 0);
    // The scroll bar's value alone does not show which row is on top, so the row under a point
    // near the corner is checked as well.
    EXPECT_EQ(rig.list()->indexAt(QPoint(5, 5)).row(), 0);

    bar->setValue(bar->maximum() / 2);
    QTest::keyClick(rig.field(), Qt::Key_Backspace);
    EXPECT_EQ(bar->value(), 0) << "deleting changes the query too";
}

// A selected CatID that is missing from the catalogue adds no row, and Return has nothing to
// report either before or after a query.
TEST_F(CategoryChooserTest, AnEmptyCatalogueOffersNothing) {
    const UCSCatalogue empty;
    ChooserRig rig(empty, QStringLiteral("AMBForst"));
    EXPECT_EQ(rig.countLabel()->text(), QStringLiteral("0"));
    EXPECT_TRUE(rig.emptyLabel()->isVisible());
    EXPECT_FALSE(rig.list()->isVisible());
    QTest::keyClicks(rig.field(), QStringLiteral("amb"));
    EXPECT_EQ(rig.countLabel()->text(), QStringLiteral("0"));
    QTest::keyClick(rig.field(), Qt::Key_Return);
    EXPECT_TRUE(rig.chosen.empty());
}

TEST_F(CategoryChooserTest, DrawsInItsTheme) {
    ChooserRig rig(catalogue, QStringLiteral("AMBForst"));
    const QImage image = test::picture(&rig.chooser);
    // The point (2, 2) lies in the 7 pixel margin around the search field, where only the
    // chooser's own background is drawn.
    EXPECT_TRUE(near(image.pixelColor(2, 2), inkColor(Ink::live, palette::background))) << hex(image.pixelColor(2, 2));
    // Six rows of 36 from y 49 on end at 265, so y 334 is in the empty part of the list, below the
    // last row.
    EXPECT_TRUE(near(image.pixelColor(200, 344 - 10), inkColor(Ink::live, palette::background)));
    // Four pixels below the top of the search surface, which starts at y 7, and so above the line
    // of text.
    EXPECT_TRUE(near(image.pixelColor(250, 11), inkColor(Ink::live, palette::surface))) << "the search field's surface";
}

}  // namespace
}  // namespace quenvale
