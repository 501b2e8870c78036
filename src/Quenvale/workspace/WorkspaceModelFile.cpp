#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

#include "Quenvale/workspace/WorkspaceModel.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/Text.h"
#include "QuenvaleCore/support/UUID.h"

namespace quenvale {

namespace {

// The file's name as the user knows the workspace: without its extension.
std::string workspaceName(const std::filesystem::path& url) { return text::splitFileName(url.filename().string()).stem; }

}  // namespace

void WorkspaceModel::chooseWorkspace() {
    assertMainThread(platform_.queue);
    OpenPanelRequest request;
    request.title = openWorkspaceTitle;
    request.filters = {quenvaleWorkspace()};
    // No busy test here: openWorkspace() makes it once a file is chosen.
    presentOpenPanel(std::move(request), [this, life = life_.weak()](const std::filesystem::path& chosen) {
        if (!life.expired()) openWorkspace(chosen);
    });
}

void WorkspaceModel::saveWorkspace(bool asCopy, std::function<void(bool saved)> completion) {
    assertMainThread(platform_.queue);
    const auto finish = [&completion](bool saved) {
        if (completion) completion(saved);
    };
    if (workspaceBusy()) {
        finish(false);
        return;
    }
    if (!asCopy && workspaceURL_) {
        saveWorkspaceTo(*workspaceURL_, std::move(completion));
        return;
    }
    SavePanelRequest request;
    request.title = saveWorkspaceTitle;
    request.extension = workspaceExtension;
    request.defaultName = workspaceURL_ ? workspaceURL_->filename().string() : WorkspaceDocument::defaultFileName;
    if (workspaceURL_) request.startFolder = workspaceURL_->parent_path();
    // On the main window even when it shows a sheet already: the save waits its turn there.
    request.attachedToMainWindow = platform_.windows.hasMainWindow();
    // The busy state is not tested again once a place is chosen: the snapshot is of that moment.
    platform_.panels.save(request, [this, life = life_.weak(), completion = std::move(completion)](
                                       std::optional<std::filesystem::path> chosen) {
        if (life.expired()) return;
        if (chosen) {
            saveWorkspaceTo(*chosen, completion);
        } else if (completion) {
            completion(false);
        }
    });
}

void WorkspaceModel::saveWorkspaceTo(std::filesystem::path url, std::function<void(bool saved)> completion) {
    // One save at a time: two writes of the same file could land in either order. Only a save panel
    // answered while another save ran gets here so (the panel's sheet keeps the save commands from
    // the window meanwhile), and it is refused as a save command would be.
    if (savingWorkspace_) {
        if (completion) completion(false);
        return;
    }
    // The document is the workspace as it stands now; what the user does while the file is being
    // written belongs to the next save. The background gets copies only.
    auto document = std::make_shared<WorkspaceDocument>(*this);
    std::vector<std::pair<std::filesystem::path, FileFingerprint>> sources;
    sources.reserve(recordings_.size());
    for (const Recording& recording : recordings_) sources.emplace_back(recording.wave.url, recording.wave.fingerprint);
    FileSystem& files = *workspaceFiles_;
    const std::uint64_t id = ++saveID_;
    // A save panel may be answered while a workspace opens: the file then holds the workspace the
    // open replaces, and must not become the opened one's.
    const std::uint64_t opened = opened_;
    // From here the workspace is busy: no open, rename or second save can start before the outcome.
    changes_.assign(savingWorkspace_, true, Property::savingWorkspace);
    startTask<bool>(
        platform_.tasks, platform_.queue, TaskPool::general,
        [document, sources = std::move(sources), url, &files] {
            // The file keeps the identity each recording had when it was read: saved over a
            // recording that changed since, it would never open again.
            std::string changed;
            for (const auto& [path, fingerprint] : sources) {
                if (fingerprint.changedAt(path))
                    changed += (changed.empty() ? "" : "\n") + changedSinceImportMessage(path.filename().string());
            }
            if (!changed.empty()) throw QuenvaleError(std::move(changed));
            try {
                document->write(url, files);
            } catch (const std::system_error& error) {
                // "文件或文件夹不存在。" alone would not say which: the file the user saves to.
                throw fileFailure(url, error);
            }
            return true;
        },
        [this, life = life_.weak(), id, opened, url, document, completion = std::move(completion)](TaskResult<bool> result) {
            // Neither a newer save nor an open can have begun meanwhile (both wait while this one
            // keeps the workspace busy); the number says so all the same before anything is applied.
            if (life.expired() || id != saveID_) return;
            changes_.assign(savingWorkspace_, false, Property::savingWorkspace);
            const bool saved = result.ok();
            if (!saved) {
                changes_.assign(alert_, std::optional<std::string>(describe(result.error)), Property::alert);
                // The line of an earlier save would tell the user that this one was done.
                if (status_ == workspaceSavedStatus) changes_.assign(status_, std::optional<std::string>(), Property::status);
            } else if (opened == opened_) {
                // The background is done with the document: it becomes the saved work without a copy.
                savedWork_ = workOf(std::move(*document));
                changes_.assign(workspaceURL_, std::optional<std::filesystem::path>(url), Property::workspaceURL);
                changes_.assign(status_, std::optional<std::string>(workspaceSavedStatus), Property::status);
            }
            // Else the file holds what was asked, the workspace an open has replaced meanwhile: the
            // window goes on showing the opened file, and the next save goes there.
            if (completion) completion(saved);
            if (std::function<void()> quit = std::exchange(quitAfterSave_, nullptr)) {
                quitAsked_ = false;
                if (saved) prepareQuit(std::move(quit));
            }
        });
}

void WorkspaceModel::openWorkspace(const std::filesystem::path& url) {
    assertMainThread(platform_.queue);
    if (workspaceBusy()) {
        // A save under way is no import or export: the sentence says what does keep the file busy.
        raiseAlert(savingWorkspace_ ? restoreWhileBusyMessage : openWhileBusyMessage);
        return;
    }
    if (recordings_.empty() || !platform_.windows.hasMainWindow()) {
        startRestore(url);
        return;
    }
    ConfirmationRequest request;
    request.message = "打开「" + workspaceName(url) + "」？";
    request.informative = "当前工作台将被替换。尚未保存的编辑可先用 Ctrl+S 保存。";
    request.buttons = {"取消", "打开"};
    request.cancelButton = 0;
    request.attachedToMainWindow = true;
    platform_.dialogs.confirm(request, [this, life = life_.weak(), url](std::size_t button) {
        if (life.expired()) return;
        if (button == 1) startRestore(url);
    });
}

void WorkspaceModel::startRestore(const std::filesystem::path& url) {
    platform_.queue.post([this, life = life_.weak(), url] {
        if (life.expired()) return;
        restoreWorkspace(url, [this](std::exception_ptr error) {
            if (error) raiseAlert(describe(error));
        });
    });
}

void WorkspaceModel::restoreWorkspace(const std::filesystem::path& url, std::function<void(std::exception_ptr)> completion) {
    assertMainThread(platform_.queue);
    const auto finish = [completion](std::exception_ptr error) {
        if (completion) completion(std::move(error));
    };
    // An import may have started while the confirmation was shown.
    if (workspaceBusy()) {
        finish(std::make_exception_ptr(QuenvaleError(restoreWhileBusyMessage)));
        return;
    }
    // From here the workspace is busy and the window disabled, so nothing else can start.
    changes_.assign(openingWorkspace_, true, Property::openingWorkspace);
    startTask<WorkspaceDocument::Loaded>(
        platform_.tasks, platform_.queue, TaskPool::general, [url] { return WorkspaceDocument::read(url); },
        [this, life = life_.weak(), url, finish](TaskResult<WorkspaceDocument::Loaded> result) {
            if (life.expired()) return;
            if (!result.ok()) {
                changes_.assign(openingWorkspace_, false, Property::openingWorkspace);
                finish(result.error);
                return;
            }
            applyWorkspace(std::move(*result.value), url);
            finish(nullptr);
        });
}

void WorkspaceModel::applyWorkspace(WorkspaceDocument::Loaded loaded, const std::filesystem::path& url) {
    // In one main-thread step: observers are told once, after the whole workspace is in place.
    const WorkspaceDocument& document = loaded.document;

    // Whatever was under way for the old workspace no longer applies. A cover load that started
    // while the file was read would now never finish, so its flag goes with its token.
    waveTask_.cancel();
    waveCache_.clear();
    planMemo_.clear();
    artworkRequest_ = makeUUID();
    changes_.assign(loadingArtwork_, false, Property::loadingArtwork);

    player_.stop(document.cursor);
    player_.setProblem(std::nullopt);

    changes_.assign(target_, document.target, Property::target);
    changes_.assign(targetUnit_, document.unit, Property::targetUnit);
    changes_.assign(tail_, document.tail, Property::tail);

    std::optional<std::filesystem::path> selected;
    if (const Recording* recording = loaded.selected()) selected = recording->id();
    changes_.assignAlways(recordings_, std::move(loaded.recordings), Property::recordings);
    changes_.assign(selectedID_, selected, Property::selectedID);
    changes_.assign(choseWorkflow_, true, Property::choseWorkflow);
    changes_.assign(showsFileRenamer_, document.fileRenamer == true, Property::showsFileRenamer);

    std::set<std::filesystem::path> chosen;
    if (document.renameSelection) {
        std::unordered_set<std::string> loadedIDs;
        for (const Recording& recording : recordings_) loadedIDs.insert(recording.id().native());
        for (const std::string& text : *document.renameSelection) {
            std::filesystem::path id = standardizedWorkspacePath(text);
            if (loadedIDs.contains(id.native())) chosen.insert(std::move(id));
        }
    }
    if (chosen.empty() && selected && showsFileRenamer_) chosen.insert(*selected);
    changes_.assign(renameSelection_, std::move(chosen), Property::renameSelection);
    changes_.assignAlways(lastRename_, std::vector<FileRename>(), Property::lastRename);

    changes_.assign(waveLoading_, false, Property::waveLoading);
    setPeaks(nullptr);
    // The overview problem of a recording no longer loaded must not stay behind, also when the
    // rename workflow is shown and no overview is loaded for the new selection.
    changes_.assign(waveProblem_, std::optional<std::string>(), Property::waveProblem);
    changes_.assign(segmentIndex_, document.selectedSegment, Property::segmentIndex);
    changes_.assign(monitor_, document.monitor, Property::monitor);
    setAppearance(document.appearance);
    changes_.assign(expandedNaming_, document.expandedNaming, Property::expandedNaming);
    changes_.assignAlways(batchArtwork_, std::move(loaded.artwork), Property::batchArtwork);
    changes_.assign(artworkName_, document.cover ? std::optional<std::string>(document.cover->name) : std::nullopt,
                    Property::artworkName);
    changes_.assign(outputFolder_,
                    document.outputFolder ? std::optional<std::filesystem::path>(*document.outputFolder) : std::nullopt,
                    Property::outputFolder);
    changes_.assign(lastExport_, std::vector<std::filesystem::path>(), Property::lastExport);
    changes_.assign(workspaceURL_, std::optional<std::filesystem::path>(url), Property::workspaceURL);
    changes_.assign(status_, std::optional<std::string>("已打开「" + workspaceName(url) + "」"), Property::status);

    if (const Recording* recording = selected ? findRecording(*selected) : nullptr) {
        snapCursorOutOfRemovedAudio(*recording);
        loadWave(*recording);
    }
    // What a save would write now is what was opened: quitting right after an open loses nothing.
    savedWork_ = workOf(WorkspaceDocument(*this));
    ++opened_;
    changes_.assign(openingWorkspace_, false, Property::openingWorkspace);
}

}  // namespace quenvale
