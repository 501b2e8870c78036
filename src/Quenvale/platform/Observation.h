#pragma once

#include <bitset>
#include <concepts>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "Quenvale/platform/MainQueue.h"

namespace quenvale {

// The properties of one observable object, by their position in the object's property enum.
class PropertySet {
public:
    static constexpr std::size_t capacity = 64;

    PropertySet() = default;
    template <class E>
    PropertySet(std::initializer_list<E> properties) {
        for (E p : properties) insert(p);
    }

    template <class E>
    void insert(E property) { bits_.set(static_cast<std::size_t>(property)); }
    template <class E>
    bool contains(E property) const { return bits_.test(static_cast<std::size_t>(property)); }

    void merge(const PropertySet& other) { bits_ |= other.bits_; }
    PropertySet intersection(const PropertySet& other) const {
        PropertySet out;
        out.bits_ = bits_ & other.bits_;
        return out;
    }
    bool empty() const { return bits_.none(); }
    static PropertySet all() {
        PropertySet out;
        out.bits_.set();
        return out;
    }

    bool operator==(const PropertySet&) const = default;

private:
    std::bitset<capacity> bits_;
};

// The change notification of one observable object (the model, the player).
//
// A write records which property changed; the changes of one operation are merged and delivered
// once, through the main queue, after the operation has returned. So a view never sees a
// half-applied state, and a subscriber's callback never runs inside an operation of the object it
// observes (it may call operations: their changes form the next delivery).
class ChangeHub {
public:
    using Callback = std::function<void(const PropertySet& changed)>;

    // Ends a subscription when destroyed; a callback whose subscription has ended is never called,
    // also not by a delivery already under way.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(Subscription&&) noexcept = default;
        Subscription& operator=(Subscription&&) noexcept = default;
        ~Subscription();
        void reset();

    private:
        friend class ChangeHub;
        struct Entry;
        explicit Subscription(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
        std::shared_ptr<Entry> entry_;
    };

    explicit ChangeHub(MainQueue& queue);
    ~ChangeHub();
    ChangeHub(const ChangeHub&) = delete;
    ChangeHub& operator=(const ChangeHub&) = delete;

    // `callback` receives the changed properties among `properties` (never an empty set).
    [[nodiscard]] Subscription subscribe(PropertySet properties, Callback callback);

    // Records a change of `property`; the first change since the last delivery posts one.
    template <class E>
    void changed(E property) { record(static_cast<std::size_t>(property)); }

    // Stores `value` and records a change only when it differs from the stored one (types with
    // equality; two absent optionals are equal). True when it changed.
    template <class T, class E>
    bool assign(T& stored, T value, E property) {
        if constexpr (std::equality_comparable<T>) {
            if (stored == value) return false;
        }
        stored = std::move(value);
        changed(property);
        return true;
    }

    // Stores `value` and always records a change: for values without a cheap or meaningful
    // equality (lists of recordings, peaks, progress reports).
    template <class T, class E>
    void assignAlways(T& stored, T value, E property) {
        stored = std::move(value);
        changed(property);
    }

    // True while changes wait for their delivery.
    bool deliveryPending() const;

private:
    struct State;
    void record(std::size_t property);

    MainQueue& queue_;
    std::shared_ptr<State> state_;
};

// A weak hold on an object that lives on the main thread: background completions capture the
// token's weak side together with `this`, and touch the object only while the token lives. Both
// the check and the object's destruction happen on the main thread, so no lock is needed.
class LifeToken {
public:
    LifeToken() : alive_(std::make_shared<char>(0)) {}
    LifeToken(const LifeToken&) = delete;
    LifeToken& operator=(const LifeToken&) = delete;

    std::weak_ptr<const void> weak() const { return alive_; }

private:
    std::shared_ptr<const void> alive_;
};

}  // namespace quenvale
