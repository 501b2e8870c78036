/*
 * Checks the functions that make a segment's counter and draft name, then the preview widget that
 * shows, edits and restores one segment's file name. The widget tests share a fixture that adds a
 * recording to the rig's model, cuts it into segments, fills in the naming fields and then drives
 * the preview with mouse and keyboard. Results are read on two sides: the texts and visibility of
 * the preview's widgets, and the custom name the model holds for the segment. Moving to another
 * segment or recording replaces the preview, so tests that do so fetch it anew.
 */
#include "Quenvale/naming/SegmentNamePreview.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QFontMetricsF>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>

#include "NamingTestRig.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/TextButton.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/look/WrappingText.h"
#include "support/ui/Typing.h"

namespace quenvale {
namespace {

using test::qs;

TEST(SegmentNameTexts, CounterAndDraft) {
    struct Counter {
        std::int64_t index, count;
        const char* text;
    };
    // The index counts from zero, the text from one. The position is padded to the digits of the
    // count, with two as the least: index 0 of 150 gives "001 / 150", index 0 of 2 gives "01 /
    // 02".
    for (const Counter& c : {Counter{1, 3, "02 / 03"}, Counter{0, 150, "001 / 150"}, Counter{9, 10, "10 / 10"},
                             Counter{0, 2, "01 / 02"}}) {
        EXPECT_EQ(segmentCounter(c.index, c.count), c.text);
    }

    const UCSCatalogue catalogue = test::namingCatalogue();
    // The stem holds a dot of its own and the extension is in capitals. The drafts below keep
    // "Take 7.final", so just the last extension may come off.
    const std::filesystem::path source = "/rec/Take 7.final.WAV";
    Segment second;
    // Index 1 is the second segment, hence the "_02" in the drafts below.
    second.index = 1;
    second.frames = second.namingRange = {1000, 2000};
    SegmentNames custom;
    // The name is stored for this segment and this source, the same pair the draft is asked for
    // below.
    custom.set("自定义.名字", second, source);
    struct Draft {
        const char* what;
        SegmentNames names;
        std::int64_t count;
        UCSNaming naming;
        const char* draft;
    };
    // With a count of 1 the number is dropped, although the segment's index is still 1. A built
    // name puts the filled fields before the source's stem and number. A custom name comes back as
    // it was set, with no number added.
    for (const Draft& d : {Draft{"no category, three segments", {}, 3, {}, "Take 7.final_02"},
                           Draft{"no category, one segment", {}, 1, {}, "Take 7.final"},
                           Draft{"a built name", {}, 3, {"DOORWood", "Slam", "", "", "", "", ""}, "DOORWood_Slam__Take 7.final_02"},
                           Draft{"a custom name", custom, 3, {}, "自定义.名字"}}) {
        SCOPED_TRACE(d.what);
        EXPECT_EQ(segmentNameDraft(d.names, second, d.count, source, d.naming, catalogue), d.draft);
    }
}

// Works on the preview of the selected segment. The helpers build on each other: recording() makes
// the selection, openEditor() needs its preview, and typeDraft() and save() need the editor that
// openEditor() left open.
class SegmentNamePreviewTest : public test::NamingViewTest {
protected:
    // Asked of the inspector at each call rather than stored, because the widget is replaced when
    // another segment or recording is selected and a stored pointer would then dangle.
    SegmentNamePreview* preview() { return inspector().preview(); }
    // A recording cut into `count` one-second segments, selected, with the naming given.
    WaveFile recording(const std::string& name, int count, const UCSNaming& naming = {}) {
        const WaveFile wave = addSelected(name, count);
        pieces(1);
        setNaming(naming);
        return wave;
    }
    // The ASSERTs need a function that returns void, and a failing one ends just this helper: the
    // calling test goes on with its next line.
    void openEditor() {
        ASSERT_NE(preview(), nullptr);
        QTest::mouseClick(preview()->editButton(), Qt::LeftButton);
        rig.processEvents();
        ASSERT_TRUE(preview()->editing());
    }
    void typeDraft(const QString& text) {
        // The editor opens with the present name in it, so it is emptied first. Otherwise the
        // typed text would be joined to that name.
        preview()->editor()->clear();
        test::typeText(preview()->editor(), text);
    }
    // Says nothing about success: a refused draft leaves the editor open, so callers look at
    // editing() and customName() afterwards.
    void save() {
        QTest::mouseClick(preview()->saveButton(), Qt::LeftButton);
        rig.processEvents();
    }
    // Reads the model, not the widgets, so a test can tell a stored name from one that is merely
    // shown. A recording must be selected, and `segment` counts from zero. No value means that the
    // segment has no custom name.
    std::optional<std::string> customName(int segment) {
        const Recording& r = *rig.model().selected();
        return r.segmentNames.customName(rig.model().segments(r)->at(std::size_t(segment)));
    }
};

TEST_F(SegmentNamePreviewTest, CounterOnlyWithSeveralSegments) {
    recording("one.wav", 1);
    ASSERT_NE(preview(), nullptr);
    EXPECT_FALSE(preview()->counter()->isVisible());
    recording("three.wav", 3);
    // Zero-based: index 1 is what the counter shows as "02".
    rig.model().setSegmentIndex(1);
    rig.processEvents();
    EXPECT_TRUE(preview()->counter()->isVisible());
    EXPECT_EQ(preview()->counter()->text(), QStringLiteral("02 / 03"));
    recording("many.wav", 150);
    // A newly added recording starts at its first segment, and 150 segments make the position
    // three digits wide.
    EXPECT_EQ(preview()->counter()->text(), QStringLiteral("001 / 150"));
    EXPECT_EQ(preview()->counter()->font().family(), QStringLiteral("DejaVu Sans Mono"));
}

TEST_F(SegmentNamePreviewTest, NameViewShowsTheExportNameOrWhyThereIsNone) {
    recording("take.wav", 3, {"AMBForst", "Wind", "", "", "", "", ""});
    // Kept through the cases below, so that the last check can tell whether changing the fields
    // updated this widget or replaced it.
    SegmentNamePreview* p = preview();
    EXPECT_TRUE(p->nameView()->isVisible());
    // The first of three segments: the two fields, the source's stem, "_01" and then the
    // extension.
    EXPECT_EQ(p->nameView()->text(), QStringLiteral("AMBForst_Wind__take_01.wav"));
    EXPECT_FALSE(p->restoreButton()->isVisible());
    EXPECT_TRUE(p->editButton()->isVisible());
    EXPECT_EQ(p->editButton()->text(), QStringLiteral("编辑本段"));
    EXPECT_TRUE(p->editButton()->font().underline());

    struct Case {
        const char* what;
        UCSNaming naming;
        QString text;
        InkColor colour;
    };
    // A CatID is compared with its case, so "ambforst" counts as no category and gets the same
    // muted request to choose one. The 300 letters of the third case exceed the 255 bytes a file
    // name may have, which is shown in the problem colour instead.
    const Case cases[] = {
        {"no category", {"", "Wind", "", "", "", "", ""}, SegmentNamePreview::chooseCategory, palette::mutedText},
        {"a CatID in another case", {"ambforst", "Wind", "", "", "", "", ""}, SegmentNamePreview::chooseCategory,
         palette::mutedText},
        {"too long", {"AMBForst", std::string(300, 'w'), "", "", "", "", ""}, SegmentNamePreview::tooLong, palette::problem},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setNaming(c.naming);
        EXPECT_FALSE(p->nameView()->isVisible());
        EXPECT_TRUE(p->nameProblem()->isVisible());
        EXPECT_EQ(p->nameProblem()->text(), c.text);
        EXPECT_EQ(p->nameProblem()->palette().color(QPalette::WindowText), inkColor(Ink::live, c.colour));
    }
    EXPECT_EQ(preview(), p) << "the same segment keeps its preview";
}

TEST_F(SegmentNamePreviewTest, EditorStartsFromThePresentName) {
    struct Case {
        const char* what;
        int count;
        UCSNaming naming;
        const char* draft;
    };
    // The draft leaves the extension out and has a number just when there are several segments:
    // "take" for one, "take_01" for the first of three.
    for (const Case& c : {Case{"one segment, no name", 1, {}, "take"}, Case{"three segments, no name", 3, {}, "take_01"},
                          Case{"a built name", 3, {"DOORWood", "Slam", "", "", "", "", ""}, "DOORWood_Slam__take_01"}}) {
        SCOPED_TRACE(c.what);
        recording("take.wav", c.count, c.naming);
        openEditor();
        EXPECT_EQ(preview()->editor()->toPlainText(), QString::fromUtf8(c.draft));
        EXPECT_TRUE(preview()->editor()->hasFocus());
        EXPECT_FALSE(preview()->editButton()->isVisible());
        EXPECT_FALSE(preview()->nameView()->isVisible());
        EXPECT_FALSE(preview()->editorProblem()->isVisible());
        EXPECT_EQ(preview()->editor()->accessibleName(), QStringLiteral("本段文件名"));
        EXPECT_EQ(preview()->editor()->placeholderText(), QStringLiteral("本段文件名"));
        QTest::mouseClick(preview()->cancelButton(), Qt::LeftButton);
        rig.processEvents();
        EXPECT_FALSE(preview()->editing());
        EXPECT_EQ(customName(0), std::nullopt) << "cancelling touches nothing";
        // The next pass adds a "take.wav" again, so this one leaves the model first.
        rig.model().remove(*rig.model().selectedID());
        rig.processEvents();
    }
}

TEST_F(SegmentNamePreviewTest, SavingStoresTheNameWithTheSourcesExtensionOnce) {
    struct Case {
        const char* source;
        const char* typed;
        const char* extension;  // beside the editor
        const char* stored;
    };
    // Spaces around the name are dropped. A typed extension equal to the source's, whatever its
    // case, gives way to the source's spelling: "n.wav" for TAKE.WAV is stored as "n.WAV". A
    // source in .aif is named with .wav, so a typed "n.aif" keeps its ending as part of the name
    // and becomes "n.aif.wav", while "n.WAV" becomes "n.wav".
    for (const Case& c : {Case{"take.wav", "  自定义名 ", ".wav", "自定义名.wav"}, Case{"TAKE.WAV", "n.wav", ".WAV", "n.WAV"},
                          Case{"Take.WAV", "n", ".WAV", "n.WAV"}, Case{"take.aif", "n.aif", ".wav", "n.aif.wav"},
                          Case{"take.aif", "n.WAV", ".wav", "n.wav"}, Case{"take.bw64", "n", ".bw64", "n.bw64"}}) {
        SCOPED_TRACE(std::string(c.source) + " " + c.typed);
        recording(c.source, 3, {"AMBForst", "Wind", "", "", "", "", ""});
        openEditor();
        EXPECT_EQ(preview()->extension()->text(), QString::fromUtf8(c.extension));
        typeDraft(QString::fromUtf8(c.typed));
        save();
        EXPECT_FALSE(preview()->editing());
        EXPECT_EQ(customName(0), std::optional<std::string>(c.stored));
        EXPECT_EQ(preview()->nameView()->text(), QString::fromUtf8(c.stored));
        EXPECT_TRUE(preview()->restoreButton()->isVisible());
        rig.model().remove(*rig.model().selectedID());
        rig.processEvents();
    }
}

TEST_F(SegmentNamePreviewTest, RefusedDraftsKeepTheEditorOpenWithTheModelsMessage) {
    recording("take.wav", 3, {"AMBForst", "Wind", "", "", "", "", ""});
    openEditor();
    struct Case {
        const char* what;
        std::function<void()> type;
    };
    // Each step starts by clearing the editor, so no case builds on the text of the one before.
    // Spaces and a lone extension leave no name once both are taken off, and 252 letters with
    // ".wav" make 256 bytes, one more than fits.
    const Case cases[] = {
        {"spaces only", [&] { typeDraft(QStringLiteral("   ")); }},
        {"the extension only", [&] { typeDraft(QStringLiteral(" .wav")); }},
        {"a line break inside",
         [&] {
             typeDraft(QStringLiteral("ab"));
             // Puts the cursor between the two letters, so that the break falls inside the name
             // and not at its end.
             QTest::keyClick(preview()->editor(), Qt::Key_Left);
             QTest::keyClick(preview()->editor(), Qt::Key_Return);
         }},
        {"a line separator inside",
         [&] {
             typeDraft(QStringLiteral("ab"));
             QTest::keyClick(preview()->editor(), Qt::Key_Left);
             // In a Qt text editor Shift+Return puts in a line separator within the paragraph,
             // where Return alone starts a new paragraph. Both have to be refused.
             QTest::keyClick(preview()->editor(), Qt::Key_Return, Qt::ShiftModifier);
         }},
        {"too long with its extension", [&] { typeDraft(QString(252, QLatin1Char('n'))); }},
        {"an unsafe character", [&] { typeDraft(QStringLiteral("a/b")); }},
    };
    // The editor was opened once, before the loop. Each refusal must leave it open, or the next
    // case would have nothing to type into.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.type();
        // Read before saving, to compare with what the editor holds after the refusal.
        const QString typed = preview()->editor()->toPlainText();
        save();
        EXPECT_TRUE(preview()->editing());
        EXPECT_TRUE(preview()->editorProblem()->isVisible());
        EXPECT_EQ(preview()->editorProblem()->text(), QStringLiteral("请填写有效的文件名，包含扩展名最多 255 字节。"));
        EXPECT_EQ(preview()->editor()->toPlainText(), typed) << "the draft stays as typed";
        EXPECT_EQ(customName(0), std::nullopt);
    }
    // The longest name that fits is taken: 251 bytes and ".wav".
    typeDraft(QString(251, QLatin1Char('n')));
    save();
    EXPECT_FALSE(preview()->editing());
    // 251 letters and the 4 bytes of ".wav" make exactly 255.
    EXPECT_EQ(customName(0), std::string(251, 'n') + ".wav");

    // The next opening starts without the old message.
    openEditor();
    EXPECT_FALSE(preview()->editorProblem()->isVisible());
    EXPECT_EQ(preview()->editor()->toPlainText(), QString(251, QLatin1Char('n'))) << "the custom name without its extension";
}

TEST_F(SegmentNamePreviewTest, ACustomNameWithoutACategoryAndItsRestore) {
    recording("take.wav", 3);
    EXPECT_EQ(preview()->nameProblem()->text(), SegmentNamePreview::chooseCategory);
    openEditor();
    typeDraft(QStringLiteral("手动名"));
    save();
    // A custom name needs no category: it takes the place of the request to choose one.
    EXPECT_TRUE(preview()->nameView()->isVisible());
    EXPECT_EQ(preview()->nameView()->text(), QStringLiteral("手动名.wav"));
    ASSERT_TRUE(preview()->restoreButton()->isVisible());
    EXPECT_EQ(preview()->restoreButton()->text(), QStringLiteral("恢复自动命名"));
    // The custom name wins whatever the fields hold.
    setNaming({"AMBForst", "Wind", "", "", "", "", ""});
    EXPECT_EQ(preview()->nameView()->text(), QStringLiteral("手动名.wav"));
    QTest::mouseClick(preview()->restoreButton(), Qt::LeftButton);
    rig.processEvents();
    // Restoring removes the stored name, and the automatic one is built from the fields as they
    // are now, including the category set while the custom name was in force.
    EXPECT_EQ(customName(0), std::nullopt);
    EXPECT_EQ(preview()->nameView()->text(), QStringLiteral("AMBForst_Wind__take_01.wav"));
    EXPECT_FALSE(preview()->restoreButton()->isVisible());
}

TEST_F(SegmentNamePreviewTest, AnotherSegmentDropsTheDraft) {
    recording("take.wav", 3, {"AMBForst", "Wind", "", "", "", "", ""});
    openEditor();
    typeDraft(QStringLiteral("未保存"));
    // A QPointer turns null when its object is destroyed, which proves that the widget was
    // replaced; a plain pointer would dangle.
    QPointer<SegmentNamePreview> first(preview());
    rig.model().setSegmentIndex(1);
    rig.processEvents();
    EXPECT_TRUE(first.isNull()) << "a new preview for the other segment";
    ASSERT_NE(preview(), nullptr);
    EXPECT_FALSE(preview()->editing());
    // Going back to the first segment must not bring its unsaved draft back either.
    rig.model().setSegmentIndex(0);
    rig.processEvents();
    EXPECT_FALSE(preview()->editing());
    EXPECT_EQ(customName(0), std::nullopt) << "nothing was saved";

    // Another recording with the same segment frames gets its own preview too.
    openEditor();
    QPointer<SegmentNamePreview> open(preview());
    rig.model().select(rig.addRecording("other.wav", 3).url);
    rig.runTasks();
    EXPECT_TRUE(open.isNull());
    EXPECT_FALSE(preview()->editing());
}

TEST_F(SegmentNamePreviewTest, TheEditorGrowsFromTwoToSixLines) {
    recording("take.wav", 3);
    openEditor();
    GrowingTextField* editor = preview()->editor();
    // Tab moves on to the next widget instead of putting a tab character into a file name.
    EXPECT_TRUE(editor->tabChangesFocus());
    // A line as Qt lays it out in the editor's font: the CJK face draws Chinese and Latin alike.
    QTextLayout probe(QStringLiteral("林m"), editor->font());
    // A line can be created and given its width only between beginLayout() and endLayout(). The
    // width of 1000 leaves ample room for two characters, so the height is that of a single line.
    probe.beginLayout();
    QTextLine first = probe.createLine();
    first.setLineWidth(1000);
    const double line = first.height();
    probe.endLayout();
    // `n` lines of Chinese: half a line more than n − 1 full ones.
    const int perLine = int(editor->viewport()->width() / QFontMetricsF(editor->font()).horizontalAdvance(QChar(u'林')));
    // If 20 characters fit a line, chinese(3) gives 20 * 2 + 10 = 50 of them. The half line keeps
    // the count clear of the wrapping point, where a small difference in width could add or remove
    // a line.
    auto chinese = [&](int n) { return QString(perLine * (n - 1) + perLine / 2, QChar(u'林')); };
    struct Case {
        const char* what;
        QString text;
        int lines;     // the editor's height in lines
        bool scrolls;  // more than it shows
    };
    // The height follows the text between two limits: empty or one line still gets two, and nine
    // lines get six with a scroll bar. Six lines just fit without one, and typed line breaks count
    // like wrapped lines.
    const Case cases[] = {
        {"empty", QString(), 2, false},
        {"a short Latin name", QStringLiteral("mmmm"), 2, false},
        {"one line of Chinese", chinese(1), 2, false},
        {"two lines of Chinese", chinese(2), 2, false},
        {"five lines of Chinese", chinese(5), 5, false},
        {"six lines of Chinese", chinese(6), 6, false},
        {"three typed lines", QStringLiteral("a\n雨\nc"), 3, false},
        {"nine lines of Chinese", chinese(9), 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        editor->setPlainText(c.text);
        rig.processEvents();
        // Qt shows a line whole only with a pixel to spare below it.
        EXPECT_EQ(editor->height(), int(std::ceil(c.lines * line)) + 1);
        // A range above zero means that there is text out of sight. The bar must be visible in
        // just that case, so six lines or fewer never show an idle one.
        EXPECT_EQ(editor->verticalScrollBar()->maximum() > 0, c.scrolls);
        EXPECT_EQ(editor->verticalScrollBar()->isVisible(), c.scrolls);
    }
}

TEST_F(SegmentNamePreviewTest, ALongNameWithoutSpacesWrapsInsideThePane) {
    // Taken before the recording is added, so that a pane pushed wider by the long name would be
    // noticed.
    const int paneWidth = inspector().width();
    recording("take.wav", 3, {"AMBForst", std::string(90, 'W'), "", "", "", "", ""});
    SegmentNamePreview* p = preview();
    ASSERT_TRUE(p->nameView()->isVisible());
    EXPECT_EQ(inspector().width(), paneWidth) << "the pane keeps its width";
    EXPECT_GE(p->nameView()->lineCount(), 3);
    // The name's rectangle in the inspector's coordinates, so that its edges can be compared with
    // the pane's width and with the preview's position.
    const QRect view(p->nameView()->mapTo(&inspector(), QPoint(0, 0)), p->nameView()->size());
    EXPECT_LE(view.right(), paneWidth - 13);
    EXPECT_GE(view.height(), p->nameView()->lineCount() * p->nameView()->fontMetrics().lineSpacing() - 2) << "every line shows";
    // The preview must reach down to the name's bottom edge, measured from the preview's own top,
    // or its last lines would be cut off.
    EXPECT_GE(p->height(), view.bottom() - p->mapTo(&inspector(), QPoint(0, 0)).y());

    // Selectable, never editable.
    EXPECT_TRUE(p->nameView()->isReadOnly());
    EXPECT_TRUE(p->nameView()->textInteractionFlags() & Qt::TextSelectableByMouse);
    p->nameView()->selectAll();
    EXPECT_EQ(p->nameView()->textCursor().selectedText(), p->nameView()->text());
    // The same fields again: the text must not be set anew, because that would drop what the user
    // has selected for copying.
    setNaming({"AMBForst", std::string(90, 'W'), "", "", "", "", ""});
    EXPECT_TRUE(p->nameView()->textCursor().hasSelection()) << "an unchanged name keeps the selection";
}

}  // namespace
}  // namespace quenvale
