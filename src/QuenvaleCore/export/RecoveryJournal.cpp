#include "QuenvaleCore/export/RecoveryJournal.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <system_error>

#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/UUID.h"

namespace quenvale {

namespace fs = std::filesystem;

namespace {

constexpr const char* recordExtension = ".journal";
// A record is read whole; one of a rename of every recording a workspace can hold stays far below.
constexpr std::uint64_t recordLimit = 256ull * 1024 * 1024;

bool isGeneric(const std::system_error& error, int code) {
    return error.code().category() == std::generic_category() && error.code().value() == code;
}

std::uint64_t checksum(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001b3ull;
    return hash;
}

// One entry as it is stored: 16 hexadecimal digits of the text's checksum, a space, the JSON text
// and a line break.
std::string encodedLine(const Json& entry) {
    const std::string text = entry.dump();
    char digits[16];
    const std::uint64_t sum = checksum(text);
    for (int i = 0; i < 16; ++i) digits[i] = "0123456789abcdef"[(sum >> (60 - 4 * i)) & 0xF];
    return std::string(digits, 16) + " " + text + "\n";
}

// The entries up to the first one that is incomplete or damaged; a power cut can tear only the last.
std::vector<Json> decodedLines(std::string_view data) {
    std::vector<Json> entries;
    while (!data.empty()) {
        const std::size_t end = data.find('\n');
        if (end == std::string_view::npos || end < 18 || data[16] != ' ') break;
        std::uint64_t sum = 0;
        const auto [rest, error] = std::from_chars(data.data(), data.data() + 16, sum, 16);
        if (error != std::errc() || rest != data.data() + 16) break;
        const std::string_view text = data.substr(17, end - 17);
        if (checksum(text) != sum) break;
        entries.push_back(json::parse(text));
        data.remove_prefix(end + 1);
    }
    return entries;
}

std::vector<Json> readEntries(FileHandle& file) {
    const struct stat st = file.status();
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > recordLimit) throw DecodingError("recovery record too large");
    std::string data(static_cast<std::size_t>(size), '\0');
    const std::size_t n =
        file.readAvailable(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(data.data()), data.size()), 0);
    data.resize(n);
    return decodedLines(data);
}

// The folder and, where they are missing, the folders above it.
void makeFolders(FileSystem& files, const fs::path& folder) {
    try {
        files.makeDirectory(folder);
    } catch (const std::system_error& error) {
        if (isGeneric(error, EEXIST)) return;
        if (!isGeneric(error, ENOENT) || folder.parent_path() == folder) throw;
        makeFolders(files, folder.parent_path());
        try {
            files.makeDirectory(folder);
        } catch (const std::system_error& again) {
            if (!isGeneric(again, EEXIST)) throw;
        }
    }
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

constexpr const char* temporaryKind = "temporary";

// A temporary is still the one that was made while its name (which holds a UUID chosen just before
// the record named it) leads to a regular file with the inode the record noted, or to any regular
// file when the process died before it could note one.
void recoverTemporary(const std::vector<Json>& entries, FileSystem& files, RecoveryReport& report) {
    const fs::path path = journalPath(json::require(entries.front(), "path"));
    std::optional<std::pair<std::uint64_t, std::uint64_t>> identity;
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (const Json* device = json::optional(entries[i], "device"))
            identity.emplace(json::integer<std::uint64_t>(*device), json::requireInteger<std::uint64_t>(entries[i], "inode"));
    try {
        const struct stat st = files.lstat(path);
        if (!S_ISREG(st.st_mode)) return;
        if (identity && (static_cast<std::uint64_t>(st.st_dev) != identity->first ||
                         static_cast<std::uint64_t>(st.st_ino) != identity->second))
            return;
        files.unlink(path);
    } catch (const std::system_error& error) {
        if (!isGeneric(error, ENOENT)) report.lines.push_back(path.string() + " · " + describe(error));
    }
}

void recoverRecord(FileSystem& files, const fs::path& path, RecoveryReport& report, bool& removedAny) {
    FileHandle file = FileHandle::openRead(files, path);
    if (!file.tryLock()) return;  // a live process is still at work
    // Another recovery may have finished this record and removed it between our open and our lock.
    const struct stat held = file.status();
    struct stat named {};
    try {
        named = files.lstat(path);
    } catch (const std::system_error& error) {
        if (isGeneric(error, ENOENT)) return;
        throw;
    }
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) return;

    // A record without a complete first entry was left by a process that died before any work
    // began, or belongs to one that has not taken its lock yet; that one finds its record gone,
    // or locked, and gives up before it begins.
    const std::vector<Json> entries = readEntries(file);
    if (!entries.empty()) {
        const std::string kind = json::requireString(entries.front(), "kind");
        if (kind == "rename") recovery::renameRecord(entries, files, report);
        else if (kind == "export") recovery::exportRecord(entries, files, report);
        else if (kind == temporaryKind) recoverTemporary(entries, files, report);
        else throw DecodingError("unknown kind of recovery record");
    }
    files.unlink(path);
    removedAny = true;
}

}  // namespace

StateFolder StateFolder::standard() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') return {fs::path(state) / "quenvale"};
    return {fs::path(homeFolder()) / ".local" / "state" / "quenvale"};
}

std::string RecoveryReport::message() const {
    if (lines.empty()) return "";
    std::string out = "上次中断的改名或导出未能完全恢复。\n部分文件需要核对：";
    for (const std::string& line : lines) out += "\n" + line;
    return out;
}

void finishRecord(std::optional<Journal>& journal) noexcept {
    if (!journal) return;
    try {
        journal->finish();
    } catch (...) {
    }
    journal.reset();
}

std::string journalFailedMessage(const fs::path& folder, const std::exception& cause) {
    return "无法在「" + folder.string() + "」中记录进行中的操作：" + describe(cause);
}

std::string journalText(const fs::path& path) {
    std::string out;
    for (const char c : path.native()) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '%') {
            out += '%';
            out += "0123456789ABCDEF"[byte >> 4];
            out += "0123456789ABCDEF"[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

fs::path journalPath(const Json& value) {
    const std::string text = json::string(value, "path");
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        std::uint8_t byte = 0;
        const auto [rest, error] = i + 2 < text.size() ? std::from_chars(text.data() + i + 1, text.data() + i + 3, byte, 16)
                                                       : std::from_chars_result{nullptr, std::errc::invalid_argument};
        if (error != std::errc() || rest != text.data() + i + 3) throw DecodingError("path: bad escape");
        out += static_cast<char>(byte);
        i += 2;
    }
    return fs::path(out);
}

Json journalValue(const FileFingerprint& f) {
    return Json{{"size", f.size},
                {"device", f.device},
                {"inode", f.inode},
                {"modifiedSeconds", f.modifiedSeconds},
                {"modifiedNanoseconds", f.modifiedNanoseconds}};
}

FileFingerprint journalFingerprint(const Json& value) {
    json::object(value, "fingerprint");
    return FileFingerprint(json::requireInteger<std::uint64_t>(value, "size"),
                           json::requireInteger<std::uint64_t>(value, "device"),
                           json::requireInteger<std::uint64_t>(value, "inode"),
                           json::requireInteger<std::int64_t>(value, "modifiedSeconds"),
                           json::requireInteger<std::int64_t>(value, "modifiedNanoseconds"));
}

Journal Journal::begin(FileSystem& files, const StateFolder& state, const std::string& kind, const Json& intent) {
    const fs::path path = state.path / (kind + "-" + makeUUID() + recordExtension);
    std::optional<FileHandle> created;
    try {
        makeFolders(files, state.path);
        FileHandle file = FileHandle::create(files, path, 0600);
        created.emplace(std::move(file));
        // A recovery that opened the record before the lock was taken may hold the lock, or may
        // have removed the record as one without work behind it: then this work cannot go ahead
        // unguarded.
        if (!created->tryLock()) throw std::system_error(EWOULDBLOCK, std::generic_category());
        const struct stat held = created->status();
        const struct stat named = files.lstat(path);
        if (held.st_dev != named.st_dev || held.st_ino != named.st_ino)
            throw std::system_error(ENOENT, std::generic_category());
        const std::string line = encodedLine(intent);
        created->writeAll(ByteView(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), 0);
        created->sync();
        files.syncFolder(state.path);
        return Journal(files, path, std::move(*created), line.size());
    } catch (const std::exception& error) {
        if (created) {
            try {
                files.unlink(path);
            } catch (...) {
                // A record without work behind it; the recovery removes it when it finds it.
            }
        }
        throw QuenvaleError(journalFailedMessage(state.path, error));
    }
}

void Journal::append(const Json& entry) {
    const std::string line = encodedLine(entry);
    file_.writeAll(ByteView(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), size_);
    size_ += line.size();
    file_.sync();
}

void Journal::finish() {
    fs_->unlink(path_);
    file_.close();
}

TemporaryFileRecord::TemporaryFileRecord(FileSystem& files, const StateFolder& state, const fs::path& temporary) noexcept {
    try {
        journal_.emplace(Journal::begin(files, state, temporaryKind, Json{{"kind", temporaryKind}, {"path", journalText(temporary)}}));
    } catch (...) {
        // Without a record a crash may leave the temporary behind; the work itself is not at risk.
    }
}

void TemporaryFileRecord::made(FileHandle& file) noexcept {
    if (!journal_) return;
    try {
        const FileFingerprint made = FileFingerprint::fromStat(file.status());
        journal_->append(Json{{"device", made.device}, {"inode", made.inode}});
    } catch (...) {
        // The recovery then knows the temporary by its name alone.
    }
}

void TemporaryFileRecord::gone() noexcept { finishRecord(journal_); }

RecoveryReport recoverInterruptedWork(FileSystem& files, const StateFolder& state) {
    RecoveryReport report;
    std::vector<std::string> names;
    try {
        names = files.list(state.path);
    } catch (const std::system_error& error) {
        if (!isGeneric(error, ENOENT)) report.lines.push_back(state.path.string() + " · " + describe(error));
        return report;
    }
    std::sort(names.begin(), names.end());
    bool removedAny = false;
    for (const std::string& name : names) {
        if (!name.ends_with(recordExtension)) continue;
        const fs::path path = state.path / name;
        try {
            recoverRecord(files, path, report, removedAny);
        } catch (const std::exception& error) {
            report.lines.push_back(path.string() + " · " + describe(error));
        }
    }
    if (removedAny) {
        try {
            files.syncFolder(state.path);
        } catch (...) {
            // A record that comes back after a power cut is recovered again, and finds its work done.
        }
    }
    return report;
}

}  // namespace quenvale
