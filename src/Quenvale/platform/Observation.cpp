/*
 * Gathers property changes in a shared state and posts one main-queue job that hands them to the
 * subscribers. The first record after a delivery posts the job, later ones only add to the pending
 * set, and the job takes that set and calls each matching entry. The hub holds entries weakly
 * while a Subscription owns its own, so either may be destroyed first.
 */
#include "Quenvale/platform/Observation.h"

namespace quenvale {

struct ChangeHub::Subscription::Entry {
    PropertySet properties;
    Callback callback;
    bool active = true;
};

struct ChangeHub::State {
    std::vector<std::weak_ptr<Subscription::Entry>> entries;
    PropertySet pending;
    bool posted = false;
};

ChangeHub::Subscription::~Subscription() { reset(); }

void ChangeHub::Subscription::reset() {
    if (entry_) {
        // A delivery under way may still hold this entry, so dropping the pointer alone would not
        // stop its call.
        entry_->active = false;
        entry_->callback = nullptr;
        entry_.reset();
    }
}

ChangeHub::ChangeHub(MainQueue& queue) : queue_(queue), state_(std::make_shared<State>()) {}

ChangeHub::~ChangeHub() = default;

ChangeHub::Subscription ChangeHub::subscribe(PropertySet properties, Callback callback) {
    auto entry = std::make_shared<Subscription::Entry>();
    entry->properties = properties;
    entry->callback = std::move(callback);
    state_->entries.push_back(entry);
    return Subscription(std::move(entry));
}

bool ChangeHub::deliveryPending() const { return state_->posted; }

void ChangeHub::record(std::size_t property) {
    PropertySet one;
    one.insert(property);
    state_->pending.merge(one);
    // Writes to properties 3 and 5 before a delivery give one job, and a subscriber to both gets
    // one call with both.
    if (state_->posted) return;
    state_->posted = true;
    queue_.post([weak = std::weak_ptr<State>(state_)] {
        auto state = weak.lock();
        if (!state) return;
        const PropertySet changed = state->pending;
        // Emptied before the callbacks run, so a change made inside one posts a new delivery.
        state->pending = PropertySet();
        state->posted = false;
        // Subscribers added by a callback wait for the next delivery; ended ones are skipped.
        std::vector<std::shared_ptr<Subscription::Entry>> current;
        std::erase_if(state->entries, [&](const std::weak_ptr<Subscription::Entry>& w) {
            auto e = w.lock();
            if (!e || !e->active) return true;
            current.push_back(std::move(e));
            return false;
        });
        for (const auto& e : current) {
            if (!e->active) continue;
            const PropertySet mine = changed.intersection(e->properties);
            if (mine.empty()) continue;
            // A copy: the callback may end its own subscription.
            Callback callback = e->callback;
            if (callback) callback(mine);
        }
    });
}

}  // namespace quenvale
