#include "Quenvale/look/QuenvaleButton.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QTest>

#include "Quenvale/look/Theme.h"
#include "support/ui/Pixels.h"

namespace quenvale {
namespace {

using test::blend;
using test::hex;
using test::near;

// A button on a window of its own that draws in `ink`, over the window's background.
struct ButtonOnWindow {
    explicit ButtonOnWindow(Ink ink, const QString& text = QStringLiteral("导入录音")) {
        window.setAutoFillBackground(true);
        applyInk(&window, ink);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(20, 20, 20, 20);
        button = new QuenvaleButton(text, &window);
        row->addWidget(button);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The window keeps the keyboard, which a window's only button takes otherwise: these
        // pictures are of a button without its focus border.
        window.setFocus(Qt::OtherFocusReason);
    }
    QWidget window;
    QuenvaleButton* button;
};

enum class Look { plain, prominent, pressed, pressedProminent, disabled, disabledProminent };

struct LookCase {
    Ink ink;
    Look look;
    std::uint32_t fill;    // the surface's colour where nothing else is drawn
    std::uint32_t label;   // the label's ink
    double opacity;        // of the whole button over the window's background
};

class QuenvaleButtonLook : public ::testing::TestWithParam<LookCase> {};

TEST_P(QuenvaleButtonLook, FillLabelAndOpacity) {
    const LookCase c = GetParam();
    ButtonOnWindow w(c.ink);
    QuenvaleButton* b = w.button;
    // The looks are built from three independent flags: pressedProminent is prominent, enabled and
    // down. setDown gives the pressed state without a mouse event and emits no click.
    b->setProminent(c.look == Look::prominent || c.look == Look::pressedProminent || c.look == Look::disabledProminent);
    b->setEnabled(c.look != Look::disabled && c.look != Look::disabledProminent);
    b->setDown(c.look == Look::pressed || c.look == Look::pressedProminent);

    // The whole window is pictured, so that a faded button appears over the background it is
    // blended with.
    const QImage image = test::picture(&w.window);
    const QPoint origin = b->geometry().topLeft();
    const QColor background = inkColor(c.ink, palette::background);
    const QColor fill = blend(rgbColor(c.fill), background, c.opacity);
    // Left of the label, clear of the border and the rounded corners.
    const QColor probe = image.pixelColor(origin + QPoint(5, QuenvaleButton::buttonHeight / 2));
    EXPECT_TRUE(near(probe, fill)) << hex(probe) << " instead of " << hex(fill);

    const QColor label = blend(rgbColor(c.label), background, c.opacity);
    // Rows 6 to 20 of the button: at a height of 27 that leaves 6 pixels out above and below.
    const QRect labelArea(origin + QPoint(QuenvaleButton::labelInset, 6), QSize(b->width() - 2 * QuenvaleButton::labelInset, 15));
    // Glyph edges are smoothed and their place depends on the font, so the closest pixel in the
    // area is compared instead of one at a fixed point.
    const QColor ink = test::closestIn(image, labelArea, label);
    EXPECT_TRUE(near(ink, label, 8)) << hex(ink) << " instead of " << hex(label);
}

constexpr std::uint32_t white = 0xFFFFFF;

// Three inks by six looks. Pressing overrides prominence for the fill, and disabling overrides it
// for both colours, so the two disabled rows of an ink expect the same.
INSTANTIATE_TEST_SUITE_P(
    EveryTheme, QuenvaleButtonLook,
    ::testing::Values(
        LookCase{Ink::live, Look::plain, palette::surface.live, palette::text.live, 1},
        LookCase{Ink::live, Look::prominent, 0xDDA071, palette::text.live, 1},
        LookCase{Ink::live, Look::pressed, palette::bar.live, palette::text.live, 1},
        LookCase{Ink::live, Look::pressedProminent, palette::bar.live, palette::text.live, 1},
        LookCase{Ink::live, Look::disabled, palette::surface.live, palette::text.live, 0.55},
        LookCase{Ink::live, Look::disabledProminent, palette::surface.live, palette::text.live, 0.55},
        LookCase{Ink::feishu, Look::plain, palette::surface.feishu, palette::text.feishu, 1},
        LookCase{Ink::feishu, Look::prominent, 0x285FD9, white, 1},
        LookCase{Ink::feishu, Look::pressed, palette::bar.feishu, palette::text.feishu, 1},
        // Pressed, the prominent fill gives way to the bar; the label stays white.
        LookCase{Ink::feishu, Look::pressedProminent, palette::bar.feishu, white, 1},
        LookCase{Ink::feishu, Look::disabled, palette::surface.feishu, palette::text.feishu, 0.55},
        LookCase{Ink::feishu, Look::disabledProminent, palette::surface.feishu, palette::text.feishu, 0.55},
        LookCase{Ink::wechat, Look::plain, palette::surface.wechat, palette::text.wechat, 1},
        LookCase{Ink::wechat, Look::prominent, 0x76D997, palette::text.wechat, 1},
        LookCase{Ink::wechat, Look::pressed, palette::bar.wechat, palette::text.wechat, 1},
        LookCase{Ink::wechat, Look::pressedProminent, palette::bar.wechat, palette::text.wechat, 1},
        LookCase{Ink::wechat, Look::disabled, palette::surface.wechat, palette::text.wechat, 0.55},
        LookCase{Ink::wechat, Look::disabledProminent, palette::surface.wechat, palette::text.wechat, 0.55}));

TEST(QuenvaleButton, DisabledFadesAsOneLayer) {
    // Every pixel of the disabled button is the enabled button's pixel at 0.55 over the window.
    // Faded piece by piece instead, the label and the border would let the faded fill show
    // through them, and their pixels would come out lighter.
    ButtonOnWindow w(Ink::live);
    const QRect area = w.button->geometry();
    const QImage enabled = test::picture(&w.window).copy(area);
    w.button->setEnabled(false);
    const QImage disabled = test::picture(&w.window).copy(area);
    EXPECT_LE(test::fadeError(enabled, disabled, inkColor(Ink::live, palette::background), QuenvaleButton::disabledOpacity), 2);
}

TEST(QuenvaleButton, SizeFollowsTheLabelAndTheWholeRectangleClicks) {
    ButtonOnWindow w(Ink::feishu, QStringLiteral("选择录音…"));
    QuenvaleButton* b = w.button;
    const QFontMetricsF metrics(uiFont(12, FontWeight::medium));
    EXPECT_EQ(b->height(), 27);
    // The advance can be fractional while the width is whole, hence the tolerance. Measured before
    // setProminent, whose heavier font may have another advance.
    EXPECT_NEAR(b->width(), metrics.horizontalAdvance(b->text()) + 20, 1);
    EXPECT_EQ(b->font().weight(), QFont::Normal) << "medium falls to Regular";
    b->setProminent(true);
    EXPECT_EQ(b->font().weight(), QFont::Bold) << "semibold falls to Bold";

    int clicks = 0;
    QObject::connect(b, &QAbstractButton::clicked, [&] { ++clicks; });
    // The corner of the inset, outside the label's own glyphs.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(b->width() - 2, b->height() - 2));
    EXPECT_EQ(clicks, 2);
}

// Qt passes the disabled state down to child widgets, so the button has to follow its effective
// state, not just calls made on itself.
TEST(QuenvaleButton, ADisabledParentDisablesItsLook) {
    ButtonOnWindow w(Ink::wechat);
    w.button->setProminent(true);
    w.window.setEnabled(false);
    const QImage image = test::picture(&w.window);
    const QColor probe = image.pixelColor(w.button->geometry().topLeft() + QPoint(5, 13));
    // The plain surface is expected although the button is prominent, because disabling overrides
    // that fill.
    const QColor expected =
        blend(inkColor(Ink::wechat, palette::surface), inkColor(Ink::wechat, palette::background), 0.55);
    EXPECT_TRUE(near(probe, expected)) << hex(probe);
}

}  // namespace
}  // namespace quenvale
