#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "Quenvale/app/QuenvaleFileOpener.h"
#include "Quenvale/platform/MainQueue.h"
#include "Quenvale/workbench/MenuCommands.h"
#include "Quenvale/workspace/WorkspaceModel.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"
#include "support/platform/FakePlatform.h"

class QAbstractButton;
class QAction;
class QMessageBox;

namespace quenvale {
class QtDialogs;
class QtWindowHost;
class QuenvaleWindow;
class Workbench;
}

namespace quenvale::test {

// The main queue for interface tests: jobs run in Qt's event loop, after the event being handled,
// as in the program. Background work stays with the fakes, run when the test says so.
class EventLoopQueue : public MainQueue {
public:
    EventLoopQueue();
    // Jobs still waiting are dropped: what they would touch is gone.
    ~EventLoopQueue() override { state_->alive = false; }
    void post(std::function<void()> job) override;
    bool isMainThread() const override;
    // Jobs posted and not yet run.
    int pending() const { return state_->pending.load(); }

private:
    struct State {
        std::atomic<int> pending{0};
        std::atomic<bool> alive{true};
    };
    std::shared_ptr<State> state_;
};

// The real window over the real WorkspaceModel, with the platform's fakes, tiny recordings in a
// temporary folder, and the window found by accessible name as assistive technology finds it.
class InterfaceRig {
public:
    // Starts at once unless told otherwise; a test that prepares the settings store first calls
    // start() itself.
    enum class Start { now, later };
    explicit InterfaceRig(Start start = Start::now);
    ~InterfaceRig();
    InterfaceRig(const InterfaceRig&) = delete;
    InterfaceRig& operator=(const InterfaceRig&) = delete;

    // Makes the model and the window, and shows it at 1270 × 780.
    void start();
    // Before start(): background work runs on the program's own thread pools instead of waiting
    // for runTasks().
    void useThreads();
    // Before start(): auditions are heard through the system's sound output, as in the program,
    // with the cursor moved by a real timer.
    void useSystemAudio();
    // At any time: the model's confirmations from now on are asked in the program's own message
    // boxes on the window, instead of waiting in fake.dialogs.
    void useRealDialogs();

    Platform platform();
    // What the desktop hands the program (its command line, a second launch) goes through it.
    QuenvaleFileOpener& opener() { return *opener_; }
    WorkspaceModel& model() { return opener_->model(); }
    QuenvaleWindow& window() { return *window_; }
    Workbench& workbench();

    // Runs the event loop until every posted job and every sync has run (no background job runs).
    void processEvents();
    // Runs every background job and everything it leads to, until nothing is left.
    void runTasks();
    // Runs the event loop until `done` holds; false when `seconds` passed first.
    bool waitUntil(const std::function<bool()>& done, double seconds = 20);

    // Writes a 16-bit recording of `seconds` at `rate` into the rig's folder and loads it as an
    // import would, without selecting it.
    WaveFile addRecording(const std::string& name, double seconds = 3, std::uint16_t channels = 2,
                          std::uint32_t rate = 1000);
    // The same for a file built to measure.
    WaveFile addRecording(const std::string& name, const WavBuilder& file);
    // Gives the recording naming fields that make output names (a catalogue CatID and a sound name).
    void nameForExport(const std::filesystem::path& id, const std::string& fxName = "Wind");
    std::filesystem::path path(const std::string& name) const { return dir_ / name; }
    // The file names of the loaded recordings, in list order.
    std::vector<std::string> loadedNames();
    const std::filesystem::path& folder() const { return dir_.path(); }

    // The one widget of the window (its menus and dialogs included) with that accessible name;
    // throws when there is none or more than one.
    template <class T = QWidget>
    T* find(const char* accessibleName) const {
        return find<T>(QString::fromUtf8(accessibleName));
    }
    template <class T = QWidget>
    T* find(const QString& accessibleName) const {
        QWidget* widget = findWidget(accessibleName);
        T* typed = qobject_cast<T*>(widget);
        if (!typed) throw std::runtime_error("not of the asked type: " + accessibleName.toStdString());
        return typed;
    }
    // Every widget with that accessible name, dialogs included (none is fine).
    std::vector<QWidget*> findAll(const QString& accessibleName) const;
    bool has(const QString& accessibleName) const { return !findAll(accessibleName).empty(); }
    bool has(const char* accessibleName) const { return has(QString::fromUtf8(accessibleName)); }
    QAction* action(MenuCommand command) const;
    // Drags `urls` over the window to `at` (window coordinates) and drops them there, delivered as
    // the platform delivers them: to the innermost enabled widget under the point that takes drops.
    struct Drop {
        QWidget* target = nullptr;  // none: nothing there takes drops
        bool entered = false;       // the target took the drag
        bool highlighted = false;   // the window showed its drop highlight while the drag hovered
        bool accepted = false;      // the target accepted the drop
    };
    Drop drop(QPoint at, const QList<QUrl>& urls);

    // The open alert's text, or empty when no alert is open.
    QString alertText() const;
    // The visible message box of the window other than its alert (a confirmation), or null.
    QMessageBox* question() const;
    // The button of a message box with that text; throws when it has none.
    static QAbstractButton* button(QMessageBox* box, const QString& text);
    // Closes a window as the window manager's close button does: through its native window.
    static void closeLikeTheWindowManager(QWidget* window);

    // The window as it looks, with its open dialogs and popups drawn where they are.
    QImage capture() const;

    FakePlatform fake;
    // Before start(): the catalogue the window's naming views use instead of the program's.
    const UCSCatalogue* catalogue = nullptr;

private:
    QWidget* findWidget(const QString& accessibleName) const;
    bool belongsToWindow(const QWidget* widget) const;

    // The model's confirmations, to the fakes or to the real message boxes.
    class RigDialogs : public Dialogs {
    public:
        void confirm(const ConfirmationRequest& request, std::function<void(std::size_t)> completion) override {
            target->confirm(request, std::move(completion));
        }
        Dialogs* target = nullptr;
    };

    TempDir dir_;
    EventLoopQueue queue_;
    RigDialogs dialogs_;
    std::unique_ptr<QtWindowHost> qtWindows_;
    std::unique_ptr<QtDialogs> qtDialogs_;
    std::unique_ptr<BackgroundTasks> threads_;
    std::unique_ptr<Timers> timers_;
    bool systemAudio_ = false;
    std::unique_ptr<QuenvaleFileOpener> opener_;
    std::unique_ptr<QuenvaleWindow> window_;
};

}  // namespace quenvale::test
