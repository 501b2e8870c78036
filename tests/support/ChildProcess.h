#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quenvale::test {

// What one piece of work cost, measured in a child process of its own.
struct ChildRun {
    std::string result;         // what the work returned, or how it ended when it did not return
    std::uint64_t peakBytes = 0;  // the child's peak resident memory above what it held when it started
    double seconds = 0;           // wall time of the work alone
};

// Runs `work` in a forked child and reports its result, peak memory and time. The child starts its
// peak count afresh, so neither what this process allocated earlier nor its own peak blurs the figure.
// A QuenvaleError or CancellationError escaping `work` becomes its message; any other exception
// becomes "exception: " + what(); a child that dies becomes "signal N" or "exit N".
ChildRun runInChild(const std::function<std::string()>& work);

}  // namespace quenvale::test
