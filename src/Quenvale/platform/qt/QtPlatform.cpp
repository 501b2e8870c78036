/*
 * Bundles the host services with the application's identifier and a factory that makes a new audio
 * output on each call.
 */
#include "Quenvale/platform/qt/QtPlatform.h"

#include "Quenvale/platform/qt/QtAudioOutput.h"

namespace quenvale {

Platform QtPlatform::platform() {
    return Platform{
        queue, tasks, timers, panels, dialogs, windows, revealer, defaults,
        [] { return std::unique_ptr<AudioOutput>(std::make_unique<QtAudioOutput>()); },
        std::string(bundleIdentifier),
    };
}

}  // namespace quenvale
