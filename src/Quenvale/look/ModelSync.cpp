/*
 * Gathers notifications from the model and its player into one pending set and passes it to a
 * callback. The first notification queues run(), later ones only merge into the set, and flush()
 * runs it early.
 */
#include "Quenvale/look/ModelSync.h"

#include <QMetaObject>

namespace quenvale {

namespace {

PropertySet playerPropertiesButFrame() {
    using P = PreviewPlayer::Property;
    // A player property missing from this set never starts a sync by itself.
    return PropertySet{P::playing, P::loading, P::endFrame, P::problem};
}

}  // namespace

ModelSync::ModelSync(WorkspaceModel& model, Sync sync, QObject* parent) : QObject(parent), sync_(std::move(sync)) {
    modelSubscription_ = model.changes().subscribe(PropertySet::all(), [this](const PropertySet& changed) {
        markDirty(ModelChanges{changed, {}});
    });
    playerSubscription_ = model.player().changes().subscribe(playerPropertiesButFrame(), [this](const PropertySet& changed) {
        markDirty(ModelChanges{{}, changed});
    });
}

void ModelSync::markDirty(const ModelChanges& changes) {
    pending_.model.merge(changes.model);
    pending_.player.merge(changes.player);
    if (scheduled_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(this, &ModelSync::run, Qt::QueuedConnection);
}

void ModelSync::flush() { run(); }

void ModelSync::run() {
    // Flushed already: the queued call finds nothing to do.
    if (!scheduled_) return;
    // Flag and set are reset before the callback, so a change notified during it queues another
    // run.
    scheduled_ = false;
    const ModelChanges changes = pending_;
    pending_ = {};
    sync_(changes);
}

}  // namespace quenvale
