#include "QuenvaleCore/export/OriginalFileRenamer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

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

class Transaction {
public:
    Transaction(const std::vector<FileRename>& renames, FileSystem& files) : files_(files) { validate(renames); }

    std::map<fs::path, WaveFile> run(const std::function<void(std::int64_t)>& progress) {
        if (entries_.empty()) return {};
        checkFolders();
        try {
            park();
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                move(i, entries_[i].target);
                if (progress) progress(static_cast<std::int64_t>(i + 1));
            }
        } catch (...) {
            rollBack(std::current_exception());
        }
        std::map<fs::path, WaveFile> result;
        for (const Entry& entry : entries_) result.emplace(entry.source->url, relocatedCopy(entry));
        return result;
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
            entries_.push_back(Entry{&rename.source, folder / rename.name, url});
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

    void park() {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            const fs::path& url = entries_[i].source->url;
            if (!folders_.at(url.parent_path()).parkKeys.count(text::nameKey(nameOf(url)))) continue;
            const std::string extension = text::splitFileName(nameOf(url)).extension;
            move(i, url.parent_path() / (parkedPrefix + makeUUID() + "." + extension));
        }
    }

    // One logged move, with the identity checked on both sides of it.
    void move(std::size_t index, const fs::path& to) {
        Entry& entry = entries_[index];
        verify(files_, entry.current, *entry.source);
        moveExclusively(files_, entry.current, to);
        log_.push_back(Move{index, entry.current, to});
        entry.current = to;
        verify(files_, to, *entry.source);
    }

    [[noreturn]] void rollBack(const std::exception_ptr& cause) {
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
            } catch (const std::exception& error) {
                lines.push_back(move->to.string() + " → " + nameOf(move->from) + " · " + describe(error));
            }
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
};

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
                                   const std::function<void(std::int64_t)>& progress, FileSystem& fs) {
    return Transaction(renames, fs).run(progress);
}

}  // namespace quenvale::OriginalFileRenamer
