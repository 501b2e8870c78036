#pragma once

#include <cstddef>

#include <QString>
#include <Qt>

class QWindow;

namespace quenvale {
class WorkspaceModel;
struct WaveFile;
}

namespace quenvale::test {

class InterfaceRig;

// Keys as the keyboard delivers them: through the window system to a window, which hands them to
// its focus widget. The rig's window is made the active one first.
void activate(InterfaceRig& rig);
// A press and a release on the rig's window (or another one).
void pressKey(InterfaceRig& rig, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = {});
void pressKeyTo(QWindow* window, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = {});
// A selected recording of 20 s in 5-second pieces, with the cursor 2 s into the first (current)
// one: every key has something to act on.
WaveFile selectFourPieces(InterfaceRig& rig);
// The segments of the model's first recording, selected or not.
std::size_t segmentCount(const WorkspaceModel& model);

// A key held down: its press, `repeats` automatic repeats, then its release.
void holdKey(InterfaceRig& rig, Qt::Key key, const QString& text, int repeats);

}  // namespace quenvale::test
