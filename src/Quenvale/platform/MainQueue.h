#pragma once

#include <functional>

namespace quenvale {

// The main thread's queue of work. All model and player state lives on the main thread; work done
// elsewhere hands its result back through post().
class MainQueue {
public:
    virtual ~MainQueue() = default;

    // Runs `job` on the main thread later, after the current job has returned, in posting order.
    // Safe to call from any thread.
    virtual void post(std::function<void()> job) = 0;

    // True on the thread that runs posted jobs.
    virtual bool isMainThread() const = 0;
};

// Every entry point of the model and the player starts with this: a call from another thread is a
// programming error that would race with the main thread's state.
void assertMainThread(const MainQueue& queue);

}  // namespace quenvale
