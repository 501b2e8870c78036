/*
 * Holds one stop token and one probe pointer per thread. The scope objects swap theirs in when
 * built and put the earlier ones back when destroyed, so they must end in reverse order of
 * creation, on the thread that made them.
 */
#include "QuenvaleCore/support/Cancellation.h"

#include <utility>

namespace quenvale {

namespace {
thread_local std::stop_token currentToken;
thread_local const std::function<void()>* currentProbe = nullptr;
}

const char* CancellationError::what() const noexcept { return cancellationSentence; }

bool isCancellationRequested() { return currentToken.stop_requested(); }

bool pollCancellation() noexcept {
    try {
        if (currentProbe) (*currentProbe)();
    } catch (...) {
        return true;
    }
    return currentToken.stop_requested();
}

void checkCancellation() {
    if (currentProbe) (*currentProbe)();
    if (currentToken.stop_requested()) throw CancellationError();
}

CancellationScope::CancellationScope(std::stop_token token)
    : previous_(std::exchange(currentToken, std::move(token))) {}

CancellationScope::~CancellationScope() { currentToken = std::move(previous_); }

// probe_ is declared before previous_, so it is filled by the time its address is published here.
CancellationProbe::CancellationProbe(std::function<void()> probe)
    : probe_(std::move(probe)), previous_(std::exchange(currentProbe, &probe_)) {}

CancellationProbe::~CancellationProbe() { currentProbe = previous_; }

}  // namespace quenvale
