#include "Quenvale/workspace/WorkspaceModel.h"

#include <algorithm>

#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

void WorkspaceModel::select(const std::filesystem::path& id) {
    assertMainThread(platform_.queue);
    if (isSelected(id)) return;  // a running audition of it goes on
    const Recording* recording = findRecording(id);
    if (!recording) return;
    show(*recording);
}

void WorkspaceModel::show(const Recording& recording) {
    // A plan that cannot be made (an invalid length text) parks the cursor at the file's start;
    // the cut pane shows the planner's message itself.
    const SegmentList segments = segmentsOrEmpty(recording);
    const Segment* first = segments->empty() ? nullptr : &segments->front();
    player_.stop(first ? first->frames.lower : 0);
    player_.setProblem(std::nullopt);
    changes_.assign(selectedID_, std::optional<std::filesystem::path>(recording.id()), Property::selectedID);
    changes_.assign(segmentIndex_, first ? std::optional<std::int64_t>(first->index) : std::nullopt,
                    Property::segmentIndex);
    const std::vector<Monitor> options = Monitor::options(recording.wave.format.channels);
    changes_.assign(monitor_, options.empty() ? Monitor::pair(0, 0) : options.front(), Property::monitor);
    loadWave(recording);
}

void WorkspaceModel::remove(const std::filesystem::path& id) {
    assertMainThread(platform_.queue);
    // A copy: the caller's path may be the removed recording's own.
    const std::filesystem::path removed = id;
    auto it = std::find_if(recordings_.begin(), recordings_.end(), [&](const Recording& r) { return sameFile(r.id(), removed); });
    if (it == recordings_.end()) return;
    const auto position = static_cast<std::size_t>(it - recordings_.begin());

    recordings_.erase(it);
    changes_.changed(Property::recordings);
    if (renameSelection_.erase(removed) > 0) changes_.changed(Property::renameSelection);
    waveCache_.erase(removed);
    forgetSegments(removed);
    noteRemoval(removed);

    if (!isSelected(removed)) return;
    if (recordings_.empty()) {
        changes_.assign(selectedID_, std::optional<std::filesystem::path>(), Property::selectedID);
        player_.stop(0);
        waveTask_.cancel();
        setPeaks(nullptr);
        changes_.assign(waveLoading_, false, Property::waveLoading);
        return;
    }
    // selectedID still names the removed file here, so select() never takes the neighbour for the
    // recording already selected.
    const std::filesystem::path next = recordings_[std::min(position, recordings_.size() - 1)].id();
    select(next);
}

void WorkspaceModel::loadWave(const Recording& recording) {
    if (showsFileRenamer_) return;  // the last overview shown stays until the cut workflow returns

    const bool whole = unedited(recording);
    waveTask_.cancel();
    changes_.assign(waveProblem_, std::optional<std::string>(), Property::waveProblem);
    if (whole) {
        if (auto cached = waveCache_.find(recording.id()); cached != waveCache_.end()) {
            setPeaks(cached->second);
            changes_.assign(waveLoading_, false, Property::waveLoading);
            return;
        }
    }
    setPeaks(nullptr);
    changes_.assign(waveLoading_, true, Property::waveLoading);

    // The background computation gets its own copy of the file and the list it draws, which no edit
    // changes (an edit makes a new one); it never sees the model.
    auto wave = std::make_shared<const WaveFile>(recording.wave);
    SegmentList segments = overviewSegments(recording);

    // The completion recognises its own load by its own handle: a later load or a removal cancels
    // it, and a cancelled load never touches the state.
    auto load = std::make_shared<TaskHandle>();
    const std::weak_ptr<const void> life = life_.weak();
    *load = startTask<WavePeaks>(
        platform_.tasks, platform_.queue, TaskPool::general,
        [wave, segments = std::move(segments)] {
            if (!segments) return WavePCM::overview(*wave, overviewBins, overviewChannels, std::nullopt);
            return WavePCM::overview(*wave, overviewBins, overviewChannels, *segments);
        },
        [this, life, load, url = wave->url, whole](TaskResult<WavePeaks> result) {
            if (life.expired()) return;
            if (load->cancelled()) return;
            if (!isSelected(url)) return;
            if (result.ok()) {
                auto peaks = std::make_shared<const WavePeaks>(std::move(*result.value));
                if (whole) waveCache_.insert_or_assign(url, peaks);
                setPeaks(std::move(peaks));
            } else {
                changes_.assign(waveProblem_, std::optional<std::string>(describe(result.error)), Property::waveProblem);
            }
            changes_.assign(waveLoading_, false, Property::waveLoading);
        });
    waveTask_ = *load;
}

void WorkspaceModel::setPeaks(std::shared_ptr<const WavePeaks> peaks) {
    changes_.assignAlways(peaks_, std::move(peaks), Property::peaks);
}

bool WorkspaceModel::unedited(const Recording& recording) {
    return recording.mode == RecordingMode::renameOnly || !recording.edits.manualSegments();
}

WorkspaceModel::SegmentList WorkspaceModel::overviewSegments(const Recording& recording) {
    if (recording.mode != RecordingMode::split) return nullptr;
    return recording.edits.manualSegments();
}

}  // namespace quenvale
