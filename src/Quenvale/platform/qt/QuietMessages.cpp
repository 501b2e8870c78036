/*
 * Drops sound server chatter from Qt's log in builds with NDEBUG defined and passes everything
 * else to the handler installed before.
 */
#include "Quenvale/platform/qt/QuietMessages.h"

#include <array>
#include <cstring>

namespace quenvale {

namespace {

QtMessageHandler previousHandler = nullptr;

[[maybe_unused]] void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (isSoundServerNoise(type, context.category, message)) return;
    if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

bool isSoundServerNoise(QtMsgType type, const char* category, const QString& message) {
    // Tested first, so that serious messages get through even from the category or with a prefix
    // matched below.
    if (type == QtFatalMsg || type == QtCriticalMsg) return false;
    // 24 is the length of the category name, so its subcategories match as well.
    if (category && std::strncmp(category, "qt.multimedia.pulseaudio", 24) == 0) return true;
    // Streamed QString values arrive in quotes.
    QString text = message;
    if (text.startsWith('"')) text.remove(0, 1);
    static const std::array<const char*, 5> prefixes = {
        "PulseAudioService:", "Stream error:", "pa_stream_", "QAudioSink: pa_", "Failed to get sink information",
    };
    for (const char* p : prefixes) {
        if (text.startsWith(QLatin1String(p))) return true;
    }
    return false;
}

// To be called once: a second call would record quietHandler as its own predecessor, and passing a
// message on would recurse.
void installQuietMessageHandler() {
#ifdef NDEBUG
    previousHandler = qInstallMessageHandler(quietHandler);
#endif
}

}  // namespace quenvale
