#include "ScreenshotStates.h"

#include <QMenu>
#include <QMenuBar>

#include "NamingScreenshots.h"
#include "RenameScreenshots.h"
#include "Quenvale/workbench/QuenvaleWindow.h"
#include "support/PictureFixtures.h"
#include "support/platform/WorkspaceModelAccess.h"

namespace quenvale::test {

namespace {

using Access = WorkspaceModelAccess;

// Three recordings, the second selected.
void loaded(InterfaceRig& rig) {
    rig.addRecording("FOLEY-Door_Creak_Take1.wav", 312.5, 2, 1000);
    const WaveFile second = rig.addRecording("场记 02 雨声.wav", 1804, 4, 1000);
    rig.addRecording("AMB_Forest_Dawn.wav", 61, 1, 1000);
    rig.model().select(second.url);
    rig.runTasks();
}

// The loaded recordings with the selected one cut by hand (a split, a deleted piece and a
// crossfade), the first copied whole, and a batch cover.
void cut(InterfaceRig& rig) {
    loaded(rig);
    WorkspaceModel& model = rig.model();
    Access::updateRecording(model, rig.path("FOLEY-Door_Creak_Take1.wav"), [](Recording& r) { r.mode = RecordingMode::renameOnly; });
    model.player().stop(200'000);
    model.edit(ClipCommand::split);
    model.setSegmentIndex(1);
    model.player().stop(420'000);
    model.edit(ClipCommand::split);
    model.setSegmentIndex(2);
    model.edit(ClipCommand::delete_);
    model.setSegmentIndex(1);
    model.edit(ClipCommand::crossfade);
    Access::setBatchArtwork(model, WaveArtwork(makePng(quarters(120, 80, red, green, blue, white))),
                            std::string("Cover_Forest_Dawn_Long_Name_For_Two_Lines_Final.png"));
    rig.runTasks();
}

}  // namespace

const std::vector<ScreenshotState>& screenshotStates() {
    static const std::vector<ScreenshotState> states = {
        {"empty", [](InterfaceRig&) {}},
        {"loaded", loaded},
        {"exporting",
         [](InterfaceRig& rig) {
             loaded(rig);
             for (const Recording& r : rig.model().recordings()) rig.nameForExport(r.id());
             const std::filesystem::path out = rig.folder() / "out";
             std::filesystem::create_directory(out);
             // The batch waits with the fake tasks: the window shows the export running.
             rig.model().export_(true, out);
         }},
        {"cut", cut},
        {"rename",
         [](InterfaceRig& rig) {
             loaded(rig);
             rig.model().chooseFileRenamer(true);
         }},
        {"rename-ucs", renameUCSSelection},
        {"rename-mixed", renameMixedSelection},
        {"rename-replace", renameFindReplace},
        {"alert",
         [](InterfaceRig& rig) {
             loaded(rig);
             rig.model().setAlert("「场记 02 雨声.wav」\n请为「场记 02 雨声.wav」选择 UCS 分类。");
         }},
        {"naming", namingFilled},
        {"category-chooser", categoryChooserOpen},
        {"preset-menu", presetMenuOpen},
        {"preset-editor", presetEditorOpen},
        {"menu",
         [](InterfaceRig& rig) {
             loaded(rig);
             QMenu* file = rig.window().menuBar()->actions().front()->menu();
             file->popup(rig.window().mapToGlobal(rig.window().menuBar()->actionGeometry(file->menuAction()).bottomLeft()));
         }},
    };
    return states;
}

}  // namespace quenvale::test
