#pragma once

#include <functional>

#include <QObject>

#include "Quenvale/workspace/WorkspaceModel.h"

namespace quenvale {

// What changed since the last sync: the model's and the player's observed properties.
struct ModelChanges {
    PropertySet model;
    PropertySet player;

    static ModelChanges everything() { return {PropertySet::all(), PropertySet::all()}; }
    bool contains(WorkspaceModel::Property p) const { return model.contains(p); }
    bool contains(PreviewPlayer::Property p) const { return player.contains(p); }
};

// Turns the model's notifications into one sync per event-loop turn: every notification only marks
// the views dirty, and a single queued call then syncs them with everything that changed meanwhile.
// The player's cursor is left out: it moves 25 times a second and takes its own light path to the
// views that draw it.
class ModelSync : public QObject {
    Q_OBJECT
public:
    using Sync = std::function<void(const ModelChanges&)>;

    ModelSync(WorkspaceModel& model, Sync sync, QObject* parent = nullptr);

    // Asks for a sync in the next turn, with `changes` added to what it reports.
    void markDirty(const ModelChanges& changes = ModelChanges::everything());
    bool pending() const { return scheduled_; }
    // Runs the sync asked for now instead of in the next turn (the window's content before its
    // first frame).
    void flush();

private:
    void run();

    Sync sync_;
    ModelChanges pending_;
    bool scheduled_ = false;
    ChangeHub::Subscription modelSubscription_;
    ChangeHub::Subscription playerSubscription_;
};

}  // namespace quenvale
