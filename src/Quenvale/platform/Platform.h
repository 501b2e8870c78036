#pragma once

#include <optional>
#include <string>

#include "Quenvale/platform/AudioOutput.h"
#include "Quenvale/platform/BackgroundTasks.h"
#include "Quenvale/platform/MainQueue.h"
#include "Quenvale/platform/Panels.h"
#include "Quenvale/platform/Preferences.h"
#include "Quenvale/platform/Timers.h"

namespace quenvale {

// The host services the model and the player reach, all owned elsewhere and outliving them: the
// Qt implementations in the program, deterministic fakes in the tests.
struct Platform {
    MainQueue& queue;
    BackgroundTasks& tasks;
    Timers& timers;
    Panels& panels;
    Dialogs& dialogs;
    WindowHost& windows;
    FileRevealer& revealer;
    StandardDefaults& standardDefaults;
    AudioOutputFactory audioOutput;
    // The application's identifier, by which its settings are found; none when it cannot be read.
    std::optional<std::string> bundleIdentifier;
};

}  // namespace quenvale
