/*
 * Shared scaffolding of the window benchmarks: it sets up the process and application, builds a
 * window rig on thread pools, and collects latency figures round by round for a closing summary.
 */
#include "InterfaceBench.h"

#include <cstdio>

#include "Quenvale/app/QuenvaleApp.h"
#include "support/BenchSupport.h"

namespace quenvale::test {

// Runs before the application object exists: the platform and the process settings are read then.
int& InterfaceBench::prepared(int& argc) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareProcess();
    // Hands back the caller's own argc, not a copy, since QApplication keeps the reference and
    // lowers it as it removes Qt's options.
    return argc;
}

// Members initialise in declaration order, so the rounds are read after Qt has taken its options
// out of argv.
InterfaceBench::InterfaceBench(int& argc, char** argv, int defaultRounds)
    : application_(prepared(argc), argv), rounds_(roundsArgument(argc, argv, 1, defaultRounds)) {
    prepareApplication(application_);
}

std::unique_ptr<InterfaceRig> threadedWindow() {
    // Created unstarted so that the threads are chosen before start().
    auto rig = std::make_unique<InterfaceRig>(InterfaceRig::Start::later);
    rig->useThreads();
    rig->start();
    return rig;
}

void LatencyRounds::add(const LatencyProbe::Figures& measured, const LatencyProbe::Figures& idle) {
    percentile99_.push_back(measured.percentile99);
    idle99_.push_back(idle.percentile99);
    // An idle figure of zero records a ratio of 0 instead of dividing; 0.012 s against 0.004 s
    // gives 3.
    ratio_.push_back(idle.percentile99 > 0 ? measured.percentile99 / idle.percentile99 : 0.0);
    longest_.push_back(measured.longest);
    std::printf("%-46s p99 %8.3f ms (idle %6.3f ms, ratio %7.2f), longest %8.3f ms; %zu ticks in %.2f s\n", what_.c_str(),
                1e3 * measured.percentile99, 1e3 * idle.percentile99, ratio_.back(), 1e3 * measured.longest,
                measured.ticks, measured.seconds);
}

void LatencyRounds::printSummary() const {
    std::printf("%-46s over %zu rounds: p99 %s ms, idle p99 %s ms, ratio %s; longest %s ms\n", what_.c_str(),
                percentile99_.size(), spreadText(percentile99_, 1e3).c_str(), spreadText(idle99_, 1e3).c_str(),
                spreadText(ratio_, 1, 2).c_str(), spreadText(longest_, 1e3).c_str());
}

}  // namespace quenvale::test
