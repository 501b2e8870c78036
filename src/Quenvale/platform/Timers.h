#pragma once

#include <functional>
#include <memory>

namespace quenvale {

// A repeating main-thread timer; destroying the handle stops it, and no tick runs after that.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
};

class Timers {
public:
    virtual ~Timers() = default;
    // Calls `tick` on the main thread every `intervalSeconds`, also while the user drags a control.
    virtual std::unique_ptr<RepeatingTimer> repeating(double intervalSeconds, std::function<void()> tick) = 0;
    // Seconds since an arbitrary start that never goes back (not the wall clock).
    virtual double uptime() const = 0;
};

}  // namespace quenvale
