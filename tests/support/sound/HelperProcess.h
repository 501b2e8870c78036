#pragma once

#include <signal.h>
#include <sys/prctl.h>

#include <QProcess>

namespace quenvale::test {

// Makes a helper process the test starts (a sound server, a bus, a recorder) end with the test
// process, also when the test dies without running its destructors.
inline void endWithTest(QProcess& process) {
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

}  // namespace quenvale::test
