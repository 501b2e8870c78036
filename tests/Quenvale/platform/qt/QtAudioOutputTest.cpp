/*
 * Plays auditions in child processes against sound servers set up for the test, and checks both
 * what was heard and what the child reported. The capture test renders the expected samples
 * itself, starts a server, attaches a recorder to the sink's monitor and only then launches the
 * child, because sound played earlier would be missing from the capture. The child's printed lines
 * come back as a ChildResult, while the captured file is polled until enough sound has arrived to
 * compare. The other two tests need no recorder: one has no server to reach, the other kills its
 * server during playback.
 */
#include "Quenvale/platform/qt/QtAudioOutput.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <fstream>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include "AuditionChild.h"
#include "support/sound/HelperProcess.h"
#include "support/sound/SoundServer.h"
#include "QuenvaleCore/recording/EditedAudio.h"
#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/recording/WavePCM.h"
#include "support/IndexedAudio.h"
#include "support/TempDir.h"

namespace quenvale {
namespace {

namespace fs = std::filesystem;

constexpr int patienceMs = 60'000;  // a guard against a hang, never a timing assertion
// Used alike for the recordings, the server and the recorder. The capture is compared for exact
// equality, which a resampled stream would not pass.
constexpr std::uint32_t rate = 48000;

QString qtPath(const fs::path& p) { return QString::fromStdString(p.string()); }

// Records the null sink's monitor as raw stereo float samples into a file.
class MonitorRecording {
public:
    MonitorRecording(const test::SoundServer& server, fs::path file) : file_(std::move(file)) {
        parec_.setProcessEnvironment(server.environment());
        test::endWithTest(parec_);
        parec_.setStandardOutputFile(qtPath(file_));
        parec_.start("parec", {"--server=" + server.address(), "--device=quenvale_test.monitor", "--format=float32le",
                               QString("--rate=%1").arg(rate), "--channels=2", "--raw"});
        // A started process is not enough, as its stream may not exist yet and the first sounds
        // would then be missing from the file. The wait ends once the server lists a source
        // output.
        connected_ = parec_.waitForStarted(patienceMs) && QTest::qWaitFor(
                                                              [&] {
                                                                  const auto outputs = server.pactl({"list", "short", "source-outputs"});
                                                                  return outputs && !outputs->trimmed().isEmpty();
                                                              },
                                                              patienceMs);
    }
    // Asks parec to stop and kills it if it still runs after the wait. In the capture test this
    // object is declared after the server, so the recorder ends before the server does.
    ~MonitorRecording() {
        parec_.terminate();
        if (!parec_.waitForFinished(patienceMs)) parec_.kill();
    }
    bool connected() const { return connected_; }

    // Rereads the whole file on each call, so it can be polled while parec is still writing. The
    // integer division leaves out a float that is only partly written: 10 bytes give 2 samples,
    // and the last 2 bytes are picked up by a later call.
    std::vector<float> samples() const {
        std::ifstream in(file_, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<float> out(bytes.size() / sizeof(float));
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
        return out;
    }

private:
    fs::path file_;
    QProcess parec_;
    bool connected_ = false;
};

// The text fields stay empty when the child did not print their line or had to be killed, so
// `finished` is to be checked before they are read.
struct ChildResult {
    // True only for a normal exit with code 0; a crash, another exit code or a timeout leaves it
    // false.
    bool finished = false;
    bool sawPlaying = false;
    std::string problem;
    std::string played;
    std::string frame;
};

// Runs an audition in a process of its own (AuditionChild.h); `whilePlaying` runs once it reports
// that the sound started.
ChildResult audition(const QProcessEnvironment& env, const fs::path& recording, std::uint64_t from, std::uint64_t to,
                     const QStringList& kept, const std::function<void()>& whilePlaying = nullptr) {
    QProcess child;
    test::endWithTest(child);
    child.setProcessEnvironment(env);
    // The child's error stream goes straight to the test's own, which keeps messages visible and
    // out of the output parsed below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{test::auditionChildFlag, qtPath(recording), QString::number(from), QString::number(to)} + kept);
    ChildResult result;
    QByteArray output;
    const bool done = QTest::qWaitFor(
        [&] {
            // Output is accumulated because a single read may end in the middle of a line; a
            // search in the newest piece alone could miss "playing".
            output += child.readAllStandardOutput();
            if (!result.sawPlaying && output.contains("playing\n")) {
                // Set before the callback, so that it is called once however often the predicate
                // is polled afterwards.
                result.sawPlaying = true;
                if (whilePlaying) whilePlaying();
            }
            return child.state() == QProcess::NotRunning;
        },
        patienceMs);
    if (!done) {
        child.kill();
        // Collects the killed child, so that the QProcess is not destroyed while its process still
        // runs.
        child.waitForFinished();
        return result;
    }
    // Picks up what the child wrote between the last read in the loop and its exit, which may
    // include the closing result lines.
    output += child.readAllStandardOutput();
    result.finished = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    for (const QByteArray& line : output.split('\n')) {
        const std::string l = line.toStdString();
        // Splits at the first '=', so the value may hold more of them: "problem=a=b" gives the key
        // "problem" and the value "a=b". Lines without one, such as "playing", are skipped.
        const auto eq = l.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = l.substr(0, eq), value = l.substr(eq + 1);
        if (key == "problem") result.problem = value;
        if (key == "played") result.played = value;
        if (key == "frame") result.frame = value;
    }
    return result;
}

// Where the sound in `captured` begins (after its leading silence) and ends (before the silence
// behind it); none while nothing has been heard.
std::optional<FrameRange> soundIn(const std::vector<float>& captured) {
    // The positions count interleaved samples, not frames, although they are returned in a
    // FrameRange. Only exact zeros count as silence.
    std::size_t start = 0, end = captured.size();
    while (start < end && captured[start] == 0.0f) ++start;
    while (end > start && captured[end - 1] == 0.0f) --end;
    if (start == end) return std::nullopt;
    // Widens both ends to whole stereo frames, since one channel of a frame may be zero while the
    // other sounds: a start of 7 becomes 6 and an end of 11 becomes 12.
    return FrameRange{start - start % 2, end + end % 2};
}

TEST(QtAudioOutput, TheMonitorOfTheSoundServerHearsTheStereoRenderOfTheStretch) {
    struct Case {
        const char* what;
        std::vector<FrameRange> kept;
        std::uint64_t from, to;
        std::uint64_t end;      // where the cursor rests
        bool rewinds;           // the sink rewinds: compare the last tenth of a second only
    };
    // The second case plays 9900 frames of the first range and 20000 of the second, 29900 in all.
    // Its request reaches to 60000, but the cursor rests at 40000, where the last kept range ends.
    const std::vector<Case> cases = {
        {"one chunk, shorter than the sink's buffer", {{0, 60000}}, 100, 2100, 2100, false},
        {"chunks across a deleted stretch", {{100, 10000}, {20000, 40000}}, 100, 60000, 40000, false},
        {"the end, on a sink that rewinds", {{0, 60000}}, 100, 30100, 30100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path recording = dir / "take.wav";
        test::writeIndexedRecording(recording, rate, 60000);
        const WaveFile wave = WaveFile::open(recording);
        std::vector<Segment> kept;
        QStringList keptArguments;
        // The ranges are built twice, as segments for the render expected here and as arguments
        // such as "100:10000" for the child. Both forms must agree, or the two sides play
        // different stretches.
        for (FrameRange r : c.kept) {
            kept.push_back(Segment{static_cast<std::int64_t>(kept.size()), r, std::nullopt, r});
            keptArguments << QString("%1:%2").arg(r.lower).arg(r.upper);
        }
        const AuditionPlan plan(kept, c.from, c.to);
        // Rendered for the same monitor pair that the child plays on, with two floats per frame:
        // the first case expects 4000 samples for its 2000 frames.
        std::vector<float> expected = WavePCM::stereoPreview(wave, plan, {0, plan.frameCount}, Monitor::pair(0, 1));

        test::SoundServer server(rate, c.rewinds);
        ASSERT_TRUE(server.ready());
        MonitorRecording monitor(server, dir / "monitor.raw");
        ASSERT_TRUE(monitor.connected());

        const ChildResult result = audition(server.environment(), recording, c.from, c.to, keptArguments);
        ASSERT_TRUE(result.finished) << "the audition did not end";
        EXPECT_EQ(result.problem, "");
        EXPECT_EQ(result.played, "1");
        EXPECT_EQ(result.frame, std::to_string(c.end)) << "the cursor rests at the end of the last kept section";

        // The sink passes audio on to its monitor at its own pace: wait for all of it, then compare.
        if (c.rewinds) expected.erase(expected.begin(), expected.end() - 2 * rate / 10);
        // On a rewinding sink only the last 2 * 48000 / 10 = 9600 samples, or 4800 frames, are
        // still expected at this point.
        std::vector<float> captured;
        std::optional<FrameRange> sound;
        (void)QTest::qWaitFor(
            [&] {
                captured = monitor.samples();
                sound = soundIn(captured);
                return sound && (c.rewinds ? sound->upper >= expected.size() : sound->count() >= expected.size());
            },
            patienceMs);
        ASSERT_TRUE(sound.has_value()) << "nothing was heard";
        // Normally the first audible frame is lined up with the first expected one, so the
        // rendered stretch must not begin with a silent frame. On a rewinding sink the ends are
        // lined up instead.
        const std::size_t start = c.rewinds ? sound->upper - expected.size() : sound->lower;
        ASSERT_GE(captured.size() - start, expected.size()) << "captured " << captured.size() / 2 << " frames";
        // Mismatches are counted to the end, so a failure shows whether a single sample or the
        // whole stretch is off.
        std::size_t differing = 0;
        std::optional<std::size_t> first;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (captured[start + i] != expected[i]) {
                ++differing;
                if (!first) first = i;
            }
        }
        EXPECT_EQ(differing, 0u) << "first at sample " << first.value_or(0) << " of " << expected.size();
    }
}

TEST(QtAudioOutput, WithoutAnySoundServerTheAuditionSaysThereIsNoDevice) {
    test::TempDir dir;
    const fs::path recording = dir / "take.wav";
    test::writeIndexedRecording(recording, rate, 6000);
    // Home, runtime folder and server address all point into the test's folder, so that neither a
    // default socket nor a user's configuration leads the child to a real sound server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", qtPath(dir.path()));
    env.insert("XDG_RUNTIME_DIR", qtPath(dir.path()));
    env.insert("PULSE_SERVER", "unix:" + qtPath(dir / "nobody-listens"));
    const ChildResult result = audition(env, recording, 1000, 6000, {});
    // A missing device is no failure of the child: it still exits with 0, reports the problem, has
    // played nothing and leaves the cursor at its start, frame 1000.
    ASSERT_TRUE(result.finished) << "the audition hung";
    EXPECT_EQ(result.problem, "无法启动试听。" + QtAudioOutput::noDeviceDescription);
    EXPECT_EQ(result.played, "0");
    EXPECT_EQ(result.frame, "1000");
}

TEST(QtAudioOutput, ASoundServerThatGoesAwayInterruptsTheAudition) {
    test::TempDir dir;
    const fs::path recording = dir / "take.wav";
    // Twenty seconds, or 960000 frames, leave plenty of sound unplayed when the server is killed
    // soon after the start.
    test::writeIndexedRecording(recording, rate, 20 * rate);
    test::SoundServer server(rate);
    ASSERT_TRUE(server.ready());
    // The callback runs inside audition()'s polling loop as soon as "playing" has been read.
    // SIGKILL gives the server no chance to say goodbye to its clients.
    const ChildResult result = audition(server.environment(), recording, 0, 20 * rate, {}, [&] { server.end(SIGKILL); });
    ASSERT_TRUE(result.sawPlaying);
    ASSERT_TRUE(result.finished) << "the audition hung";
    // rfind() with position 0 matches at the start alone, so only the opening words are compared
    // and the detail behind them may vary. The cursor is not checked, as it depends on the moment
    // of the kill.
    EXPECT_EQ(result.problem.rfind("试听已中断：", 0), 0u) << result.problem;
    EXPECT_EQ(result.played, "1");
}

}  // namespace
}  // namespace quenvale
