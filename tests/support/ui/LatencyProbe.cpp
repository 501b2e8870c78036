#include "support/ui/LatencyProbe.h"

#include <algorithm>
#include <chrono>

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace quenvale::test {

LatencyProbe::LatencyProbe() {
    // Armed afresh at each tick: a repeating timer would fire once for many missed intervals and
    // hide how long it waited.
    timer_.setSingleShot(true);
    timer_.setInterval(intervalMilliseconds);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        tick(BenchClock::now());
        if (running_) arm();
    });
}

void LatencyProbe::arm() {
    due_ = BenchClock::now() + std::chrono::milliseconds(intervalMilliseconds);
    timer_.start();
}

void LatencyProbe::tick(BenchClock::time_point now) {
    stalls_.push_back(now > due_ ? std::chrono::duration<double>(now - due_).count() : 0.0);
}

void LatencyProbe::start() {
    stalls_.clear();
    running_ = true;
    started_ = BenchClock::now();
    arm();
}

void LatencyProbe::stop() {
    if (!running_) return;
    running_ = false;
    timer_.stop();
    stopped_ = BenchClock::now();
    if (stopped_ > due_) tick(stopped_);
}

LatencyProbe::Figures LatencyProbe::figures() const {
    Figures out;
    out.ticks = stalls_.size();
    out.seconds = std::chrono::duration<double>((running_ ? BenchClock::now() : stopped_) - started_).count();
    if (stalls_.empty()) return out;
    out.percentile99 = timeWeightedPercentile(stalls_, out.seconds, 0.99);
    out.longest = *std::max_element(stalls_.begin(), stalls_.end());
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
        // Sleeps until something happens, the next tick at the latest: the loop turns as the
        // program's own does, not in a spin that would take a core from the work watched.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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
