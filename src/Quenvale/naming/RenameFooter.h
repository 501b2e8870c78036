#pragma once

#include <QWidget>

#include "Quenvale/naming/FileRenameWorkspace.h"

namespace quenvale {

class ElidedLabel;
class QuenvaleButton;

// The rename workspace's bottom bar: the status line, the undo of the last rename while nothing is
// pending, the restore of the selected files' previews, and the apply of every pending rename of the
// workspace, selected or not.
class RenameFooter : public QWidget {
    Q_OBJECT
public:
    explicit RenameFooter(WorkspaceModel& model, QWidget* parent = nullptr);

    void sync(const RenameSnapshot& snapshot);

    ElidedLabel* status() const { return status_; }
    QuenvaleButton* undoButton() const { return undo_; }
    QuenvaleButton* restoreButton() const { return restore_; }
    QuenvaleButton* applyButton() const { return apply_; }

    inline static const QString renamingStatus = QStringLiteral("正在改名…");
    inline static const QString idleStatus = QStringLiteral("在文件所在目录改名");
    inline static const QString undoTitle = QStringLiteral("撤回上次改名");
    inline static const QString restoreTitle = QStringLiteral("还原所选预览");
    // "应用 " + count + " 项改名", or "应用改名" with nothing pending.
    static QString applyTitle(std::size_t pending);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WorkspaceModel& model_;
    ElidedLabel* status_;
    QuenvaleButton* undo_;
    QuenvaleButton* restore_;
    QuenvaleButton* apply_;
};

}  // namespace quenvale
