/*
 * Drives the rig's window with key events that enter at the window system level, and sets up a
 * recording for them to act on. The functions that take a rig turn its event loop before they
 * return, so tests can check the effects at once; pressKeyTo leaves that to its caller. Call
 * activate first, so that the window has the focus the keys go to.
 */
#include "support/ui/WindowKeys.h"

#include <stdexcept>

#include <QTest>
#include <QWindow>

#include "Quenvale/app/QuenvaleWindow.h"
#include "support/ui/InterfaceRig.h"

// The window system's own entry for key events, which QTest's key functions use too.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* w, QEvent::Type t, int k, Qt::KeyboardModifiers mods, const QString& text,
                                    bool autorep, ushort count);

namespace quenvale::test {

void activate(InterfaceRig& rig) {
    rig.window().activateWindow();
    // Activation is granted asynchronously by the window system, hence the wait; a failure throws
    // here and not later as keys without effect.
    if (!QTest::qWaitForWindowActive(&rig.window())) throw std::runtime_error("the window does not become active");
    rig.processEvents();
}

void pressKeyTo(QWindow* window, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers) {
    qt_handleKeyEvent(window, QEvent::KeyPress, key, modifiers, text, false, 1);
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, modifiers, text, false, 1);
}

void pressKey(InterfaceRig& rig, Qt::Key key, const QString& text, Qt::KeyboardModifiers modifiers) {
    pressKeyTo(rig.window().windowHandle(), key, text, modifiers);
    rig.processEvents();
}

WaveFile selectFourPieces(InterfaceRig& rig) {
    const WaveFile wave = rig.addRecording("a.wav", 20);
    rig.model().setTargetUnit(DurationUnit::seconds);
    // 20 s at a target of 5 s makes the four pieces.
    rig.model().setTarget("5");
    rig.model().select(wave.url);
    rig.runTasks();
    rig.model().player().stop(2000);
    return wave;
}

// Needs at least one recording: front() on an empty list is undefined.
std::size_t segmentCount(const WorkspaceModel& model) { return model.segments(model.recordings().front())->size(); }

void holdKey(InterfaceRig& rig, Qt::Key key, const QString& text, int repeats) {
    QWindow* window = rig.window().windowHandle();
    qt_handleKeyEvent(window, QEvent::KeyPress, key, {}, text, false, 1);
    // Only these presses carry the auto-repeat flag, and no release comes between them; with
    // `repeats` 0 this is a plain key press.
    for (int i = 0; i < repeats; ++i) qt_handleKeyEvent(window, QEvent::KeyPress, key, {}, text, true, 1);
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, {}, text, false, 1);
    rig.processEvents();
}

}  // namespace quenvale::test
