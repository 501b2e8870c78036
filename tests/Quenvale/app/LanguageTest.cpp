#include <gtest/gtest.h>

#include <memory>

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/workbench/Workbench.h"
#include "support/ui/InterfaceRig.h"

// Qt's own strings in the window speak Chinese whatever locale the program started in: CTest runs
// this suite once in each of C.UTF-8, POSIX, no locale at all, zh_CN, en_US and de_DE.
namespace quenvale {
namespace {

using test::InterfaceRig;

QStringList textsOf(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions) {
        if (!a->isSeparator()) out << a->text().section(QLatin1Char('\t'), 0, 0);  // without its key
    }
    return out;
}

TEST(UnderEveryLocale, QtsOwnStringsInTheWindowSpeakChinese) {
    InterfaceRig rig;
    const WaveFile take = rig.addRecording("take.wav");
    rig.model().select(take.url);
    rig.processEvents();

    // The menu of every text field, here the segment length's.
    auto* field = rig.find<QLineEdit>(accessible::targetField);
    const std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
    EXPECT_EQ(textsOf(menu->actions()),
              QStringList({"撤消(&U)", "重做(&R)", "剪切(&T)", "复制(&C)", "粘贴(&P)", "删除", "全选"}));

    QDialogButtonBox standard(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    QStringList buttons;
    for (QAbstractButton* b : standard.buttons()) buttons << b->text();
    buttons.sort();
    QStringList expected{"确定", "取消", "关闭"};
    expected.sort();
    EXPECT_EQ(buttons, expected);

    // The alert's title: the program's name, not its lower-case binary's.
    rig.model().setAlert("「take.wav」已存在。");
    rig.processEvents();
    QMessageBox* alert = rig.workbench().alertBox();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Quenvale"));
    // With a display name set, the window system's title would read "Quenvale R4.3 — …".
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
}

}  // namespace
}  // namespace quenvale
