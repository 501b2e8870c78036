/*
 * Runs one job and turns whatever it throws into the argument of finish, which runs after the
 * cancellation scope has closed.
 */
#include "Quenvale/platform/BackgroundTasks.h"

#include "QuenvaleCore/support/Cancellation.h"

namespace quenvale {

void runBackgroundJob(const BackgroundJob& job, std::stop_token stop) {
    std::exception_ptr error;
    {
        CancellationScope scope(std::move(stop));
        try {
            job.run();
        } catch (...) {
            error = std::current_exception();
        }
    }
    job.finish(error);
}

}  // namespace quenvale
