#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <functional>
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

// A file of the batch placed under its final name, with the whole identity it had when we placed
// it, so that a clean-up removes only what is still ours: Linux gives a freed inode number to the
// next new file at once, so device and inode alone could take a file saved in its place for ours.
struct Placed {
    fs::path path;
    std::optional<FileFingerprint> identity;  // none when it could not be read: never removed
};

std::int64_t wallClockSeconds() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec);
}

// Seconds by which a file's modification time may lag the clock that stamped a journal entry
// made just before the file was created (the file system's clock is a coarse one).
constexpr std::int64_t clockSlack = 2;

bool isGeneric(const std::system_error& error, std::initializer_list<int> codes) {
    if (error.code().category() != std::generic_category()) return false;
    return std::find(codes.begin(), codes.end(), error.code().value()) != codes.end();
}

// The batch's audio bytes, after every job has passed the naming and range rules: all of them are
// checked before anything is written, so that a bad batch costs no writing.
std::uint64_t verified(const std::vector<ExportJob>& jobs, const fs::path& to, FileSystem& files) {
    std::vector<std::string> names;
    try {
        names = files.list(to);
    } catch (const std::system_error& error) {
        // The folder chosen may be gone, or unreadable, by the time the export starts.
        throw fileFailure(to, error);
    }
    std::set<std::string> keys;
    for (const std::string& name : names) keys.insert(text::nameKey(name));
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
// A journal names it from before it exists until it is gone, so that a crash does not leave it for
// ever; the journal also holds the entries of copies under final names (see copyExclusively).
class TemporaryFolder {
public:
    TemporaryFolder(FileSystem& files, fs::path path, const StateFolder& state)
        : files_(files), path_(std::move(path)),
          journal_(Journal::begin(files, state, "export", Json{{"kind", "export"}, {"folder", journalText(path_)}})) {
        try {
            files_.makeDirectory(path_);
        } catch (const std::system_error& error) {
            finishJournal();
            // The hidden folder means nothing to the user; the folder they chose does.
            throw fileFailure(path_.parent_path(), error);
        } catch (...) {
            finishJournal();
            throw;
        }
        try {
            const FileFingerprint folder = FileFingerprint::fromStat(files_.lstat(path_));
            journal_.append(Json{{"folderDevice", folder.device}, {"folderInode", folder.inode}});
        } catch (...) {
            removeAll();
            throw;
        }
    }
    ~TemporaryFolder() { removeAll(); }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    fs::path operator/(const std::string& name) const { return path_ / name; }
    Journal& journal() const { return journal_; }

private:
    void removeAll() noexcept {
        try {
            files_.removeTree(path_);
        } catch (...) {
            // A leftover hidden folder is harmless; the batch's outcome is what the caller needs.
            // Its journal stays, and the next start removes it.
            return;
        }
        finishJournal();
    }

    void finishJournal() noexcept {
        try {
            journal_.finish();
        } catch (...) {
            // A journal whose folder is gone costs the next start one look.
        }
    }

    FileSystem& files_;
    fs::path path_;
    mutable Journal journal_;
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

// Removes a copy this process is still writing, while its descriptor keeps the inode from being
// given to another file; false when it cannot tell the name leads to it, or cannot remove it.
bool removeOwnCopy(FileSystem& files, FileHandle& out, const fs::path& to, Journal& journal) noexcept {
    try {
        const struct stat mine = out.status();
        const struct stat now = files.lstat(to);
        if (now.st_dev != mine.st_dev || now.st_ino != mine.st_ino) return false;
        files.unlink(to);
    } catch (...) {
        return false;
    }
    try {
        // The inode may go to a new file at once: the recovery must not take that one for the copy.
        journal.append(Json{{"removed", journalText(to)}});
    } catch (...) {
    }
    return true;
}

// The fallback for volumes without a non-replacing rename: a new file made exclusively, filled from
// the temporary file. Such a copy is the one thing a crash could leave under a final name before it
// is complete, so the journal says first that it is begun, then which inode it has, and last that it
// is complete and durable; a failure part way removes it at once, or names it with the files that
// stay.
void copyExclusively(FileSystem& files, const fs::path& from, const fs::path& to, std::vector<Placed>& placed,
                     Journal& journal) {
    journal.append(Json{{"copying", journalText(to)}, {"since", wallClockSeconds()}});
    FileHandle out;
    try {
        out = FileHandle::create(files, to, 0644);
    } catch (const std::system_error& error) {
        try {
            // Whatever lies under the name is not ours: the recovery must leave it alone.
            journal.append(Json{{"removed", journalText(to)}});
        } catch (...) {
        }
        if (isGeneric(error, {EEXIST})) throw QuenvaleError(clashMessage(to.filename().string()));
        throw;
    }
    try {
        FileHandle in = FileHandle::openRead(files, from);
        const std::uint64_t size = FileFingerprint::fromStat(in.status()).size;
        const FileFingerprint created = FileFingerprint::fromStat(out.status());
        journal.append(Json{{"created", journalText(to)}, {"device", created.device}, {"inode", created.inode},
                            {"size", size}});
        Bytes block;
        for (std::uint64_t position = 0; position < size;) {
            checkCancellation();
            block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size - position, blockSize)));
            in.readExactly(block, position);
            out.writeAll(block, position);
            position += block.size();
        }
        out.sync();
        const FileFingerprint complete = FileFingerprint::fromStat(out.status());
        journal.append(Json{{"copied", journalText(to)}});
        placed.push_back(Placed{to, complete});
    } catch (...) {
        if (!removeOwnCopy(files, out, to, journal)) placed.push_back(Placed{to, std::nullopt});
        throw;
    }
}

// Moves one finished file, with the identity it has, to its final name without ever replacing an
// existing entry there.
void publishExclusively(FileSystem& files, const fs::path& from, const FileFingerprint& identity, const fs::path& to,
                        std::vector<Placed>& placed, Journal& journal) {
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
    copyExclusively(files, from, to, placed, journal);
}

// Removes a placed file while its name still leads to the file we placed; false when it stays.
bool removePlaced(FileSystem& files, const Placed& file) {
    if (!file.identity) return false;
    try {
        const struct stat now = files.lstat(file.path);
        if (!S_ISREG(now.st_mode) || FileFingerprint::fromStat(now) != *file.identity) return false;
        files.unlink(file.path);
    } catch (const std::system_error& error) {
        // Already gone: nothing of the batch is left there.
        return isGeneric(error, {ENOENT});
    }
    return true;
}

// Every written file on the disk, in one call: their data went out while the batch was written,
// and their fsyncs then run together instead of each waiting for the device in turn. The first
// failing file in batch order gives the error, as a fsync of each file in turn would have.
void makeDurable(FileSystem& files, const std::vector<fs::path>& written) {
    if (!written.empty()) files.syncFiles(written);
}

// One unfinished copy of an interrupted batch, from its journal entries.
struct Copy {
    fs::path path;
    std::int64_t since = 0;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> inode;  // device and inode
    std::uint64_t size = 0;
    bool done = false;      // complete, or already removed by the batch
    bool complete = false;  // complete and durable under its final name
};

// A file the batch was publishing when it died.
struct Publishing {
    fs::path path;
    FileFingerprint identity;
};

// Whether what lies at the copy's name is still the unfinished copy: the inode the journal recorded,
// no larger than the complete file; or, when the process died before it could record the inode, an
// empty file made since the copy was begun.
bool isUnfinishedCopy(const struct stat& st, const Copy& copy) {
    if (!S_ISREG(st.st_mode)) return false;
    if (copy.inode)
        return static_cast<std::uint64_t>(st.st_dev) == copy.inode->first &&
               static_cast<std::uint64_t>(st.st_ino) == copy.inode->second && static_cast<std::uint64_t>(st.st_size) <= copy.size;
    return st.st_size == 0 && static_cast<std::int64_t>(st.st_mtim.tv_sec) + clockSlack >= copy.since;
}

void recoverJournal(const std::vector<Json>& entries, FileSystem& files, RecoveryReport& report) {
    const fs::path folder = journalPath(json::require(entries.front(), "folder"));
    std::optional<std::pair<std::uint64_t, std::uint64_t>> folderIdentity;
    std::vector<Copy> copies;
    std::vector<Publishing> publishing;
    const auto copyAt = [&](const Json& value) -> Copy& {
        const fs::path path = journalPath(value);
        for (Copy& copy : copies)
            if (copy.path == path) return copy;
        throw DecodingError("recovery record: a copy without its beginning");
    };
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const Json& entry = entries[i];
        if (const Json* device = json::optional(entry, "folderDevice")) {
            folderIdentity.emplace(json::integer<std::uint64_t>(*device), json::requireInteger<std::uint64_t>(entry, "folderInode"));
        } else if (const Json* path = json::optional(entry, "copying")) {
            copies.push_back(Copy{journalPath(*path), json::requireInteger<std::int64_t>(entry, "since"), std::nullopt, 0, false});
        } else if (const Json* created = json::optional(entry, "created")) {
            Copy& copy = copyAt(*created);
            copy.inode.emplace(json::requireInteger<std::uint64_t>(entry, "device"), json::requireInteger<std::uint64_t>(entry, "inode"));
            copy.size = json::requireInteger<std::uint64_t>(entry, "size");
        } else if (const Json* copied = json::optional(entry, "copied")) {
            Copy& copy = copyAt(*copied);
            copy.done = copy.complete = true;
        } else if (const Json* files = json::optional(entry, "publishing")) {
            for (const Json& file : json::array(*files, "publishing"))
                publishing.push_back(Publishing{journalPath(json::require(file, "path")),
                                                journalFingerprint(json::require(file, "identity"))});
        } else if (const Json* removed = json::optional(entry, "removed")) {
            copyAt(*removed).done = true;
        }
    }

    const auto remove = [&](const fs::path& path, const std::function<bool(const struct stat&)>& ours, bool tree) {
        try {
            if (!ours(files.lstat(path))) return;
            if (tree) files.removeTree(path);
            else files.unlink(path);
            report.removed.push_back(path);
        } catch (const std::system_error& error) {
            if (!isGeneric(error, {ENOENT})) report.lines.push_back(path.string() + " · " + describe(error));
        }
    };
    // What was published stays; what was not is in the hidden folder, which goes below.
    for (const Publishing& file : publishing) {
        const auto copy = std::find_if(copies.begin(), copies.end(), [&](const Copy& c) { return c.path == file.path; });
        try {
            const struct stat st = files.lstat(file.path);
            const bool stays = S_ISREG(st.st_mode) &&
                               (copy == copies.end() ? FileFingerprint::fromStat(st) == file.identity
                                                     : copy->complete && copy->inode &&
                                                           static_cast<std::uint64_t>(st.st_dev) == copy->inode->first &&
                                                           static_cast<std::uint64_t>(st.st_ino) == copy->inode->second);
            (stays ? report.published : report.unpublished).push_back(file.path);
        } catch (const std::system_error& error) {
            if (isGeneric(error, {ENOENT})) report.unpublished.push_back(file.path);
            else report.lines.push_back(file.path.string() + " · " + describe(error));
        }
    }
    for (const Copy& copy : copies)
        if (!copy.done) remove(copy.path, [&](const struct stat& st) { return isUnfinishedCopy(st, copy); }, false);
    // The folder's name holds a UUID chosen just before the journal named it; when the process
    // died before it could record the folder's inode, that name alone says the folder is ours.
    remove(folder, [&](const struct stat& st) {
        return S_ISDIR(st.st_mode) && (!folderIdentity || (static_cast<std::uint64_t>(st.st_dev) == folderIdentity->first &&
                                                           static_cast<std::uint64_t>(st.st_ino) == folderIdentity->second));
    }, true);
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
                              const Uptime& uptime, const StateFolder& state) {
    if (jobs.empty()) throw QuenvaleError(noJobsMessage);
    const std::uint64_t total = verified(jobs, to, files);
    checkCancellation();

    const TemporaryFolder temporary(files, to / (temporaryFolderPrefix + makeUUID()), state);
    const auto count = static_cast<std::int64_t>(jobs.size());
    Progress reports(progress, uptime, count, total);
    std::vector<fs::path> written;
    try {
        for (std::int64_t i = 0; i < count; ++i) {
            checkCancellation();
            const ExportJob& job = jobs[static_cast<std::size_t>(i)];
            const fs::path path = temporary / job.fileName;
            write(job, path, [&](std::uint64_t n) { reports.written(i, n); }, files, Flush::byCaller);
            written.push_back(path);
            if (artwork) artwork->embed(path, files, Flush::byCaller);
            reports.finishedFile(i);
        }
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        // Had each file been fsync'd as soon as it was written, an earlier file's failing fsync
        // would have stopped the batch first.
        makeDurable(files, written);
        throw;
    }
    makeDurable(files, written);
    checkCancellation();

    std::vector<fs::path> published;
    std::vector<Placed> placed;
    try {
        // The journal names every file with the identity it keeps under its final name, so that
        // after a crash part way the recovery can tell which were published.
        std::vector<FileFingerprint> identities;
        Json publishing = Json::array();
        for (const ExportJob& job : jobs) {
            identities.push_back(FileFingerprint::fromStat(files.lstat(temporary / job.fileName)));
            publishing.push_back(Json{{"path", journalText(to / job.fileName)}, {"identity", journalValue(identities.back())}});
        }
        temporary.journal().append(Json{{"publishing", std::move(publishing)}});
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            checkCancellation();
            const std::string& name = jobs[i].fileName;
            publishExclusively(files, temporary / name, identities[i], to / name, placed, temporary.journal());
            published.push_back(to / name);
        }
        // The names are on the disk only once their folder is: until then a power cut can undo a
        // publishing that was reported done.
        files.syncFolder(to);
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

namespace quenvale {

void recovery::exportRecord(const std::vector<Json>& entries, FileSystem& fs, RecoveryReport& report) {
    WaveExporter::recoverJournal(entries, fs, report);
}

}  // namespace quenvale
