#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenvale {

// What an open panel offers: a named group of file-name extensions (matched without case) or of
// MIME types.
struct FileTypeFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot, lower case
    std::vector<std::string> mimeTypes;
};

struct OpenPanelRequest {
    std::string title;
    std::optional<std::string> confirmButton;  // the panel's own label when absent
    bool allowsMultiple = false;
    bool choosesFiles = true;
    bool choosesFolders = false;
    bool createsFolders = false;
    std::vector<FileTypeFilter> filters;  // empty: every file
    std::optional<std::filesystem::path> startFolder;
    bool attachedToMainWindow = false;  // window-modal on the main window, else free-standing
};

struct SavePanelRequest {
    std::string title;
    std::string extension;  // without the dot; a chosen name is made to end with it
    std::string defaultName;
    std::optional<std::filesystem::path> startFolder;
    bool attachedToMainWindow = false;
};

// File panels. Each call returns at once; the completion runs once on the main thread.
class Panels {
public:
    virtual ~Panels() = default;
    // The chosen paths (absolute), or none when the panel was cancelled.
    virtual void open(const OpenPanelRequest& request,
                      std::function<void(std::optional<std::vector<std::filesystem::path>>)> completion) = 0;
    virtual void save(const SavePanelRequest& request,
                      std::function<void(std::optional<std::filesystem::path>)> completion) = 0;
};

struct ConfirmationRequest {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;  // in order; the first is the default
    std::optional<std::size_t> destructiveButton;
    // The choice that leaves everything as it is: Escape and closing the dialog answer with it.
    // Named by the asker, never guessed from the order, so that no way out of a question can act.
    std::size_t cancelButton = 0;
    bool attachedToMainWindow = false;
};

// Modal questions. The completion receives the chosen button's position; a dialog dismissed in any
// other way answers with the request's cancelButton.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void confirm(const ConfirmationRequest& request, std::function<void(std::size_t)> completion) = 0;
};

// What the model asks of the application's windows.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    virtual bool hasMainWindow() const = 0;
    // The main window shows a panel or a dialog of its own.
    virtual bool mainWindowHasSheet() const = 0;
    // Takes the keyboard focus from a text field being edited, so that its edit ends.
    virtual void endTextEditing() = 0;
};

// Shows files in the desktop's file manager. When none can show them, `unavailable` is called
// once, on the main thread, possibly after reveal() has returned; otherwise never.
class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    virtual void reveal(const std::vector<std::filesystem::path>& files, std::function<void()> unavailable) = 0;
};

}  // namespace quenvale
