#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <QObject>
#include <QTimer>

#include "support/BenchSupport.h"

namespace quenvale::test {

// How quickly the interface answers while work goes on: a timer due every millisecond, and how late
// each tick comes. Whatever keeps the event loop from turning (a sync of the views, a long paint, a
// main-thread job) makes the next tick late by about as long, so how late the ticks come is how long
// the loop stalled. The figures weigh each stall by the time it takes, as a user meets them: a window
// frozen five times for 200 ms in two seconds spends half of them frozen, however many short turns
// there are in between. Between ticks the loop sleeps, so the probe costs the work it watches little.
class LatencyProbe : public QObject {
public:
    struct Figures {
        std::size_t ticks = 0;
        double seconds = 0;       // the wall time watched
        double percentile99 = 0;  // seconds: stalls longer than this fill at most 1 % of `seconds`
        double longest = 0;       // seconds: the longest stall
    };

    static constexpr int intervalMilliseconds = 1;

    LatencyProbe();

    void start();
    // Ends the watch; a stall still going on (the tick overdue) counts for as long as it has lasted.
    void stop();
    // The lateness of every tick in seconds, in order.
    const std::vector<double>& stalls() const { return stalls_; }
    Figures figures() const;

    // Runs the event loop with the probe until `done()` holds or `timeoutSeconds` pass; false on
    // the timeout.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
    // The probe alone for `seconds`: the reference the others are held against.
    Figures idle(double seconds);

private:
    void arm();
    void tick(BenchClock::time_point now);

    QTimer timer_;
    BenchClock::time_point started_;
    BenchClock::time_point due_;
    BenchClock::time_point stopped_;
    std::vector<double> stalls_;
    bool running_ = false;
};

}  // namespace quenvale::test
