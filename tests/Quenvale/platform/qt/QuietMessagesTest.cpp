/*
 * Checks which Qt messages count as sound-server noise, and that the installed handler treats them
 * accordingly. The first test puts a table of messages through the bare predicate. The second
 * sends real warnings through Qt's handler chain and collects what comes out at the end, which
 * depends on NDEBUG.
 */
#include "Quenvale/platform/qt/QuietMessages.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace quenvale {
namespace {

TEST(QuietMessages, OnlyQtsSoundServerWarningsAreNoise) {
    struct Case {
        QtMsgType type;
        const char* category;
        const char* message;
        bool noise;
    };
    // The false rows mark the limits: a known phrase in the middle of a text does not count, and
    // critical or fatal messages are kept even when text or category would match. A null category
    // must be accepted.
    const std::vector<Case> cases = {
        {QtWarningMsg, "default", "PulseAudioService: pa_context_connect() failed", true},
        {QtWarningMsg, "default", "\"Stream error: Connection terminated\"", true},
        {QtWarningMsg, "qt.multimedia.pulseaudio.output", "pa_stream_begin_write error: Bad state", true},
        {QtDebugMsg, "qt.multimedia.pulseaudio", "Buffer underflow", true},
        {QtWarningMsg, "default", "QAudioSink: pa_stream_new_with_proplist() failed!", true},
        {QtWarningMsg, nullptr, "pa_stream_connect_playback() failed!", true},
        {QtWarningMsg, "default", "QFileSystemWatcher: failed to add paths", false},
        {QtWarningMsg, "qt.multimedia.ffmpeg", "something else", false},
        {QtWarningMsg, "default", "A stream error: PulseAudioService: quoted later", false},
        {QtCriticalMsg, "default", "PulseAudioService: pa_context_connect() failed", false},
        {QtFatalMsg, "qt.multimedia.pulseaudio", "PulseAudioService: fatal", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isSoundServerNoise(c.type, c.category, c.message), c.noise) << c.message;
}

// At file scope because a Qt message handler is a plain function and cannot carry captures.
QStringList captured;

void capture(QtMsgType, const QMessageLogContext&, const QString& message) { captured << message; }

TEST(QuietMessages, TheHandlerDropsTheNoiseInReleaseBuildsAndPassesTheRestOn) {
    captured.clear();
    // Must come before installQuietMessageHandler, so that capture is the earlier handler to which
    // messages are passed on.
    qInstallMessageHandler(capture);
    installQuietMessageHandler();
    qWarning("PulseAudioService: pa_context_connect() failed");
    qWarning("QFileSystemWatcher: failed to add paths");
    qInstallMessageHandler(nullptr);
#ifdef NDEBUG
    EXPECT_EQ(captured, QStringList{"QFileSystemWatcher: failed to add paths"});
#else
    EXPECT_EQ(captured, (QStringList{"PulseAudioService: pa_context_connect() failed", "QFileSystemWatcher: failed to add paths"}));
#endif
}

}  // namespace
}  // namespace quenvale
