#pragma once

#include <map>

#include <QMainWindow>

#include "Quenvale/look/ModelSync.h"
#include "Quenvale/workbench/MenuCommands.h"
#include "QuenvaleCore/naming/UCSCategory.h"

class QAction;

namespace quenvale {

class Workbench;

// The one window: titled "Quenvale R4.3", 1270 × 780 at first, the Workbench as its content and
// the File menu's commands. Closing it quits, except while a rename runs (refused with an alert: a
// half-done rename would leave files under hidden names) and while an export runs (cancelled
// first; the window closes once the export has cleaned up). Unsaved work is asked about first,
// through the model, and the window closes only on its answer.
class QuenvaleWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit QuenvaleWindow(WorkspaceModel& model, QWidget* parent = nullptr,
                            const UCSCatalogue& catalogue = UCSCatalogue::shared());
    ~QuenvaleWindow() override;

    WorkspaceModel& model() const { return model_; }
    Workbench* workbench() const { return workbench_; }
    QAction* action(MenuCommand command) const { return actions_.at(command); }
    // Shows the window in front of the others (a second launch handed it files).
    void bringToFront();

    static constexpr int defaultWidth = 1270;
    static constexpr int defaultHeight = 780;
    inline static const QString title = QStringLiteral("Quenvale R4.3");
    inline static const std::string quitWhileRenaming = "正在改名，请等改名完成后再退出。";

protected:
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenu();
    void run(MenuCommand command);
    void syncMenu();

    WorkspaceModel& model_;
    Workbench* workbench_;
    std::map<MenuCommand, QAction*> actions_;
    bool closeAfterExport_ = false;
    bool quitAgreed_ = false;  // the model let the program end; the next close goes through
    bool deciding_ = false;    // within the model's quit decision, which may agree at once
};

}  // namespace quenvale
