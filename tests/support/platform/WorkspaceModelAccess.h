/*
 * Lets tests write and read WorkspaceModel's private state and records what the model announces.
 * importedRecording() makes entries for the recordings list, WorkspaceModelAccess puts them and
 * other state into the model, and ModelDeliveries collects the property sets its change hub sends.
 * Setters of observable state go through changes_ together with the property they belong to; the
 * renamer, the workspace file system and the wave cache are written directly, with nothing passed
 * to the hub. Other functions call the model's private methods, so the model's own logic runs.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quenvale/workspace/WorkspaceModel.h"

namespace quenvale::test {

// A recording as the import makes it: the file's own name parsed, empty naming, split mode, no
// custom names, no edits.
inline Recording importedRecording(WaveFile wave) {
    // The name is parsed before the next line moves `wave` away; afterwards its url could no
    // longer be relied on.
    UCSFileName name(wave.url);
    return Recording{std::move(wave), std::move(name), UCSNaming{}, RecordingMode::split, SegmentNames{}, RecordingEdits{}};
}

// Every delivery of the model's change hub, in order, from the properties asked for.
struct ModelDeliveries {
    // The subscription's callback holds `this`, so the object has to stay where it was constructed
    // for as long as it is subscribed. Changes made before construction are not in `seen`.
    explicit ModelDeliveries(WorkspaceModel& model, PropertySet properties = PropertySet::all())
        : subscription(model.changes().subscribe(properties, [this](const PropertySet& changed) { seen.push_back(changed); })) {}

    // Looks through everything delivered since construction, so an earlier change counts too.
    // Clear `seen` first to ask about one step only.
    bool saw(WorkspaceModel::Property p) const {
        for (const PropertySet& s : seen) {
            if (s.contains(p)) return true;
        }
        return false;
    }

    // Declared before the subscription: it exists before the callback can run and is destroyed
    // after the subscription has gone.
    std::vector<PropertySet> seen;
    ChangeHub::Subscription subscription;
};

// The model's private state, for tests and benchmarks that set up what the import, the export or
// the rename workflow would have left, and look at what the user cannot see.
struct WorkspaceModelAccess {
    using Property = WorkspaceModel::Property;

    // Appends recordings the way an import's merge does, without selecting one.
    static void append(WorkspaceModel& m, std::vector<Recording> recordings) {
        // Works on a copy and hands over the whole list at once, so three appended recordings make
        // one assignment, not three. Nothing checks for a recording that is already listed.
        auto list = m.recordings_;
        for (Recording& r : recordings) list.push_back(std::move(r));
        m.changes_.assignAlways(m.recordings_, std::move(list), Property::recordings);
    }
    // Replaces the whole list. The selection is not adjusted here, so a test that removes the
    // selected recording sets selectedID itself.
    static void assignRecordings(WorkspaceModel& m, std::vector<Recording> recordings) {
        m.changes_.assignAlways(m.recordings_, std::move(recordings), Property::recordings);
    }
    // Runs the model's own updateRecording() and returns its result; `change` is called with the
    // recording to edit.
    template <class Change>
    static bool updateRecording(WorkspaceModel& m, const std::filesystem::path& id, Change&& change) {
        return m.updateRecording(id, std::forward<Change>(change));
    }

    // Sets the count itself rather than adding to it: 2 followed by 1 leaves 1.
    static void setImportsInFlight(WorkspaceModel& m, std::int64_t n) {
        m.changes_.assign(m.importsInFlight_, n, Property::importsInFlight);
    }
    static void setExporting(WorkspaceModel& m, bool v) { m.changes_.assign(m.exporting_, v, Property::exporting); }
    static void setLoadingArtwork(WorkspaceModel& m, bool v) {
        m.changes_.assign(m.loadingArtwork_, v, Property::loadingArtwork);
    }
    static void setOpeningWorkspace(WorkspaceModel& m, bool v) {
        m.changes_.assign(m.openingWorkspace_, v, Property::openingWorkspace);
    }
    static void setSavingWorkspace(WorkspaceModel& m, bool v) {
        m.changes_.assign(m.savingWorkspace_, v, Property::savingWorkspace);
    }
    static void setRenaming(WorkspaceModel& m, bool v) { m.changes_.assign(m.renaming_, v, Property::renaming); }
    static void setRecovering(WorkspaceModel& m, bool v) { m.changes_.assign(m.recovering_, v, Property::recovering); }
    static void setShowsFileRenamer(WorkspaceModel& m, bool v) {
        m.changes_.assign(m.showsFileRenamer_, v, Property::showsFileRenamer);
    }
    static void setStatus(WorkspaceModel& m, std::optional<std::string> v) {
        m.changes_.assign(m.status_, std::move(v), Property::status);
    }
    static void setSelectedID(WorkspaceModel& m, std::optional<std::filesystem::path> id) {
        m.changes_.assign(m.selectedID_, std::move(id), Property::selectedID);
    }

    // Artwork and name are separate properties, assigned one after the other. Passing none for
    // both clears both.
    static void setBatchArtwork(WorkspaceModel& m, std::optional<WaveArtwork> artwork, std::optional<std::string> name) {
        m.changes_.assignAlways(m.batchArtwork_, std::move(artwork), Property::batchArtwork);
        m.changes_.assign(m.artworkName_, std::move(name), Property::artworkName);
    }
    static void setOutputFolder(WorkspaceModel& m, std::optional<std::filesystem::path> folder) {
        m.changes_.assign(m.outputFolder_, std::move(folder), Property::outputFolder);
    }
    static void setLastExport(WorkspaceModel& m, std::vector<std::filesystem::path> files) {
        m.changes_.assign(m.lastExport_, std::move(files), Property::lastExport);
    }
    static void setLastRename(WorkspaceModel& m, std::vector<FileRename> renames) {
        m.changes_.assignAlways(m.lastRename_, std::move(renames), Property::lastRename);
    }
    static void setCancelling(WorkspaceModel& m, bool v) { m.changes_.assign(m.cancelling_, v, Property::cancelling); }
    static void setExportProgress(WorkspaceModel& m, std::optional<ExportProgress> progress) {
        m.changes_.assignAlways(m.exportProgress_, std::move(progress), Property::exportProgress);
    }
    // Where the model writes workspace files (the real file system unless a test says otherwise).
    static void setWorkspaceFiles(WorkspaceModel& m, FileSystem& fs) { m.workspaceFiles_ = &fs; }

    static std::int64_t importsInFlight(const WorkspaceModel& m) { return m.importsInFlight_; }
    static bool choseWorkflow(const WorkspaceModel& m) { return m.choseWorkflow_; }
    // This and the other getters that return references show the model's own members: they follow
    // later changes and must not outlive the model. Copy the value to compare before and after.
    static const std::string& artworkRequest(const WorkspaceModel& m) { return m.artworkRequest_; }
    static const std::optional<std::string>& exportID(const WorkspaceModel& m) { return m.exportID_; }
    static const TaskHandle& waveTask(const WorkspaceModel& m) { return m.waveTask_; }
    static const TaskHandle& exportTask(const WorkspaceModel& m) { return m.exportTask_; }
    static const auto& waveCache(const WorkspaceModel& m) { return m.waveCache_; }
    // The number of entries in the model's plan memo; a test can watch it grow or shrink without
    // knowing the entry type.
    static std::size_t segmentMemos(const WorkspaceModel& m) { return m.planMemo_.size(); }

    static void loadWave(WorkspaceModel& m, const Recording& recording) { m.loadWave(recording); }
    static void snapCursorOutOfRemovedAudio(WorkspaceModel& m, const Recording& recording) {
        m.snapCursorOutOfRemovedAudio(recording);
    }
    static void loadArtwork(WorkspaceModel& m, const std::filesystem::path& url) { m.loadArtwork(url); }

    // The rename workflow and the import.
    static void setRenamer(WorkspaceModel& m, WorkspaceModel::Renamer renamer) { m.renamer_ = std::move(renamer); }
    static void setWorkspaceURL(WorkspaceModel& m, std::optional<std::filesystem::path> url) {
        m.changes_.assign(m.workspaceURL_, std::move(url), Property::workspaceURL);
    }
    // Puts default-constructed peaks under `id`, replacing any entry already there, so the cache
    // has an entry without a wave being read.
    static void cacheOverview(WorkspaceModel& m, const std::filesystem::path& id) {
        m.waveCache_.insert_or_assign(id, std::make_shared<const WorkspaceModel::WavePeaks>());
    }
    // Starts the model's real import of these files, where append() only places finished
    // recordings in the list.
    static void importFiles(WorkspaceModel& m, const std::vector<std::filesystem::path>& files) { m.importFiles(files); }
};

}  // namespace quenvale::test
