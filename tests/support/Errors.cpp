/*
 * Turns a thrown QuenvaleError into plain text, so that tests can compare messages directly.
 */
#include "support/Errors.h"

#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale::test {

std::string errorMessage(const std::function<void()>& run) {
    try {
        run();
    } catch (const QuenvaleError& e) {
        return e.message;
    }
    return "";
}

}  // namespace quenvale::test
