#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "support/ui/InterfaceRig.h"
#include "support/ui/LatencyProbe.h"

namespace quenvale::test {

// The start of every benchmark of the window: the offscreen platform unless the run chose another,
// the application object prepared as the program prepares its own, and the number of rounds from
// the first argument (at least 1), else `defaultRounds` but at least minimumRounds.
class InterfaceBench {
public:
    InterfaceBench(int& argc, char** argv, int defaultRounds);

    int rounds() const { return rounds_; }
    QApplication& application() { return application_; }

private:
    static int& prepared(int& argc);

    QApplication application_;
    int rounds_;
};

// The window over the real model as the program runs it: its work on the program's own thread pools.
std::unique_ptr<InterfaceRig> threadedWindow();

// One latency measurement of a window benchmark over its rounds, each round against the idle
// window of the same round: a line per round as it comes, medians and ranges at the end.
class LatencyRounds {
public:
    explicit LatencyRounds(std::string what) : what_(std::move(what)) {}

    // Prints the round's line.
    void add(const LatencyProbe::Figures& measured, const LatencyProbe::Figures& idle);
    void printSummary() const;

private:
    std::string what_;
    std::vector<double> percentile99_, idle99_, ratio_, longest_;
};

}  // namespace quenvale::test
