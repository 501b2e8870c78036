/*
 * Builds the pictures of the naming inspector on one common state: namingFilled sets up
 * recordings, presets and fields, and the other states call it first, directly or through another,
 * then open a popup, menu or editor with simulated input. Events are processed after an opening
 * step, because the popup or editor is looked up afterwards. Where that lookup gives null, the
 * remaining input is skipped.
 */
#include "NamingScreenshots.h"

#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/naming/CategoryPopup.h"
#include "Quenvale/naming/NamingInspector.h"
#include "Quenvale/naming/NamingPresetBar.h"
#include "Quenvale/naming/PresetEditor.h"
#include "support/platform/WorkspaceModelAccess.h"

namespace quenvale::test {

namespace {

NamingInspector& inspector(InterfaceRig& rig) {
    return *rig.find<NamingInspector>(QString::fromUtf8(accessible::namingInspector));
}

}  // namespace

void namingFilled(InterfaceRig& rig) {
    rig.addRecording("FOLEY-Door_Creak_Take1.wav", 312.5, 2, 1000);
    const WaveFile second = rig.addRecording("场记 02 雨声.wav", 1080, 4, 1000);
    rig.addRecording("AMB_Forest_Dawn.wav", 61, 1, 1000);
    const UCSNaming naming{"RAINWood", "屋檐滴雨 清晨", "ZHL", "", "EXT", "北区公园", "AMBEO"};
    const UCSNaming city{"AMBUrbn", "", "ZHL", "城市素材", "EXT", "", ""};
    // This preset holds the very naming given to the selected recording below, so it is the one
    // that matches; the other differs in category and texts.
    rig.model().addPreset("雨声外录", naming, false, true);
    rig.model().addPreset("城市环境外录", city, false, false);
    rig.model().select(second.url);
    rig.model().setNaming(naming);
    rig.model().setExpandedNaming(true);
    rig.model().setSegmentIndex(1);
    rig.runTasks();
}

void categoryChooserOpen(InterfaceRig& rig) {
    namingFilled(rig);
    NamingInspector& pane = inspector(rig);
    QTest::mouseClick(reinterpret_cast<QWidget*>(pane.categoryButton()), Qt::LeftButton);
    rig.processEvents();
    if (CategoryPopup* popup = pane.categoryPopup()) QTest::keyClicks(popup->chooser()->searchField(), QStringLiteral("rain wo"));
    rig.processEvents();
}

void categoryChooserKeys(InterfaceRig& rig) {
    categoryChooserOpen(rig);
    if (CategoryPopup* popup = inspector(rig).categoryPopup()) {
        // The first press goes to the first match, the second to the one after it.
        QTest::keyClick(popup->chooser()->searchField(), Qt::Key_Down);
        QTest::keyClick(popup->chooser()->searchField(), Qt::Key_Down);
    }
    rig.processEvents();
}

void presetMenuOpen(InterfaceRig& rig) {
    namingFilled(rig);
    NamingPresetBar* bar = inspector(rig).presetBar();
    QMenu* menu = bar->menu();
    // popup() returns at once, where exec() would wait for a choice and the picture would never be
    // taken. The point is the button's lower left corner.
    menu->popup(bar->menuButton()->mapToGlobal(QPoint(0, bar->menuButton()->height())));
    rig.processEvents();
    for (QAction* action : menu->actions()) {
        if (action->menu() && action->text().startsWith(QStringLiteral("新录音的默认预设"))) {
            menu->setActiveAction(action);
            // Opened towards the window's middle, so that the picture of the window holds it.
            QMenu* submenu = action->menu();
            // Polishing applies the style before the size is asked for, and the width decides the
            // position: with the row's corner at x 900 and a submenu 200 wide, it opens at 700 and
            // ends where the menu begins.
            submenu->ensurePolished();
            const QPoint corner = menu->mapToGlobal(menu->actionGeometry(action).topLeft());
            submenu->popup(corner - QPoint(submenu->sizeHint().width(), 0));
        }
    }
    rig.processEvents();
}

void presetEditorOpen(InterfaceRig& rig) {
    namingFilled(rig);
    NamingPresetBar* bar = inspector(rig).presetBar();
    QTest::mouseClick(reinterpret_cast<QWidget*>(bar->saveButton()), Qt::LeftButton);
    rig.processEvents();
    if (PresetEditor* editor = bar->editor()) {
        QTest::keyClicks(editor->nameField(), QStringLiteral(" ABC "));
        // setText replaces all that was typed. The name is that of a preset namingFilled has
        // added, so saving is refused and the editor stays open with the reason.
        editor->nameField()->setText(QStringLiteral("雨声外录"));
        QTest::mouseClick(reinterpret_cast<QWidget*>(editor->saveButton()), Qt::LeftButton);
    }
    rig.processEvents();
}

}  // namespace quenvale::test
