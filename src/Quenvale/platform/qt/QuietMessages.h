#pragma once

#include <QString>
#include <QtGlobal>

namespace quenvale {

// Qt Multimedia prints warnings of its own when no sound server can be reached (on every machine
// without sound, and on CI). The program prints nothing itself and reports a failed audition in
// its window, so release builds drop these; a debug build shows them.
//
// Installs the handler in release builds (messages it does not drop go to the handler that was
// installed before); does nothing in a debug build.
void installQuietMessageHandler();

// True for the messages that handler drops: Qt's own sound-server and audio-stream warnings.
bool isSoundServerNoise(QtMsgType type, const char* category, const QString& message);

}  // namespace quenvale
