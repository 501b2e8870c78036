#pragma once

#include <filesystem>
#include <string_view>

#include "Quenvale/platform/Panels.h"
#include "Quenvale/platform/qt/QtWindowHost.h"

namespace quenvale {

// File panels on Qt's own QFileDialog, never the desktop's native one: it shows the given title and
// button label, and matches the filters without regard to case (recorders write TAKE1.WAV). A panel
// that belongs to the main window is window-modal on it; every panel is opened with open() and
// answers through its completion once it closes.
class QtPanels : public Panels {
public:
    explicit QtPanels(QtWindowHost& windows) : windows_(windows) {}

    void open(const OpenPanelRequest& request,
              std::function<void(std::optional<std::vector<std::filesystem::path>>)> completion) override;
    // The chosen name is made to end with the request's extension (compared without case), and the
    // question whether to replace an existing file is asked for that final name, so that a typed
    // "take1.wav" can never replace the recording.
    void save(const SavePanelRequest& request, std::function<void(std::optional<std::filesystem::path>)> completion) override;

private:
    QtWindowHost& windows_;
};

// `chosen`, with "." + `extension` appended unless its extension already is that one, compared
// without case.
std::filesystem::path withForcedExtension(const std::filesystem::path& chosen, std::string_view extension);

// Confirmations on QMessageBox in plain text, opened with open(): the first button is the default,
// the destructive one is marked so, and Escape and closing the box answer with the request's
// cancelling button.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QtWindowHost& windows) : windows_(windows) {}

    void confirm(const ConfirmationRequest& request, std::function<void(std::size_t)> completion) override;

private:
    QtWindowHost& windows_;
};

}  // namespace quenvale
