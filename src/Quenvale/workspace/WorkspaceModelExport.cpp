#include <sys/stat.h>

#include <charconv>
#include <span>

#include "Quenvale/workspace/WorkspaceModel.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/ReadHandle.h"
#include "QuenvaleCore/support/UUID.h"

namespace quenvale {

namespace {

namespace fs = std::filesystem;

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The bytes of a picture file, for the cover. Its size is looked at before anything is read: a
// file the cover could never take (a huge one picked by mistake) is refused without filling the
// memory with it. Whatever is not a regular file (a FIFO would block the read for ever) is no
// picture either.
Bytes readCoverFile(const fs::path& url) {
    struct stat st {};
    ReadHandle file;
    try {
        file = ReadHandle::open(url, &st);
    } catch (const QuenvaleError&) {
        throw QuenvaleError(WaveArtwork::unreadableMessage);
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size >= WaveArtwork::maximumBytes) throw QuenvaleError(WaveArtwork::unreadableMessage);
    Bytes bytes(static_cast<std::size_t>(size));
    // A file cut short since its size was taken is read as far as it goes: the picture reader then
    // refuses it as incomplete, in the cover's own words.
    bytes.resize(file.readAvailable(std::span<std::uint8_t>(bytes), 0));
    return bytes;
}

}  // namespace

std::string WorkspaceModel::countText(std::size_t count) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    return std::string(digits, end);
}

std::string WorkspaceModel::exportedStatus(std::size_t count) { return "已导出 " + countText(count) + " 个文件"; }

void WorkspaceModel::export_(bool all, std::optional<fs::path> to) {
    assertMainThread(platform_.queue);
    // While a workspace opens, an export would go on over the workspace that replaces this one;
    // while the start's recovery runs, it could read a recording the recovery is about to move.
    if (showsFileRenamer_ || renaming_ || exporting_ || loadingArtwork_ || openingWorkspace_ || recovering_) return;
    std::optional<std::vector<ExportJob>> jobs = exportJobs(all);
    if (!jobs || jobs->empty()) return;

    // The cover goes with this batch as it is now, whatever happens to the model's cover meanwhile.
    std::optional<WaveArtwork> artwork = batchArtwork_;
    if (to) changes_.assign(outputFolder_, to, Property::outputFolder);
    if (outputFolder_) {
        runExport(std::move(*jobs), *outputFolder_, std::move(artwork));
        return;
    }
    // The jobs are not built again once a folder is chosen: the batch is what the user asked for.
    chooseOutputFolder([this, life = life_.weak(), jobs = std::move(*jobs), artwork = std::move(artwork)](const fs::path& folder) {
        if (life.expired()) return;
        runExport(jobs, folder, artwork);
    });
}

std::optional<std::vector<ExportJob>> WorkspaceModel::exportJobs(bool all) {
    std::vector<const Recording*> chosen;
    if (all) {
        for (const Recording& r : recordings_) chosen.push_back(&r);
    } else if (const Recording* r = selected()) {
        chosen.push_back(r);
    }
    std::vector<ExportJob> jobs;
    for (const Recording* recording : chosen) {
        try {
            const SegmentList list = segments(*recording);
            const auto count = static_cast<std::int64_t>(list->size());
            for (const Segment& segment : *list) {
                std::string name = recording->segmentNames.resolved(segment, count, recording->wave.url, recording->naming);
                jobs.push_back(ExportJob{recording->wave, segment, std::move(name), recording->edits.startOverride()});
            }
        } catch (const std::exception& error) {
            changes_.assign(alert_, std::optional<std::string>(describe(error)), Property::alert);
            return std::nullopt;
        }
    }
    return jobs;
}

void WorkspaceModel::runExport(std::vector<ExportJob> jobs, fs::path folder, std::optional<WaveArtwork> artwork) {
    // A folder panel closed while another export, a rename or a workspace opening had begun.
    if (exporting_ || renaming_ || openingWorkspace_) return;
    changes_.assign(exporting_, true, Property::exporting);
    changes_.assign(cancelling_, false, Property::cancelling);
    changes_.assignAlways(exportProgress_, std::optional<ExportProgress>(), Property::exportProgress);
    changes_.assign(lastExport_, std::vector<fs::path>(), Property::lastExport);
    changes_.assign(status_, std::optional<std::string>(), Property::status);
    const std::string id = makeUUID();
    exportID_ = id;

    // Called on the export's own thread: each report travels to the main thread with the export's
    // identifier, and is shown only while that export is still the running one.
    MainQueue& queue = platform_.queue;
    const std::weak_ptr<const void> life = life_.weak();
    std::function<void(const ExportProgress&)> relay = [this, &queue, life, id](const ExportProgress& report) {
        queue.post([this, life, id, report] {
            if (life.expired()) return;
            if (exportID_ != id) return;
            changes_.assignAlways(exportProgress_, std::optional<ExportProgress>(report), Property::exportProgress);
        });
    };
    // The platform's uptime is safe from any thread; the tests hold it still, which makes the
    // throttled reports countable.
    Timers& timers = platform_.timers;
    exportTask_ = startTask<std::vector<fs::path>>(
        platform_.tasks, queue, TaskPool::general,
        [jobs = std::move(jobs), folder = std::move(folder), artwork = std::move(artwork), relay = std::move(relay), &timers] {
            return WaveExporter::export_(jobs, folder, artwork, relay, FileSystem::posix(), [&timers] { return timers.uptime(); });
        },
        [this, life](TaskResult<std::vector<fs::path>> result) {
            if (life.expired()) return;
            finishExport(std::move(result));
        });
}

void WorkspaceModel::finishExport(TaskResult<std::vector<fs::path>> result) {
    if (result.ok()) {
        const std::size_t count = result.value->size();
        changes_.assign(lastExport_, std::move(*result.value), Property::lastExport);
        changes_.assign(status_, std::optional<std::string>(exportedStatus(count)), Property::status);
    } else if (isCancellation(result.error)) {
        changes_.assign(status_, std::optional<std::string>(exportCancelledStatus), Property::status);
    } else {
        changes_.assign(status_, std::optional<std::string>(exportFailedStatus), Property::status);
        changes_.assign(alert_, std::optional<std::string>(describe(result.error)), Property::alert);
    }
    // The last progress report stays on show until the next export starts.
    exportTask_ = TaskHandle();
    exportID_.reset();
    changes_.assign(exporting_, false, Property::exporting);
    changes_.assign(cancelling_, false, Property::cancelling);
}

void WorkspaceModel::cancelExport() {
    assertMainThread(platform_.queue);
    changes_.assign(cancelling_, true, Property::cancelling);
    if (exportTask_) exportTask_.cancel();
}

void WorkspaceModel::chooseOutputFolder(std::function<void(const fs::path&)> completion) {
    assertMainThread(platform_.queue);
    OpenPanelRequest request;
    request.title = outputFolderPanelTitle;
    request.confirmButton = outputFolderPanelButton;
    request.choosesFiles = false;
    request.choosesFolders = true;
    request.createsFolders = true;
    request.startFolder = outputFolder_;
    presentOpenPanel(std::move(request), [this, life = life_.weak(), completion = std::move(completion)](const fs::path& folder) {
        if (!life.expired()) changes_.assign(outputFolder_, std::optional<fs::path>(folder), Property::outputFolder);
        if (completion) completion(folder);
    });
}

void WorkspaceModel::chooseArtwork() {
    assertMainThread(platform_.queue);
    OpenPanelRequest request;
    request.title = coverPanelTitle;
    request.confirmButton = coverPanelButton;
    request.filters.push_back(FileTypeFilter{coverFilterName, {}, WaveArtwork::supportedTypes()});
    presentOpenPanel(std::move(request), [this, life = life_.weak()](const fs::path& picture) {
        if (!life.expired()) loadArtwork(picture);
    });
}

void WorkspaceModel::loadArtwork(const fs::path& url) {
    assertMainThread(platform_.queue);
    const std::string request = makeUUID();
    artworkRequest_ = request;
    changes_.assign(loadingArtwork_, true, Property::loadingArtwork);
    startTask<WaveArtwork>(
        platform_.tasks, platform_.queue, TaskPool::general, [url] { return WaveArtwork(readCoverFile(url)); },
        [this, life = life_.weak(), request, name = url.filename().string()](TaskResult<WaveArtwork> result) {
            if (life.expired()) return;
            // A later load, a removal or an opened workspace has taken over, and with it the flag.
            if (artworkRequest_ != request) return;
            changes_.assign(loadingArtwork_, false, Property::loadingArtwork);
            if (!result.ok()) {
                raiseAlert(describe(result.error));
                return;
            }
            changes_.assignAlways(batchArtwork_, std::move(result.value), Property::batchArtwork);
            changes_.assign(artworkName_, std::optional<std::string>(name), Property::artworkName);
        });
}

void WorkspaceModel::removeArtwork() {
    assertMainThread(platform_.queue);
    artworkRequest_ = makeUUID();
    changes_.assign(loadingArtwork_, false, Property::loadingArtwork);
    changes_.assignAlways(batchArtwork_, std::optional<WaveArtwork>(), Property::batchArtwork);
    changes_.assign(artworkName_, std::optional<std::string>(), Property::artworkName);
}

void WorkspaceModel::revealLastExport() {
    assertMainThread(platform_.queue);
    if (lastExport_.empty()) return;
    platform_.revealer.reveal(lastExport_, [this, life = life_.weak()] {
        if (life.expired()) return;
        changes_.assign(status_, std::optional<std::string>(noFileManager), Property::status);
    });
}

void WorkspaceModel::presentOpenPanel(OpenPanelRequest request, std::function<void(const fs::path&)> confirmed) {
    presentOpenPanel(std::move(request), std::function<void(std::vector<fs::path>)>(
                                             [confirmed = std::move(confirmed)](std::vector<fs::path> chosen) { confirmed(chosen.front()); }));
}

void WorkspaceModel::presentOpenPanel(OpenPanelRequest request, std::function<void(std::vector<fs::path>)> confirmed) {
    const WindowHost& windows = platform_.windows;
    request.attachedToMainWindow = windows.hasMainWindow() && !windows.mainWindowHasSheet();
    platform_.panels.open(request, [confirmed = std::move(confirmed)](std::optional<std::vector<fs::path>> chosen) {
        if (!chosen || chosen->empty()) return;
        confirmed(std::move(*chosen));
    });
}

}  // namespace quenvale
