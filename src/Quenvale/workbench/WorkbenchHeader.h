#pragma once

#include "Quenvale/look/Pane.h"

class QComboBox;
class QLabel;

namespace quenvale {

class ActivityIndicator;
class ElidedLabel;
class QuenvaleButton;
class SegmentedSwitch;

// The window's header bar, 43 high: the title, the workflow switch, the open workspace's name, the
// import progress, the theme picker and the import button.
class WorkbenchHeader : public Pane {
    Q_OBJECT
public:
    explicit WorkbenchHeader(WorkspaceModel& model, QWidget* parent = nullptr);

    void sync(const PaneUpdate& update) override;

    static constexpr int barHeight = 43;
    // The window manager draws the title bar above the header, so nothing leaves room for buttons
    // inside it: both ends take the same inset.
    static constexpr int leadingInset = 13;
    static constexpr int trailingInset = 13;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void recolour(Ink ink);

    QLabel* title_;
    QWidget* separator_;
    SegmentedSwitch* workflow_;
    ElidedLabel* workspaceName_;
    ActivityIndicator* progress_;
    QLabel* themeLabel_;
    QComboBox* themePicker_;
    QuenvaleButton* importButton_;
    std::optional<Ink> colouredFor_;
};

// The header's own colours (live / feishu / wechat).
namespace header {
inline constexpr InkColor bar{0x50534E, 0xF6F8FC, 0xEAEAEA};
inline constexpr InkColor title{0xF1EFE8, 0x1D2A40, 0x252525};
inline constexpr InkColor detail{0xD1D1C8, 0x546278, 0x565656};
}  // namespace header

}  // namespace quenvale
