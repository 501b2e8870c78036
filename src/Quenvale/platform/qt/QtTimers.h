#pragma once

#include "Quenvale/platform/Timers.h"

namespace quenvale {

// Repeating timers on QTimer in the main thread's event loop, which keeps running while a control
// is dragged or a menu tracks; uptime from the steady clock.
class QtTimers : public Timers {
public:
    std::unique_ptr<RepeatingTimer> repeating(double intervalSeconds, std::function<void()> tick) override;
    double uptime() const override;
};

}  // namespace quenvale
