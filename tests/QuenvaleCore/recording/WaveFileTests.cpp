/*
 * Checks how WaveFile turns a recording on disk into a list of chunks, a format and a frame count,
 * and how it later notices that the file has changed. Most tests follow one path: a WavBuilder
 * lays out a valid or deliberately damaged file in a TempDir, WaveFile::open reads it, and the
 * result or the exact error text is compared. Refusals arrive as QuenvaleError, while system
 * errors during the open arrive as std::system_error. The source tests first import an intact
 * file, then alter it and ask openSource, checkSource or changedOnDisk about it. The last tests
 * cover very long chunk lists, their indexing and the memory that copies take.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/ChildProcess.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

using namespace quenvale;
using namespace quenvale::test;

namespace {

// Refusals are compared by their full text, punctuation included, so rewording a message in the
// reader needs the same edit here.
const std::string tooShort = "录音文件太短，缺少 WAV 文件头。";
const std::string notWave = "请选择 PCM WAV、BWF、RF64 或 BW64 录音。";
const std::string headerLength = "WAV 文件头的长度与实际文件不符。请确认录音已经关闭并完整拷贝。";
const std::string noDs64 = "RF64/BW64 缺少 ds64 大文件尺寸块。";
const std::string badDs64 = "RF64/BW64 缺少有效的 ds64 大文件尺寸块。";
const std::string badTable = "RF64/BW64 的扩展块索引不完整。";
const std::string strayTail = "WAV 文件尾的块头不完整。";
const std::string noFrames = "WAV 缺少完整的 PCM 音频帧。";
const std::string notLocal = "请选择一个本地录音文件。";

// Two bytes per sample and channel: audio16(10) is 40 bytes of stereo and audio16(5, 1) is 10
// bytes of mono.
Bytes audio16(std::size_t frames, int channels = 2) { return Bytes(frames * 2 * static_cast<std::size_t>(channels), 0x11); }

// A valid file of ten stereo frames, returned as a builder so that a case can add one defect
// before building. As RIFF it is 84 bytes: 12 of container header, 8 + 16 of format and 8 + 40 of
// audio, so its correct RIFF size is 76.
WavBuilder basic(std::string container = "RIFF") {
    WavBuilder b(std::move(container));
    b.fmt(pcmFormat(2, 48000, 16)).data(audio16(10));
    return b;
}

// The declared size goes into the chunk header independently of the payload length. This lets a
// case claim more bytes than follow, or write the marker 0xFFFFFFFF that sends the reader to the
// ds64 table.
Chunk sized(std::string id, Bytes payload, std::uint32_t declared) {
    Chunk c;
    c.id = std::move(id);
    c.payload = std::move(payload);
    c.declared = declared;
    return c;
}

// A file that opens yields "<opened>", which matches no expected message, so an unexpected success
// shows up in the comparison. Only QuenvaleError is caught; a std::system_error passes through to
// the caller.
std::string openMessage(const std::filesystem::path& path) {
    try {
        WaveFile::open(path);
        return "<opened>";
    } catch (const QuenvaleError& e) {
        return e.message;
    }
}

// The temporary folder has to outlive the open, so the message is returned by value and the folder
// goes afterwards.
std::string openMessage(const Bytes& bytes) {
    TempDir dir;
    writeFile(dir / "a.wav", bytes);
    return openMessage(dir / "a.wav");
}

}  // namespace

// Each case breaks one rule of the format and expects the message for that rule. The order of the
// reader's checks matters where a file could fail more than one of them.
TEST(WaveFileOpen, RefusesMalformedFiles) {
    struct Case {
        const char* name;
        std::function<Bytes()> file;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"under 12 bytes", [] { return Bytes{'R', 'I', 'F', 'F', 3, 0, 0, 0, 'W', 'A', 'V'}; }, tooShort},
        {"RIFX container", [] { return WavBuilder("RIFX").fmt(pcmFormat(1, 8000, 16)).build(); }, notWave},
        {"riff in lower case", [] { return WavBuilder("riff").fmt(pcmFormat(1, 8000, 16)).build(); }, notWave},
        {"form type not WAVE", [] { return basic().formType("AVI ").build(); }, notWave},
        {"RIFF size one more", [] { return basic().riffSize(static_cast<std::uint32_t>(basic().fileSize() - 7)).build(); },
         headerLength},
        {"RIFF size one less", [] { return basic().riffSize(static_cast<std::uint32_t>(basic().fileSize() - 9)).build(); },
         headerLength},
        {"bytes after the RIFF chunk",
         [] {
             // The size is taken before the ten trailing bytes are added, so the header still says
             // 76 while the file has grown to 94 bytes. Without the explicit riffSize the builder
             // counts trailing bytes too, and the reader then reports a stray tail, as in the next
             // two cases.
             auto b = basic();
             const auto size = static_cast<std::uint32_t>(b.fileSize() - 8);
             return b.trailing(Bytes(10, 0)).riffSize(size).build();
         },
         headerLength},
        {"one stray byte after the last chunk", [] { return basic().trailing(Bytes(1, 0)).build(); }, strayTail},
        {"seven stray bytes after the last chunk", [] { return basic().trailing(Bytes(7, 0)).build(); }, strayTail},
        {"RF64 under 20 bytes", [] { return Bytes{'R', 'F', '6', '4', 11, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 's', '6', '4', 0, 0, 0}; },
         noDs64},
        {"RF64 whose first chunk is not ds64", [] { return basic("RF64").noDs64().build(); }, badDs64},
        {"ds64 of 27 bytes",
         [] {
             // The fixed part of ds64 takes 28 bytes, so 27 is the longest size that is still too
             // short.
             Ds64 d;
             d.declared = 27;
             return basic("BW64").ds64(d).build();
         },
         badDs64},
        {"ds64 larger than the file allows",
         [] {
             Ds64 d;
             d.declared = 0x7FFFFFF0;
             return basic("RF64").ds64(d).build();
         },
         badDs64},
        {"ds64 table longer than the chunk",
         [] {
             // One entry is stored but two are announced. With 12 bytes per entry the index would
             // need 28 + 24 = 52 bytes, and the chunk has 40.
             Ds64 d;
             d.table = {{"LIST", 4}};
             d.tableLength = 2;
             return basic("RF64").ds64(d).build();
         },
         badTable},
        {"ds64 RIFF size wrong",
         [] {
             Ds64 d;
             d.riffSize = 12345;
             return basic("RF64").ds64(d).build();
         },
         headerLength},
        {"ds64 with its pad byte ending past the file",
         [] {
             Ds64 d;
             d.extra = Bytes{0};  // 29 bytes: odd, so a pad byte is due
             // The file is 12 + 8 + 29 + 1 = 50 bytes. Dropping the pad byte leaves 49, and the
             // 64-bit RIFF size at offset 20, the first field of ds64, is rewritten to 41 to
             // match. Without that rewrite the size mismatch alone would cause the same message
             // and the missing pad byte would go untested.
             Bytes b = WavBuilder("RF64").ds64(d).build();
             b.pop_back();
             replaceLE(b, static_cast<std::uint64_t>(b.size() - 8), 20);
             return b;
         },
         headerLength},
        {"marker without a ds64 entry",
         [] { return basic("RF64").chunk(sized("LIST", Bytes(4, 0), 0xFFFFFFFF)).build(); },
         "RF64/BW64 找不到 LIST 块的 64 位尺寸。"},
        {"third LIST marker with two entries",
         [] {
             // Each marker uses up one entry with its id. The first two LIST chunks take both
             // entries, so the third finds none, although its id is in the table.
             Ds64 d;
             d.table = {{"LIST", 4}, {"LIST", 4}};
             return basic("RF64")
                 .ds64(d)
                 .chunk(sized("LIST", Bytes(4, 0), 0xFFFFFFFF))
                 .chunk(sized("LIST", Bytes(4, 0), 0xFFFFFFFF))
                 .chunk(sized("LIST", Bytes(4, 0), 0xFFFFFFFF))
                 .build();
         },
         "RF64/BW64 找不到 LIST 块的 64 位尺寸。"},
        {"LIST running past the end", [] { return basic().chunk(sized("LIST", Bytes(4, 0), 5)).build(); },
         "WAV 中的 LIST 块已截断。"},
        {"RIFF chunk declaring 0xFFFFFFFF",
         [] { return basic().chunk(sized("junk", Bytes(4, 0), 0xFFFFFFFF)).build(); }, "WAV 中的 junk 块已截断。"},
        {"truncated chunk named with its blank", [] { return basic().chunk(sized("cue ", Bytes(4, 0), 9)).build(); },
         "WAV 中的 cue  块已截断。"},
        {"second fmt chunk", [] { return basic().fmt(pcmFormat(2, 48000, 16)).build(); }, "WAV 中存在多个 fmt 格式块。"},
        {"second data chunk", [] { return basic().data(audio16(2)).build(); }, "WAV 中存在多个独立 data 音频块。"},
        {"no format chunk", [] { return WavBuilder().data(audio16(4)).build(); }, noFrames},
        {"no data chunk", [] { return WavBuilder().fmt(pcmFormat(2, 48000, 16)).build(); }, noFrames},
        {"empty data", [] { return WavBuilder().fmt(pcmFormat(2, 48000, 16)).data({}).build(); }, noFrames},
        {"data not whole frames", [] { return WavBuilder().fmt(pcmFormat(2, 48000, 16)).data(Bytes(6, 0)).build(); },
         noFrames},
        {"format chunk errors end the import",
         [] { return WavBuilder().fmt(floatFormat(1, 48000, 24)).data(Bytes(6, 0)).build(); },
         "当前支持未压缩的 PCM 或浮点 WAV，包括 BWF、RF64 和 BW64。"},
        {"short format chunk", [] { return WavBuilder().fmt(Bytes(14, 1)).data(Bytes(6, 0)).build(); }, "WAV 格式块不完整。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is built inside the trace, so a failure while building it is also reported
        // under the case's name.
        EXPECT_EQ(openMessage(c.file()), c.message);
    }
}

// Puts data ahead of the format chunk and repeats LIST, so the list must follow the file's order
// and keep duplicates. The frame count still comes out right: 12 bytes of audio at 4 bytes per
// frame is 3.
TEST(WaveFileOpen, IndexesChunksInFileOrder) {
    TempDir dir;
    Chunk oddLast;
    oddLast.id = "LIST";
    oddLast.payload = Bytes(5, 7);
    // Leaves out the pad byte an odd chunk normally gets, so the file ends directly after the
    // fifth payload byte.
    oddLast.pad = Chunk::Pad::none;
    WavBuilder b;
    b.data(audio16(3)).chunk("junk", Bytes(3, 1)).fmt(pcmFormat(2, 48000, 16)).chunk("bext", bextPayload(9, 602));
    b.chunk("LIST", Bytes(4, 2)).chunk(oddLast);
    b.write(dir / "a.wav");

    const WaveFile w = WaveFile::open(dir / "a.wav");
    // The loop below indexes six positions, so a shorter list has to stop the test here.
    ASSERT_EQ(w.chunks.size(), 6u);
    const std::vector<std::pair<std::string, std::uint64_t>> expected = {
        {"data", 12}, {"junk", 3}, {"fmt ", 16}, {"bext", 602}, {"LIST", 4}, {"LIST", 5}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.chunks[i].id.text(), expected[i].first);
        EXPECT_EQ(w.chunks[i].size, expected[i].second);
        EXPECT_EQ(w.chunks[i].offset, b.dataOffset(i));
    }
    EXPECT_TRUE(w.chunks[1].hasPadding);    // odd, more follows: the next header is one byte later
    EXPECT_FALSE(w.chunks[5].hasPadding);   // odd, ends exactly at the end of the file
    EXPECT_EQ(w.audio, w.chunks[0]);
    EXPECT_EQ(w.frameCount, 3u);
    EXPECT_EQ(w.container, WaveContainer::riff);
    // The format and audio chunks are left out of the tags; the others keep their order, and both
    // LIST chunks appear.
    EXPECT_EQ(w.metadataTags(), (std::vector<std::string>{"junk", "bext", "LIST", "LIST"}));
    EXPECT_EQ(w.timeReference, (WaveTimeReference{9, 48000, "BWF"}));
    EXPECT_DOUBLE_EQ(w.duration(), 3.0 / 48000);
    EXPECT_EQ(w.url, dir.path() / "a.wav");
}

// The 64-bit reference occupies bytes 338 to 345 of a bext chunk, so 346 bytes is the shortest
// payload that contains it. A shorter chunk counts as having no reference and leaves one found
// earlier in place.
TEST(WaveFileOpen, BroadcastWaveTimeReference) {
    struct Case {
        const char* name;
        std::vector<Bytes> bexts;
        // Empty means that no reference is expected, which is different from a reference of zero.
        std::optional<std::uint64_t> reference;
    };
    const std::vector<Case> cases = {
        {"345 bytes give none", {bextPayload(77, 345)}, std::nullopt},
        {"346 bytes are read", {bextPayload(77, 346)}, 77},
        {"zero is a reference", {bextPayload(0, 602)}, 0},
        {"the last long bext wins", {bextPayload(5, 602), bextPayload(6, 602)}, 6},
        {"a short later bext does not replace", {bextPayload(5, 602), bextPayload(6, 100)}, 5},
        {"full 64 bits", {bextPayload(0xFEDCBA9876543210ULL, 602)}, 0xFEDCBA9876543210ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WavBuilder b;
        b.fmt(pcmFormat(1, 44100, 16));
        for (const Bytes& bext : c.bexts) b.chunk("bext", bext);
        b.data(audio16(2, 1)).write(dir / "a.wav");
        const WaveFile w = WaveFile::open(dir / "a.wav");
        if (c.reference) EXPECT_EQ(w.timeReference, (WaveTimeReference{*c.reference, 44100, "BWF"}));
        else EXPECT_EQ(w.timeReference, std::nullopt);
    }
}

// Sizes of 0xFFFFFFFF are looked up in the ds64 table by id, taking equal ids in order: the first
// LIST gets 4 and the second 6. Swapping the two entries would misplace each chunk that follows.
TEST(WaveFileOpen, LargeFileSizesComeFromTheDs64Table) {
    TempDir dir;
    Ds64 d;
    d.table = {{"LIST", 4}, {"LIST", 6}, {"junk", 2}};
    WavBuilder b("BW64");
    b.ds64(d).fmt(pcmFormat(1, 48000, 16));
    b.chunk(sized("LIST", Bytes(4, 0), 0xFFFFFFFF)).chunk(sized("LIST", Bytes(6, 0), 0xFFFFFFFF));
    b.chunk(sized("junk", Bytes(2, 0), 2));  // an ordinary size leaves the junk entry untaken
    b.data(audio16(5, 1));
    b.write(dir / "a.wav");
    const WaveFile w = WaveFile::open(dir / "a.wav");
    EXPECT_EQ(w.container, WaveContainer::bw64);
    ASSERT_EQ(w.chunks.size(), 5u);  // the ds64 chunk is not listed
    EXPECT_EQ(w.chunks[0].id, FourCC::format());
    EXPECT_EQ(w.chunks[1].size, 4u);
    EXPECT_EQ(w.chunks[2].size, 6u);
    EXPECT_EQ(w.audio.size, 10u);  // the marker on data takes the ds64 data size
    EXPECT_EQ(w.frameCount, 5u);
}

// Uses sizes that do not fit in 32 bits: 900,000,000 frames of 6 bytes are 5,400,000,000 bytes,
// against a limit of 4,294,967,295. The chunks are given as sparse sizes without payload bytes, so
// the test does not have to hold gigabytes in memory.
TEST(WaveFileOpen, SparseRF64BeyondFourGiB) {
    TempDir dir;
    const std::uint64_t dataSize = 6ULL * 900'000'000;  // 24-bit stereo frames, over 4 GiB
    Chunk data;
    data.id = "data";
    data.sparseSize = dataSize;
    Ds64 d;
    d.table = {{"LIST", 5ULL * 1024 * 1024 * 1024}};
    Chunk bigList;
    bigList.id = "LIST";
    bigList.sparseSize = 5ULL * 1024 * 1024 * 1024;
    WavBuilder b("RF64");
    b.ds64(d).fmt(pcmFormat(2, 96000, 24)).chunk(data).chunk(bigList);
    b.write(dir / "big.wav");
    const WaveFile w = WaveFile::open(dir / "big.wav");
    EXPECT_EQ(w.container, WaveContainer::rf64);
    EXPECT_EQ(w.audio.size, dataSize);
    EXPECT_EQ(w.frameCount, dataSize / 6);
    EXPECT_EQ(w.chunks.back().size, 5ULL * 1024 * 1024 * 1024);
    // Position 2 is the LIST chunk, after fmt and data; ds64 is not counted in these positions.
    EXPECT_EQ(w.chunks.back().offset, b.dataOffset(2));
    EXPECT_EQ(w.fingerprint.size, b.fileSize());
}

// A folder, a pipe and a character device all get the same message, whatever their names end in.
TEST(WaveFileOpen, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.wav");
    EXPECT_EQ(openMessage(dir / "folder.wav"), notLocal);
    // No process opens the other end. A plain blocking open for reading would wait here for good
    // and hang the test run.
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    EXPECT_EQ(openMessage(dir / "pipe.wav"), notLocal);  // must not block waiting for a writer
    EXPECT_EQ(openMessage(std::filesystem::path("/dev/null")), notLocal);
}

// A missing file is reported as the system error with its code intact, so a caller can tell ENOENT
// from a refusal of the file's contents.
TEST(WaveFileOpen, ErrorsOfOpeningPassThrough) {
    TempDir dir;
    try {
        WaveFile::open(dir / "missing.wav");
        FAIL();
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOENT);
    }
}

// The byte 0xFF cannot occur in UTF-8. The contents are a valid recording, so the name is the sole
// reason for the refusal.
TEST(WaveFileOpen, RefusesFileNamesThatAreNotUTF8) {
    TempDir dir;
    const std::filesystem::path bad = dir.path() / std::string("take\xff.wav");
    basic().write(bad);
    EXPECT_EQ(openMessage(bad), "文件名不是有效的 UTF-8 文本。请重命名后重新导入。");
}

// The detour through sub and the dots must vanish from the stored path. The folder sub really
// exists, so the unreduced path also leads to the file.
TEST(WaveFileOpen, StandardisesThePath) {
    TempDir dir;
    std::filesystem::create_directory(dir / "sub");
    basic().write(dir / "a.wav");
    const WaveFile w = WaveFile::open(dir.path() / "sub" / ".." / "." / "a.wav");
    EXPECT_EQ(w.url, dir.path() / "a.wav");
    EXPECT_EQ(w.fileName(), "a.wav");
    EXPECT_TRUE(w.url.is_absolute());
}

// The fingerprint taken during the open must equal one made from an independent stat of the same
// path, because later change checks depend on comparing the two.
TEST(WaveFileOpen, FingerprintIsTheFilesIdentity) {
    TempDir dir;
    basic().write(dir / "a.wav");
    const WaveFile w = WaveFile::open(dir / "a.wav");
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a.wav").c_str(), &st), 0);
    EXPECT_EQ(w.fingerprint, FileFingerprint::fromStat(st));
    EXPECT_EQ(w.fingerprint.device, static_cast<std::uint64_t>(st.st_dev));
    EXPECT_EQ(w.fingerprint.size, static_cast<std::uint64_t>(st.st_size));
}

TEST(WaveFileOpen, RefusesAFileThatChangesWhileItIsRead) {
    // A large iXML chunk keeps the reader busy between its two fingerprints while another thread keeps
    // touching the file; sooner or later a touch lands in between.
    TempDir dir;
    // 16 MiB of blanks stretch the time between the two fingerprints, which gives the other thread
    // a realistic chance to interfere.
    WavBuilder b;
    b.fmt(pcmFormat(1, 48000, 16)).chunk("iXML", Bytes(16 * 1024 * 1024, ' ')).data(audio16(4, 1));
    b.write(dir / "a.wav");
    std::atomic<bool> stop = false;
    std::thread toucher([&] {
        long n = 0;
        while (!stop) {
            // The seconds grow with n, so each touch sets a modification time not used before.
            // Repeating one fixed time would change nothing after the first touch. The access time
            // is left alone.
            const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000 + ++n, 0}};
            ::utimensat(AT_FDCWD, (dir / "a.wav").c_str(), times, 0);
        }
    });
    bool refused = false;
    // One attempt may slip between two touches and succeed, so the open is repeated until a
    // refusal or for at most 20 seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!refused && std::chrono::steady_clock::now() < deadline) {
        const std::string message = openMessage(dir / "a.wav");
        if (message == "<opened>") continue;
        // A non-fatal check is needed here: a fatal one would return while the thread is still
        // joinable, and destroying such a std::thread ends the process.
        EXPECT_EQ(message, "录音仍在写入。请关闭录音后重新导入。");
        refused = true;
    }
    // The flag has to be set before the join, or the loop in the other thread would not end. The
    // join also comes before the folder and the flag, which that thread uses by reference, go out
    // of scope.
    stop = true;
    toucher.join();
    EXPECT_TRUE(refused);
}

// Each case alters a different part of the file's identity: its modification time, its size, or
// its inode. Both changedOnDisk and openSource must notice.
TEST(WaveFileSource, RefusesAFileChangedSinceImport) {
    const std::string changed = "「a.wav」在导入后发生变化。请重新导入。";
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
    };
    const std::vector<Case> cases = {
        {"touched",
         [](const auto& p) {
             const struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
             ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
         }},
        {"grown",
         [](const auto& p) {
             // The times are read before truncate, which updates the modification time, so that
             // they can be put back afterwards.
             struct stat st {};
             ::stat(p.c_str(), &st);
             ASSERT_EQ(::truncate(p.c_str(), st.st_size + 2), 0);
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ::utimensat(AT_FDCWD, p.c_str(), times, 0);  // same time: only the size tells
         }},
        {"replaced under the same name",
         [](const auto& p) {
             struct stat st {};
             ::stat(p.c_str(), &st);
             // The copy is made while the original still exists, so the two must have different
             // inodes. Giving it the original's times before the rename leaves the inode as the
             // telling difference.
             const auto other = p.parent_path() / "b.wav";
             std::filesystem::copy_file(p, other);
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ::utimensat(AT_FDCWD, other.c_str(), times, 0);
             std::filesystem::rename(other, p);  // new inode, same size and time
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        basic().write(dir / "a.wav");
        const WaveFile w = WaveFile::open(dir / "a.wav");
        // The handle is closed at the end of the inner block. This shows that the unchanged file
        // is accepted, so the refusal further down comes from the change.
        EXPECT_NO_THROW({ ReadHandle h = w.openSource(); });
        EXPECT_FALSE(w.changedOnDisk());
        c.change(dir / "a.wav");
        EXPECT_TRUE(w.changedOnDisk());
        try {
            ReadHandle h = w.openSource();
            ADD_FAILURE() << "accepted";
        } catch (const QuenvaleError& e) {
            EXPECT_EQ(e.message, changed);
        }
    }
}

// The path is looked up afresh at each check, so replacing the target and redirecting the link
// both count. A path that leads nowhere answers false: changedOnDisk reports a difference it can
// see, not a missing file.
TEST(WaveFileSource, ChangedOnDiskLooksAtWhatThePathNamesNow) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& dir)> change;
        bool changed;
    };
    const std::vector<Case> cases = {
        {"untouched", [](const auto&) {}, false},
        {"a folder in its place",
         [](const auto& d) {
             std::filesystem::remove(d / "real.wav");
             std::filesystem::create_directory(d / "real.wav");
         },
         true},
        {"the link now leads to another file",
         [](const auto& d) {
             // The other file has identical contents, so comparing size or audio would not reveal
             // the new target.
             basic().write(d / "other.wav");
             std::filesystem::remove(d / "a.wav");
             std::filesystem::create_symlink("other.wav", d / "a.wav");
         },
         true},
        {"gone: nothing says it changed", [](const auto& d) { std::filesystem::remove(d / "real.wav"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        basic().write(dir / "real.wav");
        // Imported through a link, under the link's own name.
        std::filesystem::create_symlink("real.wav", dir / "a.wav");
        const WaveFile w = WaveFile::open(dir / "a.wav");
        c.change(dir.path());
        EXPECT_EQ(w.changedOnDisk(), c.changed);
    }
}

// Opening and later reads go through the file system they are given: each of its calls can fail,
// and its error passes unchanged with nothing left open.
TEST(WaveFileSource, ReadsGoThroughTheGivenFileSystem) {
    using Op = FileSystem::Operation;
    TempDir dir;
    // Gives the import a metadata chunk to read on top of the headers, so that a failure in that
    // later read is covered as well.
    const std::string speed = "<BWFXML><SPEED><TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE></SPEED></BWFXML>";
    WavBuilder b;
    b.fmt(pcmFormat(2, 48000, 16)).chunk("iXML", Bytes(speed.begin(), speed.end())).data(audio16(10));
    b.write(dir / "a.wav");
    // Both maps hold counts from one faultless run: byImport after the open alone, calls after
    // openSource has been added. The difference is the share of openSource.
    std::map<Op, int> calls, byImport;
    {
        FaultyFileSystem files;
        const WaveFile w = WaveFile::open(dir / "a.wav", files);
        for (const Op op : {Op::openRead, Op::read, Op::fstat}) byImport[op] = files.calls(op);
        ReadHandle h = w.openSource(files);
        for (const Op op : {Op::openRead, Op::read, Op::fstat}) calls[op] = files.calls(op);
    }
    EXPECT_EQ(calls[Op::openRead], 2);
    EXPECT_EQ(calls[Op::read], 2);  // the headers in one read-ahead block, then the iXML chunk
    for (const auto& [operation, count] : calls) {
        // Fails each counted call once. Of the two openRead calls, the first belongs to the import
        // and must surface as std::system_error; the second belongs to openSource and must surface
        // as QuenvaleError naming the recording.
        for (int k = 1; k <= count; ++k) {
            SCOPED_TRACE(std::to_string(static_cast<int>(operation)) + ", call " + std::to_string(k));
            // A new instance per round restarts the call count, so k refers to the same call as in
            // the faultless run.
            FaultyFileSystem files;
            files.fail(operation, k, EIO);
            try {
                const WaveFile w = WaveFile::open(dir / "a.wav", files);
                ReadHandle h = w.openSource(files);
                ADD_FAILURE() << "no error";
            } catch (const std::system_error& error) {
                EXPECT_LE(k, byImport[operation]) << "the import's reads pass their error on";
                EXPECT_EQ(error.code(), std::error_code(EIO, std::generic_category()));
            } catch (const QuenvaleError& error) {
                EXPECT_GT(k, byImport[operation]) << "a later read says which recording failed";
                EXPECT_EQ(error.message, "「a.wav」读写磁盘时发生输入输出错误。");
            }
            // By now the recording and any handle have left the try block, so a descriptor still
            // open was leaked on the error path.
            EXPECT_EQ(files.openDescriptors(), 0);
        }
    }
}

// The handle stays open while the file is touched through its path. Both refer to the same inode,
// so the check on the handle must see the new modification time.
TEST(WaveFileSource, CheckSourceComparesAnOpenHandle) {
    TempDir dir;
    basic().write(dir / "a.wav");
    const WaveFile w = WaveFile::open(dir / "a.wav");
    ReadHandle h = w.openSource();
    EXPECT_NO_THROW(w.checkSource(h));
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1, 2}};
    ::utimensat(AT_FDCWD, (dir / "a.wav").c_str(), times, 0);
    EXPECT_THROW(w.checkSource(h), QuenvaleError);
}

// The first character sits in the lowest byte, so 0x00616263 reads as c, b, a and a NUL. The
// explicit length of 4 keeps that NUL in the expected string.
TEST(FourCCText, KeepsBlanksNulsAndReplacesInvalidBytes) {
    EXPECT_EQ(FourCC("cue ").text(), "cue ");
    EXPECT_EQ(FourCC::audio().raw & 0xFF, static_cast<std::uint32_t>('d'));
    EXPECT_EQ(FourCC(0x00616263u).text(), std::string("cba\0", 4));
    // The bytes are 42, 41, FF, 41, and FF becomes U+FFFD. The literal is split before the last A
    // because A is a hex digit and would otherwise be read as part of the escape.
    EXPECT_EQ(FourCC(0x41FF4142u).text(), "BA\xEF\xBF\xBD" "A");
    EXPECT_EQ(FourCC(0x41A4E4E4u).text(), "\xEF\xBF\xBD\xEF\xBF\xBD" "A");  // E4 alone, then E4 A4 cut short
}

// Raw names are matched by exact case. RIFF is the one value here whose display name, WAV, differs
// from its raw name.
TEST(WaveContainerValues, RawAndDisplayNames) {
    EXPECT_EQ(fromRaw<WaveContainer>("RF64"), WaveContainer::rf64);
    EXPECT_EQ(fromRaw<WaveContainer>("rf64"), std::nullopt);
    EXPECT_EQ(displayName(WaveContainer::riff), "WAV");
    EXPECT_EQ(displayName(WaveContainer::bw64), "BW64");
    EXPECT_EQ(rawValue(WaveContainer::riff), "RIFF");
}

// A stamp must survive the trip through JSON unchanged, and decoding must reject incomplete or
// unrepresentable input instead of filling in defaults.
TEST(WaveSourceStampJson, RoundTripsAndRequiresEveryKey) {
    TempDir dir;
    basic().write(dir / "a.wav");
    const WaveSourceStamp stamp(WaveFile::open(dir / "a.wav"));
    EXPECT_EQ(stamp.frames, 10u);
    EXPECT_EQ(stamp.channels, 2);
    const Json j = stamp;
    EXPECT_EQ(j.get<WaveSourceStamp>(), stamp);

    // Only DecodingError counts as a refusal. Another exception type escapes and fails the test.
    auto decodes = [](const std::string& text) {
        try {
            json::parse(text).get<WaveSourceStamp>();
            return true;
        } catch (const DecodingError&) {
            return false;
        }
    };
    // A negative modification time is valid, since it lies before the epoch, and an unknown key is
    // ignored.
    const std::string good =
        R"({"bytes":1,"frames":2,"rate":3,"channels":4,"modifiedSeconds":-5,"modifiedNanoseconds":6,"extra":true})";
    EXPECT_TRUE(decodes(good));
    EXPECT_FALSE(decodes(R"({"bytes":1,"frames":2,"rate":3,"channels":4,"modifiedSeconds":5})"));
    EXPECT_FALSE(decodes(R"({"bytes":1,"frames":2,"rate":3,"channels":4,"modifiedSeconds":5,"modifiedNanoseconds":null})"));
    // Numbers must fit their field exactly: a fraction, a negative byte count and a rate of
    // 4294967296, one more than 32 bits can hold, are all refused.
    EXPECT_FALSE(decodes(R"({"bytes":1.5,"frames":2,"rate":3,"channels":4,"modifiedSeconds":5,"modifiedNanoseconds":6})"));
    EXPECT_FALSE(decodes(R"({"bytes":-1,"frames":2,"rate":3,"channels":4,"modifiedSeconds":5,"modifiedNanoseconds":6})"));
    EXPECT_FALSE(decodes(R"({"bytes":1,"frames":2,"rate":4294967296,"channels":4,"modifiedSeconds":5,"modifiedNanoseconds":6})"));
}

// The chunks of a recording as the test expects them, built alongside its file.
struct ChunkLayout {
    WavBuilder builder;
    std::vector<WaveChunk> chunks;
    std::uint64_t next;  // where the next chunk's data will begin

    ChunkLayout(std::string container, std::vector<std::pair<std::string, std::uint64_t>> table = {})
        : builder(container), next(0) {
        // Plain RIFF has no ds64 chunk. For the other containers the table has to be in place
        // before the first offset is asked for, because its length shifts the chunks after it.
        if (container != "RIFF") {
            Ds64 d;
            d.table = std::move(table);
            builder.ds64(d);
        }
        next = builder.dataOffset(0);
    }

    // Works out the expected entry without asking the reader. A 3-byte chunk whose data begins at
    // 20 ends at 23, gets a pad byte and is followed by an 8-byte header, so the next data begins
    // at 32. The chunk is moved into the builder last, because its size, id and padding are read
    // first.
    void add(Chunk chunk) {
        const std::uint64_t size = chunk.size();
        // An odd chunk written without its pad byte is expected to report none. That suits only
        // the end of the file.
        const bool padded = size % 2 == 1 && chunk.pad == Chunk::Pad::automatic;
        chunks.push_back(WaveChunk{FourCC::fromBytes(ByteView(reinterpret_cast<const std::uint8_t*>(chunk.id.data()), 4)),
                                   next, size, padded});
        next += size + (padded ? 1 : 0) + 8;
        builder.chunk(std::move(chunk));
    }
    void add(std::string id, Bytes payload) {
        Chunk c;
        c.id = std::move(id);
        c.payload = std::move(payload);
        add(std::move(c));
    }
    // A sparse chunk records just its size, so chunks of several GiB cost no memory; otherwise the
    // payload is really allocated.
    void add(std::string id, std::uint64_t size, bool sparse = false) {
        Chunk c;
        c.id = std::move(id);
        if (sparse) c.sparseSize = size;
        else c.payload = Bytes(static_cast<std::size_t>(size), 0x5A);
        add(std::move(c));
    }
};

// Long lists are kept in blocks and sized in 32 bits with large sizes aside: every chunk reads back
// the same through the iterator and by position, across the places where that storage changes
// (every 4,096 chunks, the first block's end, large sizes right before and after them).
TEST(WaveFileChunkList, EveryChunkReadsBackInOrderAndByPosition) {
    struct Case {
        std::string name;
        std::function<ChunkLayout()> layout;
        std::vector<std::size_t> probes;  // positions read by index besides every 997th
    };
    const std::vector<Case> cases = {
        {"RIFF of 270,000 chunks of 0 to 4 bytes, the last odd one without its pad byte",
         [] {
             ChunkLayout l("RIFF");
             l.add("fmt ", pcmFormat(2, 48000, 16));
             // Sizes run through 0, 1, 2, 3, 4, so padded and unpadded chunks alternate
             // irregularly and an error in one offset carries on into the later ones. With fmt,
             // data and tail the list has 270,003 entries, the last at position 270,002.
             for (std::size_t k = 0; k < 270'000; ++k) l.add(k % 3 ? "junk" : "LIST", k % 5);
             l.add("data", 40);
             Chunk last;
             last.id = "tail";
             last.payload = Bytes(3, 1);
             last.pad = Chunk::Pad::none;
             l.add(last);
             return l;
         },
         {0, 1, 4095, 4096, 4097, 266'239, 266'240, 266'241, 270'001, 270'002}},
        {"RF64 with chunks of 4 GiB and more on both sides of a stride",
         [] {
             const std::uint64_t big = 0x100000001, bigger = 5ull << 30;
             // The first entry is a real size of 0xFFFFFFFF, which looks the same as the marker
             // and therefore needs the table too. The three big1 entries are taken in file order,
             // at positions 0, 4094 and 4097.
             ChunkLayout l("RF64", {{"big1", 0xFFFFFFFF}, {"big1", big}, {"big2", bigger}, {"big1", big}});
             l.add("big1", 0xFFFFFFFF, true);
             l.add("fmt ", pcmFormat(2, 48000, 16));
             // These chunks fill positions 2 to 4093, which puts the next two large ones at 4094
             // and 4095, right before the stride boundary at 4096. Changing the count would move
             // them away from it.
             for (std::size_t k = 0; k < 4092; ++k) l.add("junk", k % 2);
             l.add("big1", big, true);  // position 4094: odd, with its pad byte
             l.add("big2", bigger, true);
             l.add("data", 40);  // 4096, the first of the next stride
             l.add("big1", big, true);
             for (std::size_t k = 0; k < 5000; ++k) l.add("junk", 3);
             return l;
         },
         {0, 1, 4093, 4094, 4095, 4096, 4097, 4098, 8191, 8192, 9097}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const ChunkLayout layout = c.layout();
        layout.builder.write(dir / "a.wav");
        const WaveFile w = WaveFile::open(dir / "a.wav");
        // Equal lengths make the indexing of the expected list below valid.
        ASSERT_EQ(w.chunks.size(), layout.chunks.size());
        std::size_t i = 0;
        for (const WaveChunk& chunk : w.chunks) {
            // Stops at the first difference, since one wrong offset would otherwise be reported
            // for hundreds of thousands of chunks.
            ASSERT_EQ(chunk, layout.chunks[i]) << "chunk " << i;
            ++i;
        }
        std::vector<std::size_t> probes = c.probes;
        // 997 shares no factor with 4,096, so successive probes fall at different places within a
        // stride.
        for (std::size_t k = 0; k < layout.chunks.size(); k += 997) probes.push_back(k);
        for (std::size_t k : probes) EXPECT_EQ(w.chunks[k], layout.chunks[k]) << "chunk " << k;
        EXPECT_EQ(w.chunks.back(), layout.chunks.back());
        EXPECT_THROW(w.chunks.at(layout.chunks.size()), std::out_of_range);
        EXPECT_EQ(w.audio, *std::find_if(w.chunks.begin(), w.chunks.end(), [](const WaveChunk& chunk) {
            return chunk.id == FourCC::audio();
        }));
        // An independent open of the same file is an equal list.
        EXPECT_EQ(WaveFile::open(dir / "a.wav"), w);
    }
}

// A recording of a million empty chunks: its copies, and with them every export job cut from it, hold
// the one list the open made rather than a copy of 8 MB each.
TEST(WaveFileChunkList, CopiesShareOneList) {
    TempDir dir;
    writeFile(dir / "a.wav", manyEmptyChunks(1'000'000));

    // Each run gets its own child process, so the peak memory of one does not hide that of the
    // other. The first run sets the baseline, the open alone.
    const ChildRun opened = runInChild([&] { return std::to_string(WaveFile::open(dir / "a.wav").chunks.size()); });
    const ChildRun copied = runInChild([&] {
        const WaveFile wave = WaveFile::open(dir / "a.wav");
        // Copying the list itself would take about 64 times 8 MB, some 512 MB, far above the 4 MiB
        // allowed over the baseline.
        const std::vector<WaveFile> copies(64, wave);
        return std::to_string(copies.back().chunks.size());
    });
    EXPECT_EQ(opened.result, "1000002");
    EXPECT_EQ(copied.result, "1000002");
    EXPECT_LT(copied.peakBytes, opened.peakBytes + (4u << 20))
        << "open alone " << opened.peakBytes << " bytes, with 64 copies " << copied.peakBytes;
}
