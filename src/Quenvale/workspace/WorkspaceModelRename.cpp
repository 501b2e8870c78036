#include "Quenvale/workspace/WorkspaceModel.h"

#include <system_error>
#include <utility>

#include "QuenvaleCore/export/RecoveryJournal.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/Text.h"

namespace quenvale {

namespace {

// Every occurrence of `needle`, byte for byte, replaced; an empty needle occurs nowhere. UTF-8
// bytes of a whole character never match inside another character, so this is the literal,
// case-sensitive search by code units that find and replace promises.
std::string replacingOccurrences(const std::string& text, const std::string& needle, const std::string& value) {
    if (needle.empty()) return text;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, from)) {
        out.append(text, from, at - from);
        out += value;
        from = at + needle.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

std::string fileName(const std::filesystem::path& url) { return url.filename().string(); }

// A head and the paths under it, one a line.
std::string listed(const std::string& head, const std::vector<std::filesystem::path>& paths) {
    std::string part = head;
    for (const std::filesystem::path& p : paths) part += "\n" + p.string();
    return part;
}

// Each move as where the recording lay, " → " and the name it has now.
std::string listed(const std::string& head, const std::vector<RecoveryReport::Move>& moves) {
    std::string part = head;
    for (const RecoveryReport::Move& m : moves) part += "\n" + m.from.string() + " → " + fileName(m.to);
    return part;
}

// A start that found nothing to put back or to tell says nothing.
std::string recoveryAlert(const RecoveryReport& report) {
    std::vector<std::string> parts;
    if (!report.restored.empty()) parts.push_back(listed(WorkspaceModel::recoveredRenames, report.restored));
    if (!report.renamed.empty()) parts.push_back(listed(WorkspaceModel::finishedRenames, report.renamed));
    if (!report.published.empty() || !report.unpublished.empty()) {
        std::string part = WorkspaceModel::interruptedPublishing;
        if (!report.published.empty()) part += "\n" + listed(WorkspaceModel::publishedAndKept, report.published);
        if (!report.unpublished.empty()) part += "\n" + listed(WorkspaceModel::notPublished, report.unpublished);
        parts.push_back(std::move(part));
    }
    if (!report.removed.empty()) parts.push_back(listed(WorkspaceModel::removedLeftovers, report.removed));
    if (!report.lines.empty()) parts.push_back(report.message());
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : "\n\n") + part;
    return out;
}

// Whether the state folder holds anything a recovery would look at. A folder that is there but
// cannot be listed counts as holding something: the recovery then says why it could not look.
bool holdsRecords(const StateFolder& state) {
    std::error_code error;
    std::filesystem::directory_iterator entries(state.path, error);
    if (error) return error != std::errc::no_such_file_or_directory;
    return entries != std::filesystem::directory_iterator();
}

}  // namespace

std::string WorkspaceModel::renamedStatus(std::size_t count) { return "已原地改名 " + countText(count) + " 个文件"; }

std::string WorkspaceModel::undoneStatus(std::size_t count) { return "已撤回 " + countText(count) + " 个文件的改名"; }

std::vector<const Recording*> WorkspaceModel::selectedForRenaming() const {
    std::vector<const Recording*> out;
    if (renameSelection_.empty()) return out;
    for (const Recording& r : recordings_) {
        if (renameSelection_.contains(r.id())) out.push_back(&r);
    }
    return out;
}

std::vector<const Recording*> WorkspaceModel::pendingRenames() const {
    std::vector<const Recording*> out;
    for (const Recording& r : recordings_) {
        if (!text::canonicallyEqual(r.existingName.proposedName(), fileName(r.id()))) out.push_back(&r);
    }
    return out;
}

PropertySet WorkspaceModel::selectedForRenamingProperties() { return {Property::recordings, Property::renameSelection}; }

PropertySet WorkspaceModel::pendingRenamesProperties() { return {Property::recordings}; }

void WorkspaceModel::chooseFileRenamer(bool show) {
    assertMainThread(platform_.queue);
    if (workspaceBusy()) return;
    changes_.assign(choseWorkflow_, true, Property::choseWorkflow);
    if (!changes_.assign(showsFileRenamer_, show, Property::showsFileRenamer)) return;
    player_.stop();
    waveTask_.cancel();
    changes_.assign(waveLoading_, false, Property::waveLoading);
    if (show) {
        if (renameSelection_.empty() && selectedID_)
            changes_.assign(renameSelection_, std::set<std::filesystem::path>{*selectedID_}, Property::renameSelection);
    } else if (const Recording* recording = selected()) {
        loadWave(*recording);
    }
}

void WorkspaceModel::editFileNames(UCSFileField field, const std::string& value, const std::optional<std::string>& replacing) {
    assertMainThread(platform_.queue);
    if (renaming_) return;
    if (renameSelection_.empty()) return;
    for (Recording& r : recordings_) {
        if (!renameSelection_.contains(r.id())) continue;
        const std::string current = r.existingName.value(field);
        const std::string next = replacing ? replacingOccurrences(current, *replacing, value) : value;
        if (text::canonicallyEqual(next, current)) continue;
        // A field the name does not carry (the stem of a UCS name, a UCS field of a plain one) is
        // ignored by the name itself; the edit still counts as the user's latest action.
        r.existingName.set(field, next);
        changes_.changed(Property::recordings);
        changes_.assign(status_, std::optional<std::string>(), Property::status);
    }
}

void WorkspaceModel::discardNameChanges() {
    assertMainThread(platform_.queue);
    if (renaming_) return;
    changes_.assign(status_, std::optional<std::string>(), Property::status);
    if (renameSelection_.empty()) return;
    for (Recording& r : recordings_) {
        if (!renameSelection_.contains(r.id())) continue;
        r.existingName = UCSFileName(r.id());
        changes_.changed(Property::recordings);
    }
}

void WorkspaceModel::applyFileNames() {
    assertMainThread(platform_.queue);
    if (!showsFileRenamer_ || workspaceBusy()) return;
    std::vector<FileRename> renames;
    for (const Recording* r : pendingRenames()) {
        try {
            renames.emplace_back(r->wave, r->existingName.validatedName());
        } catch (const std::exception& error) {
            changes_.assign(alert_, std::optional<std::string>("「" + fileName(r->id()) + "」\n" + describe(error)),
                            Property::alert);
            return;
        }
    }
    runRename(std::move(renames), false);
}

void WorkspaceModel::undoFileNames() {
    assertMainThread(platform_.queue);
    if (!showsFileRenamer_ || workspaceBusy() || !pendingRenames().empty()) return;
    runRename(lastRename_, true);
}

void WorkspaceModel::runRename(std::vector<FileRename> renames, bool undo) {
    if (renames.empty()) return;
    changes_.assign(renaming_, true, Property::renaming);
    changes_.assign(status_, std::optional<std::string>(), Property::status);

    // The transaction gets its own copy of the requests and of the renamer; once begun, it runs to
    // its end, so there is no token: only one rename can run, and nothing else moves files meanwhile.
    auto requests = std::make_shared<const std::vector<FileRename>>(std::move(renames));
    const std::weak_ptr<const void> life = life_.weak();
    startTask<FinishedRename>(
        platform_.tasks, platform_.queue, TaskPool::general,
        [renamer = renamer_, requests] { return renamer(*requests); },
        [this, life, requests, undo](TaskResult<FinishedRename> result) {
            // A model gone before it could tell the user leaves the record for the next start.
            if (life.expired()) return;
            if (result.ok()) {
                const std::map<std::filesystem::path, WaveFile>& moved = result.value->moved;
                updateFileLocations(moved);
                std::vector<FileRename> inverse;
                if (!undo) {
                    for (const FileRename& request : *requests) {
                        if (auto it = moved.find(request.source.url); it != moved.end())
                            inverse.emplace_back(it->second, fileName(request.source.url));
                    }
                }
                changes_.assignAlways(lastRename_, std::move(inverse), Property::lastRename);
                std::string line = undo ? undoneStatus(moved.size()) : renamedStatus(moved.size());
                if (workspaceURL_) line += saveHint;
                changes_.assign(status_, std::optional<std::string>(std::move(line)), Property::status);
                result.value->reported();
            } else {
                try {
                    std::rethrow_exception(result.error);
                } catch (const FileRenameFailure& failure) {
                    updateFileLocations(failure.relocated);
                    changes_.assignAlways(lastRename_, std::vector<FileRename>(), Property::lastRename);
                } catch (...) {
                    // Nothing moved, or everything moved back: the recordings and the undo stand.
                }
                changes_.assign(alert_, std::optional<std::string>(describe(result.error)), Property::alert);
            }
            changes_.assign(renaming_, false, Property::renaming);
        });
}

void WorkspaceModel::updateFileLocations(const std::map<std::filesystem::path, WaveFile>& moved) {
    if (moved.empty()) return;
    const auto mapped = [&](const std::filesystem::path& url) -> const std::filesystem::path& {
        auto it = moved.find(url);
        return it == moved.end() ? url : it->second.url;
    };
    for (Recording& r : recordings_) {
        auto it = moved.find(r.id());
        if (it == moved.end()) continue;
        forgetSegments(r.id());
        r.wave = it->second;
        r.existingName = UCSFileName(r.id());
        changes_.changed(Property::recordings);
    }
    if (selectedID_)
        changes_.assign(selectedID_, std::optional<std::filesystem::path>(mapped(*selectedID_)), Property::selectedID);
    std::set<std::filesystem::path> selection;
    for (const std::filesystem::path& id : renameSelection_) selection.insert(mapped(id));
    changes_.assign(renameSelection_, std::move(selection), Property::renameSelection);
    std::vector<std::filesystem::path> written;
    for (const std::filesystem::path& url : lastExport_) written.push_back(mapped(url));
    changes_.assign(lastExport_, std::move(written), Property::lastExport);
    for (const auto& entry : moved) waveCache_.erase(entry.first);
}

void WorkspaceModel::startRecovery() {
    const StateFolder state = StateFolder::standard();
    // Listing a folder that is almost always empty costs less than a thread; a clean start stays
    // silent and idle.
    if (!holdsRecords(state)) return;
    // Busy until it has ended: nothing opens, imports, renames or exports a file it may move.
    changes_.assign(recovering_, true, Property::recovering);
    const std::weak_ptr<const void> life = life_.weak();
    startTask<RecoveryReport>(
        platform_.tasks, platform_.queue, TaskPool::general, [state] { return recoverInterruptedWork(FileSystem::posix(), state); },
        [this, life](TaskResult<RecoveryReport> result) {
            if (life.expired()) return;
            changes_.assign(recovering_, false, Property::recovering);
            const std::string text = result.ok() ? recoveryAlert(*result.value) : describe(result.error);
            if (!text.empty()) {
                // An alert of the start (the naming presets) may still wait to be seen: keep it.
                recoveryReport_ = alert_ ? *alert_ + "\n\n" + text : text;
                alertWithReport_ = recoveryReport_;
                changes_.assign(alert_, alertWithReport_, Property::alert);
            }
            for (const std::function<void()>& handedOver : std::exchange(afterRecovery_, {})) handedOver();
        });
}

void WorkspaceModel::raiseAlert(std::string text) {
    if (alertWithReport_ && alert_ == alertWithReport_) {
        text = recoveryReport_ + "\n\n" + text;
        alertWithReport_ = text;
    }
    changes_.assign(alert_, std::optional<std::string>(std::move(text)), Property::alert);
}

}  // namespace quenvale
