#include "Quenvale/app/QuenvaleWindow.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include "Quenvale/look/KeyText.h"
#include "Quenvale/look/TabOrder.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/workbench/Workbench.h"

namespace quenvale {

namespace {

bool isTextField(const QObject* object) {
    return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QTextEdit*>(object) ||
           qobject_cast<const QPlainTextEdit*>(object) || qobject_cast<const QAbstractSpinBox*>(object);
}

}  // namespace

QuenvaleWindow::QuenvaleWindow(WorkspaceModel& model, QWidget* parent, const UCSCatalogue& catalogue)
    : QMainWindow(parent), model_(model), workbench_(new Workbench(model, this, catalogue)) {
    setObjectName(QStringLiteral("workspace"));
    setWindowTitle(title);
    setCentralWidget(workbench_);
    buildMenu();
    resize(defaultWidth, defaultHeight);
    workbench_->setAfterSync([this](const ModelChanges&) { syncMenu(); });
    // Menu shortcuts against the text fields' own bindings, drops onto fields, and the theme of
    // popups and dialogs: all decided before the widget concerned sees the event.
    qApp->installEventFilter(this);
    // The content is built before the window first shows, so that its first frame is laid out
    // whole (not the header alone, centred in an empty window, until the first sync).
    workbench_->modelSync().flush();
}

QuenvaleWindow::~QuenvaleWindow() { qApp->removeEventFilter(this); }

void QuenvaleWindow::buildMenu() {
    QMenu* file = menuBar()->addMenu(menuTitle(QStringLiteral("文件"), QLatin1Char('F')));
    for (MenuCommand command : allMenuCommands) {
        if (command == MenuCommand::applyFileNames || command == MenuCommand::saveWorkspace ||
            command == MenuCommand::quit) {
            file->addSeparator();
        }
        auto* action = new QAction(menuTitle(titleOf(command), accessKeyOf(command)), this);
        action->setShortcut(shortcutOf(command));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, command] { run(command); });
        file->addAction(action);
        actions_[command] = action;
    }
    // F10 opens the menu bar, as on every Linux desktop, with its first command chosen.
    auto* menuKey = new QAction(this);
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WindowShortcut);
    connect(menuKey, &QAction::triggered, this, [this, file] {
        menuBar()->setActiveAction(file->menuAction());
        for (QAction* action : file->actions()) {
            if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
                file->setActiveAction(action);
                break;
            }
        }
    });
    addAction(menuKey);
    syncMenu();
}

bool QuenvaleWindow::focusNextPrevChild(bool next) {
    // The panes are built as the workflow and the selection change, so the order in which the
    // widgets were made is no reading order: Tab follows the layouts instead.
    QWidget* target = nextInTabOrder(workbench_, focusWidget(), next);
    if (!target) return QMainWindow::focusNextPrevChild(next);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    revealInScrollAreas(target);
    return true;
}

void QuenvaleWindow::run(MenuCommand command) {
    // The shortcut of a command the model would refuse is already off; the model checks again.
    switch (command) {
        case MenuCommand::openWorkspace: model_.chooseWorkspace(); break;
        case MenuCommand::importRecordings: model_.chooseRecordings(); break;
        case MenuCommand::applyFileNames: model_.applyFileNames(); break;
        case MenuCommand::exportCurrent: model_.export_(false); break;
        case MenuCommand::exportAll: model_.export_(true); break;
        case MenuCommand::saveWorkspace: model_.saveWorkspace(false); break;
        case MenuCommand::saveWorkspaceAs: model_.saveWorkspace(true); break;
        case MenuCommand::quit: close(); break;
    }
}

void QuenvaleWindow::syncMenu() {
    for (auto& [command, action] : actions_) {
        const MenuItemState state = menuItemState(command, model_);
        if (action->isVisible() != state.visible) action->setVisible(state.visible);
        if (action->isEnabled() != state.enabled) action->setEnabled(state.enabled);
    }
    if (closeAfterExport_ && !model_.exporting()) {
        closeAfterExport_ = false;
        // Not inside the sync: the close deletes nothing now, but it ends the event loop.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

void QuenvaleWindow::bringToFront() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void QuenvaleWindow::closeEvent(QCloseEvent* event) {
    if (quitAgreed_) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (model_.renaming()) {
        model_.setAlert(quitWhileRenaming);
        return;
    }
    if (model_.exporting()) {
        // Asked only once the export has cleaned up: a save cannot run beside it.
        closeAfterExport_ = true;
        model_.cancelExport();
        return;
    }
    deciding_ = true;
    model_.prepareQuit([this, self = QPointer<QuenvaleWindow>(this)] {
        if (!self) return;
        quitAgreed_ = true;
        // The answer of a question or a save: the window closes once that has returned.
        if (!deciding_) QTimer::singleShot(0, this, &QWidget::close);
    });
    deciding_ = false;
    if (quitAgreed_) QMainWindow::closeEvent(event);
}

bool QuenvaleWindow::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // A field's own binding (Ctrl+E moves to the line's end in X11 fields) would take the
            // key from the menu: the menu's active shortcuts go to the menu instead.
            if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this) break;
            auto* key = static_cast<QKeyEvent*>(event);
            const QKeySequence pressed(key->keyCombination());
            for (const auto& [command, action] : actions_) {
                if (action->isVisible() && action->isEnabled() && action->shortcut() == pressed) {
                    event->ignore();
                    return true;
                }
            }
            break;
        }
        case QEvent::Polish: {
            if (!watched->isWidgetType()) break;
            auto* widget = static_cast<QWidget*>(watched);
            // A field would take a dragged file as text: the drop belongs to the window.
            if (isTextField(widget) && workbench_->isAncestorOf(widget)) widget->setAcceptDrops(false);
            if (widget->isWindow()) adoptInk(widget);
            break;
        }
        case QEvent::Show:
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) adoptInk(static_cast<QWidget*>(watched));
            break;
        default: break;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace quenvale
