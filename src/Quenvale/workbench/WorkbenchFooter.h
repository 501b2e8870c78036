#pragma once

#include <optional>

#include "Quenvale/look/Pane.h"

class QAbstractButton;
class QLabel;
class QProgressBar;

namespace quenvale {

class ElidedLabel;
class QuenvaleButton;

// The export button's text for a plan of `count` segments: "导出当前 · 12 段" from two segments
// on, else "导出当前录音".
QString exportCurrentTitle(std::int64_t count);

// The bar along the bottom of the cut workflow, 45 high on the footer colour: the output folder,
// then either the running export's progress with its cancel button, or the model's status, the
// reveal of the last export's files and the two export buttons.
class WorkbenchFooter : public Pane {
    Q_OBJECT
public:
    explicit WorkbenchFooter(WorkspaceModel& model, QWidget* parent = nullptr);

    void sync(const PaneUpdate& update) override;

    static constexpr int barHeight = 45;
    static constexpr int folderWidth = 275;
    static constexpr int progressWidth = 114;
    static constexpr int progressSteps = 1000;

    inline static const QString noFolder = QStringLiteral("选择目录…");
    inline static const QString noFolderHelp = QStringLiteral("选择输出文件的位置");
    inline static const QString cancelling = QStringLiteral("正在取消…");
    inline static const QString cancelTitle = QStringLiteral("取消导出");
    inline static const QString revealTitle = QStringLiteral("在文件管理器中显示");

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class FolderSlot;
    class LinkButton;

    QLabel* title_;
    FolderSlot* folderSlot_;
    QuenvaleButton* folder_;
    QWidget* exportGroup_;
    QProgressBar* progress_;
    QLabel* progressText_;
    QuenvaleButton* cancel_;
    QWidget* idleGroup_;
    ElidedLabel* status_;
    QAbstractButton* reveal_;
    QuenvaleButton* exportAll_;
    QuenvaleButton* exportCurrent_;
    std::optional<Ink> colouredFor_;
};

}  // namespace quenvale
