/*
 * Checks when ChangeHub tells its subscribers about a change and how often. Writes go through
 * assign(), assignAlways() or changed(), which note the property and post a delivery on the main
 * queue; draining the queue then calls the subscribers whose property sets are touched. Each
 * subscription is held in a variable, because it ends when that object is reset or destroyed.
 */
#include "Quenvale/platform/Observation.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/platform/FakePlatform.h"

namespace quenvale {
namespace {

enum class Prop { name, count, items, flag };

// The values are plain members beside the hub. assign() gets a reference to the member and the
// property that stands for it, so the caller has to pair the two correctly.
struct Observed {
    explicit Observed(MainQueue& queue) : changes(queue) {}
    ChangeHub changes;
    std::optional<std::string> name;
    int count = 0;
    std::vector<int> items;
};

TEST(ChangeHub, WritesNotifyOnlyWhenTheValueChanges) {
    struct Case {
        const char* what;
        std::function<void(Observed&)> write;
        bool notifies;
    };
    // assign() compares the old and new values and stays silent when they are equal.
    // assignAlways() skips that comparison, and changed() reports a member that was already
    // altered in place.
    const std::vector<Case> cases = {
        {"equal absent optional", [](Observed& o) { o.changes.assign(o.name, std::optional<std::string>(), Prop::name); }, false},
        {"absent to present", [](Observed& o) { o.changes.assign(o.name, std::optional<std::string>("a"), Prop::name); }, true},
        {"equal integer", [](Observed& o) { o.changes.assign(o.count, 0, Prop::count); }, false},
        {"other integer", [](Observed& o) { o.changes.assign(o.count, 1, Prop::count); }, true},
        {"always, equal list", [](Observed& o) { o.changes.assignAlways(o.items, std::vector<int>{}, Prop::items); }, true},
        {"in-place change", [](Observed& o) { o.items.push_back(1); o.changes.changed(Prop::items); }, true},
    };
    for (const Case& c : cases) {
        // A new queue and object for each case, so that no value or waiting delivery carries over.
        test::FakeMainQueue queue;
        Observed o(queue);
        int deliveries = 0;
        auto sub = o.changes.subscribe(PropertySet::all(), [&](const PropertySet&) { ++deliveries; });
        c.write(o);
        queue.drain();
        EXPECT_EQ(deliveries, c.notifies ? 1 : 0) << c.what;
    }
}

TEST(ChangeHub, MergesAnOperationsChangesIntoOneDeliveryAfterIt) {
    test::FakeMainQueue queue;
    Observed o(queue);
    std::vector<PropertySet> seen;
    std::vector<int> countsSeen;
    auto sub = o.changes.subscribe(PropertySet{Prop::name, Prop::count}, [&](const PropertySet& changed) {
        seen.push_back(changed);
        // The value is read inside the callback, which shows the state a subscriber finds at
        // delivery and not at the time of a write.
        countsSeen.push_back(o.count);
    });
    o.changes.assign(o.count, 1, Prop::count);
    o.changes.assign(o.name, std::optional<std::string>("x"), Prop::name);
    // The second write to the same property replaces the first before anything is delivered, so
    // the value 1 is never seen.
    o.changes.assign(o.count, 2, Prop::count);
    o.changes.assignAlways(o.items, std::vector<int>{3}, Prop::items);  // not subscribed
    EXPECT_TRUE(seen.empty()) << "nothing is delivered inside the operation";
    EXPECT_EQ(queue.size(), 1u) << "one delivery is posted for the whole operation";
    queue.drain();
    ASSERT_EQ(seen.size(), 1u);
    // The items changed too, but a subscriber is told just about properties from its own set.
    EXPECT_EQ(seen[0], (PropertySet{Prop::name, Prop::count}));
    EXPECT_EQ(countsSeen, std::vector<int>{2}) << "the subscriber sees the finished state";
}

TEST(ChangeHub, CallbackChangesFormTheNextDeliveryAndEndedSubscriptionsAreSkipped) {
    test::FakeMainQueue queue;
    Observed o(queue);
    int first = 0, second = 0;
    // Declared before the first subscription, whose callback refers to it, and filled in
    // afterwards.
    ChangeHub::Subscription b;
    auto a = o.changes.subscribe(PropertySet{Prop::count}, [&](const PropertySet&) {
        ++first;
        b.reset();  // ends the other one during the delivery
        // A write made during a delivery posts another one. The callback runs with count 1 and
        // writes 2, runs with 2 and writes 3, then runs with 3 and stops: three calls in one
        // drain.
        if (o.count < 3) o.changes.assign(o.count, o.count + 1, Prop::count);
    });
    b = o.changes.subscribe(PropertySet{Prop::count}, [&](const PropertySet&) { ++second; });
    o.changes.assign(o.count, 1, Prop::count);
    queue.drain();
    EXPECT_EQ(first, 3);
    // The first subscriber is called first and ends this one, so it gets nothing even from the
    // delivery under way.
    EXPECT_EQ(second, 0);
    EXPECT_EQ(o.count, 3);
}

// A derived value is a plain getter; its reader subscribes to the inputs it reads.
TEST(ChangeHub, DerivedValuesNotifyThroughTheirInputs) {
    struct Case {
        const char* what;
        std::function<void(Observed&)> write;
        bool notifies;
        bool busy;
    };
    const std::vector<Case> cases = {
        {"an input changes", [](Observed& o) { o.changes.assign(o.count, 2, Prop::count); }, true, true},
        {"the other input changes in place", [](Observed& o) { o.items.push_back(1); o.changes.changed(Prop::items); }, true, true},
        {"an input is written with its own value", [](Observed& o) { o.changes.assign(o.count, 0, Prop::count); }, false, false},
        {"a property it does not read", [](Observed& o) { o.changes.assign(o.name, std::optional<std::string>("x"), Prop::name); },
         false, false},
    };
    for (const Case& c : cases) {
        test::FakeMainQueue queue;
        Observed o(queue);
        // Computed from two members on each call and known to the hub under no property, so a
        // reader has to name both inputs in its subscription.
        const auto busy = [&] { return o.count > 0 || !o.items.empty(); };
        std::vector<bool> seen;
        auto sub = o.changes.subscribe(PropertySet{Prop::count, Prop::items}, [&](const PropertySet&) { seen.push_back(busy()); });
        c.write(o);
        queue.drain();
        EXPECT_EQ(seen.size(), c.notifies ? 1u : 0u) << c.what;
        EXPECT_EQ(busy(), c.busy) << c.what;
        // The two silent cases leave the list empty, and front() on an empty vector is undefined.
        if (!seen.empty()) {
            EXPECT_EQ(seen.front(), c.busy) << c.what << ": the subscriber reads the new value";
        }
    }
}

TEST(ChangeHub, ADeliveryQueuedForADestroyedObjectDoesNothing) {
    test::FakeMainQueue queue;
    int deliveries = 0;
    ChangeHub::Subscription sub;  // outlives the object it observes
    {
        Observed o(queue);
        sub = o.changes.subscribe(PropertySet::all(), [&](const PropertySet&) { ++deliveries; });
        // The delivery is posted here, but the object and its hub are gone before the queue runs
        // it.
        o.changes.assign(o.count, 5, Prop::count);
    }
    queue.drain();
    EXPECT_EQ(deliveries, 0);
}

}  // namespace
}  // namespace quenvale
