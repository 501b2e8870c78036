#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <QObject>
#include <QTimer>

#include "support/BenchSupport.h"

namespace quenvale::test {

// How quickly the interface answers while work goes on: a 0 ms timer started again each time it
// fires, the delay from its start to its firing recorded each time. Whatever keeps the event loop
// from running (a sync of the views, a long paint, a main-thread job) shows as a long delay.
class LatencyProbe : public QObject {
public:
    struct Figures {
        std::size_t samples = 0;
        double median = 0;      // seconds
        double percentile99 = 0;
        double longest = 0;
    };

    LatencyProbe();

    void start();
    void stop();
    const std::vector<double>& delays() const { return delays_; }
    Figures figures() const;

    // Runs the event loop with the probe until `done()` holds or `timeoutSeconds` pass; false on
    // the timeout.
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
    // The probe alone for `seconds`: the reference the others are held against.
    Figures idle(double seconds);

private:
    void arm();

    QTimer timer_;
    BenchClock::time_point armed_;
    std::vector<double> delays_;
    bool running_ = false;
};

}  // namespace quenvale::test
