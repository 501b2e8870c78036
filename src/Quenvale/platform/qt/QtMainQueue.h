#pragma once

#include "Quenvale/platform/MainQueue.h"

namespace quenvale {

// The main queue of the program: jobs are queued invocations on the application object, so they run
// in the application's event loop, in posting order, after the event being handled now. A job posted
// once the application object is gone is dropped: the process is ending.
class QtMainQueue : public MainQueue {
public:
    void post(std::function<void()> job) override;
    bool isMainThread() const override;
};

}  // namespace quenvale
