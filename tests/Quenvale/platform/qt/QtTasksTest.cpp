/*
 * Checks the Qt main queue, thread pools and timers with real threads and a real event loop.
 * Posted jobs, task results and timer ticks reach the main thread while it turns its event loop,
 * so these tests pump it with QTest::qWaitFor or qWait and then look at what the callbacks
 * recorded. The pool tests hold their jobs at a Gate instead, which shows how many run side by
 * side without measuring time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include "Quenvale/platform/qt/QtBackgroundTasks.h"
#include "Quenvale/platform/qt/QtMainQueue.h"
#include "Quenvale/platform/qt/QtTimers.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {
namespace {

constexpr int patienceMs = 10'000;  // only a guard against a hang: the tests assert no timing

// A gate that jobs wait at until the test opens it, and that counts who arrived.
class Gate {
public:
    void arriveAndWait() {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        // The wait ends after patienceMs even if nobody opens the gate, so a test that leaves
        // early through a failed ASSERT delays the pool's destructor but does not hang it.
        changed_.wait_for(lock, std::chrono::milliseconds(patienceMs), [&] { return open_; });
    }
    bool waitForArrivals(int count) {
        std::unique_lock lock(mutex_);
        // At least, not exactly: more jobs may have arrived by the time this thread wakes.
        // Arrivals and opening share one condition variable, hence notify_all in both places.
        return changed_.wait_for(lock, std::chrono::milliseconds(patienceMs), [&] { return arrived_ >= count; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool open_ = false;
};

BackgroundJob job(std::function<void()> run, std::function<void(std::exception_ptr)> finish = [](std::exception_ptr) {}) {
    return BackgroundJob{std::move(run), std::move(finish)};
}

TEST(QtMainQueue, JobsRunLaterOnTheMainThreadInPostingOrder) {
    QtMainQueue queue;
    EXPECT_TRUE(queue.isMainThread());
    std::vector<int> ran;
    queue.post([&] { ran.push_back(1); });
    queue.post([&] {
        ran.push_back(2);
        // Posted while job 2 runs, when 3 is already in the queue, so it goes behind it: 1, 2, 3,
        // 4.
        queue.post([&] { ran.push_back(4); });  // after the jobs already waiting
    });
    queue.post([&] { ran.push_back(3); });
    EXPECT_TRUE(ran.empty()) << "post never runs the job itself";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran.size() == 4; }, patienceMs));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

TEST(QtMainQueue, PostsFromOtherThreadsArriveOnTheMainThreadInTheirOrder) {
    QtMainQueue queue;
    constexpr int threads = 4, perThread = 500;
    std::vector<std::vector<int>> seen(threads);
    std::atomic<int> offMain = 0;
    std::atomic<bool> workerSaysMain = false;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            if (queue.isMainThread()) workerSaysMain = true;
            for (int i = 0; i < perThread; ++i) {
                // t and i are copied because the job runs after the loop has moved on; queue, seen
                // and offMain are references and outlive the jobs counted below.
                queue.post([&, t, i] {
                    if (!queue.isMainThread()) ++offMain;
                    // No lock is needed as long as the jobs run on the main thread, which offMain
                    // checks; the workers only post.
                    seen[t].push_back(i);
                });
            }
        });
    }
    // Joining before the event loop turns works because post does not wait for its job. All 4 *
    // 500 = 2000 jobs are then queued before the first one runs.
    for (auto& w : workers) w.join();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            std::size_t n = 0;
            for (const auto& s : seen) n += s.size();
            return n == threads * perThread;
        },
        patienceMs));
    EXPECT_FALSE(workerSaysMain);
    EXPECT_EQ(offMain, 0);
    // Only the order within one posting thread is checked; how the four threads interleave is left
    // open.
    for (const auto& s : seen) {
        std::vector<int> expected(perThread);
        for (int i = 0; i < perThread; ++i) expected[i] = i;
        EXPECT_EQ(s, expected);
    }
}

TEST(QtBackgroundTasks, TheGeneralPoolRunsFourJobsAtOnce) {
    Gate gate;  // outlives the pool, which waits for its jobs
    QtBackgroundTasks tasks;
    EXPECT_GE(tasks.pool(TaskPool::general).maxThreadCount(), 4);
    for (int i = 0; i < 4; ++i) tasks.submit(TaskPool::general, {}, job([&] { gate.arriveAndWait(); }));
    EXPECT_TRUE(gate.waitForArrivals(4)) << "four jobs could not run side by side";
    gate.open();
}

TEST(QtBackgroundTasks, AnAuditionRenderDoesNotWaitBehindBusyGeneralThreads) {
    Gate general, audition;
    QtBackgroundTasks tasks;
    const int busy = tasks.pool(TaskPool::general).maxThreadCount();
    // Two jobs more than there are threads, so the general pool is full and has a queue as well.
    // With 4 threads, 6 jobs are submitted and 4 can arrive while the gate is closed.
    for (int i = 0; i < busy + 2; ++i) tasks.submit(TaskPool::general, {}, job([&] { general.arriveAndWait(); }));
    ASSERT_TRUE(general.waitForArrivals(busy));
    tasks.submit(TaskPool::audition, {}, job([&] { audition.arriveAndWait(); }));
    EXPECT_TRUE(audition.waitForArrivals(1)) << "the render waited for the general pool";
    audition.open();
    general.open();
}

TEST(QtBackgroundTasks, JobsSeeTheirStopTokenAndReportTheirOutcome) {
    QtBackgroundTasks tasks;
    QtMainQueue queue;
    struct Outcome {
        bool done = false;
        bool onMain = false;
        std::optional<int> value;
        std::string error;
    };
    // The completion writes into the caller's Outcome by reference, so the Outcome must live until
    // done is set.
    const auto start = [&](TaskPool pool, std::function<int()> work, Outcome& outcome) {
        return startTask<int>(tasks, queue, pool, std::move(work), [&](TaskResult<int> r) {
            outcome.done = true;
            outcome.onMain = queue.isMainThread();
            outcome.value = r.value;
            if (r.error) outcome.error = describe(r.error);
        });
    };

    Outcome ok, failed, cancelled;
    // The handles of these two tasks are dropped at once, and their results are still expected:
    // letting a handle go does not cancel the task.
    start(TaskPool::general, [] { return 42; }, ok);
    start(TaskPool::audition, []() -> int { throw QuenvaleError("坏了。"); }, failed);
    std::atomic<bool> running = false;
    TaskHandle handle = start(
        TaskPool::audition,
        [&] {
            running = true;
            // The loop can only be left by an exception from checkCancellation. The return after
            // it is never reached, but gives the lambda the int result that start asks for.
            for (;;) checkCancellation();  // polls the token the pool installed
            return 0;
        },
        cancelled);
    // Cancelling only once the job is running tests the polling inside it, not the case of a task
    // cancelled while still queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return running.load(); }, patienceMs));
    handle.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok.done && failed.done && cancelled.done; }, patienceMs));

    EXPECT_TRUE(ok.onMain && failed.onMain && cancelled.onMain);
    EXPECT_EQ(ok.value, 42);
    EXPECT_EQ(ok.error, "");
    EXPECT_EQ(failed.value, std::nullopt);
    EXPECT_EQ(failed.error, "坏了。");
    EXPECT_EQ(cancelled.value, std::nullopt);
    EXPECT_EQ(cancelled.error, cancellationSentence);
}

TEST(QtTimers, ARepeatingTimerTicksOnTheMainThreadUntilItsHandleGoes) {
    QtTimers timers;
    QtMainQueue queue;
    int ticks = 0;
    bool offMain = false;
    auto timer = timers.repeating(0.04, [&] {
        ++ticks;
        if (!queue.isMainThread()) offMain = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 3; }, patienceMs));
    timer.reset();
    // No event loop turns between the reset and this read, so no tick can slip in between.
    const int atEnd = ticks;
    // The wait turns the event loop, which gives a timer that is still alive its chance to tick.
    QTest::qWait(150);
    EXPECT_EQ(ticks, atEnd) << "no tick after the handle is gone";
    EXPECT_FALSE(offMain);

    const double a = timers.uptime();
    QTest::qWait(20);
    EXPECT_GT(timers.uptime(), a);
}

}  // namespace
}  // namespace quenvale
