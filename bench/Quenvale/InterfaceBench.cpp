#include "InterfaceBench.h"

#include <algorithm>
#include <cstdlib>

#include "Quenvale/app/QuenvaleApp.h"

namespace quenvale::test {

// Runs before the application object exists: the platform and the process settings are read then.
int& InterfaceBench::prepared(int& argc) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareProcess();
    return argc;
}

InterfaceBench::InterfaceBench(int& argc, char** argv, int defaultRounds)
    : application_(prepared(argc), argv), rounds_(argc > 1 ? std::max(1, std::atoi(argv[1])) : defaultRounds) {
    prepareApplication(application_);
}

}  // namespace quenvale::test
