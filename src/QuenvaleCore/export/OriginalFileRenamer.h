#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "QuenvaleCore/export/FileSystem.h"
#include "QuenvaleCore/export/RecoveryJournal.h"
#include "QuenvaleCore/recording/WaveFile.h"

namespace quenvale {

// One requested rename of a recording's own file, inside its own folder.
struct FileRename {
    WaveFile source;   // where the file lies now (`url`) and the identity it must still have
    std::string name;  // the new last path component, extension included

    FileRename(WaveFile source, std::string name) : source(std::move(source)), name(std::move(name)) {}
};

// A failed transaction whose rollback failed in part: the files are not all back in place.
class FileRenameFailure : public std::exception {
public:
    FileRenameFailure(std::string message, std::map<std::filesystem::path, WaveFile> relocated)
        : message(std::move(message)), relocated(std::move(relocated)) {}

    const char* what() const noexcept override { return message.c_str(); }

    // The cause, then one line for every file the rollback could not put back.
    std::string message;
    // Each recording found, and verified, somewhere other than its place before the transaction:
    // its former URL mapped to the recording with `url` set to where the file lies now.
    std::map<std::filesystem::path, WaveFile> relocated;
};

// A transaction that ended with every file under its new name. Its record stays in the state folder,
// saying so, until reported(): a process that dies before it has told the user leaves the next
// start's recovery the renames to tell.
class FinishedRename {
public:
    FinishedRename(std::map<std::filesystem::path, WaveFile> moved, std::optional<Journal> record)
        : moved(std::move(moved)), record_(std::move(record)) {}

    // As apply() returns it.
    std::map<std::filesystem::path, WaveFile> moved;

    // The user has been told: the record goes. One that cannot be removed is told again at the
    // next start, which does no harm.
    void reported() noexcept;

private:
    std::optional<Journal> record_;
};

namespace OriginalFileRenamer {

inline constexpr const char* parkedPrefix = ".Quenvale-rename-";
// The recovery's reason for a recording of an interrupted rename that is under none of its names.
inline constexpr const char* lostRecordingMessage = "找不到这个录音：原名称、临时名称和新名称下都没有它。";

// "文件名无效或扩展名已改变：" + name
std::string invalidNameMessage(const std::string& name);
// "同一目录中有多个文件将改为「" + name + "」。"
std::string sameTargetMessage(const std::string& name);
// "改名清单中有重复的原文件：" + path
std::string duplicateSourceMessage(const std::filesystem::path& source);
// "目录内已有同名文件：" + path
std::string occupiedMessage(const std::filesystem::path& occupant);
// "无法读取原文件「" + path + "」。"
std::string unreadableMessage(const std::filesystem::path& path);
// "「" + name + "」已被替换、修改，或是符号链接。请重新导入原文件。"
std::string replacedMessage(const std::filesystem::path& path);
// The volume of `origin` cannot rename without replacing.
std::string unsupportedMessage(const std::filesystem::path& origin);
// "目标名称已被占用：" + path
std::string takenMessage(const std::filesystem::path& destination);

// Renames every requested file in its folder as one transaction: every file gets its new name, or
// every file moved is moved back. No existing file is replaced, no symbolic link followed, and every
// file is checked against its imported identity before and after each move. Returns the former URL
// of every renamed recording mapped to the recording at its new URL; requests to the present name
// are left out. `progress` receives the number of final renames done after each one.
//
// From before the first move until the transaction or its rollback has ended, a journal in `state`
// records what it does, so that recoverInterruptedWork() can put every file back after the process
// died part way; every folder that changed is fsync'd once at the end, also after a rollback, and a
// failing folder fsync fails the transaction (its renames are rolled back).
//
// Throws QuenvaleError (nothing moved, or everything moved back; journalFailedMessage when the
// journal cannot be written, before anything moves), the folder listing's own error, or
// FileRenameFailure when some files could not be moved back.
std::map<std::filesystem::path, WaveFile> apply(const std::vector<FileRename>& renames,
                                                const std::function<void(std::int64_t)>& progress = {},
                                                FileSystem& fs = FileSystem::posix(),
                                                const StateFolder& state = StateFolder::standard());
// The same, keeping the record of the ended transaction until the caller has reported it.
FinishedRename applyUntilReported(const std::vector<FileRename>& renames,
                                  const std::function<void(std::int64_t)>& progress = {},
                                  FileSystem& fs = FileSystem::posix(),
                                  const StateFolder& state = StateFolder::standard());

}  // namespace OriginalFileRenamer
}  // namespace quenvale
