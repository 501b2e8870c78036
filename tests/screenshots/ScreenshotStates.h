#pragma once

#include <functional>
#include <string>
#include <string_view>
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
// The state of that name; throws when there is none.
const ScreenshotState& screenshotState(std::string_view name);

// Starts a rig made with InterfaceRig::Start::later in `ink`, as a stored theme at launch.
void startIn(InterfaceRig& rig, Ink ink);

}  // namespace quenvale::test
