#pragma once

#include <QString>
#include <Qt>

class QWindow;

namespace quenvale::test {

class InterfaceRig;

// Keys as the keyboard delivers them: through the window system to a window, which hands them to
// its focus widget. The rig's window is made the active one first.
void activate(InterfaceRig& rig);
// A press and a release on the rig's window (or another one).
void pressKey(InterfaceRig& rig, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = {});
void pressKeyTo(QWindow* window, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers = {});
// A key held down: its press, `repeats` automatic repeats, then its release.
void holdKey(InterfaceRig& rig, Qt::Key key, const QString& text, int repeats);

}  // namespace quenvale::test
