/*
 * Checks keyboard focus on real, shown windows: the order in which stops follow one another, the
 * accent border on the focused control, and the keys that press a button. The tab order test
 * builds its own nested layouts, while the other two share a fixture that shows and activates a
 * window and puts the focus on a line edit before the test body runs. Border checks move the focus
 * first, then render the window and compare single pixels with theme colours, so each picture must
 * be taken after the change it is meant to show.
 */
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

#include "Quenvale/look/FocusBorder.h"
#include "Quenvale/look/KeyboardList.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/TabOrder.h"
#include "Quenvale/look/TextButton.h"
#include "Quenvale/look/Theme.h"
#include "support/ui/Pixels.h"

namespace quenvale {
namespace {

using test::blend;
using test::hex;
using test::near;

// A line edit accepts focus by Tab as it comes, so it is a stop without more setup. The parent
// owns it; the accessible name is what namesOf reads back.
QWidget* stop(const char* name, QWidget* parent) {
    auto* w = new QLineEdit(parent);
    w->setAccessibleName(QString::fromUtf8(name));
    return w;
}

QStringList namesOf(const std::vector<QWidget*>& widgets) {
    QStringList names;
    for (const QWidget* w : widgets) names << w->accessibleName();
    return names;
}

TEST(TabOrder, FollowsTheLayoutsNotTheOrderTheWidgetsWereMadeIn) {
    QWidget window;
    // Made last to first; laid out as: a, then a column of b over c, then d; e outside any layout.
    QWidget* e = stop("e", &window);
    QWidget* d = stop("d", &window);
    auto* column = new QWidget(&window);
    QWidget* c = stop("c", column);
    QWidget* b = stop("b", column);
    QWidget* a = stop("a", &window);
    QWidget* hidden = stop("hidden", &window);
    QWidget* disabled = stop("disabled", &window);
    QWidget* clickOnly = stop("click only", &window);
    // ClickFocus lacks the Tab bit, so this widget must be left out although it is visible and
    // enabled.
    clickOnly->setFocusPolicy(Qt::ClickFocus);
    auto* inner = new QVBoxLayout(column);
    inner->addWidget(b);
    inner->addWidget(c);
    auto* row = new QHBoxLayout(&window);
    row->addWidget(a);
    row->addWidget(column);
    auto* trailing = new QVBoxLayout;
    trailing->addWidget(hidden);
    trailing->addWidget(d);
    trailing->addWidget(disabled);
    trailing->addWidget(clickOnly);
    row->addLayout(trailing);
    // No layout places e. By coordinates the corner would put it ahead of a, yet it is expected
    // last.
    e->move(0, 0);
    window.show();
    hidden->hide();
    disabled->setEnabled(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(namesOf(tabOrder(&window)), (QStringList{"a", "b", "c", "d", "e"}));
    struct Case {
        const char* what;
        const QWidget* from;
        bool forward;
        QWidget* to;
    };
    // The order is a, b, c, d, e, and both ends wrap. The disabled widget is no stop but still has
    // a place, after d in the trailing column, so forward from it gives e and back gives d. Null
    // stands outside the ring: forward enters at a, back at e.
    const Case cases[] = {
        {"into a nested column", a, true, b},
        {"out of it", c, true, d},
        {"round at the end", e, true, a},
        {"round at the start", a, false, e},
        {"back into the column", d, false, c},
        {"on from a widget that is no stop", disabled, true, e},
        {"back from it", disabled, false, d},
        {"from outside", nullptr, true, a},
        {"back from outside", nullptr, false, e},
        {"from the container", column, true, b},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(nextInTabOrder(&window, k.from, k.forward), k.to);
    }
}

// A window in `ink` with a plain button, a text button, a list and a field, laid out in a row.
struct Controls {
    explicit Controls(Ink ink) {
        window.setAutoFillBackground(true);
        applyInk(&window, ink);
        auto* row = new QHBoxLayout(&window);
        // The margins and spacing leave bare background round each control, which the samples just
        // outside an edge need.
        row->setContentsMargins(20, 20, 20, 20);
        row->setSpacing(20);
        field = new QLineEdit(&window);
        row->addWidget(field);
        button = new QuenvaleButton(QStringLiteral("导入录音"), &window);
        row->addWidget(button);
        text = new TextButton(QStringLiteral("在文件管理器中显示"), 12, FontWeight::medium, palette::text, &window);
        row->addWidget(text);
        list = new KeyboardList(&window);
        list->setFixedSize(120, 80);
        list->setFrameShape(QFrame::NoFrame);
        row->addWidget(list);
        window.show();
        // ASSERT macros cannot be used in a constructor, so a window that fails to appear is
        // reported and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // A widget gets the keyboard focus only in the active window, so activation has to come
        // before setFocus.
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus(Qt::OtherFocusReason);
    }
    // Owns the controls below as its children; the pointers are valid as long as the fixture
    // lives.
    QWidget window;
    QLineEdit* field;
    QuenvaleButton* button;
    TextButton* text;
    KeyboardList* list;
};

TEST(FocusBorder, TheFocusedControlCarriesTheAccentInsideItsEdgeInEveryTheme) {
    for (Ink ink : allInks) {
        SCOPED_TRACE(std::string(rawValue(ink)));
        Controls w(ink);
        const QColor accent = inkColor(ink, palette::accent);
        const QColor surface = inkColor(ink, palette::surface);
        const QColor background = inkColor(ink, palette::background);
        const QPoint buttonTop = w.button->geometry().topLeft() + QPoint(w.button->width() / 2, 0);
        // The border of the text button lies outside its geometry: with its top at y = 30, the
        // line sampled is y = 28.
        const QPoint textTop = w.text->geometry().topLeft() + QPoint(w.text->width() / 2, -2);
        const QPoint listCorner = w.list->geometry().topLeft() + QPoint(w.list->width() / 2, 0);

        QImage image = test::picture(&w.window);
        EXPECT_TRUE(near(image.pixelColor(buttonTop), blend(inkColor(ink, palette::border), surface, 0.75), 20))
            << "the field has the focus: the button shows its own thin border " << hex(image.pixelColor(buttonTop));
        EXPECT_EQ(focusBorderControl(), nullptr) << "a field shows its focus on its own surface";

        struct Case {
            const char* what;
            QWidget* control;
            QPoint edge;  // a point of the border's first line
        };
        // The list comes last, and the checks after the loop rely on that: the button must have
        // lost its accent by then.
        for (const Case& c : {Case{"a button on a surface", w.button, buttonTop},
                              Case{"a text button, a little outside it", w.text, textTop},
                              Case{"a list, square", w.list, listCorner}}) {
            SCOPED_TRACE(c.what);
            // Taken before the focus moves, so a border that made the control grow would show.
            const QSize size = c.control->size();
            c.control->setFocus(Qt::TabFocusReason);
            image = test::picture(&w.window);
            EXPECT_EQ(focusBorderControl(), c.control);
            EXPECT_TRUE(near(image.pixelColor(c.edge), accent, 24)) << hex(image.pixelColor(c.edge));
            EXPECT_EQ(c.control->size(), size) << "the border takes no room";
        }
        // Outside the shape the window shows; and the border goes with the focus.
        EXPECT_TRUE(near(image.pixelColor(buttonTop - QPoint(0, 1)), background));
        EXPECT_FALSE(near(image.pixelColor(buttonTop), accent, 24)) << "no longer on the button";
        w.field->setFocus(Qt::MouseFocusReason);
        image = test::picture(&w.window);
        EXPECT_EQ(focusBorderControl(), nullptr);
        EXPECT_FALSE(near(image.pixelColor(listCorner), accent, 24));
    }
}

TEST(KeyboardButton, ReturnAndEnterPressItOnceAndTabReachesIt) {
    Controls w(Ink::live);
    EXPECT_EQ(w.button->focusPolicy(), Qt::TabFocus) << "a click leaves the keyboard where it was";
    int pressed = 0;
    QObject::connect(w.button, &QAbstractButton::clicked, [&] { ++pressed; });
    w.button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.button, Qt::Key_Return);
    // The keypad's Enter carries KeypadModifier, which must not count as a modifier the way
    // Control does below.
    QTest::keyClick(w.button, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(pressed, 2);
    // Held down, it presses once; with a modifier it is no press.
    QTest::sendKeyEvent(QTest::KeyAction::Press, w.button, Qt::Key_Return, QString(), Qt::NoModifier);
    // The last argument marks the press as an auto-repeat. Between one real press and one release
    // it must add nothing, so the count goes from 2 to 3.
    QTest::simulateEvent(w.button, true, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QTest::sendKeyEvent(QTest::KeyAction::Release, w.button, Qt::Key_Return, QString(), Qt::NoModifier);
    EXPECT_EQ(pressed, 3);
    QTest::keyClick(w.button, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(pressed, 3);
    w.button->setEnabled(false);
    QTest::keyClick(w.button, Qt::Key_Return);
    EXPECT_EQ(pressed, 3);
}

}  // namespace
}  // namespace quenvale
