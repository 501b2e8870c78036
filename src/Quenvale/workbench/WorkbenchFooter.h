#pragma once

#include "Quenvale/workbench/WorkbenchPane.h"

class QLabel;

namespace quenvale {

// The bar along the bottom of the cut workflow, 45 high on the footer colour. For now it shows the
// model's one-line status only.
class WorkbenchFooter : public WorkbenchPane {
    Q_OBJECT
public:
    explicit WorkbenchFooter(WorkspaceModel& model, QWidget* parent = nullptr);

    void sync(const WorkbenchUpdate& update) override;

    static constexpr int barHeight = 45;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* status_;
};

}  // namespace quenvale
