/*
 * Runs the real window and model inside a test and acts on them through Qt events. start() builds
 * the file opener from platform(), which mixes the fakes with the real parts chosen beforehand,
 * and then the window over the opener's model. Model jobs travel through EventLoopQueue into Qt's
 * event loop; processEvents() drains that loop, and runTasks() alternates it with the fake
 * background work. Widgets are looked up among all of the application's widgets and kept only if
 * their parent chain leads to the rig's window.
 */
#include "support/ui/InterfaceRig.h"

#include <cmath>

#include <QAbstractButton>
#include <QAccessible>
#include <QCloseEvent>
#include <QAction>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QMimeData>
#include <QMessageBox>
#include <QPainter>
#include <QTest>
#include <QThread>
#include <QWindow>

#include "Quenvale/app/QuenvaleFileOpener.h"
#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/look/ActivityIndicator.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/platform/qt/QtAudioOutput.h"
#include "Quenvale/platform/qt/QtBackgroundTasks.h"
#include "Quenvale/platform/qt/QtPanels.h"
#include "Quenvale/platform/qt/QtTimers.h"
#include "Quenvale/workbench/Workbench.h"
#include "support/platform/WorkspaceModelAccess.h"

namespace quenvale::test {

EventLoopQueue::EventLoopQueue() : state_(std::make_shared<State>()) {}

void EventLoopQueue::post(std::function<void()> job) {
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application there is no loop to run the job. It is dropped before being counted,
    // so pending() cannot stay above zero because of it.
    if (!application) return;
    ++state_->pending;
    // The job keeps its own share of the state, which therefore outlives the queue. A job reached
    // after the queue's destruction finds `alive` false and is skipped.
    QMetaObject::invokeMethod(
        application,
        [state = state_, job = std::move(job)] {
            // Counted down before the job runs and also when it is skipped. A job that posts
            // another raises the count again, so follow-up work still shows as pending.
            --state->pending;
            if (state->alive) job();
        },
        Qt::QueuedConnection);
}

bool EventLoopQueue::isMainThread() const {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

InterfaceRig::InterfaceRig(Start start) {
    // Set before start(), because RigDialogs forwards to the target without checking for null.
    dialogs_.target = &fake.dialogs;
    // Spinners keep their first picture: the same pixels in every run.
    ActivityIndicator::setFrozen(true);
    // The parameter hides the method of the same name, hence `this->`.
    if (start == Start::now) this->start();
}

InterfaceRig::~InterfaceRig() {
    window_.reset();
    // Deferred deletions of the window's widgets, before the model they point to goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Goes after the window, which was built over the model this opener provides.
    opener_.reset();
    // Waits for the work still running; its completions find the queue gone.
    threads_.reset();
}

// platform() looks at threads_ when it is called, so this has no effect on an opener that start()
// has already made.
void InterfaceRig::useThreads() { threads_ = std::make_unique<QtBackgroundTasks>(); }

void InterfaceRig::useSystemAudio() {
    timers_ = std::make_unique<QtTimers>();
    systemAudio_ = true;
}

void InterfaceRig::useRealDialogs() {
    // The real dialogs are made once and kept; a repeated call only renews the main window and the
    // target. Before start() the window is still null, and start() passes it on later.
    if (!qtDialogs_) {
        qtWindows_ = std::make_unique<QtWindowHost>();
        qtDialogs_ = std::make_unique<QtDialogs>(*qtWindows_);
    }
    qtWindows_->setMainWindow(window_.get());
    dialogs_.target = qtDialogs_.get();
}

Platform InterfaceRig::platform() {
    const Platform p = fake.platform();
    AudioOutputFactory audio = p.audioOutput;
    if (systemAudio_) audio = [] { return std::unique_ptr<AudioOutput>(std::make_unique<QtAudioOutput>()); };
    // The opener gets dialogs_ and not a particular implementation, which is why useRealDialogs()
    // can switch the target while the program runs.
    return Platform{queue_,    threads_ ? *threads_ : p.tasks, timers_ ? *timers_ : p.timers, p.panels, dialogs_,
                    p.windows, p.revealer, p.standardDefaults, audio, p.bundleIdentifier};
}

// Call it once per rig: the new opener would replace the old one while the old window still uses
// its model.
void InterfaceRig::start() {
    opener_ = std::make_unique<QuenvaleFileOpener>(fake.defaults, platform());
    window_ = std::make_unique<QuenvaleWindow>(model(), nullptr, catalogue ? *catalogue : UCSCatalogue::shared());
    if (qtWindows_) qtWindows_->setMainWindow(window_.get());
    window_->show();
    if (!QTest::qWaitForWindowExposed(window_.get())) throw std::runtime_error("the window does not show");
    processEvents();
}

Workbench& InterfaceRig::workbench() { return *window_->workbench(); }

// Returns after two rounds in a row that end with no queued job and no pending model sync. One
// quiet round is not enough, since its events may have led to others that neither count shows.
// Busy, quiet, busy, quiet, quiet takes five rounds. Work that keeps renewing itself ends in an
// exception, not a hang.
void InterfaceRig::processEvents() {
    int quiet = 0;
    for (int round = 0; round < 10'000; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Objects given to deleteLater() may otherwise survive, as a test calls this outside a
        // running exec(), and findAll() would still see them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool busy = queue_.pending() > 0 || (window_ && window_->workbench()->modelSync().pending());
        quiet = busy ? 0 : quiet + 1;
        if (quiet >= 2) return;
    }
    throw std::runtime_error("the event loop keeps getting work");
}

// Runs one fake job per round, with the event loop before it, so a job's completion is delivered
// before the next job starts. It returns only when nothing ran and nothing is unfinished. Work
// started after useThreads() is not among the fakes; wait for that with waitUntil().
void InterfaceRig::runTasks() {
    for (int round = 0; round < 10'000; ++round) {
        processEvents();
        if (!fake.tasks.runNext()) {
            processEvents();
            if (fake.tasks.unfinished().empty()) return;
        }
    }
    throw std::runtime_error("background work keeps coming");
}

// The condition is tested before the deadline, so one that already holds succeeds even with zero
// seconds. The closing processEvents() lets the consequences settle, and `done` is not tested
// again after it.
bool InterfaceRig::waitUntil(const std::function<bool()>& done, double seconds) {
    QDeadlineTimer deadline(qint64(seconds * 1000));
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    processEvents();
    return true;
}

void InterfaceRig::nameForExport(const std::filesystem::path& id, const std::string& fxName) {
    WorkspaceModelAccess::updateRecording(model(), id, [&](Recording& r) {
        r.naming.categoryID = "AMBAir";
        r.naming.fxName = fxName;
    });
}

WaveFile InterfaceRig::addRecording(const std::string& name, double seconds, std::uint16_t channels, std::uint32_t rate) {
    // The defaults, 3 seconds at 1000 Hz, give 3000 frames whatever the channel count; 0.0004
    // seconds would round to none.
    const auto frames = static_cast<std::uint64_t>(std::llround(seconds * rate));
    return addRecording(name, simpleWav(channels, rate, 16, frames));
}

WaveFile InterfaceRig::addRecording(const std::string& name, const WavBuilder& file) {
    file.write(dir_ / name);
    // Opened from disk after writing, so the recording carries what the reader found in the file,
    // not what the builder was told.
    WaveFile wave = WaveFile::open(dir_ / name);
    WorkspaceModelAccess::append(model(), {importedRecording(wave)});
    return wave;
}

std::vector<std::string> InterfaceRig::loadedNames() {
    std::vector<std::string> names;
    for (const Recording& r : model().recordings()) names.push_back(r.id().filename().string());
    return names;
}

// The parent chain continues past window borders, so dialogs and menus parented to the window
// count, as does the window itself. Null gives false.
bool InterfaceRig::belongsToWindow(const QWidget* widget) const {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == window_.get()) return true;
    }
    return false;
}

std::vector<QWidget*> InterfaceRig::findAll(const QString& accessibleName) const {
    std::vector<QWidget*> out;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (!belongsToWindow(widget)) continue;
        // The name given, else the one assistive technology reads (a button's or label's text).
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        // The accessible text counts only when no name was set: a button showing "Save" but named
        // "Export" is found as "Export" alone. Hidden widgets are included.
        if (widget->accessibleName() == accessibleName ||
            (widget->accessibleName().isEmpty() && accessible && accessible->text(QAccessible::Name) == accessibleName))
            out.push_back(widget);
    }
    return out;
}

QWidget* InterfaceRig::findWidget(const QString& accessibleName) const {
    const std::vector<QWidget*> found = findAll(accessibleName);
    if (found.empty()) throw std::runtime_error("no widget named " + accessibleName.toStdString());
    if (found.size() > 1) throw std::runtime_error("several widgets named " + accessibleName.toStdString());
    return found.front();
}

InterfaceRig::Drop InterfaceRig::drop(QPoint at, const QList<QUrl>& urls) {
    Drop out;
    // Null when no child lies under the point; the window itself is then tried.
    QWidget* target = window_->childAt(at);
    if (!target) target = window_.get();
    while (target && !target->isWindow() && !target->acceptDrops()) target = target->parentWidget();
    if (!target || !target->acceptDrops() || !target->isEnabled()) return out;
    out.target = target;
    QMimeData data;
    data.setUrls(urls);
    // Events carry the target's own coordinates: for a target at (100, 40) in the window, the
    // point (130, 60) becomes (30, 20).
    const QPoint local = target->mapFrom(window_.get(), at);
    QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Starts out refused, so isAccepted() afterwards tells what the target's handler decided.
    enter.ignore();
    QCoreApplication::sendEvent(target, &enter);
    out.entered = enter.isAccepted();
    if (!out.entered) return out;
    QDragMoveEvent move(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    // Read between move and drop, while the drag still hovers.
    out.highlighted = window_->workbench()->dropTarget();
    QDropEvent dropped(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    dropped.ignore();
    QCoreApplication::sendEvent(target, &dropped);
    out.accepted = dropped.isAccepted();
    return out;
}

QAction* InterfaceRig::action(MenuCommand command) const { return window_->action(command); }

// A hidden alert box may still hold its last text, so only a visible one counts.
QString InterfaceRig::alertText() const {
    QMessageBox* box = window_->workbench()->alertBox();
    return box && box->isVisible() ? box->text() : QString();
}

QMessageBox* InterfaceRig::question() const {
    for (QMessageBox* box : window_->findChildren<QMessageBox*>()) {
        if (box->isVisible() && box != window_->workbench()->alertBox()) return box;
    }
    return nullptr;
}

QAbstractButton* InterfaceRig::button(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons()) {
        // The whole text must match, including any mnemonic ampersand: "&Save" is not found as
        // "Save".
        if (b->text() == text) return b;
    }
    throw std::runtime_error("no button " + text.toStdString());
}

void InterfaceRig::closeLikeTheWindowManager(QWidget* window) {
    // Sent to the QWindow behind the widget, which exists only once the widget has a native
    // window, so show it first.
    QCloseEvent close;
    QCoreApplication::sendEvent(window->windowHandle(), &close);
}

QImage InterfaceRig::capture() const {
    QImage image = window_->grab().toImage();
    QPainter painter(&image);
    const QPoint origin = window_->geometry().topLeft();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == window_.get() || !top->isVisible() || !belongsToWindow(top)) continue;
        // Both geometries are in screen coordinates; the difference is the place in the image.
        // With the window at (100, 50), a dialog at (300, 200) is drawn at (200, 150).
        const QRect place(top->geometry().topLeft() - origin, top->size());
        painter.drawPixmap(place.topLeft(), top->grab());
        // Where a window manager would draw the dialog's frame.
        painter.setPen(inkColor(inkOf(top), palette::border));
        // drawRect() with a one-pixel pen reaches one pixel beyond the rectangle's size, so a 200
        // × 100 dialog is outlined with 199 × 99 to keep the line on its edge.
        painter.drawRect(place.adjusted(0, 0, -1, -1));
    }
    return image;
}

}  // namespace quenvale::test
