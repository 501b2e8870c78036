/*
 * Measures event loop delay with a zero-interval single-shot timer that is armed again after each
 * firing. arm() notes the time, the timeout handler stores how long the firing took, and figures()
 * condenses the stored delays. runUntil() wraps start() and stop() around its own event loop, and
 * idle() uses it for a fixed span.
 */
#include "support/ui/LatencyProbe.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace quenvale::test {

LatencyProbe::LatencyProbe() {
    timer_.setSingleShot(true);
    timer_.setInterval(0);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        delays_.push_back(secondsSince(armed_));
        if (running_) arm();
    });
}

void LatencyProbe::arm() {
    armed_ = BenchClock::now();
    timer_.start();
}

// Discards earlier delays, so figures() describes the latest run.
void LatencyProbe::start() {
    delays_.clear();
    running_ = true;
    arm();
}

void LatencyProbe::stop() {
    running_ = false;
    timer_.stop();
}

LatencyProbe::Figures LatencyProbe::figures() const {
    Figures out;
    out.samples = delays_.size();
    // Without samples the figures stay 0; max_element would return end(), which must not be
    // dereferenced.
    if (delays_.empty()) return out;
    out.median = percentile(delays_, 0.5);
    out.percentile99 = percentile(delays_, 0.99);
    out.longest = *std::max_element(delays_.begin(), delays_.end());
    return out;
}

bool LatencyProbe::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    QDeadlineTimer deadline(qint64(timeoutSeconds * 1000));
    start();
    bool finished = true;
    while (!done()) {
        if (deadline.hasExpired()) {
            finished = false;
            break;
        }
        // Waits for events for up to 5 ms, then `done` and the deadline are tested again.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    stop();
    return finished;
}

LatencyProbe::Figures LatencyProbe::idle(double seconds) {
    const BenchClock::time_point began = BenchClock::now();
    // The extra second lets the condition end the run before the timeout does.
    runUntil([&] { return secondsSince(began) >= seconds; }, seconds + 1);
    return figures();
}

}  // namespace quenvale::test
