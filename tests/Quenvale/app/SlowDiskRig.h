#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <QAction>

#include "Quenvale/workbench/MenuCommands.h"
#include "Quenvale/workspace/WorkspaceDocument.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/WindowKeys.h"

namespace quenvale::test {

// The window over the program's own thread pools, with one recording, saved once into `folder`
// (the rig's own by default) and changed since; from then on every fsync of a file there takes
// `wait` and, with an `error`, fails with it, as on a slow USB stick that may be pulled out.
struct SlowDiskRig {
    explicit SlowDiskRig(std::chrono::milliseconds wait, int error = 0,
                         std::optional<std::filesystem::path> folder = std::nullopt) {
        rig.useThreads();
        rig.start();
        workspace = folder.value_or(rig.folder()) / "外景.quenvale";
        rig.model().select(rig.addRecording("a.wav").url);
        if (!rig.waitUntil([&] { return !rig.model().waveLoading(); })) throw std::runtime_error("no overview");
        rig.action(MenuCommand::saveWorkspaceAs)->trigger();
        rig.fake.panels.answerSave(workspace);
        if (!rig.waitUntil([&] { return !rig.model().workspaceBusy(); })) throw std::runtime_error("the first save never ends");
        rig.model().setNaming(UCSNaming{"AMBForst", "雨声", "", "", "", "", ""});
        files.slowSyncs(workspace.parent_path(), wait, error);
        WorkspaceModelAccess::setWorkspaceFiles(rig.model(), files);
        activate(rig);
    }
    void pressCtrlS() { pressKey(rig, Qt::Key_S, QString(), Qt::ControlModifier); }
    bool waitForTheSave() { return rig.waitUntil([&] { return !rig.model().savingWorkspace(); }); }
    // The sound name the workspace file holds now.
    std::string savedName() const {
        return WorkspaceDocument::decoded(json::parse(ByteView(readFile(workspace)))).recordings.at(0).naming.fxName;
    }

    FaultyFileSystem files;  // outlives the rig's threads, which may still be writing through it
    InterfaceRig rig{InterfaceRig::Start::later};
    std::filesystem::path workspace;
};

}  // namespace quenvale::test
