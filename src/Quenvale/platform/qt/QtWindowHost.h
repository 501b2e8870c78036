#pragma once

#include <QPointer>
#include <QWidget>

#include "Quenvale/platform/Panels.h"

namespace quenvale {

// The application's main window as the model asks about it. The interface sets the window once it
// exists; panels and dialogs that belong to the main window are opened on it.
class QtWindowHost : public WindowHost {
public:
    void setMainWindow(QWidget* window) { window_ = window; }
    QWidget* mainWindow() const { return window_.data(); }

    bool hasMainWindow() const override { return !window_.isNull(); }
    // The window has a visible modal dialog of its own (a file panel, a question).
    bool mainWindowHasSheet() const override;
    // Takes the focus from a text field, spin box or text editor, which ends its edit.
    void endTextEditing() override;

private:
    QPointer<QWidget> window_;
};

}  // namespace quenvale
