#include "Quenvale/platform/MainQueue.h"

#include <cstdlib>

namespace quenvale {

void assertMainThread(const MainQueue& queue) {
    // Not assert(): a release build must not go on racing with the main thread either.
    if (!queue.isMainThread()) std::abort();
}

}  // namespace quenvale
