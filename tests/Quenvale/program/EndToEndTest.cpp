/*
 * Runs the built program for real on a virtual display and checks what it leaves on disk. One test
 * lays out a private home with a stored naming preset and two generated recordings, starts the
 * program in a thread, and launches it again while the first still runs. A text report written
 * during the first run tells the test when the window is up and, afterwards, which steps took
 * place and in what order. The saved workspace, the untouched sources and the exported files are
 * then compared with values worked out from the same constants that built the recordings.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include <sys/stat.h>

#include <QSettings>

#include "ProgramRun.h"
#include "Quenvale/workspace/WorkspaceDocument.h"
#include "QuenvaleCore/naming/NamingPresets.h"
#include "QuenvaleCore/recording/WaveFile.h"
#include "XvfbDisplay.h"
#include "support/MemoryDefaultsStore.h"
#include "support/Recordings.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

namespace quenvale {
namespace {

using test::Finished;
using test::ProgramRun;

constexpr std::uint32_t rate = 8000;
// 37,800 s × 8000 = 302,400,000, the form in which a bext time reference counts from midnight.
constexpr std::uint64_t tenThirty = std::uint64_t(10 * 3600 + 30 * 60) * rate;  // 10:30:00 in samples

// A file that does not exist yet reads as an empty string, so the report can be polled before
// anything has written it.
std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A stereo 16-bit recording of `seconds` with a bext time reference and a ramp of samples.
WaveFile writeRecording(const std::filesystem::path& path, std::uint64_t seconds, std::uint64_t timeReference) {
    const std::uint64_t frames = seconds * rate;
    std::vector<std::int64_t> samples(frames * 2);
    // The ramp repeats only every 65,536 samples (4.096 s of stereo), and five minutes is no
    // multiple of that. The take's three parts therefore start on different values, -32768, 12800
    // and -7168, and a part cut at the wrong place or swapped shows up in the byte comparison.
    for (std::uint64_t i = 0; i < samples.size(); ++i) samples[i] = std::int64_t(i * 7 % 65536) - 32768;
    test::WavBuilder("RIFF")
        .fmt(test::pcmFormat(2, rate, 16))
        .chunk("bext", test::bextPayload(timeReference))
        .data(test::pcmSamples(samples, 2))
        .write(path);
    return WaveFile::open(path);
}

// ffprobe's value of one entry of the file's only stream or of its format.
std::string probe(const std::filesystem::path& file, const std::string& entries) {
    // The output format drops section wrappers and keys, leaving bare values, one per line. They
    // come in ffprobe's own order, not the order asked for: the sample rate precedes the channels.
    const Finished run = ProgramRun{"/usr/bin/ffprobe",
                                    {"-v", "error", "-show_entries", entries, "-of", "default=noprint_wrappers=1:nokey=1",
                                     file.string()}}
                             .run();
    std::string out = run.out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

std::string hash(const std::filesystem::path& file) {
    const Bytes bytes = test::readFile(file);
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return std::to_string(h) + ":" + std::to_string(bytes.size());
}

TEST(EndToEnd, ImportForwardExportTwiceAndQuit) {
    test::XvfbDisplay x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    test::TempDir root;
    // The runtime folder is narrowed to its owner afterwards because Qt complains on stderr about
    // looser permissions, and the test expects no output at all.
    for (const char* folder : {"config", "state", "home", "run", "records", "out"}) std::filesystem::create_directory(root / folder);
    ::chmod((root / "run").c_str(), 0700);

    const WaveFile take = writeRecording(root / "records" / "Field Take 3.wav", 12 * 60, tenThirty);
    const WaveFile minute = writeRecording(root / "records" / "rain one.wav", 60, tenThirty + 3600 * rate);
    const std::string takeHash = hash(take.url), minuteHash = hash(minute.url);

    // The default preset names every import with a catalogue CatID.
    NamingPresetLibrary library;
    UCSNaming fields;
    fields.categoryID = "AMBAir";
    fields.fxName = "Wind";
    library.add("外景", fields, true, true);
    test::MemoryDefaultsStore encoded;
    library.write(encoded);
    const Bytes presets = *encoded.data(NamingPresetLibrary::defaultsKey);
    {
        std::filesystem::create_directory(root / "config" / "quenvale");
        // The settings object lives in its own block: its destructor writes the file to disk,
        // which has to happen before the program starts and reads it.
        QSettings settings(QString::fromStdString((root / "config" / "quenvale" / "local.quenvale.app.editing-r4.conf").string()),
                           QSettings::IniFormat);
        settings.setValue(NamingPresetLibrary::defaultsKey,
                          QByteArray(reinterpret_cast<const char*>(presets.data()), qsizetype(presets.size())));
    }

    const std::filesystem::path report = root / "report.txt";
    const std::map<std::string, std::optional<std::string>> environment{
        {"DISPLAY", x.display()},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"QT_QPA_PLATFORM", "xcb"},
        {"HOME", (root / "home").string()},
        {"XDG_CONFIG_HOME", (root / "config").string()},
        {"XDG_STATE_HOME", (root / "state").string()},
        {"XDG_RUNTIME_DIR", (root / "run").string()},
        // No sound server to be found.
        {"PULSE_SERVER", "unix:" + (root / "no-sound").string()},
        {"QUENVALE_E2E_REPORT", report.string()},
        {"QUENVALE_E2E_OUTPUT", (root / "out").string()},
        {"QUENVALE_E2E_WORKSPACE", (root / "records" / "field day.quenvale").string()},
    };

    // The first launch, with the long take (relative to its folder) on its command line.
    std::promise<Finished> firstDone;
    // The run blocks until the program exits, so it needs a thread of its own while this one makes
    // the second launch.
    std::thread first([&] {
        firstDone.set_value(ProgramRun{QUENVALE_E2E_PROGRAM, {"Field Take 3.wav"}, root / "records", environment, 120}.run());
    });
    // Polls for about 30 s at most. The newline is part of the search, so a line still being
    // written does not count.
    const auto waitFor = [&](const std::string& line) {
        for (int i = 0; i < 600; ++i) {
            if (readText(report).find(line + "\n") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    // The result is only asserted after the join. A failed ASSERT returns from the test, and
    // destroying a thread that is still joinable would end the whole test binary.
    const bool shown = waitFor("window");
    // The second launch hands its minute over and ends at once.
    const Finished second = ProgramRun{QUENVALE_PROGRAM, {"rain one.wav"}, root / "records", environment, 30}.run();
    first.join();
    const Finished firstRun = firstDone.get_future().get();

    ASSERT_TRUE(shown);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out + second.err, "");
    EXPECT_EQ(firstRun.exitCode, 0) << readText(report);
    EXPECT_FALSE(firstRun.timedOut);
    EXPECT_EQ(firstRun.out + firstRun.err, "") << "the program prints nothing";
    // The whole report is compared, so a missing, extra or reordered step fails. The refusal names
    // the first file of the first export, the one the second export would have collided with.
    EXPECT_EQ(readText(report),
              "window\nrecordings\nexport chosen\nfolder typed\nexported\nsecond export chosen\n"
              "alert: 有同名文件：AMBAir_Wind__Field Take 3_01.wav。请更换文件名或选择空的输出目录。\n"
              "second export refused\nquit\nquestion: 退出前保存工作台吗？\nasked\nworkspace typed\n");

    // Quitting saved the work first: the file opens again with both recordings and the folder.
    const WorkspaceDocument::Loaded saved = WorkspaceDocument::read(root / "records" / "field day.quenvale");
    // Fatal, because the next lines index both entries. Their order is the order of arrival: the
    // command line's take, then the minute handed over.
    ASSERT_EQ(saved.recordings.size(), 2u);
    EXPECT_EQ(saved.recordings[0].wave.url, take.url);
    EXPECT_EQ(saved.recordings[1].wave.url, minute.url);
    EXPECT_EQ(saved.document.outputFolder, (root / "out").string());

    // Sources untouched.
    EXPECT_EQ(hash(take.url), takeHash);
    EXPECT_EQ(hash(minute.url), minuteHash);

    struct Output {
        std::string name;
        const WaveFile* source;
        std::uint64_t first, end;  // source frames
    };
    // Twelve minutes cut at five-minute steps give parts of 5, 5 and 2 minutes, the last one
    // 960,000 frames long.
    const std::uint64_t five = 300 * rate;
    const Output expected[] = {
        {"AMBAir_Wind__Field Take 3_01.wav", &take, 0, five},
        {"AMBAir_Wind__Field Take 3_02.wav", &take, five, 2 * five},
        {"AMBAir_Wind__Field Take 3_03.wav", &take, 2 * five, 720 * rate},
        {"AMBAir_Wind__rain one.wav", &minute, 0, 60 * rate},
    };
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root / "out")) names.insert(entry.path().filename().string());
    EXPECT_EQ(names.size(), 4u) << "the second export wrote nothing and left the first files as they were";
    for (const Output& o : expected) {
        SCOPED_TRACE(o.name);
        const std::filesystem::path file = root / "out" / o.name;
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(probe(file, "stream=codec_name,channels,sample_rate,duration_ts"),
                  "pcm_s16le\n" + std::to_string(rate) + "\n2\n" + std::to_string(o.end - o.first));
        // Each part carries its own start time: the second begins at 302,400,000 + 2,400,000 =
        // 304,800,000, which is 10:35:00.
        const std::uint64_t start = (o.source == &take ? tenThirty : tenThirty + 3600 * rate) + o.first;
        EXPECT_EQ(probe(file, "format_tags=time_reference"), std::to_string(start));
        const WaveFile written = WaveFile::open(file);
        // Both recordings start with the same ramp, so these bytes alone would not tell the minute
        // from the take's opening; the time reference above does.
        EXPECT_EQ(test::sourceBytes(written, 0, written.frameCount), test::sourceBytes(*o.source, o.first, o.end));
    }
}

}  // namespace
}  // namespace quenvale
