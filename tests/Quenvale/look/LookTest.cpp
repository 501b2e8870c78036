/*
 * Checks the themes, fonts, menu texts and small widgets of the look layer against fixed numbers
 * and rendered pixels. Value tests call the functions directly; drawing tests put a widget on a
 * shown window through OnWindow, render it and compare pixels with colours worked out from
 * inkColor and blend. A theme is set on a window with applyInk and then read back from its
 * children, dialogs and menus, which shows how far it spreads. Where a test changes a widget's
 * state, it takes a new picture before it looks at pixels again.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/KeyText.h"
#include "Quenvale/look/PanelHeader.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/Rule.h"
#include "Quenvale/look/SegmentedSwitch.h"
#include "Quenvale/look/Theme.h"
#include "support/ui/Pixels.h"

namespace quenvale {
namespace {

using test::blend;
using test::hex;
using test::near;

// The expected values are literals rather than reads of the palette, so a change to one of these
// theme colours or sizes has to be made here as well.
TEST(InkPalette, EachThemePicksItsOwnValue) {
    struct Case {
        Ink ink;
        std::uint32_t text, accent, background, emphasis;
        double radius, rowHeight;
    };
    for (const Case& c : {Case{Ink::live, 0x252622, 0x974718, 0xD6D4CE, 0x50534E, 3, 29},
                          Case{Ink::feishu, 0x202C40, 0x245BDB, 0xFFFFFF, 0x305CA8, 6, 33},
                          Case{Ink::wechat, 0x222222, 0x13763E, 0xF5F5F5, 0x42694F, 4, 32}}) {
        SCOPED_TRACE(std::string(rawValue(c.ink)));
        EXPECT_EQ(palette::text.of(c.ink), c.text);
        EXPECT_EQ(palette::accent.of(c.ink), c.accent);
        EXPECT_EQ(palette::background.of(c.ink), c.background);
        EXPECT_EQ(palette::emphasis.of(c.ink), c.emphasis);
        // The three arguments differ, so the result shows which position each theme picks: live
        // the first, feishu the second, wechat the third.
        EXPECT_EQ(color(c.ink, 0x111111, 0x222222, 0x333333), c.ink == Ink::live     ? 0x111111u
                                                               : c.ink == Ink::feishu ? 0x222222u
                                                                                      : 0x333333u);
        EXPECT_EQ(radius(c.ink), c.radius);
        EXPECT_EQ(tableRowHeight(c.ink), c.rowHeight);
        // QColor ignores the top byte of a QRgb, so 0x252622 becomes red 0x25, green 0x26, blue
        // 0x22 at full alpha.
        EXPECT_EQ(inkColor(c.ink, palette::text), QColor(QRgb(c.text))) << "opaque sRGB from the three bytes";
    }
}

TEST(InkPalette, PickerLabelsAreNotStoredValues) {
    struct Case {
        Ink ink;
        const char* label;
    };
    for (const Case& c : {Case{Ink::live, "Live"}, Case{Ink::feishu, "飞书"}, Case{Ink::wechat, "微信"}}) {
        EXPECT_STREQ(pickerLabel(c.ink), c.label);
        // The raw value has to survive the round trip through fromRaw, while a label must give
        // nullopt. "Live" is therefore not accepted for the live theme.
        EXPECT_EQ(fromRaw<Ink>(rawValue(c.ink)), c.ink);
        EXPECT_EQ(fromRaw<Ink>(c.label), std::nullopt) << c.label << " is a label, not a stored theme";
    }
}

TEST(InkPalette, WidgetPaletteGroups) {
    for (Ink ink : allInks) {
        SCOPED_TRACE(std::string(rawValue(ink)));
        const QPalette p = inkPalette(ink);
        // Active and inactive must match, so a control keeps its colours when its window loses
        // activation.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_EQ(p.color(group, QPalette::Window), inkColor(ink, palette::background));
            EXPECT_EQ(p.color(group, QPalette::Base), inkColor(ink, palette::surface));
            EXPECT_EQ(p.color(group, QPalette::Button), inkColor(ink, palette::surface));
            EXPECT_EQ(p.color(group, QPalette::WindowText), inkColor(ink, palette::text));
            EXPECT_EQ(p.color(group, QPalette::Highlight), inkColor(ink, palette::accent));
        }
        // Disabled, Qt's own controls fade as the window's do: their colours at 0.55 over what lies
        // behind them. The window's background, what they lie on, stays whole.
        EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Window), inkColor(ink, palette::background));
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text, QPalette::Base,
                                         QPalette::Button, QPalette::Highlight, QPalette::Dark}) {
            QColor faded = p.color(QPalette::Active, role);
            // The expected colour keeps the active red, green and blue and changes the alpha,
            // which leaves the mixing with the background to the moment of painting. QColor stores
            // 16 bits a channel and compares them exactly, so an alpha rounded to 8 bits first
            // would not be equal.
            faded.setAlphaF(0.55f);
            EXPECT_EQ(p.color(QPalette::Disabled, role), faded) << role;
        }
    }
    // The dark header control's palette follows the same rule.
    const QPalette dark = darkControlPalette();
    QColor faded = dark.color(QPalette::Active, QPalette::ButtonText);
    faded.setAlphaF(0.55f);
    EXPECT_EQ(dark.color(QPalette::Disabled, QPalette::ButtonText), faded);
}

// No ancestor here has been given a theme. Null gives live too, so a caller may pass the result of
// a failed widget lookup to inkOf.
TEST(Theme, OutsideEveryContextIsLive) {
    QWidget loose;
    QLabel child(&loose);
    EXPECT_EQ(inkOf(&loose), Ink::live);
    EXPECT_EQ(inkOf(&child), Ink::live);
    EXPECT_EQ(inkOf(nullptr), Ink::live);
}

TEST(Theme, PopupsAndDialogsTakeTheirWindowsTheme) {
    QWidget window;
    auto* inner = new QWidget(&window);
    applyInk(&window, Ink::wechat);
    EXPECT_EQ(inkOf(inner), Ink::wechat);
    EXPECT_EQ(inner->palette().color(QPalette::Window), inkColor(Ink::wechat, palette::background));

    // Qt does not by default hand a palette down to a child that is a window of its own, so
    // dialogs and menus need adoptInk. The dialog's parent is the inner widget, not the window
    // that applyInk was called on, so its theme has to be found further up.
    auto* dialog = new QDialog(inner);
    auto* menu = new QMenu(&window);
    adoptInk(dialog);
    adoptInk(menu);
    EXPECT_EQ(inkOf(dialog), Ink::wechat);
    EXPECT_EQ(dialog->palette().color(QPalette::Window), inkColor(Ink::wechat, palette::background));
    EXPECT_EQ(menu->palette().color(QPalette::WindowText), inkColor(Ink::wechat, palette::text));

    // A popup whose owner chose a palette keeps it; the adopted ones follow the next theme.
    auto* picked = new QMenu(&window);
    // The palette must be set before adoptInk for this case: the menu arrives with a choice
    // already made, and that choice has to outlast the theme change below.
    picked->setPalette(darkControlPalette());
    adoptInk(picked);
    // There is no second adoptInk call after this. The dialog and the first menu have to follow
    // the window from the one call each has had.
    applyInk(&window, Ink::feishu);
    EXPECT_EQ(dialog->palette().color(QPalette::Window), inkColor(Ink::feishu, palette::background));
    EXPECT_EQ(menu->palette().color(QPalette::WindowText), inkColor(Ink::feishu, palette::text));
    EXPECT_EQ(picked->palette().color(QPalette::Window), darkControlPalette().color(QPalette::Window));
}

TEST(Fonts, SizesWeightsAndFamilies) {
    struct Case {
        double size;
        FontWeight weight;
        int qtWeight;
    };
    // Four design weights map to two font weights: regular and medium become Normal, semibold and
    // bold become Bold.
    for (const Case& c : {Case{12, FontWeight::regular, QFont::Normal}, Case{12, FontWeight::medium, QFont::Normal},
                          Case{14, FontWeight::semibold, QFont::Bold}, Case{19, FontWeight::bold, QFont::Bold}}) {
        const QFont font = uiFont(c.size, c.weight);
        const QFontInfo info(font);
        // At 96 dots per inch a pixel is 0.75 point, so a design size of 12 is asked for as 9
        // points and 14 as 10.5.
        EXPECT_NEAR(info.pointSizeF() * 96.0 / 72.0, c.size, 0.05) << "a point of the design is one pixel";
        EXPECT_EQ(font.weight(), c.qtWeight);
        // QFontInfo reports the font that was matched, not the one asked for, so this fails where
        // the family is not available to the process.
        EXPECT_EQ(info.family(), QStringLiteral("Noto Sans CJK SC"));
        EXPECT_EQ(info.bold(), c.qtWeight == QFont::Bold) << "a real face of that weight";
    }
    EXPECT_EQ(QFontInfo(uiFont(11, FontWeight::regular, FontDesign::monospaced)).family(), QStringLiteral("DejaVu Sans Mono"));
    // A fractional size is asked for as it is; Qt draws text at whole pixel sizes.
    EXPECT_DOUBLE_EQ(uiFont(10.5).pointSizeF() * 96.0 / 72.0, 10.5);
}

TEST(Fonts, DigitsHaveEqualWidths) {
    for (const QFont& font : {uiFont(11), uiFont(12, FontWeight::semibold), uiFont(11, FontWeight::medium, FontDesign::monospaced)}) {
        const QFontMetricsF metrics(font);
        // Every other digit is measured against zero. With equal widths a running time such as
        // 00:00:00 keeps its length as its digits change.
        const double zero = metrics.horizontalAdvance(QLatin1Char('0'));
        for (char digit = '1'; digit <= '9'; ++digit)
            EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), zero) << digit << " in " << font.family().toStdString();
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("00:00:00")), metrics.horizontalAdvance(QStringLiteral("11:11:11")));
    }
}

// The family that draws each character of `text`, and whether it has a real glyph for it.
std::vector<std::pair<QString, bool>> glyphSources(const QString& text, const QFont& font) {
    // Laying the text out makes Qt choose a font for each part of it, fallbacks included, and the
    // glyph runs then name the font that was used.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<std::pair<QString, bool>> out;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        // Glyph index 0 is the font's missing-glyph box, so any other index means a real shape.
        for (quint32 index : run.glyphIndexes()) out.emplace_back(run.rawFont().familyName(), index != 0);
    }
    return out;
}

TEST(Fonts, SymbolsAndCornerBracketsHaveGlyphs) {
    struct Case {
        QString text;
        QString family;
    };
    // The backspace symbol is expected from a fallback family, while the corner brackets must come
    // from the same family as the Chinese text beside them.
    for (const Case& c : {Case{QStringLiteral("⌫"), QStringLiteral("DejaVu Sans")},
                          Case{QStringLiteral("「」"), QStringLiteral("Noto Sans CJK SC")},
                          Case{QStringLiteral("导入录音"), QStringLiteral("Noto Sans CJK SC")}}) {
        const auto sources = glyphSources(c.text, uiFont(12));
        // With no glyphs the loop below would pass without checking anything.
        ASSERT_FALSE(sources.empty());
        for (const auto& [family, real] : sources) {
            EXPECT_TRUE(real) << c.text.toStdString();
            EXPECT_EQ(family, c.family) << c.text.toStdString();
        }
    }
}

TEST(KeyText, HelpTextsNameTheirKeys) {
    EXPECT_EQ(withKey(QStringLiteral("导入录音"), QKeySequence(Qt::CTRL | Qt::Key_O)), QStringLiteral("导入录音（Ctrl+O）"));
    EXPECT_EQ(withKey(QStringLiteral("打开工作台"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)),
              QStringLiteral("打开工作台（Ctrl+Shift+O）"));
    // A menu reads a single "&" as the mark of an access key and draws "&&" as one "&", so the
    // title's own ampersand is doubled.
    EXPECT_EQ(menuTitle(QStringLiteral("A&B 录音")), QStringLiteral("A&&B 录音"));
    // The access key in brackets, before a closing ellipsis; the text's own "&" still stands for itself.
    EXPECT_EQ(menuTitle(QStringLiteral("导入录音…"), QLatin1Char('I')), QStringLiteral("导入录音(&I)…"));
    EXPECT_EQ(menuTitle(QStringLiteral("退出"), QLatin1Char('Q')), QStringLiteral("退出(&Q)"));
    // Both rules at once: the text's "&" is doubled, the one in the added "(&A)" stays single, and
    // the ellipsis moves behind the bracket.
    EXPECT_EQ(menuTitle(QStringLiteral("A&B…"), QLatin1Char('A')), QStringLiteral("A&&B(&A)…"));
}

// A widget on a window of its own that draws in `ink`.
template <class W>
struct OnWindow {
    // The layout makes the window the parent of the widget, so pass one created with new and do
    // not delete it: it goes when the window does.
    OnWindow(Ink ink, W* widget, QSize size) : widget(widget) {
        window.setAutoFillBackground(true);
        applyInk(&window, ink);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(10, 10, 10, 10);
        column->addWidget(widget);
        window.resize(size);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The window keeps the keyboard, which its first control takes otherwise: these pictures
        // are of controls without the focus border.
        window.setFocus(Qt::OtherFocusReason);
    }
    QWidget window;
    W* widget;
};

TEST(QuenvaleSurface, FocusChangesTheBorderInsideTheShapeOnly) {
    for (Ink ink : allInks) {
        SCOPED_TRACE(std::string(rawValue(ink)));
        auto* surface = new QuenvaleSurface;
        surface->setFixedSize(60, 23);
        OnWindow<QuenvaleSurface> w(ink, surface, {100, 60});
        const QColor fill = inkColor(ink, palette::surface);
        // x = 30 is the middle of the 60 pixel top edge, well away from the corners.
        const QPoint top = surface->geometry().topLeft() + QPoint(30, 0);

        QImage image = test::picture(&w.window);
        const QColor unfocused = image.pixelColor(top);
        // A border 0.75 wide covers three quarters of its first pixel, and the fill shows through
        // the rest.
        const QColor thin = blend(inkColor(ink, palette::border), fill, 0.75);
        EXPECT_TRUE(near(unfocused, thin, 20)) << hex(unfocused) << " for " << hex(thin);
        EXPECT_TRUE(near(image.pixelColor(top + QPoint(0, 2)), fill)) << "0.75 stays within the first pixel";
        // Outside the shape: the window's own background.
        EXPECT_TRUE(near(image.pixelColor(top - QPoint(0, 1)), inkColor(ink, palette::background)));

        surface->setFocused(true);
        image = test::picture(&w.window);
        EXPECT_EQ(surface->size(), QSize(60, 23));
        EXPECT_TRUE(near(image.pixelColor(top), inkColor(ink, palette::accent), 20)) << hex(image.pixelColor(top));
        const QColor second = image.pixelColor(top + QPoint(0, 1));
        // With the focus the border is 1.5 wide: the first pixel is full accent, and the second is
        // half accent and half fill.
        EXPECT_TRUE(near(second, blend(inkColor(ink, palette::accent), fill, 0.5), 24)) << hex(second);
        EXPECT_TRUE(near(image.pixelColor(top - QPoint(0, 1)), inkColor(ink, palette::background)));

        // The focused state is still on here; a fill set by hand must take the place of the
        // theme's surface colour.
        surface->setFill(QColor(Qt::red));
        image = test::picture(&w.window);
        EXPECT_TRUE(near(image.pixelColor(surface->geometry().center()), Qt::red));
    }
}

TEST(QuenvaleSurface, TheBorderLetsClicksThrough) {
    auto* surface = new QuenvaleSurface;
    auto* button = new QPushButton(surface);
    surface->setFixedSize(80, 30);
    button->setGeometry(0, 0, 80, 30);
    OnWindow<QuenvaleSurface> w(Ink::live, surface, {120, 60});
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    // The first point lies on the border and the second is clear of it, so both the covered and
    // the open part of the button are tried.
    for (const QPoint& at : {surface->geometry().topLeft() + QPoint(1, 1), surface->geometry().center()}) {
        // QTest::mouseClick delivers to the widget it is given, whatever lies on top. childAt does
        // the hit test, so this lookup is what shows that the border lets the mouse through.
        QWidget* target = w.window.childAt(at);
        ASSERT_EQ(target, button) << "the border lies over the button without taking its clicks";
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&w.window, at));
    }
    EXPECT_EQ(clicks, 2);
}

TEST(PanelHeader, TitleTrailingAndTheirGap) {
    auto* trailing = new QLabel(QStringLiteral("12 条"));
    auto* header = new PanelHeader(QStringLiteral("录音素材"), trailing);
    OnWindow<PanelHeader> w(Ink::feishu, header, {300, 80});
    EXPECT_EQ(header->height(), 36);
    EXPECT_EQ(header->title()->geometry().left(), 13);
    // QRect::right() is left + width - 1, hence the extra 1. The header is 300 - 2 * 10 = 280
    // wide, so the trailing text ends at pixel 266 and leaves 13.
    EXPECT_EQ(header->width() - trailing->geometry().right() - 1, 13);
    EXPECT_EQ(header->title()->font().pixelSize(), 14);
    EXPECT_EQ(header->title()->font().weight(), QFont::Bold);
    EXPECT_EQ(trailing->font().pixelSize(), 11);
    EXPECT_EQ(trailing->palette().color(QPalette::WindowText), inkColor(Ink::feishu, palette::mutedText));

    // Too long for the row: the title is shortened, the gap stays and the trailing text is whole.
    header->title()->setText(QStringLiteral("一个非常非常长的面板标题，长到放不下"));
    trailing->setText(QStringLiteral("1234567 条"));
    w.window.resize(220, 80);
    // New texts and a new window size reach the layout through posted events; geometry read before
    // they are handled would still be the old one.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    const int gap = trailing->geometry().left() - header->title()->geometry().right() - 1;
    EXPECT_GE(gap, 2);
    // The space between the two texts shrinks to 2 and the row adds its spacing of 6 on either
    // side, 14 in all.
    EXPECT_EQ(gap, 6 + 2 + 6) << "the row's spacing on both sides of the space";
    // The trailing label keeps its full preferred width, so the title alone gives way.
    EXPECT_EQ(trailing->width(), trailing->sizeHint().width());
    EXPECT_TRUE(header->title()->shownText().endsWith(QChar(0x2026))) << header->title()->shownText().toStdString();
    // The shortening affects what is drawn. Assistive tools read the accessible name, or the text
    // when that is empty, and either must hold the whole title.
    EXPECT_EQ(header->title()->accessibleName().isEmpty() ? header->title()->text() : header->title()->accessibleName(),
              QStringLiteral("一个非常非常长的面板标题，长到放不下"));

    // A new theme re-colours the trailing text.
    applyInk(&w.window, Ink::wechat);
    EXPECT_EQ(trailing->palette().color(QPalette::WindowText), inkColor(Ink::wechat, palette::mutedText));
}

TEST(Rule, HairlineSilentToAccessibility) {
    // This has to come before the interface is queried below, because Qt keeps the interface it
    // first creates for an object.
    installLookAccessibility();
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    auto* horizontal = new Rule(false);
    column->addWidget(horizontal);
    OnWindow<QWidget> w(Ink::wechat, holder, {200, 100});
    EXPECT_EQ(horizontal->height(), 1);
    EXPECT_GT(horizontal->width(), 100);
    EXPECT_TRUE(near(test::picture(horizontal).pixelColor(50, 0), inkColor(Ink::wechat, palette::rule)));
    // This rule is not shown and has no laid-out size, so its limits are checked instead: equal
    // minimum and maximum fix the width at 1.
    Rule vertical(true);
    EXPECT_EQ(vertical.minimumWidth(), 1);
    EXPECT_EQ(vertical.maximumWidth(), 1);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(horizontal);
    ASSERT_NE(accessible, nullptr);
    // The rule still has an interface, but its state says invisible, which lets screen readers
    // pass over it.
    EXPECT_TRUE(accessible->state().invisible);
}

TEST(SegmentedSwitch, ClicksLeaveTheSelectionToTheOwner) {
    // The selection makes a round trip: a click on a segment emits clicked, the owner decides, and
    // select() then shows the answer.
    auto* control = SegmentedSwitch::fitted({QStringLiteral("裁切导出"), QStringLiteral("原地改名")}, 12, 25);
    OnWindow<SegmentedSwitch> w(Ink::live, control, {300, 60});
    control->select(0);
    int clicked = 0, toggled = 0;
    QObject::connect(control->segment(1), &QAbstractButton::clicked, [&] { ++clicked; });
    QObject::connect(control->segment(1), &QAbstractButton::toggled, [&] { ++toggled; });
    QTest::mouseClick(control->segment(1), Qt::LeftButton);
    EXPECT_EQ(clicked, 1);
    EXPECT_FALSE(control->segment(1)->isChecked()) << "only the model's answer selects";
    // This plays the owner's part. The checked state moves from segment 0 to segment 1 while the
    // toggled counter stays at 0, so a handler on that signal cannot answer a selection with
    // another one.
    control->select(1);
    EXPECT_TRUE(control->segment(1)->isChecked());
    EXPECT_FALSE(control->segment(0)->isChecked());
    EXPECT_EQ(toggled, 0) << "selecting emits nothing the owner could take for a click";
    EXPECT_EQ(control->segment(0)->height(), 25);

    // The selected segment: white on the emphasis fill; the other: secondary text on the surface.
    const QImage image = test::picture(control);
    const QRect second = control->segment(1)->geometry();
    // Four pixels in from the left edge is past the outline and before the title, so the sample is
    // plain fill.
    EXPECT_TRUE(near(image.pixelColor(second.left() + 4, second.center().y()), inkColor(Ink::live, palette::emphasis)));
    EXPECT_TRUE(near(image.pixelColor(6, second.center().y()), inkColor(Ink::live, palette::surface)));
    // Where the strokes of the title fall depends on the font, so the area is searched for its
    // whitest pixel. The inset keeps the outline out of the search.
    EXPECT_TRUE(near(test::closestIn(image, second.adjusted(10, 5, -10, -5), Qt::white), Qt::white, 10));
}

}  // namespace
}  // namespace quenvale

namespace quenvale {
namespace {

TEST(SegmentedSwitch, DisabledFadesWhole) {
    // Each segment's fill and title together, over what lies behind: the chosen side still shows.
    auto* control = SegmentedSwitch::fixed({QStringLiteral("分段"), QStringLiteral("改名副本")}, QSize(53, 24));
    OnWindow<SegmentedSwitch> w(Ink::live, control, {200, 60});
    control->select(0);
    // The reference for the fade, so it has to be taken before the control is disabled.
    const QImage enabled = test::picture(control);
    control->setEnabled(false);
    const QImage image = test::picture(control);
    EXPECT_EQ(control->segment(1)->size(), QSize(53, 24));
    const QColor under = inkColor(Ink::live, palette::background);
    EXPECT_TRUE(near(image.pixelColor(4, 12), blend(inkColor(Ink::live, palette::emphasis), under, 0.55)));
    // Segments are 53 wide, so x = 54 falls just inside the second one.
    EXPECT_TRUE(near(image.pixelColor(53 + 1, 12), blend(inkColor(Ink::live, palette::surface), under, 0.55)));
    // Inside the outline, which fades on its own over the segments.
    for (int segment : {0, 1}) {
        const QRect inside = control->segment(segment)->geometry().adjusted(2, 2, -2, -2);
        // Compares each segment with its enabled picture faded as one layer, which gives 0.55 of
        // the title and 0.45 of the background. If fill and title faded one after the other, 0.45
        // * 0.55, about a quarter, of the fill would show through the title and break the limit.
        EXPECT_LE(test::fadeError(enabled.copy(inside), image.copy(inside), under, 0.55), 2) << segment;
    }
}

}  // namespace
}  // namespace quenvale
