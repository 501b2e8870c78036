#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <QTimer>

#include "support/BenchSupport.h"
#include "support/ui/LatencyProbe.h"

namespace quenvale::test {
namespace {

// The benchmarks of the window trust this probe to fail when the window freezes. Each case freezes
// the event loop on purpose, for 200 ms at a time, and the probe must report every freeze: as its
// longest stall and in its 99th percentile. Only lower bounds are checked: a busy machine makes a
// freeze longer, never shorter.
TEST(LatencyProbe, ReportsTheFreezesOfTheEventLoop) {
    constexpr auto freeze = std::chrono::milliseconds(200);
    constexpr double seen = 0.19;  // a freeze may begin up to one interval after the tick was armed
    struct Case {
        const char* name;
        std::vector<int> freezesAt;  // milliseconds after the start, each a job of the event loop
        int runsFor;                 // milliseconds
        bool endsFrozen;             // the run ends with one more freeze, in its own check of the end
    };
    for (const Case& c : {Case{"one freeze amid short turns", {150}, 600, false},
                          Case{"a freeze that lasts until the run ends", {}, 150, true},
                          Case{"five freezes in two seconds", {100, 500, 900, 1300, 1700}, 2000, false}}) {
        SCOPED_TRACE(c.name);
        int frozen = 0;
        for (const int at : c.freezesAt) {
            QTimer::singleShot(at, Qt::PreciseTimer, [&] {
                std::this_thread::sleep_for(freeze);
                ++frozen;
            });
        }
        LatencyProbe probe;
        const BenchClock::time_point began = BenchClock::now();
        const int freezes = static_cast<int>(c.freezesAt.size()) + (c.endsFrozen ? 1 : 0);
        ASSERT_TRUE(probe.runUntil(
            [&] {
                if (secondsSince(began) * 1e3 < c.runsFor || frozen < static_cast<int>(c.freezesAt.size())) return false;
                // No tick can come between this freeze and the end of the run: only the end sees it.
                if (c.endsFrozen && frozen < freezes) {
                    std::this_thread::sleep_for(freeze);
                    ++frozen;
                }
                return true;
            },
            30));

        const LatencyProbe::Figures f = probe.figures();
        EXPECT_GE(f.longest, seen);
        EXPECT_GE(f.percentile99, seen);
        EXPECT_GE(f.seconds, freezes * 0.2);
        const auto stalls = std::count_if(probe.stalls().begin(), probe.stalls().end(), [&](double s) { return s >= seen; });
        EXPECT_GE(stalls, freezes);
        // Short turns in between: the probe kept ticking, it did not just time the whole run.
        EXPECT_GT(f.ticks, static_cast<std::size_t>(freezes) * 2);
    }
}

// What the 99th percentile means: the stall length above which at most 1 % of the wall time is
// spent, however many short stalls there are. Counted by samples, the first case would give 10 µs.
TEST(LatencyProbe, WeighsStallsByTheTimeTheyTake) {
    const auto many = [](std::size_t n, double each) { return std::vector<double>(n, each); };
    const auto with = [](std::vector<double> a, const std::vector<double>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        const char* name;
        std::vector<double> stalls;
        double wall;
        double p99;
    };
    for (const Case& c : {
             Case{"five 200 ms freezes among a million short turns", with(many(1'000'000, 1e-5), many(5, 0.2)), 2, 0.2},
             Case{"one stall within the 1 % gives way to the next longest", with(many(1000, 1e-4), {0.01}), 2, 1e-4},
             Case{"stalls that fill less than 1 % together", many(10, 1e-3), 2, 0},
             Case{"stalls just over 1 % together", many(21, 1e-3), 2, 1e-3},
             Case{"no stalls at all", {}, 2, 0},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(timeWeightedPercentile(c.stalls, c.wall, 0.99), c.p99);
    }
}

}  // namespace
}  // namespace quenvale::test
