/*
 * Checks how background work hands its results to the main thread, with fakes that move only when
 * told to. startTask() places a job in FakeTasks, running or failing the job queues its completion
 * on FakeMainQueue, and draining that queue delivers the result. Since each step is separate, a
 * test can cancel a job or destroy its receiver between any two of them.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Quenvale/platform/BackgroundTasks.h"
#include "Quenvale/platform/Observation.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/platform/FakePlatform.h"

namespace quenvale {
namespace {

using test::FakeMainQueue;
using test::FakeTasks;

TEST(FakeMainQueue, RunsJobsInPostingOrderAndJobsTheyPostAfterThoseWaiting) {
    FakeMainQueue queue;
    std::vector<int> ran;
    queue.post([&] {
        ran.push_back(1);
        // Posted while the first job runs, so it goes behind the second one, which already waits:
        // the order is 1, 2, 3.
        queue.post([&] { ran.push_back(3); });
    });
    queue.post([&] { ran.push_back(2); });
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_TRUE(queue.runOne());
    EXPECT_EQ(ran, std::vector<int>{1});
    EXPECT_EQ(queue.drain(), 2u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(queue.runOne());

    // The job refers to itself by reference and posts a copy on each run, so the queue never
    // empties; the limit given to drain() turns the endless loop into an exception.
    std::function<void()> forever = [&] { queue.post(forever); };
    queue.post(forever);
    EXPECT_THROW(queue.drain(100), std::runtime_error) << "a job that always posts again is caught";
}

TEST(FakeTasks, JobsWaitInSubmissionOrderUntilRunCancelledOrFailed) {
    FakeMainQueue queue;
    FakeTasks tasks;
    std::vector<std::string> done;
    // Jobs are numbered from zero in the order of submission, across both pools: a is 0, b is 1, c
    // is 2 and d is 3. The numbers given to run() and fail() below are these.
    const auto submit = [&](TaskPool pool, const std::string& name) {
        return startTask<std::string>(
            tasks, queue, pool, [name] { return name; },
            [&done, name](TaskResult<std::string> r) { done.push_back(r.ok() ? *r.value : name + ": " + describe(r.error)); });
    };
    submit(TaskPool::general, "a");
    TaskHandle b = submit(TaskPool::audition, "b");
    submit(TaskPool::general, "c");
    submit(TaskPool::general, "d");
    EXPECT_EQ(tasks.unfinished(), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(tasks.unfinished(TaskPool::general), (std::vector<std::size_t>{0, 2, 3}));

    b.cancel();
    EXPECT_TRUE(b.cancelled());
    EXPECT_EQ(tasks.live(), 3u) << "a cancelled job still waits, but no longer counts as live";
    EXPECT_TRUE(tasks.runNext(TaskPool::general));  // a
    tasks.fail(3, std::make_exception_ptr(QuenvaleError("磁盘已满。")));  // d, never run
    EXPECT_THROW(tasks.run(3), std::logic_error) << "a job finishes once";
    EXPECT_TRUE(done.empty()) << "results wait on the main queue";
    queue.drain();
    EXPECT_EQ(done, (std::vector<std::string>{"a", "d: 磁盘已满。"}));

    tasks.run(1);  // b runs under its cancelled token: a job that checks gives up
    // Jobs 0, 1 and 3 are finished by now, so the next one is c.
    tasks.runNext();
    queue.drain();
    EXPECT_EQ(done, (std::vector<std::string>{"a", "d: 磁盘已满。", "b", "c"}))
        << "b never checked its token, so it finished with its value";
    EXPECT_FALSE(tasks.runNext());
}

TEST(FakeTasks, JobsSeeTheirOwnStopToken) {
    FakeMainQueue queue;
    FakeTasks tasks;
    std::optional<std::string> outcome;
    TaskHandle handle = startTask<int>(
        tasks, queue, TaskPool::general,
        [] {
            // Throws when the token of the running job was cancelled, so the value is not returned
            // and the error travels to the completion.
            checkCancellation();
            return 1;
        },
        [&](TaskResult<int> r) { outcome = r.ok() ? "value" : describe(r.error); });
    handle.cancel();
    tasks.runNext();
    queue.drain();
    EXPECT_EQ(outcome, cancellationSentence);
    EXPECT_FALSE(isCancellationRequested()) << "the token was installed for the job alone";
}

TEST(TaskHandle, CancellingAfterTheJobFinishedChangesNothing) {
    FakeMainQueue queue;
    FakeTasks tasks;
    std::optional<int> value;
    int deliveries = 0;
    TaskHandle handle = startTask<int>(tasks, queue, TaskPool::general, [] { return 7; }, [&](TaskResult<int> r) {
        ++deliveries;
        value = r.value;
    });
    tasks.runNext();
    handle.cancel();  // the result already waits on the main queue
    queue.drain();
    EXPECT_EQ(value, 7);
    handle.cancel();
    queue.drain();
    EXPECT_EQ(deliveries, 1);
    EXPECT_FALSE(TaskHandle().cancelled()) << "an empty handle cancels nothing";
}

// An object on the main thread whose background completion holds it weakly.
struct Holder {
    explicit Holder(test::FakePlatform& fake) : fake(fake) {}
    void start() {
        // The completion holds a plain pointer to this object, so it asks the weak life token
        // first and touches the result only if the object still lives.
        startTask<int>(fake.tasks, fake.queue, TaskPool::general, [] { return 5; },
                       [this, life = life_.weak()](TaskResult<int> r) {
                           if (life.expired()) return;
                           result = r.value;
                       });
    }
    test::FakePlatform& fake;
    std::optional<int> result;
    // Declared last, so it is destroyed first: weak tokens have expired before the other members
    // go.
    LifeToken life_;
};

TEST(LifeToken, ACompletionQueuedForADestroyedObjectDoesNothing) {
    test::FakePlatform fake;
    {
        // The counterpart to the case below: while the holder lives, the same completion does
        // deliver its value.
        Holder alive(fake);
        alive.start();
        fake.settle();
        EXPECT_EQ(alive.result, 5);
    }
    auto gone = std::make_unique<Holder>(fake);
    gone->start();
    // Runs the job but not its completion, which leaves a gap in which the holder can be
    // destroyed.
    fake.tasks.runNext();
    ASSERT_EQ(fake.queue.size(), 1u) << "the completion is queued";
    gone.reset();
    fake.queue.drain();  // touching the destroyed holder would show under AddressSanitizer
}

}  // namespace
}  // namespace quenvale
