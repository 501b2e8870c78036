#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "QuenvaleCore/support/DefaultsStore.h"

namespace quenvale {

// The process's standard settings store: the one the application gives the model at launch, which
// alone can take read-only fallback suites (older settings files looked up for keys it lacks).
class StandardDefaults : public DefaultsStore {
public:
    // Appends a suite to the lookup order; nothing is ever written into it.
    virtual void addSuite(std::string_view name) = 0;
};

}  // namespace quenvale
