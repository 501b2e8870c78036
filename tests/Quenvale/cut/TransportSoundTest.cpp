// The transport over the system's sound output, as the program plays: with a sound server of the
// test's own (a null sink) the play button plays and the position moves; without any sound server
// the player's message shows in the bar. Each runs in a child process of this binary, since the
// sound server a process first reaches is the one it keeps.

#include <gtest/gtest.h>

#include <cstdio>

#include <QCoreApplication>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include "Quenvale/cut/Transport.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/platform/qt/QtAudioOutput.h"
#include "support/TempDir.h"
#include "support/sound/HelperProcess.h"
#include "support/sound/SoundServer.h"
#include "support/ui/ChildEntries.h"
#include "support/ui/InterfaceRig.h"

namespace quenvale {
namespace {

using test::InterfaceRig;

constexpr const char* childFlag = "--transport-sound-child";
constexpr double patience = 60;  // seconds; a guard against a hang, never a timing assertion

void say(const std::string& key, const QString& value) {
    std::printf("%s=%s\n", key.c_str(), value.toUtf8().constData());
    std::fflush(stdout);
}

// The child: the real window over the model with the system's sound output; presses play and
// reports what the bar shows.
int transportChild(int, char**) {
    InterfaceRig rig(InterfaceRig::Start::later);
    rig.useThreads();
    rig.useSystemAudio();
    rig.start();
    const WaveFile wave = rig.addRecording("take.wav", 6, 2, 48000);
    rig.model().select(wave.url);
    if (!rig.waitUntil([&] { return !rig.model().waveLoading(); }, patience)) return 2;
    auto* transport = rig.find<Transport>(accessible::transport);
    const QString before = transport->position()->text();
    say("before", before);
    QTest::mouseClick(transport->playButton(), Qt::LeftButton);
    const PreviewPlayer& player = rig.model().player();
    const bool settled = rig.waitUntil(
        [&] { return player.problem().has_value() || (player.playing() && transport->position()->text() != before); }, patience);
    say("settled", settled ? "1" : "0");
    say("playing", player.playing() ? "1" : "0");
    say("after", transport->position()->text());
    say("button", transport->playButton()->accessibleName());
    say("problemShown", transport->problem()->isVisible() ? "1" : "0");
    say("problem", transport->problem()->text());
    say("problemTip", transport->problem()->toolTip());
    if (player.playing()) {
        QTest::mouseClick(transport->playButton(), Qt::LeftButton);
        rig.processEvents();
        say("paused", player.playing() ? "0" : "1");
    }
    return 0;
}
const test::ChildEntryRegistration registered(childFlag, transportChild);

std::map<std::string, QString> runChild(const QProcessEnvironment& env) {
    QProcess child;
    test::endWithTest(child);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QString::fromUtf8(childFlag)});
    std::map<std::string, QString> out;
    if (!child.waitForFinished(int(patience * 2000)) || child.exitStatus() != QProcess::NormalExit) {
        child.kill();
        child.waitForFinished();
        ADD_FAILURE() << "the child did not finish";
        return out;
    }
    EXPECT_EQ(child.exitCode(), 0);
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) out[line.left(eq).toStdString()] = QString::fromUtf8(line.mid(eq + 1));
    }
    return out;
}

TEST(TransportSound, ThePlayButtonPlaysAndThePositionMoves) {
    test::SoundServer server(48000);
    ASSERT_TRUE(server.ready());
    const std::map<std::string, QString> shown = runChild(server.environment());
    EXPECT_EQ(shown.at("settled"), QStringLiteral("1"));
    EXPECT_EQ(shown.at("problemShown"), QStringLiteral("0")) << shown.at("problem").toStdString();
    EXPECT_EQ(shown.at("playing"), QStringLiteral("1"));
    EXPECT_EQ(shown.at("before"), QStringLiteral("00:00:00.000"));
    EXPECT_NE(shown.at("after"), shown.at("before"));
    EXPECT_EQ(shown.at("button"), QStringLiteral("暂停试听"));
    EXPECT_EQ(shown.at("paused"), QStringLiteral("1"));
}

TEST(TransportSound, WithoutASoundServerThePlayersMessageShows) {
    test::TempDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(dir.path().string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.path().string()));
    env.insert("PULSE_SERVER", "unix:" + QString::fromStdString((dir / "nobody-listens").string()));
    const std::map<std::string, QString> shown = runChild(env);
    const QString message = QString::fromStdString(PreviewPlayer::startProblem + QtAudioOutput::noDeviceDescription);
    EXPECT_EQ(shown.at("settled"), QStringLiteral("1"));
    EXPECT_EQ(shown.at("playing"), QStringLiteral("0"));
    EXPECT_EQ(shown.at("problemShown"), QStringLiteral("1"));
    EXPECT_EQ(shown.at("problem"), message);
    EXPECT_EQ(shown.at("problemTip"), message) << "whole in its tooltip";
    EXPECT_EQ(shown.at("after"), QStringLiteral("00:00:00.000"));
    EXPECT_EQ(shown.at("button"), QStringLiteral("播放保留的片段"));
}

}  // namespace
}  // namespace quenvale
