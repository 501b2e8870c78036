/*
 * Runs a PulseAudio daemon as a child process, polls it with pactl until it answers, and ends it
 * by signal. The daemon and its clients get the same environment, so both resolve to one private
 * folder and socket. A failed start is reported to the test framework and leaves ready_ false
 * instead of throwing, so a caller learns of it through ready().
 */
#include "support/sound/SoundServer.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <QTest>

#include "support/sound/HelperProcess.h"

namespace quenvale::test {

namespace {

QString qtPath(const std::filesystem::path& p) { return QString::fromStdString(p.string()); }

}  // namespace

SoundServer::SoundServer(std::uint32_t rate, bool rewinds) {
    server_.setProcessEnvironment(environment());
    endWithTest(server_);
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
    // A started process need not have its socket open yet, so a successful `pactl info` is what
    // counts as ready.
    ready_ = QTest::qWaitFor([&] { return pactl({"info"}).has_value(); }, patienceMs);
    if (!ready_) ADD_FAILURE() << "the sound server does not answer";
}

SoundServer::~SoundServer() { end(SIGTERM); }

QString SoundServer::address() const { return "unix:" + qtPath(socket()); }

QProcessEnvironment SoundServer::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", qtPath(dir_.path()));
    env.insert("XDG_RUNTIME_DIR", qtPath(dir_.path()));
    env.insert("XDG_CONFIG_HOME", qtPath(dir_ / "config"));
    env.insert("PULSE_SERVER", address());
    return env;
}

std::optional<QString> SoundServer::pactl(const QStringList& arguments) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start("pactl", QStringList{"--server=" + address()} + arguments);
    // A failed launch, a timeout, a crash and a nonzero exit code all become nullopt; output is
    // returned after a normal exit with code 0.
    if (!p.waitForFinished(patienceMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

void SoundServer::end(int signal) {
    // Must come before the kill: processId() is 0 when nothing runs, and kill(0, ...) would signal
    // the test's own process group.
    if (server_.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(server_.processId()), signal);
    // A server that outlasts the requested signal is killed outright, so the destructor does not
    // leave it running.
    if (!server_.waitForFinished(patienceMs)) {
        server_.kill();
        server_.waitForFinished(patienceMs);
    }
}

}  // namespace quenvale::test
