#include "Quenvale/platform/qt/QtAudioOutput.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <fstream>

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include "AuditionChild.h"
#include "ChildProcess.h"
#include "QuenvaleCore/recording/EditedAudio.h"
#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/recording/WavePCM.h"
#include "support/IndexedAudio.h"
#include "support/TempDir.h"

namespace quenvale {
namespace {

namespace fs = std::filesystem;

constexpr int patienceMs = 60'000;  // a guard against a hang, never a timing assertion
constexpr std::uint32_t rate = 48000;

QString qtPath(const fs::path& p) { return QString::fromStdString(p.string()); }

// A PulseAudio server of the test's own, with one null sink whose monitor can be recorded, reached
// through a socket in a private runtime folder; ended by its process id. A sink that rewinds, as
// real ones do, takes back what it has read but not played when a stream closes; it also loses
// to its monitor what it mixes again when a stream starts, so only the end of what such a sink
// played can be compared.
class SoundServer {
public:
    explicit SoundServer(bool rewinds = false) {
        QProcessEnvironment env = environment();
        server_.setProcessEnvironment(env);
        test::endWithTest(server_);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.setStandardOutputFile(QProcess::nullDevice());
        server_.start("pulseaudio",
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm=yes",
                       "--log-level=error", "-L",
                       QString("module-null-sink sink_name=quenvale_test format=float32le rate=%1 channels=2%2")
                           .arg(rate)
                           .arg(rewinds ? "" : " norewinds=1"),
                       "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + qtPath(socket())});
        if (!server_.waitForStarted(patienceMs)) {
            ADD_FAILURE() << "pulseaudio did not start: " << server_.errorString().toStdString();
            return;
        }
        ready_ = QTest::qWaitFor([&] { return pactl({"info"}).has_value(); }, patienceMs);
        if (!ready_) ADD_FAILURE() << "the sound server does not answer";
    }
    ~SoundServer() { end(SIGTERM); }

    bool ready() const { return ready_; }
    QString address() const { return "unix:" + qtPath(socket()); }
    fs::path folder() const { return dir_.path(); }

    // What a client of this server runs with.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", qtPath(dir_.path()));
        env.insert("XDG_RUNTIME_DIR", qtPath(dir_.path()));
        env.insert("XDG_CONFIG_HOME", qtPath(dir_ / "config"));
        env.insert("PULSE_SERVER", address());
        return env;
    }

    std::optional<QString> pactl(const QStringList& arguments) const {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start("pactl", QStringList{"--server=" + address()} + arguments);
        if (!p.waitForFinished(patienceMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    void end(int signal) {
        if (server_.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(server_.processId()), signal);
        if (!server_.waitForFinished(patienceMs)) {
            server_.kill();
            server_.waitForFinished(patienceMs);
        }
    }

private:
    fs::path socket() const { return dir_ / "native"; }

    test::TempDir dir_;
    QProcess server_;
    bool ready_ = false;
};

// Records the null sink's monitor as raw stereo float samples into a file.
class MonitorRecording {
public:
    MonitorRecording(const SoundServer& server, fs::path file) : file_(std::move(file)) {
        parec_.setProcessEnvironment(server.environment());
        test::endWithTest(parec_);
        parec_.setStandardOutputFile(qtPath(file_));
        parec_.start("parec", {"--server=" + server.address(), "--device=quenvale_test.monitor", "--format=float32le",
                               QString("--rate=%1").arg(rate), "--channels=2", "--raw"});
        connected_ = parec_.waitForStarted(patienceMs) && QTest::qWaitFor(
                                                              [&] {
                                                                  const auto outputs = server.pactl({"list", "short", "source-outputs"});
                                                                  return outputs && !outputs->trimmed().isEmpty();
                                                              },
                                                              patienceMs);
    }
    ~MonitorRecording() {
        parec_.terminate();
        if (!parec_.waitForFinished(patienceMs)) parec_.kill();
    }
    bool connected() const { return connected_; }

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

struct ChildResult {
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
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                QStringList{test::auditionChildFlag, qtPath(recording), QString::number(from), QString::number(to)} + kept);
    ChildResult result;
    QByteArray output;
    const bool done = QTest::qWaitFor(
        [&] {
            output += child.readAllStandardOutput();
            if (!result.sawPlaying && output.contains("playing\n")) {
                result.sawPlaying = true;
                if (whilePlaying) whilePlaying();
            }
            return child.state() == QProcess::NotRunning;
        },
        patienceMs);
    if (!done) {
        child.kill();
        child.waitForFinished();
        return result;
    }
    output += child.readAllStandardOutput();
    result.finished = child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    for (const QByteArray& line : output.split('\n')) {
        const std::string l = line.toStdString();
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
    std::size_t start = 0, end = captured.size();
    while (start < end && captured[start] == 0.0f) ++start;
    while (end > start && captured[end - 1] == 0.0f) --end;
    if (start == end) return std::nullopt;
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
        for (FrameRange r : c.kept) {
            kept.push_back(Segment{static_cast<std::int64_t>(kept.size()), r, std::nullopt, r});
            keptArguments << QString("%1:%2").arg(r.lower).arg(r.upper);
        }
        const AuditionPlan plan(kept, c.from, c.to);
        std::vector<float> expected = WavePCM::stereoPreview(wave, plan, {0, plan.frameCount}, Monitor::pair(0, 1));

        SoundServer server(c.rewinds);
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
        const std::size_t start = c.rewinds ? sound->upper - expected.size() : sound->lower;
        ASSERT_GE(captured.size() - start, expected.size()) << "captured " << captured.size() / 2 << " frames";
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", qtPath(dir.path()));
    env.insert("XDG_RUNTIME_DIR", qtPath(dir.path()));
    env.insert("PULSE_SERVER", "unix:" + qtPath(dir / "nobody-listens"));
    const ChildResult result = audition(env, recording, 1000, 6000, {});
    ASSERT_TRUE(result.finished) << "the audition hung";
    EXPECT_EQ(result.problem, "无法启动试听。" + QtAudioOutput::noDeviceDescription);
    EXPECT_EQ(result.played, "0");
    EXPECT_EQ(result.frame, "1000");
}

TEST(QtAudioOutput, ASoundServerThatGoesAwayInterruptsTheAudition) {
    test::TempDir dir;
    const fs::path recording = dir / "take.wav";
    test::writeIndexedRecording(recording, rate, 20 * rate);
    SoundServer server;
    ASSERT_TRUE(server.ready());
    const ChildResult result = audition(server.environment(), recording, 0, 20 * rate, {}, [&] { server.end(SIGKILL); });
    ASSERT_TRUE(result.sawPlaying);
    ASSERT_TRUE(result.finished) << "the audition hung";
    EXPECT_EQ(result.problem.rfind("试听已中断：", 0), 0u) << result.problem;
    EXPECT_EQ(result.played, "1");
}

}  // namespace
}  // namespace quenvale
