#pragma once

#include "Quenvale/look/Pane.h"

class QLabel;

namespace quenvale {

class QuenvaleButton;

// Height of the drop box in an empty workspace of height `paneHeight`: max(0.48 × H, 220).
double dropBoxHeight(double paneHeight);

// The centre pane while no recording is selected, in the outline of the cut pane: the waveform
// section holds a drop box inviting a drop or the import panel, and the output list shows its
// header and column heading without rows. Dropping is the window's: the box only invites it.
class EmptyWorkspace : public Pane {
    Q_OBJECT
public:
    explicit EmptyWorkspace(WorkspaceModel& model, QWidget* parent = nullptr);

    void sync(const PaneUpdate& update) override;

    QWidget* dropBox() const;

    inline static const QString chooseTitle = QStringLiteral("选择录音…");

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class DropBox;
    DropBox* dropBox_;
    QLabel* invitation_;
    QLabel* formats_;
    QuenvaleButton* choose_;
    std::optional<Ink> colouredFor_;
};

}  // namespace quenvale
