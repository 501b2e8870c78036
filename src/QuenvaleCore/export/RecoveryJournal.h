#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QuenvaleCore/export/FileSystem.h"
#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/support/Json.h"

namespace quenvale {

// The folder in which renames and exports record what they are doing to the user's files, so that
// the work of a process that died (a crash, kill -9, a power cut) can be undone at the next start.
struct StateFolder {
    std::filesystem::path path;

    // $XDG_STATE_HOME/quenvale when XDG_STATE_HOME holds an absolute path, else
    // ~/.local/state/quenvale (the home folder from HOME, or from the user database).
    static StateFolder standard();
};

// What the recovery of interrupted work did, and what it found done.
struct RecoveryReport {
    struct Move {
        std::filesystem::path from;  // where the recording lay
        std::filesystem::path to;    // where it is now

        bool operator==(const Move&) const = default;
    };

    // Recordings moved back to the names they had before an interrupted rename: from their new
    // name or a hidden temporary one.
    std::vector<Move> restored;
    // Renames that had ended, in a process that died before it told the user: each recording found
    // under its new name, from its old name.
    std::vector<Move> renamed;
    // An export that died while it moved its files to their final names: those it had published,
    // which stay, and the final names of those it had not, which were removed with its hidden folder.
    std::vector<std::filesystem::path> published;
    std::vector<std::filesystem::path> unpublished;
    // What an interrupted export left behind and the recovery removed: its hidden temporary
    // folders and unfinished copies under a final name.
    std::vector<std::filesystem::path> removed;
    // One line for each file the recovery could not put back or could not remove, in the form of
    // the rename rollback's lines: where the file lies, " → " and the name it should have got back
    // (where there is one), then " · " and why.
    std::vector<std::string> lines;

    // "" when there is no line; otherwise "上次中断的改名或导出未能完全恢复。\n部分文件需要核对：\n"
    // followed by the lines, one a line.
    std::string message() const;

    bool operator==(const RecoveryReport&) const = default;
};

// Undoes the work of renames, exports and saves that a process began and never ended: every
// recording of an interrupted rename goes back to its original name where that name is free
// (nothing is ever replaced, and a file is moved only while it still has the identity recorded for
// it); the hidden folder of an interrupted export, and a copy left unfinished under a final name,
// are removed while they are still the ones that export made. Files an export had already
// published stay, and the report names them with those it had not published. A rename that had
// ended but was never reported is reported. The hidden temporary of a save is removed without a
// word: a save that left it never replaced its file. Work that a live process still holds (this
// one or another) is left alone. A record is removed once it has been recovered, whatever the
// outcome for its files, and the report says what could not be done; a record that cannot be read
// stays, and its line comes again at the next start.
//
// The workspace model calls this once at start-up, in a background task, before anything is
// imported, opened, saved, renamed or exported. It blocks, and throws nothing but std::bad_alloc:
// every failure of the file system or of a record becomes a line of the report.
RecoveryReport recoverInterruptedWork(FileSystem& fs = FileSystem::posix(),
                                      const StateFolder& state = StateFolder::standard());

// One record of work in progress, kept in the state folder while the work lasts: a first entry
// that says what is intended, then one entry per step done. Each entry is one line with its own
// checksum, appended and fsync'd, so that a line torn by a power cut is ignored and the lines
// before it stand. The process holds a lock on the record while it lives; recovery skips locked
// records.
class Journal {
public:
    // Creates the record in `state` (the folder too, if missing) with `intent` as its first entry,
    // fsync'd with the folder before it returns. Throws QuenvaleError (journalFailedMessage).
    static Journal begin(FileSystem& fs, const StateFolder& state, const std::string& kind, const Json& intent);

    Journal(Journal&&) noexcept = default;
    Journal& operator=(Journal&&) noexcept = default;
    // Closes the record and releases the lock; an unfinished record stays for the recovery.
    ~Journal() = default;

    // Appends one entry and fsyncs it. Throws the file system's errors.
    void append(const Json& entry);
    // Removes the record. Throws the file system's errors; the record then stays.
    void finish();

    const std::filesystem::path& path() const { return path_; }

private:
    Journal(FileSystem& fs, std::filesystem::path path, FileHandle file, std::uint64_t size)
        : fs_(&fs), path_(std::move(path)), file_(std::move(file)), size_(size) {}

    FileSystem* fs_;
    std::filesystem::path path_;
    FileHandle file_;
    std::uint64_t size_;
};

// Removes the record, when there is one, and lets it go; one that cannot be removed stays for the
// recovery, which finds its work where the record's last entry says.
void finishRecord(std::optional<Journal>& journal) noexcept;

// "无法在「" + folder + "」中记录进行中的操作：" + the cause's description
std::string journalFailedMessage(const std::filesystem::path& folder, const std::exception& cause);

// Paths in a record: ASCII text, every byte outside printable ASCII and "%" written as %XX, so that
// names that are not valid UTF-8 survive the JSON. A bad escape is a DecodingError.
std::string journalText(const std::filesystem::path& path);
std::filesystem::path journalPath(const Json& value);

Json journalValue(const FileFingerprint& fingerprint);
FileFingerprint journalFingerprint(const Json& value);

// The record of one hidden temporary file that is made, then renamed over the file it replaces or
// removed (the workspace save's), kept from before the file exists until it is gone, so that the
// temporary of a process that died in between is removed at the next start, silently, while it is
// still the file that was made. It only spares the disk a leftover: a record that cannot be
// written does not stop the work, and no failure of it is thrown.
class TemporaryFileRecord {
public:
    TemporaryFileRecord(FileSystem& fs, const StateFolder& state, const std::filesystem::path& temporary) noexcept;
    // Notes the identity of the temporary just made through `file`.
    void made(FileHandle& file) noexcept;
    // The temporary has been renamed or removed: the record goes. Without this call it stays.
    void gone() noexcept;

private:
    std::optional<Journal> journal_;
};

// Each kind's own recovery of one record (its entries in order, the intent first), called by
// recoverInterruptedWork.
namespace recovery {
void renameRecord(const std::vector<Json>& entries, FileSystem& fs, RecoveryReport& report);
void exportRecord(const std::vector<Json>& entries, FileSystem& fs, RecoveryReport& report);
}  // namespace recovery

}  // namespace quenvale
