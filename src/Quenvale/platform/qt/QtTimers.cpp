/*
 * Wraps QTimer in an object that ticks from its construction until it is destroyed, and reads time
 * from a monotonic clock.
 */
#include "Quenvale/platform/qt/QtTimers.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <QTimer>

namespace quenvale {

namespace {

class QtRepeatingTimer : public RepeatingTimer {
public:
    QtRepeatingTimer(double intervalSeconds, std::function<void()> tick) {
        timer_.setTimerType(Qt::PreciseTimer);
        // Rounded to whole milliseconds, at least 1, because a zero interval would fire on every
        // pass of the event loop: 1/60 s gives 17, and 0.0002 s gives 1.
        timer_.setInterval(std::max(1, static_cast<int>(std::lround(intervalSeconds * 1000))));
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(tick));
        timer_.start();
    }

private:
    QTimer timer_;
};

}  // namespace

std::unique_ptr<RepeatingTimer> QtTimers::repeating(double intervalSeconds, std::function<void()> tick) {
    return std::make_unique<QtRepeatingTimer>(intervalSeconds, std::move(tick));
}

// The clock's starting point is unspecified, so only differences between readings mean anything.
double QtTimers::uptime() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace quenvale
