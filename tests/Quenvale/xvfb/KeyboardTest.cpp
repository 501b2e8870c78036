#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/FocusBorder.h"
#include "support/NamingFixtures.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/WindowKeys.h"

namespace quenvale {
namespace {

using test::InterfaceRig;

// What a control is called where the tests name it: its accessible name, else its text.
QString nameOf(const QWidget* widget) {
    if (!widget) return QStringLiteral("(none)");
    if (!widget->accessibleName().isEmpty()) return widget->accessibleName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    return QString::fromUtf8(widget->metaObject()->className());
}

// The window on the display as a user finds it with a recording cut in four pieces selected,
// a second recording beside it, a naming preset and a category: every control has something to do.
class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        rig.catalogue = &catalogue;
        rig.start();
        rig.addRecording("b.wav");
        test::selectFourPieces(rig);
        rig.model().setNaming({"AMBForst", "风", "ZHL", "", "", "", ""});
        rig.model().addPreset("外录", rig.model().naming(), false, false);
        rig.runTasks();
        test::activate(rig);
    }

    QWidget* focus() { return rig.window().focusWidget(); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}, const QString& text = {}) {
        test::pressKey(rig, k, text, modifiers);
    }
    void tab() { key(Qt::Key_Tab, {}, QStringLiteral("\t")); }
    void backtab() { key(Qt::Key_Backtab, Qt::ShiftModifier); }
    // Tab until the control of that name has the focus; fails after a full round.
    QWidget* tabTo(const QString& name) {
        for (int i = 0; i < 80; ++i) {
            tab();
            if (nameOf(focus()) == name) return focus();
        }
        ADD_FAILURE() << "Tab never reaches " << name.toStdString();
        return nullptr;
    }
    // Every stop of one round of Tab (or Shift+Tab), starting from where the focus is.
    QStringList round(bool forward) {
        QStringList names;
        const QWidget* first = nullptr;
        for (int i = 0; i < 80; ++i) {
            forward ? tab() : backtab();
            if (focus() == first) return names;
            if (!first) first = focus();
            names << nameOf(focus());
        }
        ADD_FAILURE() << "Tab goes round no more";
        return names;
    }
    test::LocaleScope locale{"zh_CN"};
    UCSCatalogue catalogue = test::namingCatalogue();
    InterfaceRig rig{InterfaceRig::Start::later};
};

TEST_F(Keyboard, TabReachesEveryControlInReadingOrder) {
    const QStringList cut{
        // The header.
        QStringLiteral("裁切导出"), QStringLiteral("原地改名"), QStringLiteral("界面外观"), QStringLiteral("导入录音"),
        // The recording list and its cover.
        QStringLiteral("录音列表"), QStringLiteral("添加图片…"),
        // The cut pane: the mode, the start time, the settings, the transport, the tools, the output list.
        QStringLiteral("分段"), QStringLiteral("改名副本"), QStringLiteral("修改绝对起始时间码"), QStringLiteral("期望时长"),
        QStringLiteral("时长单位"), QStringLiteral("短尾阈值（秒）"), QStringLiteral("播放保留的片段"), QStringLiteral("听本段"),
        QStringLiteral("听切点"), QStringLiteral("监听声道"), QStringLiteral("前切（A）"), QStringLiteral("分割（B）"),
        QStringLiteral("后切（S）"), QStringLiteral("交叉淡化（F）"), QStringLiteral("删除（⌫）"), QStringLiteral("输出清单行"),
        // The naming inspector.
        QStringLiteral("选择命名预设"), QStringLiteral("存为预设…"), QStringLiteral("选择 UCS 音效分类"), QStringLiteral("声音名称"),
        QStringLiteral("录音者"), QStringLiteral("项目或素材库"), QStringLiteral("更多 UCS 字段"),
        QStringLiteral("复制当前全部字段到其他录音"), QStringLiteral("编辑本段"),
        // The footer.
        QStringLiteral("输出目录位置"), QStringLiteral("导出全部 2 条"), QStringLiteral("导出当前 · 4 段"),
    };
    EXPECT_EQ(round(true).join(" | ").toStdString(), cut.join(" | ").toStdString());
    // Shift+Tab goes back the same way, from the first stop round to the last.
    QStringList back = cut;
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(round(false).join(" | ").toStdString(), back.join(" | ").toStdString());

    // The rename workspace likewise: header, file list, inspector (its mode switch a group whose
    // chosen side Tab reaches), footer (nothing to apply yet).
    rig.model().chooseFileRenamer(true);
    std::set<std::filesystem::path> all;
    for (const Recording& r : rig.model().recordings()) all.insert(r.id());
    rig.model().setRenameSelection(all);
    rig.processEvents();
    const QStringList renaming = cut.mid(0, 4) + QStringList{
        QStringLiteral("筛选文件名"), QStringLiteral("全选"), QStringLiteral("移出列表"), QStringLiteral("改名文件表格"),
        QStringLiteral("编辑字段"), QStringLiteral("文件名"),
    };
    EXPECT_EQ(round(true).join(" | ").toStdString(), renaming.join(" | ").toStdString());
}

TEST_F(Keyboard, TheFocusedControlShowsTheFocusBorder) {
    QWidget* button = tabTo(QStringLiteral("导入录音"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(focusBorderControl(), button);
    QWidget* list = tabTo(QStringLiteral("录音列表"));
    EXPECT_EQ(focusBorderControl(), list);
    // A text field shows its focus on its own surface.
    tabTo(QStringLiteral("期望时长"));
    EXPECT_EQ(focusBorderControl(), nullptr);
}

TEST_F(Keyboard, AltFAndF10OpenTheFileMenu) {
    QMenu* file = rig.window().menuBar()->actions().front()->menu();
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool inField;
    };
    for (const Case& c : {Case{"Alt+F", Qt::Key_F, Qt::AltModifier, false}, Case{"F10", Qt::Key_F10, {}, false},
                          Case{"F10 from a text field", Qt::Key_F10, {}, true}}) {
        SCOPED_TRACE(c.what);
        if (c.inField) tabTo(QString::fromUtf8(accessible::targetField));
        const std::string target = rig.model().target();
        key(c.key, c.modifiers);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() == file; }, 5000));
        EXPECT_NE(file->activeAction(), nullptr) << "a command is chosen, for the arrow keys and Return";
        EXPECT_EQ(rig.model().target(), target) << "nothing typed into the field";
        // Escape closes the menu, and a second one leaves the menu bar.
        QTest::keyClick(file, Qt::Key_Escape);
        rig.processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        key(Qt::Key_Escape);
        EXPECT_FALSE(qobject_cast<QMenuBar*>(focus())) << "the keys are the window's again";
    }
}

TEST_F(Keyboard, SpaceAuditionsWhateverButtonHasTheFocusAndReturnPressesIt) {
    // The cover button, which opens the picture panel.
    QWidget* cover = tabTo(QStringLiteral("添加图片…"));
    ASSERT_NE(cover, nullptr);
    key(Qt::Key_Space, {}, QStringLiteral(" "));
    EXPECT_TRUE(rig.model().player().loading() || rig.model().player().playing());
    key(Qt::Key_Space, {}, QStringLiteral(" "));
    EXPECT_FALSE(rig.model().player().loading() || rig.model().player().playing());
    EXPECT_TRUE(rig.fake.panels.openRequests.empty()) << "Space pressed no button";
    EXPECT_EQ(focus(), cover);

    // Return and the keypad's Enter press it.
    key(Qt::Key_Return);
    EXPECT_EQ(rig.fake.panels.openRequests.size(), 1u);
    rig.fake.panels.answerOpen(std::nullopt);
    rig.processEvents();
    key(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(rig.fake.panels.openRequests.size(), 2u);
    rig.fake.panels.answerOpen(std::nullopt);

    // A button of another kind, the disclosure of the further fields, likewise.
    rig.processEvents();
    ASSERT_FALSE(rig.model().expandedNaming());
    ASSERT_NE(tabTo(QStringLiteral("更多 UCS 字段")), nullptr);
    key(Qt::Key_Space, {}, QStringLiteral(" "));
    EXPECT_FALSE(rig.model().expandedNaming());
    key(Qt::Key_Return);
    EXPECT_TRUE(rig.model().expandedNaming());
}

TEST_F(Keyboard, WithNothingToPlaySpaceStillPressesNoButton) {
    rig.model().remove(rig.model().recordings().front().id());
    rig.model().remove(rig.model().recordings().front().id());
    rig.processEvents();
    ASSERT_EQ(rig.model().selected(), nullptr);
    auto* choose = qobject_cast<QAbstractButton*>(tabTo(QStringLiteral("选择录音…")));
    ASSERT_NE(choose, nullptr);
    const std::size_t panels = rig.fake.panels.openRequests.size();
    key(Qt::Key_Space, {}, QStringLiteral(" "));
    EXPECT_EQ(rig.fake.panels.openRequests.size(), panels);
    key(Qt::Key_Return);
    EXPECT_EQ(rig.fake.panels.openRequests.size(), panels + 1);
}

TEST_F(Keyboard, TheArrowKeysChooseRecordingsAndSegmentsAndTheWindowKeysStillWork) {
    const std::filesystem::path first = rig.model().recordings().at(0).id();
    const std::filesystem::path second = rig.model().recordings().at(1).id();
    ASSERT_EQ(rig.model().selectedID(), second) << "the four pieces are the second file";
    QWidget* rows = tabTo(QString::fromUtf8(accessible::recordingRows));
    ASSERT_NE(rows, nullptr);
    key(Qt::Key_Up);
    EXPECT_EQ(rig.model().selectedID(), first);
    key(Qt::Key_Up);
    EXPECT_EQ(rig.model().selectedID(), first) << "the first row stays the first";
    key(Qt::Key_End);
    EXPECT_EQ(rig.model().selectedID(), second);
    EXPECT_EQ(focus(), rows);
    rig.runTasks();

    QWidget* segments = tabTo(QString::fromUtf8(accessible::segmentRows));
    ASSERT_NE(segments, nullptr);
    rig.model().setSegmentIndex(0);
    rig.processEvents();
    key(Qt::Key_Down);
    EXPECT_EQ(rig.model().segmentIndex(), std::optional<std::int64_t>(1));
    EXPECT_EQ(rig.model().player().frame(), 5000u) << "the cursor parks at the segment's start, as a click does";
    key(Qt::Key_End);
    EXPECT_EQ(rig.model().segmentIndex(), std::optional<std::int64_t>(3));
    EXPECT_EQ(focus(), segments) << "the rows keep the focus the keys move through them with";
    // The window keys act while the rows have the focus.
    rig.model().player().stop(17000);
    key(Qt::Key_B, {}, QStringLiteral("b"));
    EXPECT_EQ(rig.model().segments(*rig.model().selected())->size(), 5u);
    key(Qt::Key_Space, {}, QStringLiteral(" "));
    EXPECT_TRUE(rig.model().player().loading() || rig.model().player().playing());
}

TEST_F(Keyboard, ReturnOpensAFocusedDropDown) {
    auto* unit = qobject_cast<QComboBox*>(tabTo(QString::fromUtf8(accessible::unitMenu)));
    ASSERT_NE(unit, nullptr);
    key(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() != nullptr; }, 5000));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    rig.processEvents();
    EXPECT_EQ(rig.model().targetUnit(), DurationUnit::seconds) << "nothing chosen";
}

}  // namespace
}  // namespace quenvale
