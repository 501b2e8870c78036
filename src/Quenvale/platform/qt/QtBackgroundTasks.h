#pragma once

#include <QThreadPool>

#include "Quenvale/platform/BackgroundTasks.h"

namespace quenvale {

// Two thread pools: the general one (imports, overviews, exports, renames) with at least four
// threads, and the audition's own, so that a chunk render never queues behind long work. The
// audition pool has two threads: the render of an audition that was just stopped may still be
// finishing its current piece when the next audition's first render starts.
//
// Every job runs with its stop token installed as the thread's cancellation token.
class QtBackgroundTasks : public BackgroundTasks {
public:
    QtBackgroundTasks();
    // Jobs not yet started are dropped (their completions never run); running ones are waited for.
    ~QtBackgroundTasks() override;
    QtBackgroundTasks(const QtBackgroundTasks&) = delete;
    QtBackgroundTasks& operator=(const QtBackgroundTasks&) = delete;

    void submit(TaskPool pool, std::stop_source stop, BackgroundJob job) override;

    QThreadPool& pool(TaskPool pool) { return pool == TaskPool::audition ? audition_ : general_; }

private:
    QThreadPool general_;
    QThreadPool audition_;
};

}  // namespace quenvale
