/*
 * Runs the renamer over folders of small recordings and checks that a batch either goes through or
 * leaves the files as they were. A FaultyFileSystem stands between the renamer and the disk: it
 * counts calls, logs renames, and can fail a chosen call or run a hook before it. The expected
 * state comes from a snapshot taken before the call, or from inodes, which follow a file through
 * its renames. The tests go from refusals and successful batches to failures at each step, then to
 * failures inside the rollback, where the error must tell where the recordings lie.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "QuenvaleCore/export/OriginalFileRenamer.h"
#include "QuenvaleCore/support/Text.h"
#include "QuenvaleCore/support/UUID.h"
#include "support/FaultyFileSystem.h"
#include "support/FolderSnapshot.h"
#include "support/Recordings.h"
#include "support/TempDir.h"
#include "support/ThrownMessage.h"
#include "support/WavBuilder.h"

namespace quenvale {
namespace {

namespace fs = std::filesystem;
using test::FaultyFileSystem;
using Op = FileSystem::Operation;
namespace Renamer = OriginalFileRenamer;

// Two byte sequences for one visible letter. Linux file systems usually keep them as different
// names, while the renamer is expected to treat them as the same.
const std::string composedE = "\xC3\xA9";     // é
const std::string decomposedE = "e\xCC\x81";  // e + combining acute

// A recording of its own length, so that every file of a test has other bytes.
WaveFile recording(const fs::path& path, std::uint64_t frames) {
    test::simpleWav(1, 8000, 16, frames).write(path);
    return WaveFile::open(path);
}

// A folder of recordings named as given, each imported.
struct Folder {
    test::TempDir dir;
    // Keyed by the name given, with the state at import; a later change on the disk does not reach
    // these values, which is how a test makes a stale recording.
    std::map<std::string, WaveFile> waves;

    explicit Folder(const std::vector<std::string>& names) {
        // The frame count goes up by one per file, 10, 11, 12 and so on, so no two recordings are
        // the same size.
        std::uint64_t frames = 10;
        for (const std::string& name : names) add(name, frames++);
    }
    void add(const std::string& name, std::uint64_t frames) {
        fs::create_directories((dir / name).parent_path());
        waves.emplace(name, recording(dir / name, frames));
    }
    fs::path operator/(const std::string& name) const { return dir / name; }
    FileRename to(const std::string& from, const std::string& name) const { return FileRename(waves.at(from), name); }
};

// Where every file of the folder lies, by inode.
std::map<ino_t, std::string> placesByInode(const fs::path& folder) {
    // A rename keeps the inode, so this shows which recording has which name after a swap, where a
    // list of names would look unchanged. Links and folders are left out.
    std::map<ino_t, std::string> out;
    for (const auto& [name, entry] : test::snapshot(folder))
        if (entry.type == 'f') out[entry.inode] = name;
    return out;
}

// Looks at the last part of each path, so that parked files in subfolders count too; rfind from
// position 0 matches at the start alone.
bool hasParkedName(const fs::path& folder) {
    for (const auto& [name, entry] : test::snapshot(folder))
        if (fs::path(name).filename().string().rfind(Renamer::parkedPrefix, 0) == 0) return true;
    return false;
}

// The renamer must find these faults before its first move: the message must fit, and neither a
// rename nor a report may have happened.
TEST(OriginalFileRenamer, RefusesBeforeAnythingMoves) {
    struct Case {
        std::string name;
        std::vector<std::string> files;
        std::vector<std::pair<std::string, std::string>> requests;
        std::function<void(Folder&)> meddle;  // after import
        std::function<std::string(const Folder&)> message;
    };
    // One byte above the 255 that Linux file systems commonly allow for a name.
    const std::string longName = std::string(252, 'n') + ".wav";  // 256 bytes
    // Names are compared without regard to case or composition, so x.wav and X.wav collide even
    // where the volume would hold both.
    const std::vector<Case> cases = {
        {"a hidden name", {"a.wav"}, {{"a.wav", ".b.wav"}}, {}, [](auto&) { return Renamer::invalidNameMessage(".b.wav"); }},
        {"a slash", {"a.wav"}, {{"a.wav", "x/b.wav"}}, {}, [](auto&) { return Renamer::invalidNameMessage("x/b.wav"); }},
        {"a colon", {"a.wav"}, {{"a.wav", "b:c.wav"}}, {}, [](auto&) { return Renamer::invalidNameMessage("b:c.wav"); }},
        {"256 bytes", {"a.wav"}, {{"a.wav", longName}}, {}, [&](auto&) { return Renamer::invalidNameMessage(longName); }},
        {"the extension's case changed", {"a.wav"}, {{"a.wav", "x.WAV"}}, {},
         [](auto&) { return Renamer::invalidNameMessage("x.WAV"); }},
        {"the extension dropped", {"a.wav"}, {{"a.wav", "x"}}, {}, [](auto&) { return Renamer::invalidNameMessage("x"); }},
        {"an extension added", {"take"}, {{"take", "take.wav"}}, {},
         [](auto&) { return Renamer::invalidNameMessage("take.wav"); }},
        {"two targets differing in case", {"a.wav", "b.wav"}, {{"a.wav", "x.wav"}, {"b.wav", "X.wav"}}, {},
         [](auto&) { return Renamer::sameTargetMessage("X.wav"); }},
        {"two targets differing in composition", {"a.wav", "b.wav"},
         {{"a.wav", composedE + ".wav"}, {"b.wav", decomposedE + ".wav"}}, {},
         [](auto&) { return Renamer::sameTargetMessage(decomposedE + ".wav"); }},
        {"the same file twice", {"a.wav"}, {{"a.wav", "x.wav"}, {"a.wav", "y.wav"}}, {},
         [](const Folder& f) { return Renamer::duplicateSourceMessage(f.waves.at("a.wav").url); }},
        {"a file that stays, in another case", {"a.wav", "stay.wav"}, {{"a.wav", "STAY.wav"}}, {},
         [](const Folder& f) { return Renamer::occupiedMessage(f / "stay.wav"); }},
        {"a file that stays, decomposed", {"a.wav", decomposedE + ".wav"}, {{"a.wav", composedE + ".wav"}}, {},
         [](const Folder& f) { return Renamer::occupiedMessage(f / (decomposedE + ".wav")); }},
        {"a folder of the target's name", {"a.wav"}, {{"a.wav", "x.wav"}},
         [](Folder& f) { fs::create_directory(f / "x.wav"); },
         [](const Folder& f) { return Renamer::occupiedMessage(f / "x.wav"); }},
        {"a dangling link of the target's name", {"a.wav"}, {{"a.wav", "x.wav"}},
         [](Folder& f) { fs::create_symlink(f / "gone.wav", f / "x.wav"); },
         [](const Folder& f) { return Renamer::occupiedMessage(f / "x.wav"); }},
        // Two occupants of one key, possible on a case-sensitive volume: the first in sorted order.
        {"two occupants of the target's key", {"a.wav", "b.wav", "B.wav"}, {{"a.wav", "b.wav"}, {"b.wav", "c.wav"}}, {},
         [](const Folder& f) { return Renamer::occupiedMessage(f / "B.wav"); }},
        {"a recording changed after import", {"a.wav"}, {{"a.wav", "x.wav"}},
         [](Folder& f) { test::touchFile(f / "a.wav"); },
         [](auto&) { return std::string("「a.wav」已被替换、修改，或是符号链接。请重新导入原文件。"); }},
        {"a recording replaced by a link to itself", {"a.wav"}, {{"a.wav", "x.wav"}},
         [](Folder& f) {
             // The link leads to the very inode that was imported, so a check that follows links
             // would find the right file; the link shows only when the name itself is looked at.
             fs::rename(f / "a.wav", f / "moved.bin");
             fs::create_symlink(f / "moved.bin", f / "a.wav");
         },
         [](auto&) { return std::string("「a.wav」已被替换、修改，或是符号链接。请重新导入原文件。"); }},
        {"a recording that is gone", {"a.wav"}, {{"a.wav", "x.wav"}}, [](Folder& f) { fs::remove(f / "a.wav"); },
         [](const Folder& f) { return "无法读取原文件「" + (f / "a.wav").string() + "」。"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder(c.files);
        if (c.meddle) c.meddle(folder);
        const test::FolderSnapshot before = test::snapshot(folder.dir.path());
        std::vector<FileRename> requests;
        for (const auto& [from, to] : c.requests) requests.push_back(folder.to(from, to));
        FaultyFileSystem files;
        int reports = 0;
        EXPECT_EQ(test::thrownMessage([&] { Renamer::apply(requests, [&](std::int64_t) { ++reports; }, files); }),
                  c.message(folder));
        // The snapshot alone could not tell a batch that was moved and put back from one that
        // never moved; the count can.
        EXPECT_EQ(files.calls(Op::renameNoReplace), 0);
        EXPECT_EQ(reports, 0);
        EXPECT_EQ(test::snapshot(folder.dir.path()), before);
    }
}

TEST(OriginalFileRenamer, RenamesSwapsChainsAndCaseChanges) {
    struct Case {
        std::string name;
        std::vector<std::string> files;
        std::vector<std::pair<std::string, std::string>> requests;
        int renameCalls;  // parks and final renames
    };
    // A recording is parked first when its present name stands in the way of a target in the
    // batch, its own included. In the chain that is b.wav alone: 1 park and 2 final renames make
    // 3. The swap and the three-cycle park all their files, 2 + 2 and 3 + 3; a case-only rename
    // goes by way of a parked name, 1 + 1.
    const std::vector<Case> cases = {
        {"one plain rename", {"a.wav", "other.wav"}, {{"a.wav", "b.wav"}}, 1},
        {"a swap parks both", {"a.wav", "b.wav"}, {{"a.wav", "b.wav"}, {"b.wav", "a.wav"}}, 4},
        {"a chain parks only the middle", {"a.wav", "b.wav"}, {{"a.wav", "b.wav"}, {"b.wav", "c.wav"}}, 3},
        {"a three-cycle", {"a.wav", "b.wav", "c.wav"}, {{"a.wav", "b.wav"}, {"b.wav", "c.wav"}, {"c.wav", "a.wav"}}, 6},
        {"a case-only rename", {"rain.wav"}, {{"rain.wav", "Rain.wav"}}, 2},
        {"a composition-only rename", {"caf" + decomposedE + ".wav"}, {{"caf" + decomposedE + ".wav", "CAF" + composedE + ".wav"}}, 2},
        {"the same names in two folders", {"one/a.wav", "two/b.wav"}, {{"one/a.wav", "x.wav"}, {"two/b.wav", "X.wav"}}, 2},
        {"a request to the present name is left out", {"a.wav", "b.wav"}, {{"a.wav", "a.wav"}, {"b.wav", "c.wav"}}, 1},
        {"a file without extension", {"take"}, {{"take", "take two"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder(c.files);
        const std::map<ino_t, std::string> before = placesByInode(folder.dir.path());
        std::vector<FileRename> requests;
        for (const auto& [from, to] : c.requests) requests.push_back(folder.to(from, to));
        FaultyFileSystem files;
        std::vector<std::int64_t> reports;
        const auto result = Renamer::apply(requests, [&](std::int64_t n) { reports.push_back(n); }, files);

        std::map<ino_t, std::string> expected = before;
        std::map<fs::path, WaveFile> expectedResult;
        std::vector<std::int64_t> expectedReports;
        for (const FileRename& r : requests) {
            // A request for the present name counts as no rename, so it appears in neither the
            // result nor the reports.
            if (r.source.url.filename() == r.name) continue;
            const fs::path target = r.source.url.parent_path() / r.name;
            expected[r.source.fingerprint.inode] = target.lexically_relative(folder.dir.path()).string();
            // Only the URL may change; the returned WaveFile keeps the fingerprint from import and
            // is filed under the old URL.
            WaveFile moved = r.source;
            moved.url = target;
            expectedResult.emplace(r.source.url, moved);
            // Reports count finished final renames from 1; parking is not reported, so a swap
            // reports 1, 2 for its four renames.
            expectedReports.push_back(static_cast<std::int64_t>(expectedReports.size() + 1));
        }
        EXPECT_EQ(placesByInode(folder.dir.path()), expected);
        EXPECT_EQ(result, expectedResult);
        EXPECT_EQ(reports, expectedReports);
        EXPECT_EQ(files.calls(Op::renameNoReplace), c.renameCalls);
        EXPECT_FALSE(hasParkedName(folder.dir.path()));
        // Every parked name has the documented form and keeps the file's extension.
        for (const auto& [from, to] : files.renames()) {
            const std::string name = to.filename().string();
            if (name.rfind(Renamer::parkedPrefix, 0) != 0) continue;
            const std::string rest = name.substr(std::string(Renamer::parkedPrefix).size());
            // 36 is the length of a UUID in text form, 32 hex digits and 4 hyphens; its letters
            // must be upper case.
            const std::string uuid = rest.substr(0, 36);
            EXPECT_TRUE(isUUIDText(uuid)) << name;
            EXPECT_TRUE(std::none_of(uuid.begin(), uuid.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; })) << name;
            // After the UUID come a dot and the extension; the files parked in these cases all
            // have one.
            EXPECT_EQ(rest.substr(36), "." + text::splitFileName(from.filename().string()).extension) << name;
        }
    }
}

TEST(OriginalFileRenamer, NothingToDoTouchesNothing) {
    Folder folder({"a.wav"});
    for (const std::vector<FileRename>& requests : {std::vector<FileRename>{}, std::vector<FileRename>{folder.to("a.wav", "a.wav")}}) {
        FaultyFileSystem files;
        int reports = 0;
        EXPECT_TRUE(Renamer::apply(requests, [&](std::int64_t) { ++reports; }, files).empty());
        // The counts cannot be negative, so a sum of 0 means that none of the three was called.
        EXPECT_EQ(files.calls(Op::lstat) + files.calls(Op::list) + files.calls(Op::renameNoReplace), 0);
        EXPECT_EQ(reports, 0);
    }
}

TEST(OriginalFileRenamer, ARenameFailureNamesTheVolumeOrThePlatformError) {
    struct Case {
        int error;
        std::function<std::string(const Folder&)> message;
    };
    // EINVAL, ENOSYS and EOPNOTSUPP are what a kernel or file system without the no-replace rename
    // may answer, so all three lead to the same advice about the volume. The others name their own
    // cause.
    const std::vector<Case> cases = {
        {EINVAL, [](auto&) { return std::string("「a.wav」所在磁盘不支持防覆盖的原地改名。请将录音移到本机磁盘（如 ext4）上再改名。"); }},
        {ENOSYS, [](auto&) { return std::string("「a.wav」所在磁盘不支持防覆盖的原地改名。请将录音移到本机磁盘（如 ext4）上再改名。"); }},
        {EOPNOTSUPP, [](auto&) { return std::string("「a.wav」所在磁盘不支持防覆盖的原地改名。请将录音移到本机磁盘（如 ext4）上再改名。"); }},
        {EEXIST, [](const Folder& f) { return "目标名称已被占用：" + (f / "b.wav").string(); }},
        {EXDEV, [](auto&) { return std::string("改名失败：a.wav → b.wav。不能在不同的磁盘之间移动文件。"); }},
        {EIO, [](auto&) { return std::string("改名失败：a.wav → b.wav。读写磁盘时发生输入输出错误。"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        Folder folder({"a.wav", "c.wav"});
        const test::FolderSnapshot before = test::snapshot(folder.dir.path());
        FaultyFileSystem files;
        files.fail(Op::renameNoReplace, 0, c.error);
        // Two requests, so that a call count of 1 below also shows that the batch stopped at its
        // first failure. An empty progress callback must be accepted.
        EXPECT_EQ(test::thrownMessage([&] { Renamer::apply({folder.to("a.wav", "b.wav"), folder.to("c.wav", "d.wav")}, {}, files); }),
                  c.message(folder));
        EXPECT_EQ(files.calls(Op::renameNoReplace), 1);  // nothing moved, so nothing to undo
        EXPECT_EQ(test::snapshot(folder.dir.path()), before);
    }
}

// A batch with a plain rename, a swap and a chain across two folders, so that failures land in
// parking, in final renames and at every position of the move log.
struct Batch {
    // Must be declared before requests, whose initializers use it. By the counts of the test
    // above, the plain rename takes 1 call, the swap 4 and the chain 3, so the batch makes 8
    // renames, 3 of them parks.
    Folder folder{{"p.wav", "one/a.wav", "one/b.wav", "two/x.wav", "two/y.wav"}};
    std::vector<FileRename> requests{folder.to("p.wav", "q.wav"),         folder.to("one/a.wav", "b.wav"),
                                     folder.to("one/b.wav", "a.wav"),     folder.to("two/x.wav", "y.wav"),
                                     folder.to("two/y.wav", "z.wav")};
};

// What a dry run of the batch calls.
int callsOfBatch(Op operation) {
    // The count comes from a run on a fresh folder without faults, so the tests below reach each
    // call even when the renamer's number of calls changes.
    Batch batch;
    FaultyFileSystem files;
    Renamer::apply(batch.requests, {}, files);
    return files.calls(operation);
}

// Fails the k-th call, for each k of a good run, and expects the folder exactly as before:
// whichever step breaks, the completed moves must be undone.
TEST(OriginalFileRenamer, EveryFailedRenameOrStatusIsRolledBack) {
    for (const Op operation : {Op::renameNoReplace, Op::lstat}) {
        const int total = callsOfBatch(operation);
        ASSERT_GT(total, 5);
        for (int k = 1; k <= total; ++k) {
            SCOPED_TRACE((operation == Op::lstat ? "lstat " : "rename ") + std::to_string(k));
            Batch batch;
            const test::FolderSnapshot before = test::snapshot(batch.folder.dir.path());
            FaultyFileSystem files;
            files.fail(operation, k, EIO);
            std::string expected;
            // The hook reads the log at the failing call, since the rollback adds renames of its
            // own afterwards.
            files.before(operation, k, [&] {
                if (operation == Op::renameNoReplace) {
                    const auto& [from, to] = files.renames().back();
                    expected = "改名失败：" + from.filename().string() + " → " + to.filename().string() +
                               "。读写磁盘时发生输入输出错误。";
                }
            });
            std::vector<std::int64_t> reports;
            const std::string message =
                test::thrownMessage([&] { Renamer::apply(batch.requests, [&](std::int64_t n) { reports.push_back(n); }, files); });
            // The journal looks at its own name once, after every request has been verified.
            const bool journalStatus = operation == Op::lstat && k == static_cast<int>(batch.requests.size()) + 1;
            // With 5 requests the sixth lstat is the journal's and has its own message; the other
            // failed lstats are reported as a recording that cannot be read.
            if (journalStatus) EXPECT_EQ(message.rfind("无法在「", 0), 0u) << message;
            else if (operation == Op::lstat) EXPECT_EQ(message.rfind("无法读取原文件「", 0), 0u) << message;
            else EXPECT_EQ(message, expected);
            EXPECT_EQ(test::snapshot(batch.folder.dir.path()), before);
            for (std::size_t i = 0; i < reports.size(); ++i) EXPECT_EQ(reports[i], static_cast<std::int64_t>(i + 1));
        }
    }
}

TEST(OriginalFileRenamer, EveryChangedFolderIsSyncedOnceAndItsFailureRollsBack) {
    {
        Batch batch;
        FaultyFileSystem files;
        Renamer::apply(batch.requests, {}, files);
        // The journal's folder when it is made, then the three folders of the batch.
        EXPECT_EQ(files.calls(Op::syncFolder), 1 + 3);
    }
    // Starts at 2 to pass over the sync of the journal's own folder.
    for (int k = 2; k <= 4; ++k) {
        SCOPED_TRACE("folder fsync " + std::to_string(k));
        Batch batch;
        const test::FolderSnapshot before = test::snapshot(batch.folder.dir.path());
        FaultyFileSystem files;
        files.fail(Op::syncFolder, k, EIO);
        std::vector<std::int64_t> reports;
        try {
            Renamer::apply(batch.requests, [&](std::int64_t n) { reports.push_back(n); }, files);
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::error_code(EIO, std::generic_category()));
        }
        // Every final rename was done and reported, then undone; the three folders are synced
        // again after the rollback.
        EXPECT_EQ(reports.size(), batch.requests.size());
        EXPECT_EQ(test::snapshot(batch.folder.dir.path()), before);
        // The k syncs up to the failing one, then 3 after the rollback: 5 for k = 2, 7 for k = 4.
        EXPECT_EQ(files.calls(Op::syncFolder), k + 3);
    }
}

// After a rollback that failed in part, `relocated` and the lines say where every recording is: each
// one is either back in its place or listed in `relocated` at its present URL, and exactly once on
// the disk.
void expectDiskMatches(const Batch& batch, const FileRenameFailure& failure, int files) {
    const std::map<ino_t, std::string> places = placesByInode(batch.folder.dir.path());
    // A recording that was lost or overwritten would lower the count.
    EXPECT_EQ(static_cast<int>(places.size()), files);
    for (const FileRename& r : batch.requests) {
        const auto found = places.find(r.source.fingerprint.inode);
        ASSERT_NE(found, places.end()) << r.source.url;
        const fs::path place = batch.folder.dir / found->second;
        const auto moved = failure.relocated.find(r.source.url);
        if (moved == failure.relocated.end()) {
            // A recording missing from `relocated` is claimed to be back, so it must lie at its
            // first URL.
            EXPECT_EQ(place, r.source.url);
        } else {
            EXPECT_EQ(place, moved->second.url);
            WaveFile expected = r.source;
            expected.url = place;
            EXPECT_EQ(moved->second, expected);
            // Its line starts with the path where it lies.
            EXPECT_NE(failure.message.find("\n" + place.string() + " → "), std::string::npos) << failure.message;
        }
    }
}

TEST(OriginalFileRenamer, AFailedRollbackTellsWhereEveryFileIs) {
    // The forward pass fails at its last rename; then each rename of the rollback fails in turn.
    const int forward = callsOfBatch(Op::renameNoReplace);
    // The last forward rename failed, so forward - 1 moves are left to undo: 7 for the 8 renames
    // of the batch.
    for (int k = 1; k < forward; ++k) {
        SCOPED_TRACE("rollback rename " + std::to_string(k));
        Batch batch;
        FaultyFileSystem files;
        // The rollback's calls go on in the same count, so its k-th rename is call forward + k.
        // ENOSPC differs from EIO so that the message shows which of the two failures it
        // describes.
        files.fail(Op::renameNoReplace, forward, EIO).fail(Op::renameNoReplace, forward + k, ENOSPC);
        std::string cause;
        std::string line;
        files.before(Op::renameNoReplace, forward, [&] {
            const auto& [from, to] = files.renames().back();
            cause = "改名失败：" + from.filename().string() + " → " + to.filename().string() + "。读写磁盘时发生输入输出错误。";
        });
        files.before(Op::renameNoReplace, forward + k, [&] {
            const auto& [from, to] = files.renames().back();
            line = from.string() + " → " + to.filename().string() + " · 改名失败：" + from.filename().string() + " → " +
                   to.filename().string() + "。磁盘空间不足。";
        });
        try {
            Renamer::apply(batch.requests, {}, files);
            ADD_FAILURE() << "no error";
        } catch (const FileRenameFailure& failure) {
            // The failed step is the first line; a file that could not go back may block an earlier
            // move back, which then has a line of its own.
            const std::string head = cause + "\n部分文件需要核对：\n";
            EXPECT_EQ(failure.message.substr(0, head.size() + line.size()), head + line);
            // n lines after the heading come with n + 1 line breaks: one after the cause, one
            // after the heading, n - 1 between the lines. Taking 1 off gives n.
            const auto lines = static_cast<std::size_t>(std::count(failure.message.begin(), failure.message.end(), '\n')) - 1;
            EXPECT_EQ(lines, failure.relocated.size());
            expectDiskMatches(batch, failure, 5);
        }
    }
}

TEST(OriginalFileRenamer, RollbackLeavesAnIntruderAndAnAlteredFileAlone) {
    struct Case {
        std::string name;
        std::function<void(const Folder&)> meddle;  // after the first two final renames
        std::function<std::string(const Folder&)> line;
        // Set where the moved file is still the one imported, so that its new URL can be used. An
        // altered or replaced file has its line in the message but no entry in `relocated`.
        bool relocated;
    };
    const std::vector<Case> cases = {
        {"an intruder at an original name",
         [](const Folder& f) { test::writeFile(f / "a.wav", Bytes{'i', 'n'}); },
         [](const Folder& f) {
             return (f / "b.wav").string() + " → a.wav · 目标名称已被占用：" + (f / "a.wav").string();
         },
         true},
        {"a moved file altered by another process",
         [](const Folder& f) {
             // Appending keeps the inode and changes the size, so the inode alone would not give
             // the change away.
             std::ofstream out(f / "b.wav", std::ios::binary | std::ios::app);
             out << "tail";
         },
         [](const Folder& f) {
             return (f / "b.wav").string() + " → a.wav · 「b.wav」已被替换、修改，或是符号链接。请重新导入原文件。";
         },
         false},
        {"a moved file replaced by a link",
         [](const Folder& f) {
             fs::rename(f / "b.wav", f / "kept.bin");
             fs::create_symlink(f / "kept.bin", f / "b.wav");
         },
         [](const Folder& f) {
             return (f / "b.wav").string() + " → a.wav · 「b.wav」已被替换、修改，或是符号链接。请重新导入原文件。";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Folder folder({"a.wav", "c.wav", "e.wav"});
        // No target is a present name, so nothing is parked: calls 1 and 2 are the renames of
        // a.wav and c.wav, and call 3, for e.wav, is the one that fails.
        const std::vector<FileRename> requests{folder.to("a.wav", "b.wav"), folder.to("c.wav", "d.wav"),
                                               folder.to("e.wav", "f.wav")};
        FaultyFileSystem files;
        // The hook runs before the third call, when b.wav and d.wav are in place; the failure then
        // sends the renamer into a rollback that meets the change.
        files.before(Op::renameNoReplace, 3, [&] { c.meddle(folder); }).fail(Op::renameNoReplace, 3, EIO);
        try {
            Renamer::apply(requests, {}, files);
            ADD_FAILURE() << "no error";
        } catch (const FileRenameFailure& failure) {
            // The whole message is compared, so one line means that the move of c.wav was undone
            // without complaint.
            EXPECT_EQ(failure.message, "改名失败：e.wav → f.wav。读写磁盘时发生输入输出错误。\n部分文件需要核对：\n" + c.line(folder));
            std::map<fs::path, WaveFile> expected;
            if (c.relocated) {
                WaveFile moved = folder.waves.at("a.wav");
                moved.url = folder / "b.wav";
                expected.emplace(folder.waves.at("a.wav").url, moved);
            }
            EXPECT_EQ(failure.relocated, expected);
        }
        // The other files are back; nothing of the intruder or the altered file was moved.
        EXPECT_TRUE(fs::exists(folder / "c.wav"));
        EXPECT_TRUE(fs::exists(folder / "e.wav"));
        EXPECT_FALSE(fs::exists(folder / "d.wav"));
        // symlink_status looks at the name itself, so the link case counts whatever the link leads
        // to.
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder / "b.wav")));
        if (c.relocated) {
            // The intruder's two bytes are still there, so the attempt to put the recording back
            // did not overwrite them.
            EXPECT_EQ(test::readFile(folder / "a.wav"), (Bytes{'i', 'n'}));
        }
    }
}

}  // namespace
}  // namespace quenvale
