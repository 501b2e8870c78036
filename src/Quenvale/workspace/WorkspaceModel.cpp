#include "Quenvale/workspace/WorkspaceModel.h"

#include <algorithm>

#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/UUID.h"

namespace quenvale {

namespace {

// Settings of earlier editions, looked up in this order for keys the store itself lacks.
void addFallbackSuites(const DefaultsStore& preferences, const Platform& platform) {
    // Only the process's own standard store, by identity: a store with the same contents is
    // another store.
    if (&preferences != static_cast<const DefaultsStore*>(&platform.standardDefaults)) return;
    const std::string_view prefix = WorkspaceModel::fallbackIdentifierPrefix;
    const std::optional<std::string>& identifier = platform.bundleIdentifier;
    if (!identifier || !identifier->starts_with(prefix)) return;
    StandardDefaults& store = platform.standardDefaults;
    store.addSuite(std::string(prefix) + ".workspace.ripple");
    store.addSuite(std::string(prefix) + ".workspace");
    // The application's own suite is the store itself; adding it again would be circular.
    if (*identifier != prefix) store.addSuite(prefix);
    store.addSuite("local.quenvale.app");
}

}  // namespace

WorkspaceModel::WorkspaceModel(DefaultsStore& preferences, const Platform& platform)
    : preferences_(preferences),
      artworkRequest_(makeUUID()),
      player_(platform),
      platform_(platform),
      changes_(platform.queue) {
    assertMainThread(platform_.queue);
    addFallbackSuites(preferences_, platform_);

    // Read without writing back: an unknown value stays in the store until the theme next changes.
    if (const std::optional<std::string> stored = preferences_.text(appearanceKey)) {
        if (const std::optional<Ink> ink = fromRaw<Ink>(*stored)) appearance_ = *ink;
    }

    try {
        changes_.assign(presetLibrary_, NamingPresetLibrary::load(preferences_), Property::presetLibrary);
    } catch (const std::exception& error) {
        // The stored bytes stay as they are: the next write of the library keeps a copy of them.
        changes_.assign(alert_, std::optional<std::string>(presetsUnreadable + describe(error)), Property::alert);
    }
    startRecovery();
}

WorkspaceModel::~WorkspaceModel() {
    // An overview still being computed would finish into a dead weak hold; let it give up early.
    waveTask_.cancel();
    // So would an export: it stops at its next check and takes its unpublished files with it.
    exportTask_.cancel();
}

void WorkspaceModel::setTarget(std::string target) {
    assertMainThread(platform_.queue);
    changes_.assign(target_, std::move(target), Property::target);
}

void WorkspaceModel::setTargetUnit(DurationUnit unit) {
    assertMainThread(platform_.queue);
    changes_.assign(targetUnit_, unit, Property::targetUnit);
}

void WorkspaceModel::setTail(std::string tail) {
    assertMainThread(platform_.queue);
    changes_.assign(tail_, std::move(tail), Property::tail);
}

void WorkspaceModel::setAppearance(Ink appearance) {
    assertMainThread(platform_.queue);
    if (!changes_.assign(appearance_, appearance, Property::appearance)) return;
    try {
        preferences_.setText(appearanceKey, rawValue(appearance));
    } catch (const std::exception& error) {
        // The window keeps the chosen theme for this run; the user learns it will not come back.
        changes_.assign(alert_, std::optional<std::string>(appearanceUnsaved + describe(error)), Property::alert);
    }
}

void WorkspaceModel::setExpandedNaming(bool expanded) {
    assertMainThread(platform_.queue);
    changes_.assign(expandedNaming_, expanded, Property::expandedNaming);
}

void WorkspaceModel::setSegmentIndex(std::optional<std::int64_t> index) {
    assertMainThread(platform_.queue);
    if (index && *index < 0) index = 0;
    changes_.assign(segmentIndex_, index, Property::segmentIndex);
}

void WorkspaceModel::setAlert(std::optional<std::string> alert) {
    assertMainThread(platform_.queue);
    changes_.assign(alert_, std::move(alert), Property::alert);
}

void WorkspaceModel::setRenameSelection(std::set<std::filesystem::path> selection) {
    assertMainThread(platform_.queue);
    changes_.assign(renameSelection_, std::move(selection), Property::renameSelection);
}

void WorkspaceModel::setPresetLibrary(NamingPresetLibrary library) {
    assertMainThread(platform_.queue);
    changes_.assign(presetLibrary_, std::move(library), Property::presetLibrary);
}

bool WorkspaceModel::workspaceBusy() const {
    return importsInFlight_ >= 1 || exporting_ || loadingArtwork_ || openingWorkspace_ || savingWorkspace_ || renaming_ ||
           recovering_;
}

const Recording* WorkspaceModel::selected() const {
    if (!selectedID_) return nullptr;
    return findRecording(*selectedID_);
}

bool WorkspaceModel::importing() const { return importsInFlight_ >= 1; }

PropertySet WorkspaceModel::workspaceBusyProperties() {
    return {Property::importsInFlight, Property::exporting, Property::loadingArtwork, Property::openingWorkspace,
            Property::savingWorkspace, Property::renaming, Property::recovering};
}

PropertySet WorkspaceModel::selectedProperties() { return {Property::recordings, Property::selectedID}; }

PropertySet WorkspaceModel::importingProperties() { return {Property::importsInFlight}; }

Recording* WorkspaceModel::findRecording(const std::filesystem::path& id) {
    auto it = std::find_if(recordings_.begin(), recordings_.end(), [&](const Recording& r) { return sameFile(r.id(), id); });
    return it == recordings_.end() ? nullptr : &*it;
}

const Recording* WorkspaceModel::findRecording(const std::filesystem::path& id) const {
    return const_cast<WorkspaceModel*>(this)->findRecording(id);
}

const WorkspaceModel::WavePeaks& WorkspaceModel::noPeaks() {
    static const WavePeaks none;
    return none;
}

}  // namespace quenvale
