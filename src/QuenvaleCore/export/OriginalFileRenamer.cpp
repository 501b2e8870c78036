#include "QuenvaleCore/export/OriginalFileRenamer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <system_error>

#include "QuenvaleCore/export/RecoveryJournal.h"
#include "QuenvaleCore/naming/UCSNaming.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/Text.h"
#include "QuenvaleCore/support/UUID.h"

namespace quenvale::OriginalFileRenamer {

namespace fs = std::filesystem;

namespace {

// The keys of one folder's requests.
struct Folder {
    std::vector<std::string> targets;  // in request order, for the folder check's first refusal
    std::set<std::string> targetKeys;
    std::set<std::string> sourceKeys;
    std::set<std::string> parkKeys;  // present names that a target needs: moved aside first
};

struct Entry {
    const WaveFile* source;
    fs::path target;
    fs::path current;
    std::optional<fs::path> parking;  // a hidden name to move to first, when a target needs the present one
};

struct Move {
    std::size_t entry;
    fs::path from;
    fs::path to;
};

std::string nameOf(const fs::path& path) { return path.filename().string(); }

// A new name must keep the recording's extension exactly, so that a rename never changes how the
// file is opened.
bool keepsExtension(const std::string& name, const fs::path& source) {
    const std::string kept = text::splitFileName(nameOf(source)).extension;
    const std::string given = text::splitFileName(name).extension;
    return kept.empty() ? given.empty() : text::canonicallyEqual(given, kept);
}

void verify(FileSystem& files, const fs::path& url, const WaveFile& wave) {
    struct stat st {};
    try {
        st = files.lstat(url);
    } catch (const std::system_error&) {
        throw QuenvaleError(unreadableMessage(url));
    }
    if (!S_ISREG(st.st_mode) || FileFingerprint::fromStat(st) != wave.fingerprint)
        throw QuenvaleError(replacedMessage(url));
}

void moveExclusively(FileSystem& files, const fs::path& from, const fs::path& to) {
    try {
        files.renameNoReplace(from, to);
    } catch (const std::system_error& error) {
        if (error.code().category() == std::generic_category()) {
            switch (error.code().value()) {
                case EEXIST: throw QuenvaleError(takenMessage(to));
                case EINVAL:
                case ENOSYS:
                case EOPNOTSUPP: throw QuenvaleError(unsupportedMessage(from));
                default: break;
            }
        }
        throw QuenvaleError("改名失败：" + nameOf(from) + " → " + nameOf(to) + "。" + describe(error));
    }
}

fs::path parkedName(const fs::path& url) {
    return url.parent_path() / (parkedPrefix + makeUUID() + "." + text::splitFileName(nameOf(url)).extension);
}

// The transaction keeps a journal in the state folder from before its first move until it has
// ended, so that a process killed part way can be undone at the next start: the intent (every
// file's origin, hidden name, destination and identity), then each completed move. Every folder
// that changed is fsync'd before the journal says the work has ended, so that what the journal
// no longer covers is on the disk.
class Transaction {
public:
    Transaction(const std::vector<FileRename>& renames, FileSystem& files) : files_(files) { validate(renames); }

    FinishedRename run(const std::function<void(std::int64_t)>& progress, const StateFolder& state) {
        if (entries_.empty()) return FinishedRename({}, std::nullopt);
        checkFolders();
        planParking();
        journal_.emplace(Journal::begin(files_, state, "rename", intent()));
        try {
            park();
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                move(i, entries_[i].target, "destination");
                if (progress) progress(static_cast<std::int64_t>(i + 1));
            }
            // Not durable is not done: a failing folder fsync undoes the renames like any failure.
            syncFolders();
            journal_->append(Json{{"state", "ended"}});
        } catch (...) {
            rollBack(std::current_exception());
        }
        std::map<fs::path, WaveFile> result;
        for (const Entry& entry : entries_) result.emplace(entry.source->url, relocatedCopy(entry));
        std::optional<Journal> record = std::move(journal_);
        journal_.reset();
        return FinishedRename(std::move(result), std::move(record));
    }

private:
    void validate(const std::vector<FileRename>& renames) {
        for (const FileRename& rename : renames) {
            const fs::path& url = rename.source.url;
            if (text::canonicallyEqual(rename.name, nameOf(url))) continue;
            const fs::path folder = url.parent_path();
            if (!UCSNaming::isSafeFileName(rename.name) || !keepsExtension(rename.name, url))
                throw QuenvaleError(invalidNameMessage(rename.name));
            Folder& keys = folders_[folder];
            const std::string target = text::nameKey(rename.name);
            if (!keys.targetKeys.insert(target).second) throw QuenvaleError(sameTargetMessage(rename.name));
            keys.targets.push_back(target);
            if (!keys.sourceKeys.insert(text::nameKey(nameOf(url))).second)
                throw QuenvaleError(duplicateSourceMessage(url));
            verify(files_, url, rename.source);
            entries_.push_back(Entry{&rename.source, folder / rename.name, url, std::nullopt});
        }
    }

    // Folders in sorted order and their names sorted, so that a refusal names the same occupant
    // from run to run.
    void checkFolders() {
        for (auto& [folder, keys] : folders_) {
            std::vector<std::string> names = files_.list(folder);
            std::sort(names.begin(), names.end());
            std::map<std::string, std::vector<std::string>> occupants;
            for (const std::string& name : names) occupants[text::nameKey(name)].push_back(name);
            for (const std::string& target : keys.targets) {
                const auto found = occupants.find(target);
                if (found == occupants.end()) continue;
                if (found->second.size() == 1 && keys.sourceKeys.count(target)) {
                    keys.parkKeys.insert(target);
                    continue;
                }
                throw QuenvaleError(occupiedMessage(folder / found->second.front()));
            }
        }
    }

    // The hidden names are chosen before the journal is written, so that it holds every name a
    // file of the transaction can have.
    void planParking() {
        for (Entry& entry : entries_) {
            const fs::path& url = entry.source->url;
            if (folders_.at(url.parent_path()).parkKeys.count(text::nameKey(nameOf(url)))) entry.parking = parkedName(url);
        }
    }

    Json intent() const {
        Json list = Json::array();
        for (const Entry& entry : entries_) {
            Json file{{"origin", journalText(entry.source->url)},
                      {"destination", journalText(entry.target)},
                      {"identity", journalValue(entry.source->fingerprint)}};
            if (entry.parking) file["parking"] = journalText(*entry.parking);
            list.push_back(std::move(file));
        }
        return Json{{"kind", "rename"}, {"state", "renaming"}, {"files", std::move(list)}};
    }

    void park() {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].parking) move(i, *entries_[i].parking, "parking");
    }

    // One logged and journalled move, with the identity checked on both sides of it.
    void move(std::size_t index, const fs::path& to, const char* place) {
        Entry& entry = entries_[index];
        verify(files_, entry.current, *entry.source);
        moveExclusively(files_, entry.current, to);
        log_.push_back(Move{index, entry.current, to});
        entry.current = to;
        journal_->append(Json{{"file", index}, {"at", place}});
        verify(files_, to, *entry.source);
    }

    void syncFolders() {
        for (const auto& [folder, keys] : folders_) files_.syncFolder(folder);
    }

    // The journal only helps a recovery find the files faster from here on; it finds them by
    // their identity without it, so a failing entry does not stop the rollback.
    void note(const Json& entry) noexcept {
        try {
            journal_->append(entry);
        } catch (...) {
        }
    }

    void finishJournal() noexcept { finishRecord(journal_); }

    [[noreturn]] void rollBack(const std::exception_ptr& cause) {
        note(Json{{"state", "rollingBack"}});
        std::vector<std::string> lines;
        for (auto move = log_.rbegin(); move != log_.rend(); ++move) {
            Entry& entry = entries_[move->entry];
            // A later move of this file could not be undone, so the file is not where this one left
            // it; its line already says where it is.
            if (entry.current != move->to) continue;
            try {
                verify(files_, move->to, *entry.source);
                moveExclusively(files_, move->to, move->from);
                entry.current = move->from;
                note(Json{{"file", move->entry}, {"at", "origin"}});
            } catch (const std::exception& error) {
                lines.push_back(move->to.string() + " → " + nameOf(move->from) + " · " + describe(error));
            }
        }
        try {
            syncFolders();
            finishJournal();
        } catch (...) {
            // The moves back may not be on the disk yet: the journal stays, and the next start
            // puts back whatever a power cut undid.
            journal_.reset();
        }
        if (lines.empty()) std::rethrow_exception(cause);

        std::map<fs::path, WaveFile> relocated;
        for (const Entry& entry : entries_) {
            if (entry.current == entry.source->url) continue;
            try {
                verify(files_, entry.current, *entry.source);
            } catch (const QuenvaleError&) {
                continue;
            }
            relocated.emplace(entry.source->url, relocatedCopy(entry));
        }
        std::string message = describe(cause) + "\n部分文件需要核对：\n";
        for (std::size_t i = 0; i < lines.size(); ++i) message += (i ? "\n" : "") + lines[i];
        throw FileRenameFailure(std::move(message), std::move(relocated));
    }

    static WaveFile relocatedCopy(const Entry& entry) {
        WaveFile moved = *entry.source;
        moved.url = entry.current;
        return moved;
    }

    FileSystem& files_;
    std::map<fs::path, Folder> folders_;
    std::vector<Entry> entries_;
    std::vector<Move> log_;
    std::optional<Journal> journal_;
};

// One file of an interrupted transaction's journal, and where the recovery found it.
struct Recorded {
    fs::path origin;
    std::optional<fs::path> parking;
    fs::path destination;
    FileFingerprint identity;
    std::optional<fs::path> at;
    bool settled = false;
    bool movedAside = false;
    std::string failure;  // why it could not go back, when a move failed
};

bool isMissing(const std::system_error& error) {
    return error.code().category() == std::generic_category() && error.code().value() == ENOENT;
}

// Whether `path` holds the recorded file itself: a regular file, not a link, with its identity.
bool holds(FileSystem& files, const fs::path& path, const FileFingerprint& identity) {
    try {
        const struct stat st = files.lstat(path);
        return S_ISREG(st.st_mode) && FileFingerprint::fromStat(st) == identity;
    } catch (const std::system_error&) {
        return false;
    }
}

bool isFree(FileSystem& files, const fs::path& path) {
    try {
        files.lstat(path);
        return false;
    } catch (const std::system_error& error) {
        return isMissing(error);
    }
}

std::vector<Recorded> recordedFiles(const std::vector<Json>& entries) {
    std::vector<Recorded> list;
    for (const Json& file : json::array(json::require(entries.front(), "files"), "files")) {
        Recorded r;
        r.origin = journalPath(json::require(file, "origin"));
        r.destination = journalPath(json::require(file, "destination"));
        if (const Json* parking = json::optional(file, "parking")) r.parking = journalPath(*parking);
        r.identity = journalFingerprint(json::require(file, "identity"));
        list.push_back(std::move(r));
    }
    return list;
}

void moveBack(FileSystem& files, Recorded& r, const fs::path& to, std::set<fs::path>& changed) {
    if (!holds(files, *r.at, r.identity)) throw QuenvaleError(replacedMessage(*r.at));
    moveExclusively(files, *r.at, to);
    changed.insert(to.parent_path());
    r.at = to;
}

void recoverJournal(const std::vector<Json>& entries, FileSystem& files, RecoveryReport& report) {
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const Json* state = json::optional(entries[i], "state");
        if (!state || json::string(*state) != "ended") continue;
        // Done and durable, but the process died before it told the user: the files it finds where
        // the rename put them are told now.
        for (const Recorded& r : recordedFiles(entries))
            if (holds(files, r.destination, r.identity)) report.renamed.push_back({r.origin, r.destination});
        return;
    }

    std::vector<Recorded> list = recordedFiles(entries);
    // Each file is found by its identity under one of the names the journal gave it: the journal's
    // last entries may be lost to a power cut, the moves they describe not.
    for (Recorded& r : list) {
        for (const fs::path* name : {&r.origin, r.parking ? &*r.parking : nullptr, &r.destination})
            if (name && holds(files, *name, r.identity)) {
                r.at = *name;
                break;
            }
        r.settled = !r.at || *r.at == r.origin;
    }
    const auto heldByAnother = [&](const fs::path& name) {
        return std::any_of(list.begin(), list.end(), [&](const Recorded& o) { return !o.settled && o.at == name; });
    };

    std::set<fs::path> changed;
    for (bool moved = true; moved;) {
        moved = false;
        for (Recorded& r : list) {
            if (r.settled || !isFree(files, r.origin)) continue;
            const fs::path from = *r.at;
            try {
                moveBack(files, r, r.origin, changed);
                report.restored.push_back({from, r.origin});
            } catch (const std::exception& error) {
                r.failure = describe(error);
            }
            r.settled = true;
            moved = true;
        }
        if (moved) continue;
        // The files that are left wait for names that others of them hold (a swap or a cycle
        // interrupted after its final renames): one goes aside under a hidden name first.
        for (Recorded& r : list) {
            if (r.settled || r.movedAside || !heldByAnother(r.origin)) continue;
            r.movedAside = true;
            const fs::path aside = r.parking && *r.at != *r.parking ? *r.parking : parkedName(r.origin);
            try {
                moveBack(files, r, aside, changed);
            } catch (const std::exception& error) {
                r.failure = describe(error);
                r.settled = true;
            }
            moved = true;
            break;
        }
    }

    for (const Recorded& r : list) {
        if (!r.at) {
            report.lines.push_back(r.origin.string() + " · " + lostRecordingMessage);
        } else if (*r.at != r.origin) {
            const std::string why = r.failure.empty() ? takenMessage(r.origin) : r.failure;
            report.lines.push_back(r.at->string() + " → " + nameOf(r.origin) + " · " + why);
        }
    }
    // The journal goes only once the moves back are on the disk.
    for (const fs::path& folder : changed) files.syncFolder(folder);
}

}  // namespace

std::string invalidNameMessage(const std::string& name) { return "文件名无效或扩展名已改变：" + name; }

std::string sameTargetMessage(const std::string& name) { return "同一目录中有多个文件将改为「" + name + "」。"; }

std::string duplicateSourceMessage(const fs::path& source) { return "改名清单中有重复的原文件：" + source.string(); }

std::string occupiedMessage(const fs::path& occupant) { return "目录内已有同名文件：" + occupant.string(); }

std::string unreadableMessage(const fs::path& path) { return "无法读取原文件「" + path.string() + "」。"; }

std::string replacedMessage(const fs::path& path) {
    return "「" + nameOf(path) + "」已被替换、修改，或是符号链接。请重新导入原文件。";
}

std::string unsupportedMessage(const fs::path& origin) {
    return "「" + nameOf(origin) + "」所在磁盘不支持防覆盖的原地改名。请将录音移到本机磁盘（如 ext4）上再改名。";
}

std::string takenMessage(const fs::path& destination) { return "目标名称已被占用：" + destination.string(); }

std::map<fs::path, WaveFile> apply(const std::vector<FileRename>& renames,
                                   const std::function<void(std::int64_t)>& progress, FileSystem& fs,
                                   const StateFolder& state) {
    FinishedRename finished = applyUntilReported(renames, progress, fs, state);
    finished.reported();
    return std::move(finished.moved);
}

FinishedRename applyUntilReported(const std::vector<FileRename>& renames,
                                  const std::function<void(std::int64_t)>& progress, FileSystem& fs,
                                  const StateFolder& state) {
    return Transaction(renames, fs).run(progress, state);
}

}  // namespace quenvale::OriginalFileRenamer

namespace quenvale {

void FinishedRename::reported() noexcept { finishRecord(record_); }

void recovery::renameRecord(const std::vector<Json>& entries, FileSystem& fs, RecoveryReport& report) {
    OriginalFileRenamer::recoverJournal(entries, fs, report);
}

}  // namespace quenvale
