#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <set>
#include <system_error>

#include "QuenvaleCore/export/WaveExporter.h"
#include "QuenvaleCore/naming/UCSNaming.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/RateConversion.h"
#include "QuenvaleCore/support/Text.h"
#include "QuenvaleCore/support/UUID.h"

namespace quenvale::WaveExporter {

namespace fs = std::filesystem;

namespace {

// A file of the batch placed under its final name, with the identity it had when we placed it, so
// that a clean-up removes only what is still ours.
struct Placed {
    fs::path path;
    std::optional<FileFingerprint> identity;  // none when it could not be read: never removed
};

bool isGeneric(const std::system_error& error, std::initializer_list<int> codes) {
    if (error.code().category() != std::generic_category()) return false;
    return std::find(codes.begin(), codes.end(), error.code().value()) != codes.end();
}

// The batch's audio bytes, after every job has passed the naming and range rules: all of them are
// checked before anything is written, so that a bad batch costs no writing.
std::uint64_t verified(const std::vector<ExportJob>& jobs, const fs::path& to, FileSystem& files) {
    std::set<std::string> keys;
    for (const std::string& name : files.list(to)) keys.insert(text::nameKey(name));
    std::uint64_t total = 0;
    for (const ExportJob& job : jobs) {
        if (!UCSNaming::isSafeFileName(job.fileName)) throw QuenvaleError(unsafeNameMessage(job.fileName));
        if (!keys.insert(text::nameKey(job.fileName)).second) throw QuenvaleError(collisionMessage(job.fileName));
        const FrameRange frames = job.segment.frames;
        const WaveFile& source = job.source;
        if (frames.lower >= frames.upper || frames.upper > source.frameCount) throw QuenvaleError(segmentRangeMessage);
        std::uint64_t sum = 0;
        if (job.startOverride && addOverflows(source.frameCount, *job.startOverride, sum))
            throw QuenvaleError(sampleRangeMessage);
        std::uint64_t audio = 0;
        if (mulOverflows(frames.upper - frames.lower, static_cast<std::uint64_t>(source.format.bytesPerFrame), audio) ||
            addOverflows(total, audio, total))
            throw QuenvaleError(sizeOverflowMessage);
    }
    return total;
}

// The hidden folder the batch is written into; it goes, with whatever is left in it, on every exit.
class TemporaryFolder {
public:
    TemporaryFolder(FileSystem& files, fs::path path) : files_(files), path_(std::move(path)) {
        files_.makeDirectory(path_);
    }
    ~TemporaryFolder() {
        try {
            files_.removeTree(path_);
        } catch (...) {
            // A leftover hidden folder is harmless; the batch's outcome is what the caller needs.
        }
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    FileSystem& files_;
    fs::path path_;
};

// Progress of the writing stage: reports throttled to one per interval, and one after each file.
class Progress {
public:
    Progress(const std::function<void(const ExportProgress&)>& report, const Uptime& uptime, std::int64_t count,
             std::uint64_t total)
        : report_(report), uptime_(uptime), count_(count), total_(total) {}

    void written(std::int64_t file, std::uint64_t n) {
        written_ += n;
        const double now = uptime_ ? uptime_() : systemUptime();
        if (now - last_ < progressInterval) return;
        last_ = now;
        send(file);
    }

    void finishedFile(std::int64_t file) { send(file + 1); }

private:
    void send(std::int64_t completed) {
        if (report_)
            report_(ExportProgress{completed, count_, static_cast<double>(written_) / static_cast<double>(total_)});
    }

    const std::function<void(const ExportProgress&)>& report_;
    const Uptime& uptime_;
    std::int64_t count_;
    std::uint64_t total_;
    std::uint64_t written_ = 0;
    double last_ = -std::numeric_limits<double>::infinity();
};

// The fallback for volumes without a non-replacing rename: a new file made exclusively, filled from
// the temporary file. It is placed as soon as it exists, so a failure part way removes it with the
// rest of the batch.
void copyExclusively(FileSystem& files, const fs::path& from, const fs::path& to, std::vector<Placed>& placed) {
    FileHandle out;
    try {
        out = FileHandle::create(files, to, 0644);
    } catch (const std::system_error& error) {
        if (isGeneric(error, {EEXIST})) throw QuenvaleError(clashMessage(to.filename().string()));
        throw;
    }
    placed.push_back(Placed{to, std::nullopt});
    placed.back().identity = FileFingerprint::fromStat(out.status());

    FileHandle in = FileHandle::openRead(files, from);
    const std::uint64_t size = FileFingerprint::fromStat(in.status()).size;
    Bytes block;
    for (std::uint64_t position = 0; position < size;) {
        checkCancellation();
        block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size - position, blockSize)));
        in.readExactly(block, position);
        out.writeAll(block, position);
        position += block.size();
    }
    out.sync();
}

// Moves one finished file to its final name without ever replacing an existing entry there.
void publishExclusively(FileSystem& files, const fs::path& from, const fs::path& to, std::vector<Placed>& placed) {
    const FileFingerprint identity = FileFingerprint::fromStat(files.lstat(from));
    try {
        files.renameNoReplace(from, to);
        placed.push_back(Placed{to, identity});
        return;
    } catch (const std::system_error& error) {
        if (isGeneric(error, {EEXIST})) throw QuenvaleError(clashMessage(to.filename().string()));
        if (!isGeneric(error, {EINVAL, ENOSYS, EOPNOTSUPP})) throw;
    }
    // A hard link is as atomic as the rename and fails on a taken name; volumes without links copy.
    try {
        files.link(from, to);
        placed.push_back(Placed{to, identity});
        return;
    } catch (const std::system_error& error) {
        if (isGeneric(error, {EEXIST})) throw QuenvaleError(clashMessage(to.filename().string()));
    }
    copyExclusively(files, from, to, placed);
}

// Removes a placed file while its name still leads to the file we placed; false when it stays.
bool removePlaced(FileSystem& files, const Placed& file) {
    if (!file.identity) return false;
    try {
        const struct stat now = files.lstat(file.path);
        if (static_cast<std::uint64_t>(now.st_dev) != file.identity->device ||
            static_cast<std::uint64_t>(now.st_ino) != file.identity->inode)
            return false;
        files.unlink(file.path);
    } catch (const std::system_error& error) {
        // Already gone: nothing of the batch is left there.
        return isGeneric(error, {ENOENT});
    }
    return true;
}

}  // namespace

std::string unsafeNameMessage(const std::string& fileName) { return "文件名过长或含有路径字符：" + fileName; }

std::string collisionMessage(const std::string& fileName) {
    return "有同名文件：" + fileName + "。请更换文件名或选择空的输出目录。";
}

std::string clashMessage(const std::string& fileName) { return "导出期间出现同名文件：" + fileName + "。"; }

double systemUptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::vector<fs::path> export_(const std::vector<ExportJob>& jobs, const fs::path& to,
                              const std::optional<WaveArtwork>& artwork,
                              const std::function<void(const ExportProgress&)>& progress, FileSystem& files,
                              const Uptime& uptime) {
    if (jobs.empty()) throw QuenvaleError(noJobsMessage);
    const std::uint64_t total = verified(jobs, to, files);
    checkCancellation();

    const TemporaryFolder temporary(files, to / (temporaryFolderPrefix + makeUUID()));
    const auto count = static_cast<std::int64_t>(jobs.size());
    Progress reports(progress, uptime, count, total);
    for (std::int64_t i = 0; i < count; ++i) {
        checkCancellation();
        const ExportJob& job = jobs[static_cast<std::size_t>(i)];
        const fs::path written = temporary / job.fileName;
        write(job, written, [&](std::uint64_t n) { reports.written(i, n); }, files);
        if (artwork) artwork->embed(written, files);
        reports.finishedFile(i);
    }
    checkCancellation();

    std::vector<fs::path> published;
    std::vector<Placed> placed;
    try {
        for (const ExportJob& job : jobs) {
            checkCancellation();
            publishExclusively(files, temporary / job.fileName, to / job.fileName, placed);
            published.push_back(to / job.fileName);
        }
    } catch (...) {
        const std::exception_ptr cause = std::current_exception();
        std::string remaining;
        for (const Placed& file : placed)
            if (!removePlaced(files, file)) remaining += (remaining.empty() ? "" : "、") + file.path.string();
        if (remaining.empty()) throw;
        throw QuenvaleError(describe(cause) + " 有临时导出文件无法回收：" + remaining);
    }
    return published;
}

}  // namespace quenvale::WaveExporter
