/*
 * Applies naming fields to recordings and keeps the preset library. Field edits change the
 * recordings held in memory, either the selected one or the whole list, and the two bulk actions
 * then report through the status line. Library edits follow one path: copy presetLibrary_, change
 * the copy, then hand it to keepPresets, which writes it to the preferences before the model takes
 * it over. The methods that start an edit assert the main thread; the two keep helpers rely on
 * their callers for that.
 */
#include "Quenvale/workspace/WorkspaceModel.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

std::string WorkspaceModel::namingAppliedStatus(std::size_t count) {
    return "命名字段已应用到 " + countText(count) + " 条录音";
}

std::string WorkspaceModel::presetAppliedStatus(const std::string& name, std::optional<std::size_t> allCount) {
    std::string status = "已套用「" + name + "」";
    if (allCount) status += "到 " + countText(*allCount) + " 条录音";
    return status;
}

// Returns a reference into the selected recording, or to a static empty value when nothing is
// selected. Don't hold it across changes to recordings_: remove() can erase the element behind it.
const UCSNaming& WorkspaceModel::naming() const {
    static const UCSNaming none;
    const Recording* recording = selected();
    return recording ? recording->naming : none;
}

void WorkspaceModel::setNaming(UCSNaming naming) {
    assertMainThread(platform_.queue);
    if (!selectedID_) return;
    // Stored as typed: cleaning happens only when a name is built, so the field shows what was typed.
    updateRecording(*selectedID_, [&](Recording& r) { r.naming = std::move(naming); });
}

void WorkspaceModel::applyNamingToAll() {
    assertMainThread(platform_.queue);
    const Recording* source = selected();
    if (!source) return;
    const UCSNaming fields = source->naming;
    const std::filesystem::path id = source->id();
    for (Recording& r : recordings_) {
        if (sameFile(r.id(), id)) continue;
        r.naming = fields;
        changes_.changed(Property::recordings);
    }
    // The count includes the source, which the loop skipped because it already has the fields:
    // with 5 recordings, 4 are written and 5 reported.
    changes_.assign(status_, std::optional<std::string>(namingAppliedStatus(recordings_.size())), Property::status);
}

void WorkspaceModel::apply(const NamingPreset& preset, bool toAll) {
    assertMainThread(platform_.queue);
    if (toAll) {
        for (Recording& r : recordings_) {
            r.naming = preset.applying(r.naming);
            changes_.changed(Property::recordings);
        }
    } else if (selectedID_) {
        updateRecording(*selectedID_, [&](Recording& r) { r.naming = preset.applying(r.naming); });
    }
    // An empty count selects the short status without a number; an empty list with toAll still
    // gives a count, 0.
    const std::optional<std::size_t> count = toAll ? std::optional<std::size_t>(recordings_.size()) : std::nullopt;
    changes_.assign(status_, std::optional<std::string>(presetAppliedStatus(preset.name, count)), Property::status);
}

void WorkspaceModel::setDefaultPreset(const std::optional<NamingPreset>& preset) {
    assertMainThread(platform_.queue);
    NamingPresetLibrary library = presetLibrary_;
    library.defaultID = preset ? std::optional<std::string>(preset->id) : std::nullopt;
    keepPresetsOrAlert(std::move(library));
}

void WorkspaceModel::removePreset(const NamingPreset& preset) {
    assertMainThread(platform_.queue);
    // Recordings whose fields came from the preset keep them.
    NamingPresetLibrary library = presetLibrary_;
    library.remove(preset);
    keepPresetsOrAlert(std::move(library));
}

// Unlike the other library edits, a failure here passes to the caller instead of becoming an
// alert.
void WorkspaceModel::addPreset(std::string_view name, const UCSNaming& fields, bool includesFXName, bool asDefault) {
    assertMainThread(platform_.queue);
    NamingPresetLibrary library = presetLibrary_;
    library.add(name, fields, includesFXName, asDefault);
    keepPresets(std::move(library));
}

void WorkspaceModel::keepPresets(NamingPresetLibrary library) {
    // Must come before the move below. If writing throws, presetLibrary_ still holds the previous
    // library.
    library.write(preferences_);
    changes_.assign(presetLibrary_, std::move(library), Property::presetLibrary);
}

void WorkspaceModel::keepPresetsOrAlert(NamingPresetLibrary library) {
    try {
        keepPresets(std::move(library));
    } catch (const std::exception& error) {
        changes_.assign(alert_, std::optional<std::string>(describe(error)), Property::alert);
    }
}

// Addresses the recording by path, so it need not be the selected one.
void WorkspaceModel::setSegmentName(const std::optional<std::string>& name, const Segment& segment,
                                    const std::filesystem::path& recordingID) {
    assertMainThread(platform_.queue);
    // A blank typed name is refused by set(): only the absence of a name restores the automatic one.
    updateRecording(recordingID, [&](Recording& r) {
        if (name) r.segmentNames.set(*name, segment, r.id());
        else r.segmentNames.reset(segment);
    });
}

}  // namespace quenvale
