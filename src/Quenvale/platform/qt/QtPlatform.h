#pragma once

#include <string_view>

#include "Quenvale/platform/Platform.h"
#include "Quenvale/platform/qt/QtBackgroundTasks.h"
#include "Quenvale/platform/qt/QtFileRevealer.h"
#include "Quenvale/platform/qt/QtMainQueue.h"
#include "Quenvale/platform/qt/QtPanels.h"
#include "Quenvale/platform/qt/QtStandardDefaults.h"
#include "Quenvale/platform/qt/QtTimers.h"
#include "Quenvale/platform/qt/QtWindowHost.h"

namespace quenvale {

// The application's identifier, fixed when it is built; it names the settings file.
inline constexpr std::string_view bundleIdentifier = QUENVALE_BUNDLE_IDENTIFIER;

// Every host service of the program, made once in main() after the QApplication and kept until the
// model is gone. The standard settings store is the one on the file named by bundleIdentifier.
struct QtPlatform {
    QtMainQueue queue;
    QtBackgroundTasks tasks;
    QtTimers timers;
    QtWindowHost windows;
    QtPanels panels{windows};
    QtDialogs dialogs{windows};
    QtFileRevealer revealer;
    QtStandardDefaults defaults{bundleIdentifier};

    Platform platform();
};

}  // namespace quenvale
