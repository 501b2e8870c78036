#include "QuenvaleCore/support/Cancellation.h"

#include <utility>

namespace quenvale {

namespace {
thread_local std::stop_token currentToken;
}

const char* CancellationError::what() const noexcept { return cancellationSentence; }

bool isCancellationRequested() { return currentToken.stop_requested(); }

void checkCancellation() {
    if (currentToken.stop_requested()) throw CancellationError();
}

CancellationScope::CancellationScope(std::stop_token token)
    : previous_(std::exchange(currentToken, std::move(token))) {}

CancellationScope::~CancellationScope() { currentToken = std::move(previous_); }

}  // namespace quenvale
