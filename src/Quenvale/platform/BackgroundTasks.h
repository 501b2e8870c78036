#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "Quenvale/platform/MainQueue.h"

namespace quenvale {

// Which threads run a job. Audition renders have their own, so that a quarter second of audio
// never waits behind an export or an import.
enum class TaskPool { general, audition };

// One job for a pool. The runner installs the job's stop token as the thread's cancellation token
// (CancellationScope), calls `run`, then `finish` with the exception `run` threw (none on
// success). A runner may also finish a job without running it (a fake that fails it).
struct BackgroundJob {
    std::function<void()> run;
    std::function<void(std::exception_ptr)> finish;
};

// Runs `job` the way every runner does: `stop` installed as the thread's cancellation token while
// `run` runs, then `finish` with the exception `run` threw (none on success).
void runBackgroundJob(const BackgroundJob& job, std::stop_token stop);

// The handle of a submitted job: cancellation is a request that the job's long loops notice.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::stop_source source) : source_(std::move(source)) {}

    void cancel() {
        if (source_) source_->request_stop();
    }
    bool cancelled() const { return source_ && source_->stop_requested(); }
    explicit operator bool() const { return source_.has_value(); }

private:
    std::optional<std::stop_source> source_;
};

// Background threads of user-initiated priority.
class BackgroundTasks {
public:
    virtual ~BackgroundTasks() = default;
    // Queues `job` on `pool`; `stop` is the job's cancellation. Safe from any thread.
    virtual void submit(TaskPool pool, std::stop_source stop, BackgroundJob job) = 0;
};

// The outcome of a background computation, as its main-thread completion receives it: a value, or
// the exception it threw (CancellationError included).
template <class T>
struct TaskResult {
    std::optional<T> value;
    std::exception_ptr error;

    bool ok() const { return !error; }
};

// Runs `work` on `pool` and hands its result to `done` on the main thread. `work` receives copies
// only; `done` must hold its object weakly (LifeToken) and check the token it remembered.
template <class T>
TaskHandle startTask(BackgroundTasks& tasks, MainQueue& queue, TaskPool pool, std::function<T()> work,
                     std::function<void(TaskResult<T>)> done) {
    std::stop_source stop;
    auto result = std::make_shared<TaskResult<T>>();
    BackgroundJob job;
    job.run = [result, work = std::move(work)] { result->value.emplace(work()); };
    job.finish = [result, &queue, done = std::move(done)](std::exception_ptr error) mutable {
        if (error) {
            result->error = error;
            result->value.reset();
        }
        queue.post([result, done = std::move(done)] { done(std::move(*result)); });
    };
    tasks.submit(pool, stop, std::move(job));
    return TaskHandle(std::move(stop));
}

}  // namespace quenvale
