// Compiled into a build of the real program for the end-to-end test, and nothing else: a Qt
// startup function that acts as the user. It waits for the two recordings (one from the command
// line, one handed over by a second launch), chooses "导出全部录音…", types the output folder into
// the folder panel and presses "选择", waits for "已导出 4 个文件", exports once more into the same
// folder (refused: the names are taken there), dismisses that alert and quits with Ctrl+Q. Asked
// whether to save the workspace first, it presses Return ("保存", the default), types the workspace
// file into the save panel and presses "保存"; the program then ends by itself. Each step it
// reaches goes as one line to QUENVALE_E2E_REPORT; QUENVALE_E2E_OUTPUT is the folder to type,
// QUENVALE_E2E_WORKSPACE the workspace file.
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/workbench/MenuCommands.h"
#include "Quenvale/workbench/Workbench.h"

namespace {

using quenvale::QuenvaleWindow;

void report(const QString& line) {
    QFile out(qEnvironmentVariable("QUENVALE_E2E_REPORT"));
    if (out.open(QIODevice::WriteOnly | QIODevice::Append)) out.write(line.toUtf8() + '\n');
}

QuenvaleWindow* mainWindow() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<QuenvaleWindow*>(top); window && window->isVisible()) return window;
    }
    return nullptr;
}

QFileDialog* panel(const QString& title) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(top);
        if (dialog && dialog->isVisible() && dialog->windowTitle() == title) return dialog;
    }
    return nullptr;
}

QMessageBox* question(QuenvaleWindow* window) {
    for (auto* box : window->findChildren<QMessageBox*>()) {
        if (box->isVisible() && box != window->workbench()->alertBox()) return box;
    }
    return nullptr;
}

// Types `text` into the name field of the active `panel` and presses its button `press` once the
// panel would choose just that; false until then.
bool typeInto(QFileDialog* panel, const QString& text, const QString& press) {
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return false;
    // Typed as a user types: into the field of the active panel. While the field lacks the focus
    // the panel keeps every folder it matched along the way ("/", "/tmp", ...) selected, and its
    // first selection, not the text, is what it would choose.
    if (!panel->isActiveWindow()) {
        panel->activateWindow();
        return false;
    }
    name->setFocus();
    if (!name->hasFocus()) return false;
    if (name->text() != text) {
        name->clear();
        QTest::keyClicks(name, text);
        return false;
    }
    if (panel->selectedFiles() != QStringList{text}) {
        name->clear();
        return false;
    }
    for (QPushButton* button : panel->findChildren<QPushButton*>()) {
        if (button->text().remove(QLatin1Char('&')) == press && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    return false;
}

QString statusText(QuenvaleWindow* window) {
    for (auto* label : window->findChildren<QLabel*>()) {
        if (label->accessibleName() == QString::fromUtf8(quenvale::accessible::status) && label->isVisible()) return label->text();
    }
    return {};
}

// The steps, each polled until it reports done.
struct Driver {
    std::vector<std::pair<QString, std::function<bool()>>> steps;
    std::size_t next = 0;
    QDeadlineTimer deadline{90'000};
};

void drive() {
    auto* driver = new Driver;
    const QString output = qEnvironmentVariable("QUENVALE_E2E_OUTPUT");
    const QString workspace = qEnvironmentVariable("QUENVALE_E2E_WORKSPACE");
    auto window = [] { return mainWindow(); };
    driver->steps = {
        {"window", [=] { return window() != nullptr; }},
        {"recordings",
         [=] {
             const auto& model = window()->model();
             return model.recordings().size() == 2 && !model.importing();
         }},
        {"export chosen",
         [=] {
             QAction* all = window()->action(quenvale::MenuCommand::exportAll);
             if (!all || !all->isEnabled()) return false;
             all->trigger();
             return true;
         }},
        {"folder typed",
         [=] {
             QFileDialog* folders = panel(QStringLiteral("选择输出目录"));
             return folders && typeInto(folders, output, QStringLiteral("选择"));
         }},
        {"exported", [=] { return statusText(window()) == QStringLiteral("已导出 4 个文件"); }},
        {"second export chosen",
         [=] {
             QAction* all = window()->action(quenvale::MenuCommand::exportAll);
             if (!all->isEnabled()) return false;
             all->trigger();
             return true;
         }},
        {"second export refused",
         [=] {
             const auto& model = window()->model();
             if (model.exporting() || model.status() != std::optional<std::string>("导出失败")) return false;
             QMessageBox* alert = window()->workbench()->alertBox();
             if (!alert || !alert->isVisible()) return false;
             report("alert: " + alert->text());
             // "好" dismisses it, as the user would.
             alert->buttons().front()->click();
             return true;
         }},
        {"quit",
         [=] {
             QuenvaleWindow* w = window();
             w->activateWindow();
             if (!w->isActiveWindow()) return false;
             QTest::keyClick(w, Qt::Key_Q, Qt::ControlModifier);
             return true;
         }},
        {"asked",
         [=] {
             QMessageBox* box = question(window());
             if (!box || !box->isActiveWindow()) return false;
             report("question: " + box->text());
             QTest::keyClick(box, Qt::Key_Return);
             return true;
         }},
        {"workspace typed",
         [=] {
             QFileDialog* save = panel(QStringLiteral("保存工作台"));
             return save && typeInto(save, workspace, QStringLiteral("保存"));
         }},
    };
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [driver, timer] {
        if (driver->next >= driver->steps.size()) return;
        auto& [name, step] = driver->steps[driver->next];
        if (mainWindow() || driver->next == 0) {
            if (step()) {
                report(name);
                ++driver->next;
                return;
            }
        }
        if (driver->deadline.hasExpired()) {
            report("timed out before " + name);
            if (QuenvaleWindow* w = mainWindow()) {
                report("status: " + QString::fromStdString(w->model().status().value_or("")));
                report("alert: " + QString::fromStdString(w->model().alert().value_or("")));
            }
            timer->stop();
            QApplication::exit(2);
        }
    });
    timer->start(50);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(drive)
