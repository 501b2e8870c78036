#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include "ExportTestKit.h"
#include "QuenvaleCore/export/WaveArtwork.h"
#include "QuenvaleCore/export/WaveExporter.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/UUID.h"
#include "support/ChildProcess.h"
#include "support/FaultyFileSystem.h"
#include "support/FolderSnapshot.h"
#include "support/PictureFixtures.h"
#include "support/ThrownMessage.h"

namespace quenvale {
namespace {

namespace fs = std::filesystem;
using test::FaultyFileSystem;
using test::jobFor;
using test::Recording;
using Op = FileSystem::Operation;

const std::string composedE = "\xC3\xA9";     // é
const std::string decomposedE = "e\xCC\x81";  // e + combining acute

std::string makeUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

ExportJob named(ExportJob job, std::string name) {
    job.fileName = std::move(name);
    return job;
}

WaveArtwork cover() { return WaveArtwork(test::makeJpeg(test::quarters(24, 16, test::red, test::green, test::blue, test::white))); }

// Three recordings of other containers and widths, a folder holding files of its own, and a batch
// of a cut, a whole-file copy and a cut with a start override.
struct Batch {
    test::TempDir dir;
    fs::path out = dir / "out";
    Recording a{dir, test::simpleWav(2, 48000, 16, 30000), "a.wav"};
    Recording b{dir, test::simpleWav(2, 48000, 24, 20000, "RF64"), "b.wav"};
    Recording c{dir, test::simpleWav(1, 44100, 24, 25001, "BW64"), "c.wav"};
    std::vector<ExportJob> jobs{named(jobFor(a.wave, {1000, 21000}), "Rain 01.wav"),
                                named(jobFor(b.wave, {0, 20000}), "Rain 02.wav"),
                                named(jobFor(c.wave, {3, 25001}, 480000), "Wind 01.wav")};

    Batch() {
        fs::create_directory(out);
        test::writeFile(out / "keep.wav", Bytes{1, 2, 3});
        test::writeFile(out / ".hidden", Bytes{4});
        fs::create_directory(out / "folder");
    }

    std::vector<fs::path> finals() const {
        std::vector<fs::path> paths;
        for (const ExportJob& job : jobs) paths.push_back(out / job.fileName);
        return paths;
    }

    // What the writer and the cover alone make of every job, by name.
    std::map<std::string, Bytes> expected(const std::optional<WaveArtwork>& artwork) const {
        test::TempDir scratch;
        std::map<std::string, Bytes> files;
        for (const ExportJob& job : jobs) {
            WaveExporter::write(job, scratch / job.fileName, [](std::uint64_t) {});
            if (artwork) artwork->embed(scratch / job.fileName);
            files[job.fileName] = test::readFile(scratch / job.fileName);
        }
        return files;
    }
};

std::vector<fs::path> run(const Batch& batch, FileSystem& files, const std::optional<WaveArtwork>& artwork = std::nullopt,
                          std::vector<ExportProgress>* reports = nullptr, const WaveExporter::Uptime& uptime = WaveExporter::systemUptime) {
    return WaveExporter::export_(batch.jobs, batch.out, artwork,
                                 [&](const ExportProgress& p) { if (reports) reports->push_back(p); }, files, uptime);
}

// The folder's snapshot without the named entries.
test::FolderSnapshot without(test::FolderSnapshot snapshot, const std::vector<std::string>& names) {
    for (const std::string& name : names) snapshot.erase(name);
    return snapshot;
}

void expectPublished(const Batch& batch, const test::FolderSnapshot& before, const std::map<std::string, Bytes>& expected) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : expected) {
        names.push_back(name);
        EXPECT_EQ(test::readFile(batch.out / name), bytes) << name;
    }
    // Nothing else changed, and the temporary folder is gone.
    EXPECT_EQ(without(test::snapshot(batch.out), names), before);
}

// The batch's journal is its first exclusive create; the writer's files follow, one per job, then
// the copies of the copy fallback.
constexpr int journalCreates = 1;
// Outside the copy fallback the journal writes three entries: its first, the hidden folder's inode,
// and the files about to be published.
constexpr int journalWrites = 3;

// In the copy fallback, the journal's entry with the new copy's inode is written and fsync'd
// between the copy's create and its own first write and fsync.
int journalCallsBeforeCopy(Op operation) { return operation == Op::write || operation == Op::sync ? 1 : 0; }

// How publishing is made to go: by rename, by link where the flag is refused, by copy where links are
// refused too.
enum class Publishing { rename, link, copy };

void refuse(FaultyFileSystem& files, Publishing mode, int renameError = EINVAL) {
    if (mode != Publishing::rename) files.fail(Op::renameNoReplace, 0, renameError);
    if (mode == Publishing::copy) files.fail(Op::link, 0, EPERM);
}

std::string nameOf(Publishing mode) {
    return mode == Publishing::rename ? "rename" : mode == Publishing::link ? "link" : "copy";
}

TEST(ExportDriver, PublishesEveryFileInJobOrder) {
    for (const bool withCover : {false, true}) {
        SCOPED_TRACE(withCover ? "with a cover" : "without a cover");
        Batch batch;
        const std::optional<WaveArtwork> artwork = withCover ? std::optional<WaveArtwork>(cover()) : std::nullopt;
        const std::map<std::string, Bytes> expected = batch.expected(artwork);
        const test::FolderSnapshot before = test::snapshot(batch.out);
        FaultyFileSystem files;
        // Where the writer puts the first file: a hidden folder directly inside the output folder.
        fs::path writtenAt;
        files.before(Op::createExclusive, journalCreates + 1, [&] {
            for (const auto& [name, entry] : test::snapshot(batch.out))
                if (name.rfind(".Quenvale-", 0) == 0) writtenAt = name;
        });
        std::vector<ExportProgress> reports;
        EXPECT_EQ(run(batch, files, artwork, &reports), batch.finals());
        expectPublished(batch, before, expected);
        const std::string uuid = writtenAt.string().substr(std::string(".Quenvale-").size());
        EXPECT_TRUE(isUUIDText(uuid) && uuid == makeUpper(uuid)) << writtenAt;
        EXPECT_EQ(files.calls(Op::renameNoReplace), 3);
        EXPECT_EQ(files.calls(Op::link), 0);
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), (ExportProgress{3, 3, 1.0}));
        EXPECT_EQ(files.openDescriptors(), 0);
    }
}

TEST(ExportDriver, RefusesABadBatchBeforeAnythingIsWritten) {
    struct Case {
        std::string name;
        std::function<void(Batch&)> change;
        std::string message;
    };
    const std::string longName = std::string(252, 'n') + ".wav";
    const auto rename = [](std::size_t job, std::string name) {
        return [job, name](Batch& b) { b.jobs[job].fileName = name; };
    };
    // A recording as the import would describe it, too large for any disk: verification is all it meets.
    const auto huge = [](Batch& b, std::uint64_t frames) {
        WaveFile wave = b.a.wave;
        wave.frameCount = frames;
        return wave;
    };
    const std::vector<Case> cases = {
        {"no jobs", [](Batch& b) { b.jobs.clear(); }, "没有可导出的分段。"},
        {"a hidden name", rename(1, ".Rain.wav"), "文件名过长或含有路径字符：.Rain.wav"},
        {"a slash", rename(1, "a/b.wav"), "文件名过长或含有路径字符：a/b.wav"},
        {"a colon", rename(1, "a:b.wav"), "文件名过长或含有路径字符：a:b.wav"},
        {"256 bytes", rename(2, longName), "文件名过长或含有路径字符：" + longName},
        {"two jobs differing in case", rename(2, "RAIN 01.WAV"),
         "有同名文件：RAIN 01.WAV。请更换文件名或选择空的输出目录。"},
        {"a file of the folder in another case", rename(0, "KEEP.wav"),
         "有同名文件：KEEP.wav。请更换文件名或选择空的输出目录。"},
        {"a file of the folder, decomposed",
         [](Batch& b) {
             test::writeFile(b.out / ("caf" + decomposedE + ".wav"), Bytes{});
             b.jobs[1].fileName = "caf" + composedE + ".wav";
         },
         "有同名文件：caf" + composedE + ".wav。请更换文件名或选择空的输出目录。"},
        {"a folder of the folder", rename(1, "Folder"), "有同名文件：Folder。请更换文件名或选择空的输出目录。"},
        {"a dangling link of the folder",
         [](Batch& b) {
             fs::create_symlink(b.dir / "nowhere", b.out / "gone.wav");
             b.jobs[2].fileName = "gone.wav";
         },
         "有同名文件：gone.wav。请更换文件名或选择空的输出目录。"},
        {"an empty segment", [](Batch& b) { b.jobs[1].segment.frames = {500, 500}; }, "分段范围超出了原录音。"},
        {"a segment past the end", [](Batch& b) { b.jobs[1].segment.frames = {0, 20001}; }, "分段范围超出了原录音。"},
        {"a start override beyond 64 bits",
         [](Batch& b) { b.jobs[0].startOverride = std::numeric_limits<std::uint64_t>::max(); },
         "时间参考超出 64 位样本范围。"},
        {"one job's audio beyond 64 bits",
         [&](Batch& b) { b.jobs[1] = named(jobFor(huge(b, 1ull << 62), {0, 1ull << 62}), "x.wav"); },
         "导出的尺寸或时间参考超出 64 位范围。"},
        {"the batch's audio beyond 64 bits",
         [&](Batch& b) {
             b.jobs[0] = named(jobFor(huge(b, 1ull << 61), {0, 1ull << 61}), "x.wav");
             b.jobs[1] = named(jobFor(huge(b, 1ull << 61), {0, 1ull << 61}), "y.wav");
         },
         "导出的尺寸或时间参考超出 64 位范围。"},
        {"a name error after a range error is not reached",
         [](Batch& b) {
             b.jobs[0].segment.frames = {0, 0};
             b.jobs[1].fileName = "a/b.wav";
         },
         "分段范围超出了原录音。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Batch batch;
        c.change(batch);
        const test::FolderSnapshot before = test::snapshot(batch.out);
        FaultyFileSystem files;
        EXPECT_EQ(test::thrownMessage([&] { run(batch, files); }), c.message);
        EXPECT_EQ(files.calls(Op::makeDirectory) + files.calls(Op::createExclusive), 0);
        EXPECT_EQ(test::snapshot(batch.out), before);
    }
}

// The output folder or a recording gone, or something else in a recording's place: the message says
// which, and nothing of the batch is left.
TEST(ExportDriver, AFailureAboutAFileNamesIt) {
    struct Case {
        std::string name;
        std::function<void(Batch&, FaultyFileSystem&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the output folder is gone", [](Batch& b, FaultyFileSystem&) { fs::remove_all(b.out); }, "「out」文件或文件夹不存在。"},
        {"the output folder is a file",
         [](Batch& b, FaultyFileSystem&) {
             fs::remove_all(b.out);
             test::writeFile(b.out, Bytes{1});
         },
         "「out」路径中的某一部分不是文件夹。"},
        {"nothing can be made in the output folder",
         [](Batch&, FaultyFileSystem& f) {
             // Once the journal has its folder and file, the next folder made is the hidden one.
             f.before(Op::createExclusive, journalCreates, [&f] { f.fail(Op::makeDirectory, f.calls(Op::makeDirectory) + 1, EACCES); });
         },
         "「out」没有访问这个文件或文件夹的权限。"},
        {"a recording deleted since its import", [](Batch& b, FaultyFileSystem&) { fs::remove(b.b.path); },
         "「b.wav」文件或文件夹不存在。"},
        {"a FIFO in a recording's place",
         [](Batch& b, FaultyFileSystem&) {
             fs::remove(b.b.path);
             ASSERT_EQ(::mkfifo(b.b.path.c_str(), 0600), 0);
         },
         "「b.wav」请选择一个本地录音文件。"},
        {"a folder in a recording's place",
         [](Batch& b, FaultyFileSystem&) {
             fs::remove(b.b.path);
             fs::create_directory(b.b.path);
         },
         "「b.wav」请选择一个本地录音文件。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Batch batch;
        FaultyFileSystem files;
        c.change(batch, files);
        const test::FolderSnapshot before = test::snapshot(batch.dir.path());
        EXPECT_EQ(test::thrownMessage([&] { run(batch, files); }), c.message);
        EXPECT_EQ(test::snapshot(batch.dir.path()), before);
        EXPECT_EQ(files.openDescriptors(), 0);
    }
}

TEST(ExportDriver, FallsBackToALinkOrACopyWhereTheFlagIsRefused) {
    struct Case {
        int renameError;
        Publishing mode;
    };
    const std::vector<Case> cases = {
        {EINVAL, Publishing::link},     {ENOSYS, Publishing::link}, {EOPNOTSUPP, Publishing::link},
        {EOPNOTSUPP, Publishing::copy}, {EINVAL, Publishing::copy},
    };
    const WaveArtwork artwork = cover();
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(c.mode) + " after errno " + std::to_string(c.renameError));
        Batch batch;
        const std::map<std::string, Bytes> expected = batch.expected(artwork);
        const test::FolderSnapshot before = test::snapshot(batch.out);
        FaultyFileSystem files;
        refuse(files, c.mode, c.renameError);
        EXPECT_EQ(run(batch, files, artwork), batch.finals());
        expectPublished(batch, before, expected);
        EXPECT_EQ(files.calls(Op::link), 3);
        // The writer creates three files; the copy three more.
        EXPECT_EQ(files.calls(Op::createExclusive), journalCreates + (c.mode == Publishing::copy ? 6 : 3));
        EXPECT_EQ(files.openDescriptors(), 0);
    }
}

TEST(ExportDriver, TheOutputFolderIsSyncedOnceAndItsFailureIsAPublishingFailure) {
    for (const Publishing mode : {Publishing::rename, Publishing::copy}) {
        SCOPED_TRACE(nameOf(mode));
        {
            Batch batch;
            FaultyFileSystem files;
            refuse(files, mode);
            int publishedBefore = -1;
            files.before(Op::syncFolder, 2, [&] {
                publishedBefore = mode == Publishing::rename ? files.calls(Op::renameNoReplace)
                                                             : files.calls(Op::createExclusive) - journalCreates - 3;
            });
            run(batch, files);
            // The journal's folder when it is made, then the output folder once, after the last file.
            EXPECT_EQ(files.calls(Op::syncFolder), 2);
            EXPECT_EQ(publishedBefore, 3);
            // One fsync per file once all are written, and the journal's: its first entry, the
            // hidden folder's inode, the files about to be published, and for each copy its own
            // fsync and the entries of its begun, created and complete stages.
            EXPECT_EQ(files.calls(Op::sync), 3 + 1 + 1 + 1 + (mode == Publishing::copy ? 3 * (1 + 3) : 0));
        }
        Batch batch;
        const test::FolderSnapshot before = test::snapshot(batch.out);
        FaultyFileSystem files;
        refuse(files, mode);
        files.fail(Op::syncFolder, 2, EIO);
        try {
            run(batch, files);
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::error_code(EIO, std::generic_category()));
        }
        EXPECT_EQ(test::snapshot(batch.out), before);
    }
}

// The files as they will be published, cover included, are made durable in one call, before the
// first of them is published.
TEST(ExportDriver, EveryFileIsMadeDurableInOneCallBeforeAnyIsPublished) {
    for (const bool withCover : {false, true}) {
        SCOPED_TRACE(withCover ? "with a cover" : "without a cover");
        Batch batch;
        const std::optional<WaveArtwork> artwork = withCover ? std::optional<WaveArtwork>(cover()) : std::nullopt;
        const std::map<std::string, Bytes> expected = batch.expected(artwork);
        FaultyFileSystem files;
        int renamesBefore = -1;
        int syncsBefore = -1;
        std::map<std::string, Bytes> durable;
        files.before(Op::syncFiles, 1, [&] {
            renamesBefore = files.calls(Op::renameNoReplace);
            syncsBefore = files.calls(Op::sync);
            for (const auto& [name, entry] : test::snapshot(batch.out))
                if (name.rfind(".Quenvale-", 0) == 0 && entry.type == 'f')
                    durable[fs::path(name).filename().string()] = test::readFile(batch.out / name);
        });
        run(batch, files, artwork);
        EXPECT_EQ(files.calls(Op::syncFiles), 1);
        EXPECT_EQ(renamesBefore, 0);
        EXPECT_EQ(durable, expected);
        // One fsync per file within the call; the writer and the cover leave theirs to it. Then
        // the journal's entry of the files about to be published.
        EXPECT_EQ(syncsBefore, 2);  // the journal's first entry and the hidden folder's inode
        EXPECT_EQ(files.calls(Op::sync), syncsBefore + 3 + 1);
    }
}

// A file that cannot be made durable stops the batch before anything is published, with that
// file's error; so does an earlier file's, even when a later file failed first while it was written.
TEST(ExportDriver, AFileThatCannotBeMadeDurableStopsTheBatchWithItsError) {
    struct Case {
        std::string name;
        std::function<void(FaultyFileSystem&)> arm;  // when the batch is made durable
        std::function<void(FaultyFileSystem&)> armWriting;
        int error;
        int syncs;  // file fsyncs attempted
    };
    const auto fileSync = [](int k, int error) {
        return [k, error](FaultyFileSystem& f) { f.fail(Op::sync, f.calls(Op::sync) + k, error); };
    };
    const auto fileOpen = [](int k, int error) {
        return [k, error](FaultyFileSystem& f) { f.fail(Op::openRead, f.calls(Op::openRead) + k, error); };
    };
    const auto nothing = [](FaultyFileSystem&) {};
    // The third file's first write, its header, runs out of space.
    const auto thirdWriteFails = [](FaultyFileSystem& f) {
        f.before(Op::createExclusive, journalCreates + 3, [&f] { f.fail(Op::write, f.calls(Op::write) + 1, ENOSPC); });
    };
    std::vector<Case> cases;
    for (int k = 1; k <= 3; ++k) {
        cases.push_back({"the fsync of file " + std::to_string(k), fileSync(k, EIO), nothing, EIO, k});
        cases.push_back({"file " + std::to_string(k) + " cannot be opened", fileOpen(k, EACCES), nothing, EACCES, k - 1});
    }
    const std::vector<Case> others = {
        {"files 2 and 3, with other errors",
         [&](FaultyFileSystem& f) {
             fileSync(2, EIO)(f);
             fileSync(3, ENOSPC)(f);
         },
         nothing, EIO, 2},
        {"the first file's, after the third failed while written", fileSync(1, EIO), thirdWriteFails, EIO, 1},
        {"none, after the third failed while written", nothing, thirdWriteFails, ENOSPC, 2},
        {"the third file's, which was never written", fileSync(3, EIO), thirdWriteFails, ENOSPC, 2},
    };
    cases.insert(cases.end(), others.begin(), others.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Batch batch;
        const test::FolderSnapshot before = test::snapshot(batch.out);
        FaultyFileSystem files;
        int syncsBefore = 0;
        files.before(Op::syncFiles, 1, [&] {
            syncsBefore = files.calls(Op::sync);
            c.arm(files);
        });
        c.armWriting(files);
        try {
            run(batch, files);
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::error_code(c.error, std::generic_category()));
        }
        EXPECT_EQ(files.calls(Op::syncFiles), 1);
        EXPECT_EQ(files.calls(Op::sync) - syncsBefore, c.syncs);
        EXPECT_EQ(files.calls(Op::renameNoReplace), 0);
        EXPECT_EQ(test::snapshot(batch.out), before);
        EXPECT_EQ(files.openDescriptors(), 0);
    }
}

TEST(ExportDriver, OtherRenameErrorsPassUnchangedAndAreNotCopied) {
    Batch batch;
    const test::FolderSnapshot before = test::snapshot(batch.out);
    FaultyFileSystem files;
    files.fail(Op::renameNoReplace, 2, EXDEV);
    try {
        run(batch, files);
        ADD_FAILURE() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::error_code(EXDEV, std::generic_category()));
    }
    EXPECT_EQ(files.calls(Op::link), 0);
    EXPECT_EQ(test::snapshot(batch.out), before);
}

TEST(ExportDriver, AnIntruderWhilePublishingStopsTheBatch) {
    for (const Publishing mode : {Publishing::rename, Publishing::link, Publishing::copy}) {
        for (int k = 1; k <= 3; ++k) {
            SCOPED_TRACE(nameOf(mode) + ", before file " + std::to_string(k));
            Batch batch;
            const test::FolderSnapshot before = test::snapshot(batch.out);
            const std::string name = batch.jobs[static_cast<std::size_t>(k - 1)].fileName;
            FaultyFileSystem files;
            refuse(files, mode);
            const auto intrude = [&] { test::writeFile(batch.out / name, Bytes{'m', 'i', 'n', 'e'}); };
            if (mode == Publishing::rename) files.before(Op::renameNoReplace, k, intrude);
            if (mode == Publishing::link) files.before(Op::link, k, intrude);
            if (mode == Publishing::copy) files.before(Op::createExclusive, journalCreates + 3 + k, intrude);
            EXPECT_EQ(test::thrownMessage([&] { run(batch, files); }), "导出期间出现同名文件：" + name + "。");
            EXPECT_EQ(without(test::snapshot(batch.out), {name}), before);
            EXPECT_EQ(test::readFile(batch.out / name), (Bytes{'m', 'i', 'n', 'e'}));
            EXPECT_EQ(files.openDescriptors(), 0);
        }
    }
}

TEST(ExportDriver, AFailedCopyPassesItsErrorAndLeavesNothing) {
    struct Case {
        std::string name;
        Op operation;
        int error;
        int file;  // whose copy fails
    };
    const std::vector<Case> cases = {
        {"no space writing the first copy", Op::write, ENOSPC, 1},
        {"no space writing the last copy", Op::write, ENOSPC, 3},
        {"an I/O error reading the second file", Op::read, EIO, 2},
        {"an I/O error synchronising the second copy", Op::sync, EIO, 2},
        {"the temporary file cannot be opened", Op::openRead, EACCES, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Batch batch;
        const test::FolderSnapshot before = test::snapshot(batch.out);
        FaultyFileSystem files;
        refuse(files, Publishing::copy);
        // Armed when the copy of the chosen file creates its final file.
        files.before(Op::createExclusive, journalCreates + 3 + c.file, [&] {
            files.fail(c.operation, files.calls(c.operation) + 1 + journalCallsBeforeCopy(c.operation), c.error);
        });
        try {
            run(batch, files);
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::error_code(c.error, std::generic_category()));
        }
        EXPECT_EQ(test::snapshot(batch.out), before);
        EXPECT_EQ(files.openDescriptors(), 0);
    }
}

// Every read of the batch goes through the file system, the sources' included: a read error at any
// read or kernel copy, with the kernel copying or refusing to, with or without a cover, fails the
// batch with that error and leaves the folder as it was.
TEST(ExportDriver, AReadErrorAtAnyReadLeavesNothingAndIsReported) {
    const WaveArtwork artwork = cover();
    for (const bool kernelCopy : {true, false}) {
        for (const bool withCover : {false, true}) {
            const std::optional<WaveArtwork> picture = withCover ? std::optional(artwork) : std::nullopt;
            const auto arranged = [&](FaultyFileSystem& files) -> FaultyFileSystem& {
                return kernelCopy ? files : files.fail(Op::copyRange, 0, EXDEV);
            };
            std::map<Op, int> calls;
            {
                Batch batch;
                FaultyFileSystem files;
                run(batch, arranged(files), picture);
                calls[Op::read] = files.calls(Op::read);
                if (kernelCopy) calls[Op::copyRange] = files.calls(Op::copyRange);
            }
            // Without a cover nothing but the sources is read, and they are read here.
            if (!kernelCopy && !withCover) {
                ASSERT_GT(calls[Op::read], 3);
            }
            for (const auto& [operation, count] : calls) {
                for (int k = 1; k <= count; ++k) {
                    SCOPED_TRACE(std::string(kernelCopy ? "kernel copy" : "buffered") + (withCover ? ", with a cover" : "") +
                                 (operation == Op::read ? ", read " : ", copy ") + std::to_string(k) + " of " +
                                 std::to_string(count));
                    Batch batch;
                    const test::FolderSnapshot before = test::snapshot(batch.out);
                    FaultyFileSystem files;
                    arranged(files).fail(operation, k, EIO);
                    try {
                        run(batch, files, picture);
                        ADD_FAILURE() << "no error";
                    } catch (const std::system_error& error) {
                        EXPECT_EQ(error.code(), std::error_code(EIO, std::generic_category()));
                        EXPECT_EQ(describe(error), describe(std::system_error(EIO, std::generic_category())));
                    }
                    EXPECT_EQ(test::snapshot(batch.out), before);
                    EXPECT_EQ(files.openDescriptors(), 0);
                }
            }
        }
    }
}

// A recording of a million empty chunks: every output keeps them all, yet a batch of three cuts
// takes no more memory than one, one takes little more than the opened recording, and each output
// is written in a handful of writes rather than one a chunk.
TEST(ExportDriver, AChunkHeavyRecordingCostsMemoryOnceAndFewWrites) {
    test::TempDir dir;
    test::writeFile(dir / "chunks.wav", test::manyEmptyChunks(1'000'000, 3000));
    const auto batch = [&](std::uint64_t cuts) {
        return [&dir, cuts] {
            const WaveFile source = WaveFile::open(dir / "chunks.wav");
            const fs::path out = dir / ("out-" + std::to_string(cuts));
            fs::create_directory(out);
            std::vector<ExportJob> jobs;
            for (std::uint64_t k = 0; k < cuts; ++k)
                jobs.push_back(named(jobFor(source, {k * 1000, (k + 1) * 1000}), "cut " + std::to_string(k) + ".wav"));
            FaultyFileSystem files;
            WaveExporter::export_(jobs, out, std::nullopt, nullptr, files);
            return std::to_string(files.calls(Op::write) - journalWrites);
        };
    };
    const test::ChildRun opened = test::runInChild([&] { return std::to_string(WaveFile::open(dir / "chunks.wav").chunks.size()); });
    const test::ChildRun one = test::runInChild(batch(1));
    const test::ChildRun three = test::runInChild(batch(3));
    ASSERT_EQ(opened.result, "1000002");
    // 8 MB of headers an output: four 2 MiB writes and a short one.
    EXPECT_EQ(one.result, "5");
    EXPECT_EQ(three.result, "15");
    for (int k = 0; k < 3; ++k) {
        const WaveFile cut = WaveFile::open(dir / "out-3" / ("cut " + std::to_string(k) + ".wav"));
        EXPECT_EQ(cut.chunks.size(), 1'000'002u);
        EXPECT_EQ(cut.frameCount, 1000u);
    }
    // A copy of the chunk list would be 8 MB a job, a plan holding every chunk 40 MB; the writer's
    // own buffers come to a few MB.
    EXPECT_LT(one.peakBytes, opened.peakBytes + (16u << 20)) << opened.peakBytes << " bytes for the open";
    EXPECT_LT(three.peakBytes, one.peakBytes + (8u << 20)) << one.peakBytes << " bytes for one cut";
}

TEST(ExportDriver, ACleanUpThatCannotRemoveAFileNamesIt) {
    struct Case {
        std::string name;
        Publishing mode;
        std::function<void(Batch&, FaultyFileSystem&)> arrange;
        std::function<std::string(const Batch&)> message;
        std::vector<std::string> remaining;  // besides what was there before
    };
    const auto intruderAtThird = [](Batch& b, FaultyFileSystem& f) {
        f.before(Op::renameNoReplace, 3, [&b] { test::writeFile(b.out / "Wind 01.wav", Bytes{'x'}); });
    };
    const std::vector<Case> cases = {
        {"a published file that cannot be removed", Publishing::rename,
         [&](Batch& b, FaultyFileSystem& f) {
             intruderAtThird(b, f);
             f.fail(Op::unlink, 1, EACCES);
         },
         [](const Batch& b) {
             return "导出期间出现同名文件：Wind 01.wav。 有临时导出文件无法回收：" + (b.out / "Rain 01.wav").string();
         },
         {"Rain 01.wav", "Wind 01.wav"}},
        {"a published file replaced by someone else", Publishing::rename,
         [&](Batch& b, FaultyFileSystem& f) {
             intruderAtThird(b, f);
             // Saved over as editors do: a new file renamed into place.
             f.before(Op::renameNoReplace, 3, [&b] {
                 test::writeFile(b.out / "theirs.tmp", Bytes{'t', 'h', 'e', 'i', 'r', 's'});
                 fs::rename(b.out / "theirs.tmp", b.out / "Rain 02.wav");
             });
         },
         [](const Batch& b) {
             return "导出期间出现同名文件：Wind 01.wav。 有临时导出文件无法回收：" + (b.out / "Rain 02.wav").string();
         },
         {"Rain 02.wav", "Wind 01.wav"}},
        {"half-copied files that cannot be removed", Publishing::copy,
         [](Batch&, FaultyFileSystem& f) {
             f.before(Op::createExclusive, journalCreates + 5, [&f] {
                 f.fail(Op::write, f.calls(Op::write) + 1 + journalCallsBeforeCopy(Op::write), ENOSPC);
             });
             f.fail(Op::unlink, 0, EACCES);
         },
         [](const Batch& b) {
             return "磁盘空间不足。 有临时导出文件无法回收：" + (b.out / "Rain 01.wav").string() + "、" +
                    (b.out / "Rain 02.wav").string();
         },
         {"Rain 01.wav", "Rain 02.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Batch batch;
        const test::FolderSnapshot before = test::snapshot(batch.out);
        FaultyFileSystem files;
        refuse(files, c.mode);
        c.arrange(batch, files);
        EXPECT_EQ(test::thrownMessage([&] { run(batch, files); }), c.message(batch));
        // Exactly the named files stay besides the intruder; the temporary folder is gone.
        EXPECT_EQ(without(test::snapshot(batch.out), c.remaining), before);
        for (const std::string& name : c.remaining) EXPECT_TRUE(fs::exists(batch.out / name)) << name;
        if (c.mode == Publishing::rename) {
            EXPECT_EQ(test::readFile(batch.out / "Wind 01.wav"), Bytes{'x'});
        }
        if (fs::exists(batch.out / "Rain 02.wav") && c.mode == Publishing::rename) {
            EXPECT_EQ(test::readFile(batch.out / "Rain 02.wav"), (Bytes{'t', 'h', 'e', 'i', 'r', 's'}));
        }
    }
}

TEST(ExportDriver, APublishedFileChangedUnderItsNameIsNeverRemoved) {
    // Each leaves a file of the same inode number under the published name, as the file itself
    // changed in place, or as Linux gives a freed inode number to the next new file.
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> change;
    };
    const std::vector<Case> cases = {
        {"grown in place", [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "more"; }},
        {"its time changed",
         [](const fs::path& p) {
             const struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
             ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
         }},
        {"deleted and made anew",
         [](const fs::path& p) {
             fs::remove(p);
             test::writeFile(p, Bytes{'t', 'h', 'e', 'i', 'r', 's'});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Batch batch;
        const test::FolderSnapshot before = test::snapshot(batch.out);
        FaultyFileSystem files;
        Bytes changed;
        files.before(Op::renameNoReplace, 3, [&] {
            c.change(batch.out / "Rain 02.wav");
            changed = test::readFile(batch.out / "Rain 02.wav");
            test::writeFile(batch.out / "Wind 01.wav", Bytes{'x'});
        });
        EXPECT_EQ(test::thrownMessage([&] { run(batch, files); }),
                  "导出期间出现同名文件：Wind 01.wav。 有临时导出文件无法回收：" + (batch.out / "Rain 02.wav").string());
        EXPECT_EQ(without(test::snapshot(batch.out), {"Rain 02.wav", "Wind 01.wav"}), before);
        EXPECT_EQ(test::readFile(batch.out / "Rain 02.wav"), changed);
    }
}

TEST(ExportDriver, CancellingAtAnyCheckpointLeavesTheFolderAsItWas) {
    const WaveArtwork artwork = cover();
    for (const Publishing mode : {Publishing::rename, Publishing::copy}) {
        int checkpoints = 0;
        {
            Batch batch;
            FaultyFileSystem files;
            refuse(files, mode);
            const CancellationProbe probe([&] { ++checkpoints; });
            run(batch, files, artwork);
        }
        // At least: before the folder, before each file, between writing and publishing, before
        // each publish.
        ASSERT_GE(checkpoints, 1 + 3 + 1 + 3);
        for (int k = 1; k <= checkpoints; ++k) {
            SCOPED_TRACE(nameOf(mode) + ", checkpoint " + std::to_string(k));
            Batch batch;
            const test::FolderSnapshot before = test::snapshot(batch.out);
            FaultyFileSystem files;
            refuse(files, mode);
            std::stop_source stop;
            const CancellationScope scope(stop.get_token());
            int seen = 0;
            const CancellationProbe probe([&] {
                if (++seen == k) stop.request_stop();
            });
            EXPECT_THROW(run(batch, files, artwork), CancellationError);
            EXPECT_EQ(test::snapshot(batch.out), before);
            EXPECT_EQ(files.openDescriptors(), 0);
        }
    }
}

TEST(ExportDriver, ProgressIsThrottledDuringWritingAndReportedAfterEachFile) {
    // Audio of several 2 MiB blocks per file, so that throttling has something to drop.
    struct Case {
        std::string name;
        double step;  // the clock's advance at every reading
    };
    const std::vector<Case> cases = {{"a frozen clock", 0.0}, {"a slow clock", 0.03}, {"a fast clock", 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const Recording a(dir, test::simpleWav(2, 48000, 24, 900000), "a.wav");
        // Copied whole: its reports are the audio parts of the file's blocks.
        const Recording b(dir, test::simpleWav(2, 48000, 24, 800000), "b.wav");
        fs::create_directory(dir / "out");
        const std::vector<ExportJob> jobs{named(jobFor(a.wave, {100, 900000}), "one.wav"),
                                          named(jobFor(b.wave, {0, b.wave.frameCount}), "two.wav")};
        double now = 10;
        std::vector<double> times;
        std::vector<ExportProgress> reports;
        FaultyFileSystem files;
        bool publishing = false;
        files.before(Op::renameNoReplace, 1, [&] { publishing = true; });
        WaveExporter::export_(
            jobs, dir / "out", std::nullopt,
            [&](const ExportProgress& p) {
                EXPECT_FALSE(publishing);
                reports.push_back(p);
                times.push_back(now);
            },
            files, [&] { return now += c.step; });

        const double total = static_cast<double>(jobs[0].segment.frames.count() * 6 + jobs[1].segment.frames.count() * 6);
        ASSERT_GE(reports.size(), 3u);
        // The first audio bytes always report.
        EXPECT_EQ(reports.front().completed, 0);
        EXPECT_EQ(reports.front().fraction, static_cast<double>(WaveExporter::blockSize) / total);
        double lastThrottled = -1e9;
        double lastFraction = 0;
        std::vector<std::int64_t> completions;
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_EQ(reports[i].count, 2);
            EXPECT_GE(reports[i].fraction, lastFraction);
            EXPECT_LE(reports[i].fraction, 1.0);
            lastFraction = reports[i].fraction;
            // The first report of a higher count is the one after a file; the others are throttled.
            if (reports[i].completed > static_cast<std::int64_t>(completions.size())) {
                completions.push_back(reports[i].completed);
                continue;
            }
            EXPECT_GE(times[i] - lastThrottled, WaveExporter::progressInterval) << "report " << i;
            lastThrottled = times[i];
        }
        EXPECT_EQ(completions, (std::vector<std::int64_t>{1, 2}));
        EXPECT_EQ(reports.back(), (ExportProgress{2, 2, 1.0}));
        const auto throttled = static_cast<std::size_t>(reports.size() - 2);
        if (c.step == 0.0) {
            EXPECT_EQ(throttled, 1u);
        }
        // Every block of both files reports when the clock runs fast: 3 blocks of the cut, 3 of the copy.
        if (c.step == 1.0) {
            EXPECT_EQ(throttled, 3u + 3u);
        }
    }
}

}  // namespace
}  // namespace quenvale
