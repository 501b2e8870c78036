/*
 * Checks how a workspace is turned into JSON, saved in one atomic step and read back with its
 * checks. goldenDocument feeds the encoding and the saving tests; its result is compared with a
 * stored file, with a second encoding built by referenceJson, and with what lands on the disk. The
 * saving tests inject file system errors by call number, so their expectations depend on the order
 * of calls inside a save. The reading tests start from Damaged, which makes two real recordings
 * and a valid document, let each case change one copy of it, and compare the message that comes
 * back through readOutcome. Where a case breaks two things at once, the expected message fixes
 * which check comes first.
 */
#include "Quenvale/workspace/WorkspaceDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "QuenvaleCore/export/RecoveryJournal.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/FaultyFileSystem.h"
#include "support/FolderSnapshot.h"
#include "support/PictureFixtures.h"
#include "support/Recordings.h"
#include "support/TempDir.h"
#include "support/ThrownMessage.h"
#include "support/WavBuilder.h"

namespace quenvale {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Changes the first occurrence only, and throws when there is none, so a case cannot silently run
// on unchanged text after the encoder's spelling has moved. With "{" as `what` it is the
// document's opening brace that is replaced, which the layout test below relies on.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    const std::size_t at = text.find(what);
    if (at == std::string::npos) throw std::logic_error("not found: " + what);
    return text.replace(at, what.size(), with);
}

// Both directions copy byte by byte and look at no encoding, so malformed UTF-8 reaches the file
// exactly as a case wrote it.
std::string textOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Without `naming` the naming range equals the frames: segment(1, 48000, 96000, fade) is named by
// [48000,96000). A segment shortened by a fade has to pass the range it had before, or the custom
// name stored for that range would no longer belong to it.
Segment segment(std::int64_t index, std::uint64_t lower, std::uint64_t upper, std::optional<ClipCrossfade> crossfade = {},
                std::optional<FrameRange> naming = {}) {
    return Segment{index, FrameRange{lower, upper}, crossfade, naming.value_or(FrameRange{lower, upper})};
}

// The document the golden file was written for, by hand, from the file's format.
WorkspaceDocument goldenDocument() {
    // The paths lead to no files of the tests and the cover is no picture, so this document is
    // good for encoded(), decoded() and write(), but read() would refuse it. Members are filled or
    // left out so that both states of the optional ones occur.
    WorkspaceDocument d;
    WorkspaceDocument::Source first;
    first.path = "/录音/AMBForst_Birds Dawn_JD_Park.wav";
    first.stamp.bytes = 4000044;
    first.stamp.frames = 1000000;
    first.stamp.rate = 48000;
    first.stamp.channels = 2;
    first.stamp.modifiedSeconds = 1700000000;
    first.stamp.modifiedNanoseconds = 250000000;
    first.mode = RecordingMode::split;
    first.naming = UCSNaming{"AMBForst", "Birds Dawn", "JD", "Park", "", "", ""};
    // The name is kept under [0,48000), which is the naming range of the first segment below and
    // not its shorter frames [0,47520).
    first.names = {SegmentNames::Entry{FrameRange{0, 48000}, "鸟鸣 黎明.wav"}};
    // The numbers belong together: the fade comes in over [48000,48480), 480 frames, and the
    // outgoing sound starts at 47520. 47520 + 480 = 48000, so the outgoing part fills exactly the
    // gap between the end of the first segment and the start of the second.
    first.manualSegments = std::vector<Segment>{
        segment(0, 0, 47520, std::nullopt, FrameRange{0, 48000}),
        segment(1, 48000, 96000, ClipCrossfade{FrameRange{48000, 48480}, 47520})};
    // Counted in samples at the stamp's rate of 48000 this is 3600 seconds.
    first.startOverride = 172800000;
    first.nameChanges = std::map<std::string, std::string>{{"fxName", "Birds Morning"}};

    // The second recording leaves names, manual segments, start override and name changes unset,
    // so the golden file also holds a recording with these members absent or empty.
    WorkspaceDocument::Source second;
    second.path = "/录音/take 2.wav";
    second.stamp.bytes = 2044;
    second.stamp.frames = 1000;
    second.stamp.rate = 1000;
    second.stamp.channels = 1;
    second.stamp.modifiedSeconds = 1700000100;
    second.mode = RecordingMode::renameOnly;

    d.recordings = {first, second};
    d.selectedPath = first.path;
    d.selectedSegment = 1;
    // Position 47500 lies in the first segment, although the selected segment is 1. The two are
    // stored as independent values, and neither is derived from the other on writing.
    d.cursor = 47500;
    d.monitor = Monitor::pair(0, 1);
    // Target and tail are kept as text, comma included. The unit is a member of its own, so the
    // text alone does not say how long a segment is.
    d.target = "1,5";
    d.unit = DurationUnit::seconds;
    d.tail = "0";
    d.appearance = Ink::feishu;
    d.expandedNaming = true;
    d.cover = WorkspaceDocument::Cover{"封面.jpg", bytesOf("Quenvale")};
    d.outputFolder = "/导出/第一批";
    d.fileRenamer = true;
    d.renameSelection = std::vector<std::string>{first.path, second.path};
    return d;
}

// QUENVALE_SOURCE_DIR must be a string literal defined by the build. It makes the path independent
// of the folder the tests are started in.
fs::path goldenFile() { return fs::path(QUENVALE_SOURCE_DIR) / "tests/data/workspace/golden.quenvale"; }

// Compares the whole text, so indentation, key order and the final newline count as well. A round
// trip alone would not notice encoder and decoder changing together; this test and the next one
// tie each of them to bytes that do not move with the code.
TEST(WorkspaceDocument, WritesTheGoldenFileByteForByte) {
    EXPECT_EQ(goldenDocument().encoded(), textOf(test::readFile(goldenFile())));
}

TEST(WorkspaceDocument, DecodesTheGoldenFile) {
    const Bytes bytes = test::readFile(goldenFile());
    EXPECT_EQ(WorkspaceDocument::decoded(json::parse(ByteView(bytes))), goldenDocument());
}

// The document through the stored forms of its parts' own encoders and the JSON library's printer.
Json referenceJson(const WorkspaceDocument& d) {
    // Leaves the cover out altogether, so a document given to this function must have none, or the
    // comparison with encoded() fails. A new member of the document has to be added here too.
    Json out = Json::object();
    out["version"] = d.version;
    out["recordings"] = Json::array();
    for (const WorkspaceDocument::Source& s : d.recordings) {
        Json source = {{"path", s.path}, {"stamp", s.stamp}, {"mode", s.mode}, {"naming", s.naming}, {"names", Json::array()}};
        for (const SegmentNames::Entry& entry : s.names) source["names"].push_back(entry);
        // The array is created before the loop, so a list that is present but empty gives [] while
        // an absent one gives no key at all. The optional members below make the same distinction
        // through their own conversion.
        if (s.manualSegments) {
            source["manualSegments"] = Json::array();
            for (const Segment& segment : *s.manualSegments) source["manualSegments"].push_back(segment);
        }
        if (s.startOverride) source["startOverride"] = *s.startOverride;
        if (s.nameChanges) source["nameChanges"] = *s.nameChanges;
        out["recordings"].push_back(source);
    }
    if (d.selectedPath) out["selectedPath"] = *d.selectedPath;
    if (d.selectedSegment) out["selectedSegment"] = *d.selectedSegment;
    out["cursor"] = d.cursor;
    out["monitor"] = d.monitor;
    out["target"] = d.target;
    out["unit"] = d.unit;
    out["tail"] = d.tail;
    out["appearance"] = d.appearance;
    out["expandedNaming"] = d.expandedNaming;
    if (d.outputFolder) out["outputFolder"] = *d.outputFolder;
    if (d.fileRenamer) out["fileRenamer"] = *d.fileRenamer;
    if (d.renameSelection) out["renameSelection"] = *d.renameSelection;
    return out;
}

// Three documents are collected from one variable whose changes add up: the second keeps the
// golden values it does not overwrite, and the third keeps the extremes of the second apart from
// the monitor and the recordings. Put a new change before the push_back of the document that
// should carry it.
TEST(WorkspaceDocument, WritesEveryEmbeddedFormAsItsOwnEncoderDoes) {
    std::vector<WorkspaceDocument> documents;
    WorkspaceDocument d = goldenDocument();
    d.cover.reset();  // the one member without an encoder of its own elsewhere
    documents.push_back(d);
    d.recordings[1].naming.fxName = "引号\" 反斜杠\\ 制表\t 换行\n 回车\r 退格\b 换页\f 控制\x01\x1f 删除\x7f 😀 /";
    d.recordings[1].manualSegments = std::vector<Segment>{};
    d.recordings[1].nameChanges = std::map<std::string, std::string>{};
    d.recordings[0].nameChanges->emplace("stem", "");
    // The limits of both 64-bit kinds go in here. 18446744073709551615 does not fit a signed
    // 64-bit integer and would be rounded by a double, so a writer that takes a detour through
    // either gives other digits.
    d.recordings[0].startOverride = std::numeric_limits<std::uint64_t>::max();
    d.recordings[0].stamp.modifiedSeconds = std::numeric_limits<std::int64_t>::min();
    d.monitor = Monitor::all();
    d.selectedSegment = -3;
    d.cursor = std::numeric_limits<std::uint64_t>::max();
    d.renameSelection = std::vector<std::string>{};
    documents.push_back(d);
    d.monitor = Monitor::pair(-1, std::numeric_limits<std::int64_t>::max());
    d.recordings.clear();
    documents.push_back(d);
    // The final newline belongs to the format: dump(2) does not end with one, hence the addition.
    for (const WorkspaceDocument& document : documents) EXPECT_EQ(document.encoded(), referenceJson(document).dump(2) + "\n");
}

// Only target and tail are set, so the expected text also fixes the defaults: version 1, cursor 0,
// the pair of channel 0 on both sides, and the unit. Both sides are parsed values here, so spacing
// and key order do not matter.
TEST(WorkspaceDocument, LeavesAbsentMembersOut) {
    WorkspaceDocument empty;
    empty.target = "5";
    empty.tail = "10";
    const Json written = json::parse(empty.encoded());
    EXPECT_EQ(written, Json::parse(R"({"appearance":"live","cursor":0,"expandedNaming":false,"monitor":{"pair":{"_0":0,"_1":0}},
        "recordings":[],"tail":"10","target":"5","unit":"分钟","version":1})"));

    // A manual list that is present but empty is not the automatic plan: it stays an empty array.
    WorkspaceDocument::Source source;
    source.path = "/a.wav";
    source.manualSegments = std::vector<Segment>{};
    empty.recordings = {source};
    const Json recording = json::parse(empty.encoded())["recordings"][0];
    EXPECT_EQ(recording["manualSegments"], Json::array());
    // Unlike the other lists, names is written even when it is empty. The reader demands the key,
    // as the case of a recording without names shows, so leaving it out would make the file
    // unreadable.
    EXPECT_EQ(recording["names"], Json::array());
    EXPECT_FALSE(recording.contains("startOverride"));
    EXPECT_FALSE(recording.contains("nameChanges"));
}

TEST(WorkspaceDocument, ReadsAnyKeyOrderAndSpacingIgnoresUnknownKeysAndTakesNullAsAbsent) {
    Json golden = json::parse(ByteView(test::readFile(goldenFile())));
    golden["comment"] = "written by another tool";
    // This recording has no manual list in the golden file, so null must leave it without one, and
    // not give it an empty list, for the comparison at the end to hold. The output folder does
    // have a value there, which is why only that one is reset in the expected document.
    golden["recordings"][1]["manualSegments"] = nullptr;
    golden["recordings"][1]["extra"] = {1, 2};
    golden["outputFolder"] = nullptr;
    // Compact, without the writer's indentation.
    const WorkspaceDocument read = WorkspaceDocument::decoded(json::parse(golden.dump()));
    WorkspaceDocument expected = goldenDocument();
    expected.outputFolder.reset();
    EXPECT_EQ(read, expected);
}

// Base64 turns three bytes into four characters and fills up the last group, so 7 bytes make three
// groups, 12 characters. Lengths 0 to 7 meet each remainder by three at least twice, and the empty
// cover as well.
TEST(WorkspaceDocument, CoverBytesRoundTripThroughBase64) {
    for (std::size_t length = 0; length <= 7; ++length) {
        WorkspaceDocument d;
        Bytes data;
        // The cast keeps the low eight bits: 240 for k = 0, 277 - 256 = 21 for k = 1, 58 for k =
        // 2. That mixes high and low values without a table.
        for (std::size_t k = 0; k < length; ++k) data.push_back(static_cast<std::uint8_t>(0xF0 + k * 37));
        d.cover = WorkspaceDocument::Cover{"x.png", data};
        const Json written = json::parse(d.encoded());
        EXPECT_EQ(written["cover"]["data"].get<std::string>().size() % 4, 0u) << length;
        EXPECT_EQ(WorkspaceDocument::decoded(written).cover->data, data) << length;
    }
}

TEST(WorkspaceDocument, RefusesToEncodeTextThatIsNotUtf8AndNamesIt) {
    // Two bytes that cannot occur in UTF-8. The message shows one replacement character, EF BF BD,
    // for each of them, so the expected texts hold two in a row and can themselves be displayed.
    const std::string bad = "/录音/\xff\xfe/a.wav";
    const std::string path = "「/录音/\xEF\xBF\xBD\xEF\xBF\xBD/a.wav」的路径不是有效的 UTF-8 文本，无法存入工作台。请重命名路径中的文件夹后再保存。";
    const std::string text = "「/录音/\xEF\xBF\xBD\xEF\xBF\xBD/a.wav」不是有效的 UTF-8 文本，无法存入工作台。";
    // Members that hold a path get the sentence that advises renaming the folder, and the other
    // texts get the shorter one. The bad path in the rename selection comes second, so a check of
    // the first entry alone would miss it.
    const std::vector<std::pair<std::function<void(WorkspaceDocument&)>, std::string>> places = {
        {[&](WorkspaceDocument& d) { d.recordings.back().path = bad; }, path},
        {[&](WorkspaceDocument& d) { d.selectedPath = bad; }, path},
        {[&](WorkspaceDocument& d) { d.outputFolder = bad; }, path},
        {[&](WorkspaceDocument& d) { d.renameSelection = std::vector<std::string>{"/ok.wav", bad}; }, path},
        {[&](WorkspaceDocument& d) { d.recordings.back().naming.userData = bad; }, text},
        {[&](WorkspaceDocument& d) { d.recordings.back().names.push_back({FrameRange{0, 1}, bad}); }, text},
        {[&](WorkspaceDocument& d) { d.recordings.back().nameChanges = std::map<std::string, std::string>{{"stem", bad}}; }, text},
        {[&](WorkspaceDocument& d) { d.tail = bad; }, text},
    };
    for (std::size_t i = 0; i < places.size(); ++i) {
        // A fresh document in each round keeps the damage to one place; otherwise the message
        // could come from the change of an earlier round.
        WorkspaceDocument d = goldenDocument();
        places[i].first(d);
        EXPECT_EQ(test::thrownMessage([&] { d.encoded(); }), places[i].second) << i;
    }
}

// ----- The atomic write

// The save's record of its temporary is gone from the tests' state folder.
bool holdsNoRecord() {
    // A missing folder counts as empty, and it has to be tested first because is_empty throws for
    // a path that does not exist. The folder is the standard one, which is where write() keeps its
    // record when no state folder is passed.
    const fs::path folder = StateFolder::standard().path;
    return !fs::exists(folder) || fs::is_empty(folder);
}

struct WriteCase {
    const char* name;
    // Arms the file system before the save. The number given to fail() picks the call: 0 makes all
    // calls of that kind fail, 3 only the third.
    std::function<void(test::FaultyFileSystem&)> fault;
    std::string message;
};

// Every call of the kind fails, the record of the temporary's as well: the save goes on without a
// record, and fails at its own call.
TEST(WorkspaceDocumentWrite, AFailureLeavesTheOldFileAndNoTemporaryFile) {
    // The cases follow the save through its steps: creating the temporary, writing it,
    // synchronising it, renaming it over the old file. In each of them the old file must survive,
    // since the rename is the first step that touches it.
    const std::vector<WriteCase> cases = {
        {"read-only folder", [](auto& f) { f.fail(FileSystem::Operation::createExclusive, 0, EROFS); }, "磁盘是只读的。"},
        {"no permission", [](auto& f) { f.fail(FileSystem::Operation::createExclusive, 0, EACCES); },
         "没有访问这个文件或文件夹的权限。"},
        {"disk full", [](auto& f) { f.fail(FileSystem::Operation::write, 0, ENOSPC); }, "磁盘空间不足。"},
        {"sync fails", [](auto& f) { f.fail(FileSystem::Operation::sync, 0, EIO); }, "读写磁盘时发生输入输出错误。"},
        {"rename fails", [](auto& f) { f.fail(FileSystem::Operation::renameReplacing, 0, EXDEV); }, "不能在不同的磁盘之间移动文件。"},
    };
    for (const WriteCase& c : cases) {
        TempDir dir;
        const fs::path file = dir / "工作台.quenvale";
        test::writeFile(file, bytesOf("old workspace"));
        const test::FolderSnapshot before = test::snapshot(dir.path());
        test::FaultyFileSystem faulty;
        c.fault(faulty);
        // Stays in place when write() throws nothing, so a save that unexpectedly succeeds shows
        // up as a wrong message.
        std::string message = "(no error)";
        try {
            goldenDocument().write(file, faulty);
        } catch (const std::exception& error) {
            message = describe(error);
        }
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(test::snapshot(dir.path()), before) << c.name;
        // The temporary's descriptor has to be closed on the error path as well; a leaked one
        // would not be visible in the folder snapshot.
        EXPECT_EQ(faulty.openDescriptors(), 0) << c.name;
        EXPECT_TRUE(holdsNoRecord()) << c.name;
    }
}

TEST(WorkspaceDocumentWrite, ReplacesTheOldFileAndSynchronisesFileAndFolder) {
    TempDir dir;
    const fs::path file = dir / "工作台.quenvale";
    test::writeFile(file, bytesOf("old workspace"));
    test::FaultyFileSystem faulty;
    goldenDocument().write(file, faulty);
    EXPECT_EQ(textOf(test::readFile(file)), goldenDocument().encoded());
    // One entry means that the workspace has taken the old file's name and no temporary is left
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // The record of the temporary and the temporary; the record's first entry, the temporary's
    // identity and the temporary; the state folder with the new record, and the workspace's folder.
    EXPECT_EQ(faulty.calls(FileSystem::Operation::createExclusive), 2);
    // The order within these three matters to the test of a leftover temporary below: the third
    // synchronisation is the temporary's own, and that test makes exactly this one fail.
    EXPECT_EQ(faulty.calls(FileSystem::Operation::sync), 3);
    EXPECT_EQ(faulty.calls(FileSystem::Operation::syncFolder), 2);
    EXPECT_EQ(faulty.calls(FileSystem::Operation::renameReplacing), 1);
    EXPECT_TRUE(holdsNoRecord());
}

// The record only spares the disk a leftover: a state folder that cannot take one does not stop
// the save.
TEST(WorkspaceDocumentWrite, SavesWhenTheStateFolderCannotTakeARecord) {
    TempDir dir;
    test::writeFile(dir / "state", Bytes{});  // a file where the folder should be
    const fs::path file = dir / "工作台.quenvale";
    // The state folder would have to be created beneath a regular file, which the system refuses,
    // so no record can be made. The save must go through all the same.
    goldenDocument().write(file, FileSystem::posix(), StateFolder{dir / "state" / "quenvale"});
    EXPECT_EQ(textOf(test::readFile(file)), goldenDocument().encoded());
    EXPECT_EQ(test::snapshot(dir.path()).size(), 2u) << "the workspace file and the file in the way, nothing hidden";
}

// A temporary that a failed save could not remove is the next start's to remove, while it is still
// the file the save made.
TEST(WorkspaceDocumentWrite, ATemporaryLeftByAFailedSaveGoesAtTheNextStartWhileItIsStillOurs) {
    // Runs once with the leftover untouched and once with another file under its name. The first
    // run shows that it is removed, the second that the name alone is not enough to have a file
    // removed.
    for (const bool replacedMeanwhile : {false, true}) {
        SCOPED_TRACE(replacedMeanwhile ? "replaced meanwhile" : "as the save left it");
        TempDir dir;
        const StateFolder state{dir / "state"};
        const fs::path file = dir / "工作台.quenvale";
        test::writeFile(file, bytesOf("old workspace"));
        test::FaultyFileSystem faulty;
        // The first two synchronisations belong to the record, so the third fails only when the
        // temporary's identity is already on the disk. The failing unlink then stops the save from
        // cleaning up, which leaves both the temporary and the record for the next start.
        faulty.fail(FileSystem::Operation::sync, 3, EIO).fail(FileSystem::Operation::unlink, 1, EACCES);
        EXPECT_THROW(goldenDocument().write(file, faulty, state), std::system_error);
        std::vector<fs::path> hidden;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().rfind(".Quenvale-", 0) == 0) hidden.push_back(entry.path());
        // Has to be an ASSERT: the lines below use hidden.front(), which is undefined for an empty
        // list.
        ASSERT_EQ(hidden.size(), 1u);
        if (replacedMeanwhile) {
            // Made before the temporary goes, so that it cannot get the temporary's inode number.
            test::writeFile(dir / "other", bytesOf("someone else's"));
            // The rename puts a file with another inode under the temporary's name, so the
            // recorded identity no longer fits what is found there.
            fs::rename(dir / "other", hidden.front());
        }

        EXPECT_EQ(recoverInterruptedWork(FileSystem::posix(), state), RecoveryReport{}) << "a save's leftover goes silently";
        // The leftover is gone if it was still the save's own, and stays if it was replaced. The
        // record is gone in both runs, so a later start does not look at the name again.
        EXPECT_EQ(fs::exists(hidden.front()), replacedMeanwhile);
        EXPECT_EQ(textOf(test::readFile(file)), "old workspace");
        EXPECT_TRUE(fs::is_empty(state.path));
    }
}

TEST(WorkspaceDocumentWrite, AFolderInTheWayIsNotReplaced) {
    TempDir dir;
    const fs::path file = dir / "工作台.quenvale";
    fs::create_directory(file);
    // The content makes sure that a folder removed or emptied on the way would show in the
    // snapshot. The snapshot also shows that the refused save leaves no temporary.
    test::writeFile(file / "inside", bytesOf("kept"));
    const test::FolderSnapshot before = test::snapshot(dir.path());
    std::string message;
    try {
        goldenDocument().write(file);
    } catch (const std::exception& error) {
        message = describe(error);
    }
    EXPECT_EQ(message, "这是一个文件夹，不是文件。");
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

TEST(WorkspaceDocumentWrite, AFolderThatCannotBeSynchronisedIsReported) {
    // The new file is in place, but a power cut could still bring the old one back.
    TempDir dir;
    const fs::path file = dir / "工作台.quenvale";
    test::FaultyFileSystem faulty;
    // With 0 the synchronisation of the state folder fails as well, but that one only costs the
    // save its record. The error that reaches the caller is the one from the workspace's own
    // folder, after the rename.
    faulty.fail(FileSystem::Operation::syncFolder, 0, EIO);
    std::string message;
    try {
        goldenDocument().write(file, faulty);
    } catch (const std::exception& error) {
        message = describe(error);
    }
    EXPECT_EQ(message, "读写磁盘时发生输入输出错误。");
    // No file existed before, so the single entry is the new workspace. An exception from write()
    // therefore does not prove that the old content is still there: this error comes after the
    // replacement.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The text that cannot be encoded is found before anything remains in the folder: neither the
// workspace nor a temporary may be there afterwards.
TEST(WorkspaceDocumentWrite, WritesNothingWhenEncodingFails) {
    TempDir dir;
    WorkspaceDocument d;
    d.outputFolder = "/\xff";
    EXPECT_NE(test::thrownMessage([&] { d.write(dir / "w.quenvale"); }), "(no error)");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(WorkspaceDocumentWrite, ALargeDocumentGoesToTheDiskInPiecesOneAfterTheOther) {
    // Several pieces of the writer's, each written after the one before.
    TempDir dir;
    WorkspaceDocument d = goldenDocument();
    // 9 << 20 is 9437184 bytes, which become 12582912 characters of base64, so the cover alone is
    // far larger than the rest of the document.
    Bytes noise(9 << 20);
    std::uint32_t state = 1;
    // Unsigned arithmetic wraps at 32 bits, and the top eight bits of each state become the byte.
    // The start value is fixed, so each run writes the same data and a failure can be repeated.
    // Bytes that hardly repeat would show pieces that were swapped or written twice.
    for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>((state = state * 1664525 + 1013904223) >> 24);
    d.cover->data = noise;
    // push_back may be given an element of its own vector, even when it has to reallocate. The
    // 2000 copies share one path, which read() refuses as duplicates; that is why the result is
    // checked with decoded().
    for (int k = 0; k < 2000; ++k) d.recordings.push_back(d.recordings[1]);
    const fs::path file = dir / "w.quenvale";
    d.write(file);
    const Bytes written = test::readFile(file);
    EXPECT_EQ(textOf(written), d.encoded());
    EXPECT_EQ(WorkspaceDocument::decoded(json::parse(ByteView(written))), d);
}

TEST(WorkspaceDocumentWrite, NothingIsWrittenThatTheReaderWouldRefuse) {
    TempDir dir;
    const fs::path file = dir / "w.quenvale";
    test::writeFile(file, bytesOf("old workspace"));
    const test::FolderSnapshot before = test::snapshot(dir.path());
    WorkspaceDocument d = goldenDocument();
    // Its base64 text alone is one byte more than the reader takes.
    d.cover->data = Bytes(WorkspaceDocument::maximumFileSize / 4 * 3, 0);
    // No failure is set up here. The object serves only to count the calls and the open
    // descriptors.
    test::FaultyFileSystem faulty;
    // A state folder that cannot hold the record of the temporary (the save goes ahead without
    // one), so that every write counted below would be the document's own.
    const StateFolder noRecord{file / "state"};
    EXPECT_EQ(test::thrownMessage([&] { d.write(file, faulty, noRecord); }), workspaceTooLargeToSaveMessage);
    EXPECT_EQ(test::snapshot(dir.path()), before);
    EXPECT_EQ(faulty.calls(FileSystem::Operation::write), 0) << "refused before the first byte";
    EXPECT_EQ(faulty.openDescriptors(), 0);
}

// Saves the golden document to `path` and says what went wrong, or "(no error)".
std::string saveOutcome(const fs::path& path) {
    // Saves with the default file system and state folder, so the tests of links and permission
    // bits below see what the real calls do to the disk.
    try {
        goldenDocument().write(path);
    } catch (const std::exception& error) {
        return describe(error);
    }
    return "(no error)";
}

TEST(WorkspaceDocumentWrite, ThroughASymbolicLinkReplacesTheFileItLeadsToAndKeepsTheLink) {
    struct Case {
        const char* name;
        // A leading @ in a target stands for the temporary folder, whose path is not known when
        // the table is written: "@/real/w.quenvale" becomes that folder's path followed by
        // "/real/w.quenvale". Targets without it are relative and are resolved from the links
        // folder.
        std::vector<std::pair<std::string, std::string>> links;  // in the links folder: name, target
        std::string written;  // the file in the real folder that gets the document
    };
    const std::vector<Case> cases = {
        {"an absolute link", {{"w.quenvale", "@/real/w.quenvale"}}, "w.quenvale"},
        {"a relative link", {{"w.quenvale", "../real/w.quenvale"}}, "w.quenvale"},
        {"a link to a link", {{"w.quenvale", "next.quenvale"}, {"next.quenvale", "../real/w.quenvale"}}, "w.quenvale"},
        {"a link to a file not yet there", {{"w.quenvale", "../real/新.quenvale"}}, "新.quenvale"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directory(dir / "links");
        fs::create_directory(dir / "real");
        test::writeFile(dir / "real" / "w.quenvale", bytesOf("old workspace"));
        for (const auto& [name, target] : c.links)
            fs::create_symlink(target.starts_with('@') ? (dir.path().native() + target.substr(1)) : target, dir / "links" / name);
        // Taken after the links are made and before the save, so a link replaced by a regular
        // file, or a temporary created next to it, makes the comparison fail.
        const test::FolderSnapshot links = test::snapshot(dir / "links");
        EXPECT_EQ(saveOutcome(dir / "links" / "w.quenvale"), "(no error)");
        EXPECT_EQ(test::snapshot(dir / "links"), links) << "the links stay, nothing is added beside them";
        EXPECT_EQ(textOf(test::readFile(dir / "real" / c.written)), goldenDocument().encoded());
        std::set<std::string> real;
        for (const auto& entry : fs::directory_iterator(dir / "real")) real.insert(entry.path().filename().string());
        // The set drops equal names, so one expression serves all cases: where the old file is
        // replaced, only "w.quenvale" is expected, and where the link leads to a new file, that
        // one and the untouched old one.
        EXPECT_EQ(real, (std::set<std::string>{"w.quenvale", c.written})) << "no temporary file is left";
    }

    // Links that lead round in a circle reach no file: nothing is written anywhere.
    TempDir dir;
    fs::create_symlink("b.quenvale", dir / "a.quenvale");
    fs::create_symlink("a.quenvale", dir / "b.quenvale");
    const test::FolderSnapshot before = test::snapshot(dir.path());
    // The expected text is made by describe() from the same error code, so the test fixes which
    // error is reported and not how it is worded.
    EXPECT_EQ(saveOutcome(dir / "a.quenvale"), describe(std::system_error(ELOOP, std::generic_category())));
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

TEST(WorkspaceDocumentWrite, KeepsThePermissionBitsOfTheFileItReplaces) {
    // Bits the umask would take from a new file are kept, and none is added.
    const mode_t umaskBefore = ::umask(022);
    // The umask is set to 022 for the whole process, and the expectations depend on it: a new file
    // gets 0666 without 022, which is 0644. The file with 0664 would also end at 0644 if its bits
    // were only passed on creation, so the expected 0664 shows that they are set apart from the
    // umask.
    struct Case {
        const char* name;
        std::optional<mode_t> before;  // none: no file there yet
        bool throughLink;
        mode_t after;
    };
    const std::vector<Case> cases = {
        {"private", 0600, false, 0600},
        {"shared with the group", 0664, false, 0664},
        {"read by all, written by none", 0444, false, 0444},
        {"private, through a link", 0600, true, 0600},
        {"a new file", std::nullopt, false, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir / "w.quenvale";
        if (c.before) {
            test::writeFile(file, bytesOf("old workspace"));
            // Set after the content is written, since a file with 0444 could not normally be
            // opened for writing again. Replacing such a file works nevertheless, because a rename
            // needs write permission on the folder and not on the file.
            fs::permissions(file, static_cast<fs::perms>(*c.before));
        }
        const fs::path saved = c.throughLink ? dir / "link.quenvale" : file;
        if (c.throughLink) fs::create_symlink("w.quenvale", saved);
        EXPECT_EQ(saveOutcome(saved), "(no error)");
        // Asks for the real file, also when the save went through the link. The mask 07777 cuts
        // off the file type, which st_mode holds as well, and leaves the permission and special
        // bits.
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.after);
        EXPECT_EQ(textOf(test::readFile(file)), goldenDocument().encoded());
    }
    ::umask(umaskBefore);
}

// ----- The reader's checks, in the order it makes them

// Two recordings on disk and a valid workspace file naming them, which each case damages.
struct Damaged {
    // The sizes set the limits that the cases probe: a.wav has two channels and 3500 frames, b.wav
    // one channel and 2000. As a.wav is the selected one, 3500 is the last valid cursor and
    // channel 1 the last valid monitor channel.
    Damaged() {
        test::simpleWav(2, 1000, 16, 3500).write(a);
        test::simpleWav(1, 1000, 16, 2000).write(b);
        WorkspaceDocument d;
        for (const fs::path& path : {a, b}) {
            WorkspaceDocument::Source source;
            source.path = path.native();
            // Read from the file just written, so the stamps match the disk until a case touches a
            // recording or edits the stamp.
            source.stamp = WaveSourceStamp(WaveFile::open(path));
            d.recordings.push_back(source);
        }
        // The same fit as in the golden document, in smaller numbers: 900 + 100 frames of fade =
        // 1000, where the second segment starts. The custom name in the next statement uses the
        // first segment's naming range [0,1000).
        d.recordings[0].manualSegments = std::vector<Segment>{
            segment(0, 0, 900, std::nullopt, FrameRange{0, 1000}), segment(1, 1000, 2500, ClipCrossfade{FrameRange{1000, 1100}, 900})};
        d.recordings[0].names = {SegmentNames::Entry{FrameRange{0, 1000}, "第一段.wav"}};
        d.recordings[0].nameChanges = std::map<std::string, std::string>{{"stem", "新名字"}};
        d.selectedPath = a.native();
        d.selectedSegment = 1;
        d.cursor = 1200;
        d.monitor = Monitor::pair(0, 1);
        d.target = "1";
        d.unit = DurationUnit::seconds;
        d.tail = "0";
        // Kept as JSON and not as a document, because many cases need what the typed document
        // cannot hold: missing keys, wrong types, fractions, unknown values.
        base = json::parse(d.encoded());
    }

    // The base document after `change`, written as the workspace file.
    fs::path with(const std::function<void(Json&)>& change) {
        // Works on a copy, so a case may call this more than once and starts from the valid
        // document each time. The file on the disk is the same one, though, and holds only the
        // latest call's text.
        Json document = base;
        change(document);
        return withText(document.dump(2));
    }
    fs::path withText(const std::string& text) {
        test::writeFile(file, bytesOf(text));
        return file;
    }
    // A file of `size` zero bytes that takes no room on the disk.
    fs::path sparse(std::uint64_t size) {
        // Starts from an empty file and lets ftruncate extend it. The added range reads as zeros
        // without having been written, which makes the sizes around the limit cheap to test.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) throw std::system_error(errno, std::generic_category());
        ::close(fd);
        return file;
    }
    // Returns a reference into the given document, so that an assignment changes the copy about to
    // be written. Give it the parameter of the change and not `base`, which has to stay valid.
    Json& source(Json& document, std::size_t i) { return document["recordings"][i]; }

    // Has to stay ahead of the paths: members are initialised in the order of their declaration,
    // and a, b and file are built from dir.
    TempDir dir;
    const fs::path a = dir / "a.wav";
    const fs::path b = dir / "b.wav";
    const fs::path file = dir / "工作台.quenvale";
    Json base;
};

struct ReadOutcome {
    std::string message;
    std::string detail;  // a decoding error's description
};

// The handler for DecodingError comes first because the first one that matches is taken, and the
// general one would lose the description. All decoding errors share one sentence for the user, so
// only the description tells which member was refused.
ReadOutcome readOutcome(const fs::path& path) {
    try {
        WorkspaceDocument::read(path);
    } catch (const DecodingError& error) {
        return {describe(error), error.description};
    } catch (const std::exception& error) {
        return {describe(error), ""};
    }
    return {"(no error)", ""};
}

// `prepare` makes the file to read and may also change the recordings on the disk. `message` is a
// function because some messages name a path in the case's temporary folder, which exists only
// once its Damaged does. An empty `detail` means that the description is not looked at.
struct ReadCase {
    const char* name;
    std::function<fs::path(Damaged&)> prepare;
    std::function<std::string(Damaged&)> message;
    std::string detail = {};  // contained in the decoding error's description
};

// The text is captured by value, since the returned function is called long after the parameter is
// gone.
std::function<std::string(Damaged&)> says(std::string message) {
    return [message](Damaged&) { return message; };
}

const std::string undecodable = decodingFailureSentence;

TEST(WorkspaceDocumentRead, RefusesDamagedFilesWithTheFirstFailedCheck) {
    // The table follows the reader's order: file kind and size, parsing, decoding, version, the
    // recordings one by one, selection and output folder, play position, cover. A case that breaks
    // two things must expect the message of the earlier one, and moving a check in the reader
    // makes such a case fail.
    const std::vector<ReadCase> cases = {
        // Reading the file
        {"no file", [](Damaged& d) { return d.dir / "missing.quenvale"; }, says("文件或文件夹不存在。")},
        {"a folder in the file's place",
         [](Damaged& d) {
             fs::create_directory(d.dir / "folder.quenvale");
             return d.dir / "folder.quenvale";
         },
         says(notWorkspaceFileMessage)},
        {"a FIFO in the file's place",
         [](Damaged& d) {
             // Opening a FIFO for reading normally waits until someone opens it for writing, and
             // nobody does here. A reader that did not look at the kind of file could hang the
             // test instead of failing it.
             const fs::path fifo = d.dir / "fifo.quenvale";
             if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::system_error(errno, std::generic_category());
             return fifo;
         },
         says(notWorkspaceFileMessage)},
        // Refused by its size alone, before a byte is parsed; a file of the largest size is read.
        {"a 1 GiB sparse file", [](Damaged& d) { return d.sparse(off_t{1} << 30); }, says(workspaceTooLargeMessage)},
        {"a sparse file one byte too large", [](Damaged& d) { return d.sparse(WorkspaceDocument::maximumFileSize + 1); },
         says(workspaceTooLargeMessage)},
        {"a sparse file of the largest size", [](Damaged& d) { return d.sparse(WorkspaceDocument::maximumFileSize); },
         says(undecodable), "parse error"},
        {"an empty file", [](Damaged& d) { return d.withText(""); }, says(undecodable), "parse error"},
        {"text that is not JSON", [](Damaged& d) { return d.withText("录音工作台"); }, says(undecodable), "parse error"},
        {"truncated JSON",
         [](Damaged& d) {
             // Wherever the middle falls, the closing brace of the outer object is cut off, so the
             // text cannot be complete JSON.
             const std::string text = d.base.dump(2);
             return d.withText(text.substr(0, text.size() / 2));
         },
         says(undecodable), "parse error"},
        {"trailing bytes after the document", [](Damaged& d) { return d.withText(d.base.dump() + "}"); }, says(undecodable),
         "parse error"},
        {"a blank inside a number",
         [](Damaged& d) { return d.withText(replaced(d.base.dump(), R"("cursor":1200)", R"("cursor":12 00)")); },
         says(undecodable), "parse error"},
        {"an array at the top", [](Damaged& d) { return d.withText("[]"); }, says(undecodable), "expected an object"},
        // Decoding: missing keys, wrong types, fractions, negatives, unknown raw values
        {"no version", [](Damaged& d) { return d.with([](Json& j) { j.erase("version"); }); }, says(undecodable), "version"},
        {"no cursor", [](Damaged& d) { return d.with([](Json& j) { j.erase("cursor"); }); }, says(undecodable), "cursor"},
        {"a recording without names",
         [](Damaged& d) { return d.with([&](Json& j) { d.source(j, 1).erase("names"); }); }, says(undecodable), "names"},
        {"recordings not a list", [](Damaged& d) { return d.with([](Json& j) { j["recordings"] = Json::object(); }); },
         says(undecodable), "recordings"},
        {"a recording that is a number", [](Damaged& d) { return d.with([](Json& j) { j["recordings"][1] = 7; }); },
         says(undecodable), "recording"},
        {"cursor as text", [](Damaged& d) { return d.with([](Json& j) { j["cursor"] = "1200"; }); }, says(undecodable),
         "cursor"},
        {"expandedNaming as a number", [](Damaged& d) { return d.with([](Json& j) { j["expandedNaming"] = 1; }); },
         says(undecodable), "expandedNaming"},
        {"target as a number", [](Damaged& d) { return d.with([](Json& j) { j["target"] = 1; }); }, says(undecodable),
         "target"},
        {"a fraction in cursor", [](Damaged& d) { return d.with([](Json& j) { j["cursor"] = 1.5; }); }, says(undecodable),
         "cursor"},
        {"1.0 in selectedSegment",
         [](Damaged& d) { return d.withText(replaced(d.base.dump(), R"("selectedSegment":1)", R"("selectedSegment":1.0)")); },
         says(undecodable), "selectedSegment"},
        {"a negative cursor", [](Damaged& d) { return d.with([](Json& j) { j["cursor"] = -1; }); }, says(undecodable),
         "cursor"},
        {"a negative start override",
         [](Damaged& d) { return d.with([&](Json& j) { d.source(j, 0)["startOverride"] = -5; }); }, says(undecodable),
         "startOverride"},
        {"a fraction in a stamp",
         [](Damaged& d) { return d.with([&](Json& j) { d.source(j, 0)["stamp"]["bytes"] = 7044.5; }); },
         says(undecodable), "bytes"},
        {"a stamp without modifiedNanoseconds",
         [](Damaged& d) { return d.with([&](Json& j) { d.source(j, 1)["stamp"].erase("modifiedNanoseconds"); }); },
         says(undecodable), "modifiedNanoseconds"},
        {"a fraction in a segment index",
         [](Damaged& d) {
             // Fractions are refused and not rounded. The case with 1.0 goes further: a number
             // written as a fraction is refused even when its value is whole.
             return d.with([&](Json& j) { d.source(j, 0)["manualSegments"][0]["index"] = 1.5; });
         },
         says(undecodable), "index"},
        {"a reversed frame range",
         [](Damaged& d) { return d.with([&](Json& j) { d.source(j, 0)["manualSegments"][0]["frames"] = {1000, 0}; }); },
         says(undecodable), "lower bound above upper bound"},
        {"a monitor with two cases",
         [](Damaged& d) { return d.with([](Json& j) { j["monitor"]["all"] = Json::object(); }); }, says(undecodable),
         monitorKeysDescription},
        {"an unknown theme", [](Damaged& d) { return d.with([](Json& j) { j["appearance"] = "Feishu"; }); },
         says(undecodable), "theme"},
        {"an unknown unit", [](Damaged& d) { return d.with([](Json& j) { j["unit"] = "分"; }); }, says(undecodable), "unit"},
        {"an unknown mode", [](Damaged& d) { return d.with([&](Json& j) { d.source(j, 1)["mode"] = "split "; }); },
         says(undecodable), "mode"},
        {"cover data that is not base64",
         [](Damaged& d) { return d.with([](Json& j) { j["cover"] = {{"name", "c.png"}, {"data", "UXVlbnZhbGU"}}; }); },
         says(undecodable), "base64"},
        {"a pending name change that is not text",
         [](Damaged& d) { return d.with([&](Json& j) { d.source(j, 0)["nameChanges"]["stem"] = 7; }); },
         says(undecodable), "nameChanges"},
        {"invalid UTF-8 in a path",
         [](Damaged& d) {
             // The byte is put into the finished text, after the dump, so that the reader and not
             // the JSON printer meets the malformed string.
             return d.withText(replaced(d.base.dump(), "a.wav", "a\xff.wav"));
         },
         says(undecodable), "UTF-8"},
        // Version, after the whole document has decoded
        {"version 2", [](Damaged& d) { return d.with([](Json& j) { j["version"] = 2; }); }, says(newerVersionMessage)},
        {"version 0", [](Damaged& d) { return d.with([](Json& j) { j["version"] = 0; }); }, says(newerVersionMessage)},
        {"version 2 with a key missing",
         [](Damaged& d) {
             // The missing key wins over the version, because the document is decoded completely
             // before its version is looked at.
             return d.with([](Json& j) {
                 j["version"] = 2;
                 j.erase("tail");
             });
         },
         says(undecodable), "tail"},
        {"version 2 and a relative recording path",
         [](Damaged& d) {
             // The counterpart to the case before: this document decodes, so the version is
             // refused before the relative path is checked.
             return d.with([&](Json& j) {
                 j["version"] = 2;
                 d.source(j, 0)["path"] = "a.wav";
             });
         },
         says(newerVersionMessage)},
        // Each recording in file order
        {"a relative recording path", [](Damaged& d) { return d.with([&](Json& j) { d.source(j, 1)["path"] = "b.wav"; }); },
         says(badSourcePathMessage)},
        {"a NUL in a recording path",
         [](Damaged& d) {
             // Built with a counted string, as a NUL inside a plain literal would end it there.
             // Passed to a C call, the path would stop after "a.wav" and lead to an existing
             // recording, so the check has to look at the whole text.
             return d.with([&](Json& j) { d.source(j, 0)["path"] = d.a.native() + std::string(1, '\0') + ".old"; });
         },
         says(badSourcePathMessage)},
        {"the same recording twice",
         [](Damaged& d) {
             // The two paths differ as text and lead to the same file, so the comparison cannot be
             // one of the stored strings.
             return d.with([&](Json& j) {
                 Json again = d.source(j, 0);
                 again["path"] = (d.dir.path() / "." / "a.wav").native();
                 j["recordings"].push_back(again);
             });
         },
         says(duplicateSourceMessage)},
        {"the same recording twice, once through ..",
         [](Damaged& d) {
             // The folder "sub" is never created, so the system could not follow this path. It
             // equals the first one only when ".." is resolved in the text.
             return d.with([&](Json& j) {
                 d.source(j, 1) = d.source(j, 0);
                 d.source(j, 1)["path"] = (d.dir.path() / "sub" / ".." / "a.wav").native();
             });
         },
         says(duplicateSourceMessage)},
        {"a recording that is gone",
         [](Damaged& d) { return d.with([&](Json& j) { d.source(j, 1)["path"] = (d.dir / "gone.wav").native(); }); },
         [](Damaged& d) { return unreadableSourceMessage((d.dir / "gone.wav").native(), "文件或文件夹不存在。"); }},
        {"a FIFO in a recording's place",
         [](Damaged& d) {
             // The document stays as it was and only the disk changes, so decoding succeeds and
             // the refusal comes from looking at the recording. The message wraps the reason
             // together with the path.
             fs::remove(d.b);
             if (::mkfifo(d.b.c_str(), 0600) != 0) throw std::system_error(errno, std::generic_category());
             return d.with([](Json&) {});
         },
         [](Damaged& d) { return unreadableSourceMessage(d.b.native(), "请选择一个本地录音文件。"); }},
        {"a folder in a recording's place",
         [](Damaged& d) {
             fs::remove(d.b);
             fs::create_directory(d.b);
             return d.with([](Json&) {});
         },
         [](Damaged& d) { return unreadableSourceMessage(d.b.native(), "请选择一个本地录音文件。"); }},
        {"the stored path is named as stored",
         [](Damaged& d) {
             // The folder "x" does not exist, and the message still shows it: the path is reported
             // as it stands in the file and not in its resolved form, so it can be found there
             // again.
             return d.with([&](Json& j) { d.source(j, 1)["path"] = (d.dir.path() / "x" / ".." / "gone.wav").native(); });
         },
         [](Damaged& d) { return unreadableSourceMessage((d.dir.path() / "x" / ".." / "gone.wav").native(), "文件或文件夹不存在。"); }},
        {"a recording touched since",
         [](Damaged& d) {
             const fs::path file = d.with([](Json&) {});
             // The first entry is the access time, which UTIME_OMIT leaves alone, and the second
             // the modification time. The content and size of b.wav stay the same, so the time
             // alone is enough to count as changed.
             const struct timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 5}};
             if (::utimensat(AT_FDCWD, d.b.c_str(), times, 0) != 0) throw std::system_error(errno, std::generic_category());
             return file;
         },
         says(changedSourceMessage("b.wav"))},
        {"a recording with more frames now",
         [](Damaged& d) {
             // One frame more than the stamp says, 2001 instead of 2000, in an otherwise equal
             // recording. The stamp in the base document was taken before this file was written.
             test::simpleWav(1, 1000, 16, 2001).write(d.b);
             return d.with([](Json&) {});
         },
         says(changedSourceMessage("b.wav"))},
        {"a stamp of another channel count",
         [](Damaged& d) { return d.with([&](Json& j) { d.source(j, 0)["stamp"]["channels"] = 1; }); },
         says(changedSourceMessage("a.wav"))},
        {"a custom name beyond the recording",
         [](Damaged& d) {
             // The recording has 3500 frames and ranges exclude their upper bound, so 3500 would
             // be the largest valid one and 3501 is the first beyond it.
             return d.with([&](Json& j) { d.source(j, 0)["names"][0]["frames"] = {3000, 3501}; });
         },
         says(invalidNamingRangeMessage)},
        {"a custom name not in its saved form",
         [](Damaged& d) { return d.with([&](Json& j) { d.source(j, 0)["names"][0]["name"] = " 第一段.wav"; }); },
         says(unsavedNameFormMessage)},
        {"a custom name with a slash",
         [](Damaged& d) { return d.with([&](Json& j) { d.source(j, 0)["names"][0]["name"] = "a/b.wav"; }); },
         says(invalidSegmentNameMessage)},
        {"a manual segment beyond the recording",
         [](Damaged& d) {
             // Ends at 3501, one past the 3500 frames. The start at 1000 is unchanged, so the
             // upper bound is the only thing wrong.
             return d.with([&](Json& j) { d.source(j, 0)["manualSegments"][1]["frames"] = {1000, 3501}; });
         },
         says("工作台中的分段超出了「a.wav」的有效范围。")},
        {"a crossfade of one frame",
         [](Damaged& d) {
             // Only the incoming range is changed, to the single frame 1000. It is well formed as
             // a range, so it decodes, and the check of the crossfade is what refuses it.
             return d.with([&](Json& j) { d.source(j, 0)["manualSegments"][1]["crossfade"]["incoming"] = {1000, 1001}; });
         },
         says("工作台中的交叉淡化范围有误。")},
        {"a start override beyond 64 bits",
         [](Damaged& d) {
             // The value itself fits an unsigned 64-bit integer and decodes, so this is not a
             // decoding error; it is refused later, when the recording is checked.
             return d.with([&](Json& j) { d.source(j, 0)["startOverride"] = std::numeric_limits<std::uint64_t>::max(); });
         },
         says("时间参考超出 64 位样本范围。")},
        {"a name change keyed by the UCS label",
         [](Damaged& d) { return d.with([&](Json& j) { d.source(j, 0)["nameChanges"] = {{"CatID", "AMBForst"}}; }); },
         says(badNameChangeMessage)},
        {"a bad name change before a missing later recording",
         [](Damaged& d) {
             // The key differs from the valid "stem" only in its capital letter. The first
             // recording's name change is reported although the second file is missing: a
             // recording is checked to its end before the next one is opened.
             return d.with([&](Json& j) {
                 d.source(j, 0)["nameChanges"]["Stem"] = "x";
                 d.source(j, 1)["path"] = (d.dir / "gone.wav").native();
             });
         },
         says(badNameChangeMessage)},
        // Selection and output folder
        {"no selection with recordings", [](Damaged& d) { return d.with([](Json& j) { j.erase("selectedPath"); }); },
         says(badSelectionMessage)},
        {"a selection without recordings",
         [](Damaged& d) { return d.with([](Json& j) { j["recordings"] = Json::array(); }); }, says(badSelectionMessage)},
        {"a selection of no loaded recording",
         [](Damaged& d) { return d.with([&](Json& j) { j["selectedPath"] = (d.dir / "c.wav").native(); }); },
         says(badSelectionMessage)},
        {"a selection with a . component",
         [](Damaged& d) { return d.with([&](Json& j) { j["selectedPath"] = (d.dir.path() / "." / "a.wav").native(); }); },
         says(badSelectionMessage)},
        {"a selection with a trailing /",
         [](Damaged& d) { return d.with([&](Json& j) { j["selectedPath"] = d.a.native() + "/"; }); },
         says(badSelectionMessage)},
        {"a relative output folder", [](Damaged& d) { return d.with([](Json& j) { j["outputFolder"] = "导出"; }); },
         says(badSelectionMessage)},
        {"a NUL in the output folder",
         [](Damaged& d) { return d.with([](Json& j) { j["outputFolder"] = std::string("/tmp\0/x", 7); }); },
         says(badSelectionMessage)},
        {"a bad selection before a bad play position",
         [](Damaged& d) {
             // Both values are invalid, and the selection is reported, because the play position
             // can be judged only for a recording that is known to be selected.
             return d.with([](Json& j) {
                 j.erase("selectedPath");
                 j["selectedSegment"] = -1;
             });
         },
         says(badSelectionMessage)},
        // Play position and monitor of the selected recording
        {"the cursor one past the end", [](Damaged& d) { return d.with([](Json& j) { j["cursor"] = 3501; }); },
         says(badPlayPositionMessage)},
        {"monitor all on two channels",
         [](Damaged& d) { return d.with([](Json& j) { j["monitor"] = Monitor::all(); }); }, says(badPlayPositionMessage)},
        {"a monitor channel the recording lacks",
         [](Damaged& d) { return d.with([](Json& j) { j["monitor"] = Monitor::pair(0, 2); }); },
         says(badPlayPositionMessage)},
        {"a negative segment position", [](Damaged& d) { return d.with([](Json& j) { j["selectedSegment"] = -1; }); },
         says(badPlayPositionMessage)},
        {"a negative segment position without recordings",
         [](Damaged& d) {
             // The selection has to go with the recordings, or that mismatch would be reported
             // first. A negative position is refused even here, whereas cursor and monitor are not
             // checked without a recording.
             return d.with([](Json& j) {
                 j["recordings"] = Json::array();
                 j.erase("selectedPath");
                 j["selectedSegment"] = -1;
             });
         },
         says(badPlayPositionMessage)},
        {"a bad play position before a bad cover",
         [](Damaged& d) {
             // 4000 is beyond the 3500 frames, and the cover is the one the next case refuses by
             // itself, so the play position must be checked before the picture.
             return d.with([](Json& j) {
                 j["cursor"] = 4000;
                 j["cover"] = {{"name", "c.png"}, {"data", "UXVlbnZhbGU="}};
             });
         },
         says(badPlayPositionMessage)},
        // The cover
        {"cover bytes that are no picture",
         [](Damaged& d) { return d.with([](Json& j) { j["cover"] = {{"name", "c.png"}, {"data", "UXVlbnZhbGU="}}; }); },
         [](Damaged&) { return test::thrownMessage([] { WaveArtwork(bytesOf("Quenvale")); }); }},
    };
    for (const ReadCase& c : cases) {
        Damaged d;
        // Has to run before the message is asked for, and on the same object, since both use the
        // paths of this case's temporary folder. A new Damaged for each case keeps removed or
        // altered recordings from reaching the next one.
        const fs::path path = c.prepare(d);
        const ReadOutcome outcome = readOutcome(path);
        EXPECT_EQ(outcome.message, c.message(d)) << c.name;
        if (!c.detail.empty()) {
            EXPECT_NE(outcome.detail.find(c.detail), std::string::npos) << c.name << ": " << outcome.detail;
        }
    }
}

TEST(WorkspaceDocumentRead, AcceptsTheEdgesOfItsChecks) {
    // The other side of the limits refused above: values that lie just inside, or that the reader
    // deliberately takes as they are. They are changed in a copy of the same base document.
    const std::vector<std::pair<const char*, std::function<void(Damaged&, Json&)>>> cases = {
        {"as written", [](Damaged&, Json&) {}},
        {"the cursor at the end", [](Damaged&, Json& j) { j["cursor"] = 3500; }},
        {"no recordings, no selection, any cursor and monitor",
         [](Damaged&, Json& j) {
             // Without a recording there is no length and no channel count to compare with, so
             // even the largest cursor and channels 7 and 9 pass.
             j["recordings"] = Json::array();
             j.erase("selectedPath");
             j["cursor"] = std::numeric_limits<std::uint64_t>::max();
             j["monitor"] = Monitor::pair(7, 9);
         }},
        {"a segment position past the list", [](Damaged&, Json& j) { j["selectedSegment"] = 99; }},
        {"no segment position", [](Damaged&, Json& j) { j.erase("selectedSegment"); }},
        {"a name change of a field the name does not have", [](Damaged& d, Json& j) { d.source(j, 0)["nameChanges"] = {{"fxName", "x"}}; }},
        {"target and tail that plan nothing", [](Damaged&, Json& j) {
             // The reader asks only that both are text. Whether they give a duration is not its
             // concern, so a workspace with unusable input still opens.
             j["target"] = "很长";
             j["tail"] = "";
         }},
        {"rename selection of files not loaded", [](Damaged&, Json& j) { j["renameSelection"] = {"/nowhere.wav", "相对"}; }},
        {"an output folder with a trailing /", [](Damaged&, Json& j) { j["outputFolder"] = "/导出/"; }},
    };
    for (const auto& c : cases) {
        Damaged d;
        const fs::path path = d.with([&](Json& j) { c.second(d, j); });
        EXPECT_EQ(readOutcome(path).message, "(no error)") << c.first;
    }
}

TEST(WorkspaceDocumentRead, ReadsTheSameJsonAlikeWhateverItsLayout) {
    // Texts full of what the reader must leave alone: runs of blanks, escaped quotes and a final
    // backslash, one of them longer than a read of the file takes at once.
    Damaged d;
    Json base = d.base;
    d.source(base, 0)["naming"]["fxName"] = "两  个\"   空格\t\\";
    std::string quotes;
    // Each round adds three characters, of which the quote and the backslash are escaped, so the
    // JSON grows by five bytes a round, 3,000,000 in all. The backslash that ends one round stands
    // before the quote that starts the next, so a reader that pairs escapes wrongly would see the
    // string end early.
    for (int k = 0; k < 600'000; ++k) quotes += "\" \\";
    d.source(base, 1)["naming"]["userData"] = quotes;
    const std::string text = base.dump(2);
    // Decoded from the value in memory and not from a text, so it does not depend on the layouts
    // compared with it.
    const WorkspaceDocument expected = WorkspaceDocument::decoded(base);

    const std::string blanks(3 << 20, ' ');
    // The first ",\n" always lies between two tokens, because a newline inside a JSON string is
    // written as an escape. In the last layout the early list holds numbers, which would be
    // refused as recordings, so reading succeeds only if the later key is the one used.
    const std::vector<std::pair<const char*, std::string>> layouts = {
        {"as dumped", text},
        {"compact", base.dump()},
        {"megabytes of blanks between two tokens", replaced(text, ",\n", ",\n\t\r" + blanks + "\n")},
        // One more byte before the long text moves every read's end to the other half of an escape.
        {"the same, one blank more", replaced(text, ",\n", ",\n\t\r " + blanks + "\n")},
        {"blanks after the document", text + blanks + "\n"},
        // The later of two equal keys counts, as it does in any JSON reader here.
        {"recordings twice, the list last", replaced(text, "{", R"({"recordings": [7, 8],)")},
    };
    for (const auto& [name, layout] : layouts) {
        const fs::path path = d.withText(layout);
        EXPECT_EQ(WorkspaceDocument::read(path).document, expected) << name;
    }
    // In the indented dump only the last brace stands directly after a newline, so this adds a
    // second "recordings" at the very end. Now the later value is the wrong one, an object, and it
    // must be refused although a good list came before it.
    const fs::path path = d.withText(replaced(text, "\n}", R"(, "recordings": {}})"));
    const ReadOutcome later = readOutcome(path);
    EXPECT_EQ(later.message, undecodable);
    EXPECT_NE(later.detail.find("recordings"), std::string::npos) << later.detail;
}

TEST(WorkspaceDocumentRead, RebuildsEachRecordingFromTheFileAsItIsNow) {
    Damaged d;
    const fs::path path = d.with([&](Json& j) {
        // Written from another folder spelling: the recording is the same file.
        d.source(j, 1)["path"] = (d.dir.path() / "sub" / ".." / "b.wav").native();
        d.source(j, 1)["mode"] = "renameOnly";
        d.source(j, 1)["startOverride"] = 7;
        d.source(j, 0)["naming"]["fxName"] = "Birds";
    });
    const WorkspaceDocument::Loaded loaded = WorkspaceDocument::read(path);
    ASSERT_EQ(loaded.recordings.size(), 2u);
    const Recording& a = loaded.recordings[0];
    const Recording& b = loaded.recordings[1];
    EXPECT_EQ(a.wave, WaveFile::open(d.a));
    // The path was stored with "sub/.." in it, and the identity is the plain path. The recordings
    // are matched by that form.
    EXPECT_EQ(b.id(), d.b);
    EXPECT_EQ(a.naming.fxName, "Birds");
    EXPECT_EQ(a.mode, RecordingMode::split);
    EXPECT_EQ(b.mode, RecordingMode::renameOnly);
    // The expected list is taken from the base JSON by the segments' own conversion, so it follows
    // the constructor of Damaged when its numbers change.
    EXPECT_EQ(test::manualList(a.edits), d.base["recordings"][0]["manualSegments"].get<std::vector<Segment>>());
    // Loading must not count as an edit, or the first undo would take away the stored segments.
    EXPECT_FALSE(a.edits.canUndo());
    // A null pointer means the automatic plan. A start override alone, as set for this recording,
    // must not turn it into a manual list.
    EXPECT_EQ(b.edits.manualSegments(), nullptr);
    EXPECT_EQ(b.edits.startOverride(), 7u);
    EXPECT_EQ(a.segmentNames.entries(), (std::vector<SegmentNames::Entry>{{FrameRange{0, 1000}, "第一段.wav"}}));
    // The pending edit is kept on a freshly parsed name of the file.
    EXPECT_EQ(a.existingName.originalName(), "a.wav");
    EXPECT_EQ(a.existingName.value(UCSFileField::stem), "新名字");
    EXPECT_EQ(a.existingName.proposedName(), "新名字.wav");
    EXPECT_TRUE(b.existingName.changes().empty());
    // An ASSERT, because the next line goes through the pointer.
    ASSERT_NE(loaded.selected(), nullptr);
    EXPECT_EQ(loaded.selected()->id(), d.a);
    EXPECT_FALSE(loaded.artwork);
    EXPECT_EQ(loaded.document.cursor, 1200u);
}

TEST(WorkspaceDocumentRead, MakesTheCoverFromItsBytes) {
    Damaged d;
    const Bytes png = test::makePng(test::filled(8, 4, test::blue));
    // The cover's JSON is taken from a document encoded for this purpose, so the base64 text does
    // not have to be built here. Only that member is copied over; the rest of the base stays
    // valid.
    const fs::path path = d.with([&](Json& j) {
        WorkspaceDocument withCover;
        withCover.cover = WorkspaceDocument::Cover{"蓝.png", png};
        j["cover"] = json::parse(withCover.encoded())["cover"];
    });
    const WorkspaceDocument::Loaded loaded = WorkspaceDocument::read(path);
    ASSERT_TRUE(loaded.artwork);
    // The picture's bytes come back unchanged: they are kept as they are and not encoded anew.
    EXPECT_EQ(loaded.artwork->imageData(), png);
    EXPECT_EQ(loaded.artwork->mimeType(), "image/png");
    EXPECT_EQ(loaded.document.cover->name, "蓝.png");
}

TEST(WorkspaceDocumentRead, PrefersTheSelectionThatMatchesExactly) {
    // Two files whose names are the same text in two normal forms are two files here.
    Damaged d;
    const fs::path composed = d.dir / "\xC3\xA9.wav";      // é as one code point
    const fs::path decomposed = d.dir / "e\xCC\x81.wav";   // e and a combining acute
    // Both are stereo, so the base document's monitor of channels 0 and 1 stays valid whichever of
    // them is selected.
    test::simpleWav(2, 1000, 16, 100).write(composed);
    test::simpleWav(2, 1000, 16, 200).write(decomposed);
    // Gets a recording's JSON by encoding a document that holds nothing else, with the stamp read
    // from the file as it is now.
    const auto sourceOf = [](const fs::path& path) {
        WorkspaceDocument::Source s;
        s.path = path.native();
        s.stamp = WaveSourceStamp(WaveFile::open(path));
        WorkspaceDocument one;
        one.recordings = {s};
        return json::parse(one.encoded())["recordings"][0];
    };
    // The composed name stands first in the list in both rounds. When the decomposed one is
    // selected, a search that took the first equivalent name would therefore return the wrong
    // file.
    for (const fs::path& selected : {decomposed, composed}) {
        const fs::path path = d.with([&](Json& j) {
            j["recordings"] = Json::array({sourceOf(composed), sourceOf(decomposed)});
            j["selectedPath"] = selected.native();
            // The base cursor of 1200 lies beyond both files, which have 100 and 200 frames, and
            // would be refused as a bad play position.
            j["cursor"] = 0;
            j.erase("selectedSegment");
        });
        EXPECT_EQ(WorkspaceDocument::read(path).selected()->id(), selected);
    }
    // Only one of them loaded: the other spelling still names it.
    const fs::path path = d.with([&](Json& j) {
        j["recordings"] = Json::array({sourceOf(composed)});
        j["selectedPath"] = decomposed.native();
        j["cursor"] = 0;
    });
    // With no exact match left, the equivalent spelling is accepted. The identity is that of the
    // loaded recording and not the text stored as the selection.
    EXPECT_EQ(WorkspaceDocument::read(path).selected()->id(), composed);
}

}  // namespace
}  // namespace quenvale
