#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/ui/InterfaceRig.h"

namespace quenvale::test {

// One state of the window to render for review: its name in the file name
// (<theme>-<name>.png) and what brings a freshly started rig there. Each state is rendered in
// every theme.
struct ScreenshotState {
    std::string name;
    std::function<void(InterfaceRig&)> prepare;
};

// Every state, in the order they are rendered. A view that adds a state appends it here.
const std::vector<ScreenshotState>& screenshotStates();

}  // namespace quenvale::test
