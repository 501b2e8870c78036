#pragma once

#include <optional>

#include <QObject>
#include <QPointer>

#include "Quenvale/workspace/WorkspaceModel.h"

class QKeyEvent;
class QWidget;

namespace quenvale {

// A key press as the window keys see it: the key (a Qt::Key value; letters follow the keyboard
// layout and read the same with Shift or Caps Lock), the four modifiers that count, and whether it
// is an automatic repeat. The keypad and group-switch flags are not kept.
struct KeyStroke {
    enum Modifier : unsigned { shift = 1, control = 2, alt = 4, meta = 8 };

    int key = 0;
    unsigned modifiers = 0;
    bool autoRepeat = false;

    static KeyStroke from(const QKeyEvent& event);
    bool operator==(const KeyStroke&) const = default;
};

// The action a key stands for in the main window: a cut command, play/pause or undo.
struct WorkbenchKey {
    enum class Kind { clip, playPause, undo };

    Kind kind = Kind::clip;
    ClipCommand command = ClipCommand::split;  // for Kind::clip

    static WorkbenchKey clip(ClipCommand command) { return {Kind::clip, command}; }
    static WorkbenchKey playPause() { return {Kind::playPause, ClipCommand::split}; }
    static WorkbenchKey undo() { return {Kind::undo, ClipCommand::split}; }
    bool operator==(const WorkbenchKey& other) const {
        return kind == other.kind && (kind != Kind::clip || command == other.command);
    }

    // Ctrl+Z alone is undo; any other key with Shift, Ctrl, Alt or Meta is nothing. Without
    // modifiers: Space plays or pauses; Backspace and Delete delete; A, B, S and F trim the start,
    // split, trim the end and crossfade.
    static std::optional<WorkbenchKey> action(const KeyStroke& key);

    // Acts on the key and tells whether it is consumed. A key typed into a text field, or with no
    // recording selected, passes; a repeat of a key that stands for an action is consumed and does
    // nothing. In the rename workflow only undo acts, while there is a last rename, nothing is
    // pending and nothing is busy. In the cut workflow undo acts when the recording has something
    // to undo, play/pause always, and cuts only in split mode.
    static bool handle(const KeyStroke& key, bool editingText, WorkspaceModel& model);
};

// Whether the keyboard focus is a text field that takes typed characters: a line edit, a text
// edit, a plain text edit, a spin box, or any widget other than a list or table that takes input
// methods.
bool isTextResponder(const QWidget* focus);

// The window keys: an event filter on the application while the window exists. It looks at a key
// press once, as it reaches the window, before the focus widget sees it (so a focused button does
// not also take Space, which it never takes in this window), and only while the window is the
// active one with no modal dialog and no popup open.
//
// It also keeps the keyboard focus of the window on `content` (which takes none from clicks)
// whenever nothing else holds it: otherwise the toolkit hands the focus of a window that becomes
// active, or whose focused field went away, to the first text field it finds, and the keys would
// be typed into it.
class WorkbenchShortcuts : public QObject {
    Q_OBJECT
public:
    WorkbenchShortcuts(WorkspaceModel& model, QWidget* content);
    ~WorkbenchShortcuts() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void holdFocus();

    WorkspaceModel& model_;
    QPointer<QWidget> window_;
};

}  // namespace quenvale
