#include "Quenvale/workbench/WorkbenchKey.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWindow>

namespace quenvale {

KeyStroke KeyStroke::from(const QKeyEvent& event) {
    KeyStroke out;
    out.key = event.key();
    const Qt::KeyboardModifiers m = event.modifiers();
    if (m & Qt::ShiftModifier) out.modifiers |= shift;
    if (m & Qt::ControlModifier) out.modifiers |= control;
    if (m & Qt::AltModifier) out.modifiers |= alt;
    if (m & Qt::MetaModifier) out.modifiers |= meta;
    out.autoRepeat = event.isAutoRepeat();
    return out;
}

std::optional<WorkbenchKey> WorkbenchKey::action(const KeyStroke& key) {
    if (key.modifiers != 0) {
        if (key.modifiers == KeyStroke::control && key.key == Qt::Key_Z) return undo();
        return std::nullopt;
    }
    switch (key.key) {
        case Qt::Key_Space: return playPause();
        case Qt::Key_Backspace:
        case Qt::Key_Delete: return clip(ClipCommand::delete_);
        case Qt::Key_A: return clip(ClipCommand::trimStart);
        case Qt::Key_B: return clip(ClipCommand::split);
        case Qt::Key_S: return clip(ClipCommand::trimEnd);
        case Qt::Key_F: return clip(ClipCommand::crossfade);
        default: return std::nullopt;
    }
}

bool WorkbenchKey::handle(const KeyStroke& key, bool editingText, WorkspaceModel& model) {
    if (editingText) return false;
    const Recording* selected = model.selected();
    if (!selected) return false;
    const std::optional<WorkbenchKey> act = action(key);
    if (!act) return false;
    // Holding a key acts once.
    if (key.autoRepeat) return true;

    if (model.showsFileRenamer()) {
        if (act->kind == Kind::undo && !model.lastRename().empty() && model.pendingRenames().empty() &&
            !model.workspaceBusy()) {
            model.undoFileNames();
            return true;
        }
        return false;
    }
    switch (act->kind) {
        case Kind::undo:
            if (!selected->edits.canUndo()) return false;
            model.undoEdit();
            return true;
        case Kind::playPause: {
            // A copy: the call may change the recordings the pointer lies in.
            const WaveFile wave = selected->wave;
            model.togglePlayback(wave);
            return true;
        }
        case Kind::clip:
            if (selected->mode != RecordingMode::split) return false;
            model.edit(act->command);
            return true;
    }
    return false;
}

bool isTextResponder(const QWidget* focus) {
    if (!focus) return false;
    // Lists and tables take input methods for their type-ahead search, not for text: an item being
    // edited has a field of its own.
    if (qobject_cast<const QAbstractItemView*>(focus)) return false;
    return qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QTextEdit*>(focus) ||
           qobject_cast<const QPlainTextEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus) ||
           focus->testAttribute(Qt::WA_InputMethodEnabled);
}

WorkbenchShortcuts::WorkbenchShortcuts(WorkspaceModel& model, QWidget* content)
    : QObject(content), model_(model), window_(content) {
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // A field of the active window gave up its focus (its edit ended): the content takes it.
        // Not when the window itself went to the background: its field gets the focus back.
        if (now || !old || !window_ || old->window() != window_->window()) return;
        if (QApplication::activeWindow() == window_->window()) holdFocus();
    });
}

void WorkbenchShortcuts::holdFocus() {
    if (window_ && window_->isVisible() && !window_->window()->focusWidget()) window_->setFocus(Qt::OtherFocusReason);
}

WorkbenchShortcuts::~WorkbenchShortcuts() { qApp->removeEventFilter(this); }

bool WorkbenchShortcuts::eventFilter(QObject* watched, QEvent* event) {
    if (!window_) return false;
    // Before the toolkit chooses a focus widget for the window that shows or becomes active.
    if ((event->type() == QEvent::Show && watched == window_) ||
        (event->type() == QEvent::WindowActivate && watched == window_->window())) {
        holdFocus();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    // A key reaches the window first, then the focus widget and its parents: only the first
    // delivery counts.
    QWidget* window = window_->window();
    if (watched != window->windowHandle()) return false;
    if (QApplication::activeWindow() != window || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The window's own focus widget: a closed popup's list can stay the application's for a while.
    QWidget* focus = window->focusWidget();
    const KeyStroke stroke = KeyStroke::from(*key);
    if (WorkbenchKey::handle(stroke, isTextResponder(focus), model_)) return true;
    // Space is the audition key: a focused button never takes it, also when there is nothing to
    // play. Return and Enter press it.
    return stroke.key == Qt::Key_Space && stroke.modifiers == 0 && qobject_cast<QAbstractButton*>(focus);
}

}  // namespace quenvale
