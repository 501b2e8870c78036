#pragma once

#include <string>
#include <utility>

#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale::test {

// The message of the QuenvaleError that `body` throws, or "(no error)", so that a table can compare
// a rule's exact sentence and see at once when nothing was thrown.
template <class F>
std::string thrownMessage(F&& body) {
    try {
        std::forward<F>(body)();
    } catch (const QuenvaleError& error) {
        return error.message;
    }
    return "(no error)";
}

}  // namespace quenvale::test
