/*
 * Sets up the file renamer with a fixed mix of UCS and plain file names, then selects and edits
 * through the model. The find and replace state builds on the UCS selection and works the real
 * widgets from there. Paths are looked up by file name, so the names in loadRenameFiles and in the
 * selections must stay the same.
 */
#include "RenameScreenshots.h"

#include <QLineEdit>
#include <QTest>

#include "Quenvale/look/SegmentedSwitch.h"
#include "Quenvale/naming/RenameInspector.h"
#include "Quenvale/naming/RenameNames.h"
#include "support/ui/Typing.h"

namespace quenvale::test {

namespace {

void loadRenameFiles(InterfaceRig& rig) {
    rig.addRecording("RAINWood_Heavy Rain on Tin Roof_ZHL_NorthPark.wav");
    rig.addRecording("场记 02 雨声.wav");
    rig.addRecording("RAINWood_Light Rain_ZHL_NorthPark.wav");
    rig.addRecording("AMBForst_Dawn Chorus Birds_ZHL_NorthPark_AMBEO.wav");
    rig.addRecording("TAKE_0017.wav");
    rig.model().chooseFileRenamer(true);
}

}  // namespace

void renameUCSSelection(InterfaceRig& rig) {
    loadRenameFiles(rig);
    WorkspaceModel& model = rig.model();
    // An edit goes to the files selected at that moment, so the selection changes before each one:
    // the creator is set on three files, the sound name and the number on one each.
    model.setRenameSelection({rig.path("RAINWood_Heavy Rain on Tin Roof_ZHL_NorthPark.wav"),
                              rig.path("RAINWood_Light Rain_ZHL_NorthPark.wav"),
                              rig.path("AMBForst_Dawn Chorus Birds_ZHL_NorthPark_AMBEO.wav")});
    model.editFileNames(UCSFileField::creatorID, "LMY");
    model.setRenameSelection({rig.path("RAINWood_Light Rain_ZHL_NorthPark.wav")});
    model.editFileNames(UCSFileField::fxName, "Light Rain on Leaves");
    model.setRenameSelection({rig.path("AMBForst_Dawn Chorus Birds_ZHL_NorthPark_AMBEO.wav")});
    model.editFileNames(UCSFileField::number, "7a");
    // All three are selected again last, so that the picture shows their differing pending edits
    // together.
    model.setRenameSelection({rig.path("RAINWood_Heavy Rain on Tin Roof_ZHL_NorthPark.wav"),
                              rig.path("RAINWood_Light Rain_ZHL_NorthPark.wav"),
                              rig.path("AMBForst_Dawn Chorus Birds_ZHL_NorthPark_AMBEO.wav")});
    rig.processEvents();
}

void renameMixedSelection(InterfaceRig& rig) {
    loadRenameFiles(rig);
    rig.model().setRenameSelection({rig.path("RAINWood_Light Rain_ZHL_NorthPark.wav"), rig.path("场记 02 雨声.wav")});
    rig.processEvents();
}

void renameFindReplace(InterfaceRig& rig) {
    renameUCSSelection(rig);
    auto* inspector = rig.find<RenameInspector>(QString::fromUtf8(names::renameInspector));
    // Segment 1, counted from zero, switches to find and replace; the two text fields are filled
    // only after the switch has been processed.
    QTest::mouseClick(inspector->modeSwitch()->segment(1), Qt::LeftButton);
    rig.processEvents();
    // Matches "Heavy Rain on Tin Roof" and the edited "Light Rain on Leaves", but not "Dawn Chorus
    // Birds".
    typeText(inspector->needle(), QStringLiteral("Rain"));
    typeText(inspector->replacement(), QStringLiteral("Drizzle"));
    rig.processEvents();
}

}  // namespace quenvale::test
