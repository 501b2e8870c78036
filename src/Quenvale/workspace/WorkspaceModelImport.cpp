#include "Quenvale/workspace/WorkspaceModel.h"

#include <algorithm>
#include <iterator>
#include <system_error>

#include "Quenvale/workspace/WorkspaceDocument.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/Text.h"

namespace quenvale {

namespace {

using Path = std::filesystem::path;

bool isWorkspaceFile(const Path& url) {
    return text::lowercased(text::splitFileName(url.filename().string()).extension) == workspaceExtension;
}

// The path under which a file is imported and compared with the loaded recordings: absolute and
// lexically normal, with the symbolic links of its folder resolved; its own name is kept, so a
// link to a recording is imported under the link's path. `folders` remembers each folder's
// resolution for the batch: a thousand files of one folder cost one walk of it.
Path normalised(const Path& given, std::map<Path, Path, WorkspaceModel::PathTextLess>& folders) {
    std::error_code error;
    Path url = std::filesystem::absolute(given, error).lexically_normal();
    if (error) url = given.lexically_normal();
    if (!url.has_filename() && url.has_relative_path()) url = url.parent_path();  // "/a/b/" names b
    auto [folder, inserted] = folders.try_emplace(url.parent_path());
    if (inserted) {
        Path resolved = std::filesystem::weakly_canonical(folder->first, error);
        folder->second = error ? folder->first : std::move(resolved);
    }
    return folder->second / url.filename();
}

}  // namespace

const std::vector<std::string>& WorkspaceModel::recordingExtensions() {
    static const std::vector<std::string> extensions{"wav", "wave", "bwf", "rf64", "bw64"};
    return extensions;
}

void WorkspaceModel::importItems(const std::vector<std::filesystem::path>& items) {
    assertMainThread(platform_.queue);
    if (recovering_) {
        afterRecovery_.push_back([this, items] { importItems(items); });
        return;
    }
    if (openingWorkspace_ || renaming_) return;

    for (const Path& item : items) {
        if (!isWorkspaceFile(item)) continue;
        if (items.size() == 1) openWorkspace(item);
        else raiseAlert(workspaceAmongOthers);
        return;
    }

    std::vector<Path> pictures;
    std::copy_if(items.begin(), items.end(), std::back_inserter(pictures), [](const Path& p) { return WaveArtwork::accepts(p); });
    if (pictures.size() == 1) loadArtwork(pictures.front());
    else if (pictures.size() >= 2) raiseAlert(oneCoverPerBatch);

    std::vector<Path> files;
    std::copy_if(items.begin(), items.end(), std::back_inserter(files), [&](const Path& p) {
        return std::find(pictures.begin(), pictures.end(), p) == pictures.end();
    });
    importFiles(files);
}

void WorkspaceModel::chooseRecordings() {
    assertMainThread(platform_.queue);
    OpenPanelRequest request;
    request.title = importPanelTitle;
    request.confirmButton = importPanelButton;
    request.allowsMultiple = true;
    request.filters = {FileTypeFilter{recordingFilterName, recordingExtensions(), {}}};
    presentOpenPanel(std::move(request), std::function<void(std::vector<Path>)>([this, life = life_.weak()](std::vector<Path> chosen) {
                         if (!life.expired()) importFiles(chosen);
                     }));
}

void WorkspaceModel::importFiles(const std::vector<std::filesystem::path>& files) {
    if (recovering_) {
        afterRecovery_.push_back([this, files] { importFiles(files); });
        return;
    }
    if (openingWorkspace_ || renaming_) return;

    std::map<Path, const WaveFile*, PathTextLess> loaded;
    for (const Recording& r : recordings_) loaded.emplace(r.id(), &r.wave);
    std::map<Path, Path, PathTextLess> folders;
    auto urls = std::make_shared<std::vector<Path>>();
    std::set<Path, PathTextLess> refreshes;
    for (const Path& file : files) {
        if (file.empty()) continue;  // names no file
        Path url = normalised(file, folders);
        // A loaded file is read again only when it changed since: importing it again is how the
        // user takes the change. Copies within the list are read twice and added once, by the merge.
        if (const auto known = loaded.find(url); known != loaded.end()) {
            if (!known->second->changedOnDisk()) continue;
            refreshes.insert(url);
        }
        urls->push_back(std::move(url));
    }
    if (urls->empty()) return;

    changes_.assign(importsInFlight_, importsInFlight_ + 1, Property::importsInFlight);
    const std::uint64_t started = removals_;
    const std::weak_ptr<const void> life = life_.weak();
    // The batch is never cancelled: each file is opened once and read only as far as its headers.
    startTask<ImportRead>(
        platform_.tasks, platform_.queue, TaskPool::general,
        [urls] {
            ImportRead batch;
            for (const Path& url : *urls) {
                try {
                    WaveFile wave = WaveFile::open(url);
                    UCSFileName name(wave.url);
                    batch.read.emplace_back(std::move(wave), std::move(name));
                } catch (...) {
                    batch.failures.push_back(url.filename().string() + " · " + describe(std::current_exception()));
                }
            }
            return batch;
        },
        [this, life, started, refreshes = std::move(refreshes)](TaskResult<ImportRead> result) {
            if (life.expired()) return;
            // The read catches every file's failure itself; only a lack of memory gets here.
            if (!result.ok()) result.value.emplace().failures.push_back(describe(result.error));
            mergeImport(std::move(*result.value), started, refreshes);
        });
}

void WorkspaceModel::mergeImport(ImportRead batch, std::uint64_t started, const std::set<std::filesystem::path, PathTextLess>& refreshes) {
    std::set<Path, PathTextLess> loaded;
    for (const Recording& r : recordings_) loaded.insert(r.id());
    // One look-up per batch: every recording of it gets the same fields.
    const std::optional<NamingPreset> preset = presetLibrary_.defaultPreset();
    const UCSNaming naming = preset ? preset->applying(UCSNaming{}) : UCSNaming{};

    std::vector<Recording> built;
    std::vector<std::string> recut;  // names of refreshed recordings that lost their cut
    for (auto& [wave, name] : batch.read) {
        // Removed by the user while this batch was reading: a late read does not bring it back.
        if (auto removed = removedWhileImporting_.find(wave.url); removed != removedWhileImporting_.end() && removed->second > started)
            continue;
        if (refreshes.contains(wave.url)) {
            if (findRecording(wave.url)) {
                std::string fileName = wave.fileName();
                if (refresh(std::move(wave))) recut.push_back(std::move(fileName));
                continue;
            }
        }
        if (!loaded.insert(wave.url).second) continue;  // loaded meanwhile, or listed twice
        built.push_back(Recording{std::move(wave), std::move(name), naming, RecordingMode::split, SegmentNames{}, RecordingEdits{}});
    }

    if (recordings_.empty() && !choseWorkflow_ && !built.empty() &&
        std::all_of(built.begin(), built.end(), [](const Recording& r) { return r.existingName.isUCS(); }))
        changes_.assign(showsFileRenamer_, true, Property::showsFileRenamer);

    std::optional<Path> first;
    if (!built.empty()) {
        first = built.front().id();
        recordings_.insert(recordings_.end(), std::make_move_iterator(built.begin()), std::make_move_iterator(built.end()));
        changes_.changed(Property::recordings);
    }
    if (!selected() && !recordings_.empty()) {
        const Path id = recordings_.front().id();
        select(id);
    }
    if (showsFileRenamer_ && renameSelection_.empty() && first)
        changes_.assign(renameSelection_, std::set<Path>{*first}, Property::renameSelection);

    changes_.assign(importsInFlight_, importsInFlight_ - 1, Property::importsInFlight);
    if (importsInFlight_ == 0) removedWhileImporting_.clear();

    if (!recut.empty()) {
        const std::string first = "「" + recut.front() + "」";
        const std::string which = recut.size() == 1 ? first : first + "等 " + countText(recut.size()) + " 条录音";
        changes_.assign(status_, std::optional<std::string>(which + recutStatusTail), Property::status);
    }

    if (!batch.failures.empty()) {
        std::string lines;
        for (const std::string& line : batch.failures) lines += (lines.empty() ? "" : "\n\n") + line;
        raiseAlert(std::move(lines));
    }
}

bool WorkspaceModel::refresh(WaveFile wave) {
    Recording* recording = findRecording(wave.url);
    if (recording->wave.fingerprint == wave.fingerprint) return false;  // refreshed already, by a copy in the list
    const Path id = wave.url;
    const bool sameLength = wave.frameCount == recording->wave.frameCount &&
                            wave.format.sampleRate == recording->wave.format.sampleRate &&
                            wave.format.channels == recording->wave.format.channels;
    if (!sameLength) {
        // The cut and the custom names count frames of the audio that was there. The typed start
        // counts samples since midnight, which still holds at the same rate.
        std::optional<std::uint64_t> start;
        if (wave.format.sampleRate == recording->wave.format.sampleRate) start = recording->edits.startOverride();
        try {
            recording->edits = RecordingEdits(std::nullopt, start, wave);
        } catch (const QuenvaleError&) {
            recording->edits = RecordingEdits();
        }
        recording->segmentNames = SegmentNames();
    }
    for (FileRename& rename : lastRename_) {
        // The undo checks the file against what it knows of it: the new reading is the file now.
        if (sameFile(rename.source.url, id)) rename.source = wave;
    }
    recording->wave = std::move(wave);
    changes_.changed(Property::recordings);
    if (!lastRename_.empty()) changes_.changed(Property::lastRename);
    waveCache_.erase(id);
    forgetSegments(id);

    if (isSelected(id)) {
        if (sameLength) {
            // The cursor still fits; what is heard and drawn comes from the new audio.
            player_.stop();
            loadWave(*recording);
        } else {
            show(*recording);
        }
    }
    return !sameLength;
}

void WorkspaceModel::noteRemoval(const std::filesystem::path& id) {
    if (importsInFlight_ > 0) removedWhileImporting_.insert_or_assign(id, ++removals_);
}

}  // namespace quenvale
