#pragma once

#include <array>
#include <vector>

#include "Quenvale/cut/CutPaneView.h"

class QAbstractButton;

namespace quenvale {

class Rule;

// One of the five cut tools: its key text, title, command and help text.
struct ClipTool {
    QString key;
    QString title;
    ClipCommand command;
    QString help;

    // "在光标处分成两段（B）", "前切（A）".
    QString toolTip() const;
    QString accessibleName() const;
    // Whether the tool can act on the pane's current segment of `segments`.
    bool enabled(const std::vector<Segment>& segments, const Segment* active) const;
};
const std::array<ClipTool, 5>& clipTools();

// The strip of the five cut tools and the undo button, under the transport of a recording cut
// into segments, 31 high on the bar colour. Each tool calls the model's edit with its command; the
// undo button takes back the recording's last edit or start change.
class ClipTools : public CutPaneView {
    Q_OBJECT
public:
    explicit ClipTools(WorkspaceModel& model, QWidget* parent = nullptr);

    void sync(const CutPaneUpdate& update) override;

    QAbstractButton* tool(ClipCommand command) const;
    QAbstractButton* undo() const;

    static constexpr int barHeight = 31;
    inline static const QString undoTitle = QStringLiteral("撤回 Ctrl+Z");
    inline static const QString undoHelp = QStringLiteral("撤回当前录音的上一步剪辑或时间码修改");

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class ToolButton;
    class TextButton;
    std::array<ToolButton*, 5> tools_{};
    TextButton* undo_;
};

}  // namespace quenvale
