#pragma once

#include <QWidget>

#include "Quenvale/look/InkPalette.h"
#include "Quenvale/look/ModelSync.h"
#include "Quenvale/look/SelectionPlan.h"

namespace quenvale {

// What the frame hands every pane in one sync: the model, what changed since the last sync, the
// theme, and the selection's segment plan computed once for all panes.
struct PaneUpdate {
    const WorkspaceModel& model;
    const ModelChanges& changes;
    Ink ink;
    const SelectionPlan& selection;
};

// Takes a widget out of the window and deletes it later, never inside the signal that led here.
// A text field inside it that has the keyboard focus gives it up first, so that the focus does not
// move on to the next field of the window (where it would keep the window keys from working).
void discardLater(QWidget* widget);

// A pane of the window. It keeps a reference to the model to call its operations (from clicks,
// edits and activations only), and shows the model's state in sync(), which sets only what differs.
class Pane : public QWidget {
    Q_OBJECT
public:
    Pane(WorkspaceModel& model, const char* accessibleName, QWidget* parent = nullptr);

    virtual void sync(const PaneUpdate& update) = 0;

protected:
    WorkspaceModel& model_;
};

}  // namespace quenvale
