#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "ExportTestKit.h"
#include "QuenvaleCore/export/OriginalFileRenamer.h"
#include "QuenvaleCore/export/RecoveryJournal.h"
#include "QuenvaleCore/export/WaveExporter.h"
#include "support/CrashRun.h"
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

constexpr Op everyOperation[] = {
    Op::list,   Op::makeDirectory, Op::createExclusive, Op::openRead, Op::openReadWrite, Op::read,
    Op::write,  Op::copyRange,     Op::truncate,        Op::sync,     Op::renameNoReplace, Op::link,
    Op::unlink, Op::removeTree,    Op::lstat,           Op::fstat,    Op::syncFolder,      Op::startWriteback,
    Op::lock,   Op::syncFiles,     Op::renameReplacing,
};

// Holds no journal: what a recovery leaves in the state folder once it is done.
bool isEmptyFolder(const fs::path& folder) { return !fs::exists(folder) || fs::is_empty(folder); }

// Tests the last component of the relative path only: one/.Quenvale-x counts, while
// .Quenvale-x/a.wav is found through the entry of its folder.
bool hasHiddenName(const test::FolderSnapshot& snapshot) {
    for (const auto& [name, entry] : snapshot)
        if (fs::path(name).filename().string().rfind(".Quenvale-", 0) == 0) return true;
    return false;
}

// ---- renames -------------------------------------------------------------------------------------

struct RenameScenario {
    // Shown in the failure trace only.
    std::string name;
    // Paths relative to the fixture's folder; a parent such as one/ is created with the file.
    std::vector<std::string> files;
    // The first is a path out of files, the second a bare name: the recording stays in its own
    // folder, so {"one/a.wav", "b.wav"} ends at one/b.wav.
    std::vector<std::pair<std::string, std::string>> requests;
};

// In the swap and in the cycle every target name is still held by another file of the batch, so no
// order of direct renames that refuse to replace could succeed. In the chain b.wav must leave
// before a.wav takes its name. keep.wav is in no request and must come through untouched.
const std::vector<RenameScenario> renameScenarios = {
    {"a swap and a rename", {"a.wav", "b.wav", "c.wav"}, {{"a.wav", "b.wav"}, {"b.wav", "a.wav"}, {"c.wav", "d.wav"}}},
    {"a chain", {"a.wav", "b.wav", "keep.wav"}, {{"a.wav", "b.wav"}, {"b.wav", "c.wav"}}},
    {"a case change", {"rain.wav"}, {{"rain.wav", "Rain.wav"}}},
    {"a cycle of three and a rename in another folder", {"one/a.wav", "one/b.wav", "one/c.wav", "two/x.wav"},
     {{"one/a.wav", "b.wav"}, {"one/b.wav", "c.wav"}, {"one/c.wav", "a.wav"}, {"two/x.wav", "y.wav"}}},
};

// Recordings of their own lengths in a folder, and a state folder that does not exist yet.
struct RenameFixture {
    // Must stay the first member: files and state are built from it, and being destroyed last it
    // outlives what refers to paths inside it.
    test::TempDir dir;
    fs::path files = dir / "files";
    StateFolder state{dir / "state" / "quenvale"};
    // Keyed by the name in the scenario and opened before any rename, so the fingerprints describe
    // the recordings as they were at the start.
    std::map<std::string, WaveFile> waves;
    std::vector<FileRename> requests;

    explicit RenameFixture(const RenameScenario& scenario) {
        // Counts up from 10, so a.wav, b.wav and c.wav get 10, 11 and 12 frames. Two recordings
        // that end under each other's names therefore differ in content too.
        std::uint64_t frames = 10;
        for (const std::string& name : scenario.files) {
            fs::create_directories((files / name).parent_path());
            test::simpleWav(1, 8000, 16, frames++).write(files / name);
            waves.emplace(name, WaveFile::open(files / name));
        }
        // A request for a file the scenario does not create makes at() throw here, before the work
        // under test starts.
        for (const auto& [from, to] : scenario.requests) requests.emplace_back(waves.at(from), to);
    }

    // Hands over the fixture's own state folder, because the recovery is later pointed at the same
    // one to find the journal.
    void apply(FileSystem& fs) const { Renamer::apply(requests, {}, fs, state); }

    // Every request from its file's name to its new one, in request order.
    std::vector<RecoveryReport::Move> moves() const {
        std::vector<RecoveryReport::Move> out;
        for (const FileRename& r : requests) out.push_back({r.source.url, r.source.url.parent_path() / r.name});
        return out;
    }

    // The folder once every request is done: the same files under their new names.
    test::FolderSnapshot renamed(const test::FolderSnapshot& before) const {
        test::FolderSnapshot after = before;
        // Old names go in a pass of their own. For the swap, a single loop would store a.wav's
        // entry under b.wav and then erase b.wav as the next request's old name, losing it.
        for (const FileRename& r : requests) after.erase(r.source.url.lexically_relative(files).string());
        // Entries are taken from before, not from after, whose old names are already gone and
        // whose new ones may belong to another recording.
        for (const FileRename& r : requests)
            after[(r.source.url.parent_path() / r.name).lexically_relative(files).string()] =
                before.at(r.source.url.lexically_relative(files).string());
        return after;
    }
};

TEST(CrashRecovery, ARenameKilledBeforeAnyCallIsUndoneAtTheNextStart) {
    for (const RenameScenario& scenario : renameScenarios) {
        const int calls = test::callsOf([&](FileSystem& fs) { RenameFixture(scenario).apply(fs); });
        ASSERT_GT(calls, 5) << scenario.name;
        for (int k = 1; k <= calls; ++k) {
            SCOPED_TRACE(scenario.name + ", killed before call " + std::to_string(k));
            const RenameFixture fixture(scenario);
            const test::FolderSnapshot before = test::snapshot(fixture.files);
            const test::FolderSnapshot after = fixture.renamed(before);
            ASSERT_TRUE(test::killedBeforeCall(k, [&](FileSystem& fs) { fixture.apply(fs); }));

            const RecoveryReport report = recoverInterruptedWork(FileSystem::posix(), fixture.state);
            const test::FolderSnapshot now = test::snapshot(fixture.files);
            // Every recording under its old name, or (once the journal said the work had ended)
            // every one under its new name; each with its own bytes and inode, nothing hidden.
            EXPECT_TRUE(now == before || now == after) << "files now: " << testing::PrintToString(now);
            EXPECT_TRUE(report.lines.empty()) << report.message();
            if (now == before) {
                for (const RecoveryReport::Move& r : report.restored) EXPECT_TRUE(before.count(r.to.lexically_relative(fixture.files).string()));
                EXPECT_TRUE(report.renamed.empty());
            } else {
                // Killed once the journal said so, before it was removed: the rename was never
                // reported, and the recovery tells every file's new name.
                EXPECT_TRUE(report.restored.empty());
                EXPECT_EQ(report.renamed, fixture.moves());
            }
            EXPECT_TRUE(isEmptyFolder(fixture.state.path));
        }
    }
}

TEST(CrashRecovery, WhatCannotBePutBackIsReportedWithWhereItLies) {
    struct Case {
        std::string name;
        std::function<void(const RenameFixture&)> meddle;  // after the crash, before the recovery
        std::function<std::vector<std::string>(const RenameFixture&)> lines;
    };
    const std::vector<Case> cases = {
        {"an original name taken meanwhile",
         [](const RenameFixture& f) { test::writeFile(f.files / "a.wav", Bytes{'n', 'e', 'w'}); },
         [](const RenameFixture& f) {
             return std::vector<std::string>{(f.files / "x.wav").string() + " → a.wav · 目标名称已被占用：" +
                                             (f.files / "a.wav").string()};
         }},
        {"a recording deleted meanwhile", [](const RenameFixture& f) { fs::remove(f.files / "x.wav"); },
         [](const RenameFixture& f) {
             return std::vector<std::string>{(f.files / "a.wav").string() +
                                             " · 找不到这个录音：原名称、临时名称和新名称下都没有它。"};
         }},
        {"a recording changed meanwhile", [](const RenameFixture& f) { test::touchFile(f.files / "x.wav"); },
         [](const RenameFixture& f) {
             return std::vector<std::string>{(f.files / "a.wav").string() +
                                             " · 找不到这个录音：原名称、临时名称和新名称下都没有它。"};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenameFixture fixture(RenameScenario{"", {"a.wav", "b.wav"}, {{"a.wav", "x.wav"}, {"b.wav", "y.wav"}}});
        // Killed once both final renames are done, before the folder's fsync and the journal's end.
        ASSERT_TRUE(test::killedBefore(Op::syncFolder, 2, [&](FileSystem& fs) { fixture.apply(fs); }));
        c.meddle(fixture);
        const RecoveryReport report = recoverInterruptedWork(FileSystem::posix(), fixture.state);
        EXPECT_EQ(report.lines, c.lines(fixture));
        EXPECT_EQ(report.message(), "上次中断的改名或导出未能完全恢复。\n部分文件需要核对：\n" + c.lines(fixture).front());
        // The other recording is back.
        EXPECT_EQ(report.restored, (std::vector<RecoveryReport::Move>{{fixture.files / "y.wav", fixture.files / "b.wav"}}));
        EXPECT_EQ(FileFingerprint::fromStat([&] {
                      struct stat st {};
                      ::lstat((fixture.files / "b.wav").c_str(), &st);
                      return st;
                  }()),
                  fixture.waves.at("b.wav").fingerprint);
        EXPECT_TRUE(isEmptyFolder(fixture.state.path));
    }
}

TEST(CrashRecovery, RecoveryLeavesWorkInProgressAndRecordsItCannotReadAlone) {
    test::TempDir dir;
    const StateFolder state{dir / "state"};
    // Work of a live process: its journal is locked.
    Journal live = Journal::begin(FileSystem::posix(), state, "rename", Json{{"kind", "rename"}, {"files", Json::array()}});
    // A record of a process that died, which does not say what it renamed.
    fs::path damaged;
    {
        // Leaving this block without finish() keeps the record on disk but gives up its lock,
        // which is how the recovery finds the work of a dead process. The entry has a kind but no
        // files.
        const Journal dead = Journal::begin(FileSystem::posix(), state, "rename", Json{{"kind", "rename"}});
        damaged = dead.path();
    }
    // Taken with both journals in place, the locked one and the damaged one.
    const test::FolderSnapshot before = test::snapshot(state.path);

    // Run twice, because the first recovery must not use up the record it cannot read: the second
    // has to report the same line again.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first start" : "next start");
        const RecoveryReport report = recoverInterruptedWork(FileSystem::posix(), state);
        // One line only: the locked journal is passed over without a word.
        EXPECT_EQ(report.lines, (std::vector<std::string>{damaged.string() + " · 数据格式不正确，无法读取。"}));
        EXPECT_EQ(test::snapshot(state.path), before);
    }
    // A record whose process died before it wrote the first entry: nothing was begun under it.
    test::writeFile(state.path / "export-unwritten.journal", Bytes{'0', '1'});
    (void)recoverInterruptedWork(FileSystem::posix(), state);
    // Two bytes are no complete entry, so this record is deleted, while the damaged one above,
    // which has an entry, is kept.
    EXPECT_FALSE(fs::exists(state.path / "export-unwritten.journal"));
    live.finish();
    // finish() removed the live journal, so the damaged record is the one entry left.
    EXPECT_EQ(test::snapshot(state.path).size(), 1u);
    // Nothing to recover: no state folder at all.
    EXPECT_EQ(recoverInterruptedWork(FileSystem::posix(), StateFolder{dir / "none"}), RecoveryReport{});
}

TEST(CrashRecovery, TheStateFolderFollowsTheEnvironment) {
    struct Case {
        // Null means that the variable is unset for the case.
        const char* stateHome;
        const char* home;
        std::string expected;
    };
    // A relative XDG_STATE_HOME is not resolved against the working directory; the path under HOME
    // is used instead.
    const std::vector<Case> cases = {
        {"/var/state", "/home/u", "/var/state/quenvale"},
        {nullptr, "/home/u", "/home/u/.local/state/quenvale"},
        {"relative/state", "/home/u", "/home/u/.local/state/quenvale"},
        {"", "/home/u", "/home/u/.local/state/quenvale"},
    };
    // Copied into strings before the loop, since setenv may invalidate the pointer that getenv
    // returned. The environment belongs to the whole process, so both values are put back at the
    // end for the tests that follow.
    const std::string savedState = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stateHome ? c.stateHome : "(unset)");
        if (c.stateHome) ::setenv("XDG_STATE_HOME", c.stateHome, 1);
        else ::unsetenv("XDG_STATE_HOME");
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(StateFolder::standard().path, fs::path(c.expected));
    }
    ::setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    ::setenv("HOME", savedHome.c_str(), 1);
}

TEST(CrashRecovery, AJournalThatCannotBeWrittenStopsTheWorkBeforeAnythingMoves) {
    test::TempDir dir;
    test::writeFile(dir / "state", Bytes{});  // a file where the folder should be
    // The parent of this path is a regular file, so creating the folder fails with ENOTDIR, the
    // error whose description ends the expected message.
    const StateFolder state{dir / "state" / "quenvale"};
    const std::string message =
        "无法在「" + state.path.string() + "」中记录进行中的操作：" + describe(std::system_error(ENOTDIR, std::generic_category()));

    // Only its files and requests are used. Its own state folder would work, so the calls below
    // pass the unusable one directly and not through apply().
    const RenameFixture renames(RenameScenario{"", {"a.wav"}, {{"a.wav", "b.wav"}}});
    const test::FolderSnapshot files = test::snapshot(renames.files);
    EXPECT_EQ(test::thrownMessage([&] { Renamer::apply(renames.requests, {}, FileSystem::posix(), state); }), message);
    EXPECT_EQ(test::snapshot(renames.files), files);

    const test::Recording source(dir, test::simpleWav(2, 48000, 16, 1000));
    fs::create_directory(dir / "out");
    std::vector<ExportJob> jobs{test::jobFor(source.wave, {0, 500})};
    EXPECT_EQ(test::thrownMessage([&] {
                  WaveExporter::export_(jobs, dir / "out", std::nullopt, {}, FileSystem::posix(), WaveExporter::systemUptime, state);
              }),
              message);
    // is_empty counts hidden entries too, so a temporary folder left in the output would also fail
    // this.
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

// ---- exports ------------------------------------------------------------------------------------

// How publishing goes: by rename, or by exclusive copy where the volume refuses both the
// no-replace flag and links.
enum class Publishing { rename, copy };

// Two recordings, an output folder with a file of its own, and a batch of a cut, a whole-file copy
// and a cut with a start override.
struct ExportFixture {
    // First member for the same reason as in RenameFixture: the paths and recordings below are
    // created inside it.
    test::TempDir dir;
    fs::path out = dir / "out";
    StateFolder state{dir / "state" / "quenvale"};
    test::Recording a{dir, test::simpleWav(2, 48000, 16, 30000), "a.wav"};
    test::Recording b{dir, test::simpleWav(1, 44100, 24, 20001, "RF64"), "b.wav"};
    std::vector<ExportJob> jobs;
    std::map<std::string, Bytes> expected;  // what the writer alone makes of each job

    ExportFixture() {
        fs::create_directory(out);
        test::writeFile(out / "keep.wav", Bytes{1, 2, 3});
        // The first job takes 28000 of the 30000 frames of a, the second all 20001 frames of b,
        // which makes it the whole-file copy, and the third carries the start override 480000.
        jobs = {test::jobFor(a.wave, {1000, 29000}), test::jobFor(b.wave, {0, 20001}),
                test::jobFor(a.wave, {0, 5000}, 480000)};
        jobs[0].fileName = "Rain 01.wav";
        jobs[1].fileName = "Rain 02.wav";
        jobs[2].fileName = "Wind 01.wav";
        // Apart from the output folder, so that making the expected bytes leaves no trace there.
        // It is deleted when the constructor ends, after the bytes were read into memory.
        const test::TempDir scratch;
        for (const ExportJob& job : jobs) {
            WaveExporter::write(job, scratch / job.fileName, [](std::uint64_t) {});
            expected[job.fileName] = test::readFile(scratch / job.fileName);
        }
    }

    void run(FileSystem& fs, Publishing mode) const {
        // The refusals go into a wrapper of their own, so a kill or failure the caller has armed
        // on fs stays in force beneath them.
        FaultyFileSystem volume(fs);
        // Call number 0 stands for every call, where a positive number picks a single one.
        if (mode == Publishing::copy) volume.fail(Op::renameNoReplace, 0, EINVAL).fail(Op::link, 0, EPERM);
        WaveExporter::export_(jobs, out, std::nullopt, {}, volume, WaveExporter::systemUptime, state);
    }

    // The output folder holds what it held before, and of the batch only complete files; true when
    // it holds every one of them. Until the next start's recovery, a hidden folder that could not be
    // removed may stay too.
    bool expectNothingPartial(const test::FolderSnapshot& before, bool recovered = true) const {
        test::FolderSnapshot now = test::snapshot(out);
        // Matches the start of the whole relative path, so the hidden folder goes together with
        // the files inside it.
        if (!recovered) std::erase_if(now, [](const auto& entry) { return entry.first.rfind(".Quenvale-", 0) == 0; });
        // A name that has disappeared is compared as an empty entry, which reports a failure with
        // the name where at() would throw and end the test.
        for (const auto& [name, entry] : before) EXPECT_EQ(now.count(name) ? now.at(name) : test::SnapshotEntry{}, entry) << name;
        int published = 0;
        for (const auto& [name, entry] : now) {
            if (before.count(name)) continue;
            const auto job = expected.find(name);
            if (job == expected.end()) {
                ADD_FAILURE() << "left behind: " << name;
                continue;
            }
            EXPECT_EQ(test::readFile(out / name), job->second) << name;
            ++published;
        }
        EXPECT_FALSE(hasHiddenName(now));
        // All three jobs give true; none, one or two give false without failing the test, since
        // the caller decides which outcome is right.
        return published == static_cast<int>(jobs.size());
    }

    // What a recovery says of the publishing: every file of the batch in batch order, as published
    // (it stays in the folder) or not (it is not there), or nothing; nothing only when no file of the
    // batch is in the folder or the export itself returned.
    void expectPublishingTold(const RecoveryReport& report, bool exportReturned) const {
        std::vector<fs::path> published, unpublished;
        for (const ExportJob& job : jobs) (fs::exists(out / job.fileName) ? published : unpublished).push_back(out / job.fileName);
        if (report.published.empty() && report.unpublished.empty()) {
            EXPECT_TRUE(exportReturned || published.empty()) << "published files left untold";
            return;
        }
        EXPECT_EQ(report.published, published);
        EXPECT_EQ(report.unpublished, unpublished);
    }
};

std::string nameOf(Publishing mode) { return mode == Publishing::rename ? "rename" : "copy"; }

TEST(CrashRecovery, AnExportKilledBeforeAnyCallLeavesNoPartialFileOnceRecovered) {
    for (const Publishing mode : {Publishing::rename, Publishing::copy}) {
        const int calls = test::callsOf([&](FileSystem& fs) { ExportFixture().run(fs, mode); });
        ASSERT_GT(calls, 20);
        for (int k = 1; k <= calls; ++k) {
            SCOPED_TRACE(nameOf(mode) + ", killed before call " + std::to_string(k));
            const ExportFixture fixture;
            const test::FolderSnapshot before = test::snapshot(fixture.out);
            ASSERT_TRUE(test::killedBeforeCall(k, [&](FileSystem& fs) { fixture.run(fs, mode); }));
            const RecoveryReport report = recoverInterruptedWork(FileSystem::posix(), fixture.state);
            EXPECT_TRUE(report.lines.empty()) << report.message();
            EXPECT_TRUE(report.restored.empty());
            fixture.expectNothingPartial(before);
            fixture.expectPublishingTold(report, false);
            EXPECT_TRUE(isEmptyFolder(fixture.state.path));
        }
    }
}

// What a dry run of `body` calls of `operation`.
int callsOf(Op operation, const std::function<void(FileSystem&)>& body) {
    // Counts one kind of operation, where test::callsOf counts calls of every kind. Nothing is
    // armed, so the body runs undisturbed.
    FaultyFileSystem files;
    body(files);
    return files.calls(operation);
}

TEST(CrashRecovery, EveryFailingCallOfAnExportEndsInAllOrNothing) {
    for (const Publishing mode : {Publishing::rename, Publishing::copy}) {
        for (const Op operation : everyOperation) {
            const int calls = callsOf(operation, [&](FileSystem& fs) { ExportFixture().run(fs, mode); });
            for (int k = 1; k <= calls; ++k) {
                SCOPED_TRACE(nameOf(mode) + ", operation " + std::to_string(static_cast<int>(operation)) + ", call " +
                             std::to_string(k));
                const ExportFixture fixture;
                const test::FolderSnapshot before = test::snapshot(fixture.out);
                FaultyFileSystem files;
                files.fail(operation, k, EIO);
                bool failed = false;
                try {
                    fixture.run(files, mode);
                } catch (const std::exception& error) {
                    failed = true;
                    EXPECT_NE(describe(error), "") << error.what();
                }
                EXPECT_EQ(files.openDescriptors(), 0);
                // A failure leaves the folder as it was; a success, with every file. The recovery
                // at the next start changes neither, and leaves no journal.
                EXPECT_EQ(fixture.expectNothingPartial(before, false), !failed);
                const RecoveryReport report = recoverInterruptedWork(FileSystem::posix(), fixture.state);
                EXPECT_TRUE(report.lines.empty()) << report.message();
                EXPECT_EQ(fixture.expectNothingPartial(before), !failed);
                fixture.expectPublishingTold(report, true);
                EXPECT_TRUE(isEmptyFolder(fixture.state.path));
            }
        }
    }
}

// A batch of renames across two folders: a plain rename, a swap and a chain.
const RenameScenario renameBatch{"a batch",
                                 {"p.wav", "one/a.wav", "one/b.wav", "two/x.wav", "two/y.wav"},
                                 {{"p.wav", "q.wav"}, {"one/a.wav", "b.wav"}, {"one/b.wav", "a.wav"}, {"two/x.wav", "y.wav"},
                                  {"two/y.wav", "z.wav"}}};

TEST(CrashRecovery, EveryFailingCallOfARenameEndsInAllOrNothing) {
    for (const Op operation : everyOperation) {
        const int calls = callsOf(operation, [&](FileSystem& fs) { RenameFixture(renameBatch).apply(fs); });
        for (int k = 1; k <= calls; ++k) {
            SCOPED_TRACE("operation " + std::to_string(static_cast<int>(operation)) + ", call " + std::to_string(k));
            const RenameFixture fixture(renameBatch);
            const test::FolderSnapshot before = test::snapshot(fixture.files);
            // Here q.wav replaces p.wav, one/a.wav and one/b.wav trade entries, two/y.wav gets the
            // entry of two/x.wav, and two/z.wav that of the old two/y.wav.
            const test::FolderSnapshot after = fixture.renamed(before);
            FaultyFileSystem files;
            files.fail(operation, k, EIO);
            bool failed = false;
            try {
                fixture.apply(files);
            } catch (const FileRenameFailure& failure) {
                // Caught ahead of the general handler so that an incomplete rollback is not taken
                // for an ordinary, fully undone failure.
                ADD_FAILURE() << "one failing call cannot stop the rollback: " << failure.message;
            } catch (const std::exception&) {
                failed = true;
            }
            EXPECT_EQ(files.openDescriptors(), 0);
            // Compared before any recovery: after an error the rename has to undo itself within
            // the same run and not leave that to the next start.
            EXPECT_EQ(test::snapshot(fixture.files), failed ? before : after);
            const RecoveryReport report = recoverInterruptedWork(FileSystem::posix(), fixture.state);
            EXPECT_TRUE(report.lines.empty()) << report.message();
            // The recovery must neither undo a finished batch nor disturb one that was already
            // rolled back.
            EXPECT_EQ(test::snapshot(fixture.files), failed ? before : after);
            EXPECT_TRUE(isEmptyFolder(fixture.state.path));
        }
    }
}

}  // namespace
}  // namespace quenvale
