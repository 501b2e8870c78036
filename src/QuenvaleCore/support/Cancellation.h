#pragma once

#include <exception>
#include <functional>
#include <stop_token>

namespace quenvale {

// Thrown by long loops when their job was cancelled. Deliberately not a QuenvaleError: callers
// drop a cancelled job silently instead of reporting it as a failure.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override;
};

inline constexpr const char* cancellationSentence = "操作已取消。";

// Throws CancellationError when the current thread's job has been asked to stop.
void checkCancellation();

// True when the current thread's job has been asked to stop.
bool isCancellationRequested();

// The same checkpoint as checkCancellation(), probe included, for code that must not throw: a C
// library's callback, which then unwinds the library its own way. True when the job should stop
// (a probe that throws counts as asking it to).
bool pollCancellation() noexcept;

// Installs a stop token as the current thread's for the lifetime of the scope, so that library code
// deep inside a job can poll it without a token in every signature. Scopes nest.
class CancellationScope {
public:
    explicit CancellationScope(std::stop_token token);
    ~CancellationScope();
    CancellationScope(const CancellationScope&) = delete;
    CancellationScope& operator=(const CancellationScope&) = delete;

private:
    std::stop_token previous_;
};

// A test seam: while it lives, `probe` runs at the start of every checkCancellation() on this thread,
// before the token is tested, so that a test can count a job's checkpoints or stop the job at a
// chosen one. Probes nest.
class CancellationProbe {
public:
    explicit CancellationProbe(std::function<void()> probe);
    ~CancellationProbe();
    CancellationProbe(const CancellationProbe&) = delete;
    CancellationProbe& operator=(const CancellationProbe&) = delete;

private:
    std::function<void()> probe_;
    const std::function<void()>* previous_;
};

}  // namespace quenvale
