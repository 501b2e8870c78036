/*
 * Runs one child process to its end and gathers its exit state and output, blocking the calling
 * thread meanwhile. Arguments are passed as a list, with no shell to split or expand them.
 */
#include "ProgramRun.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace quenvale::test {

Finished ProgramRun::run() const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment) {
        if (value) {
            env.insert(QString::fromStdString(name), QString::fromStdString(*value));
        } else {
            env.remove(QString::fromStdString(name));
        }
    }
    process.setProcessEnvironment(env);
    if (folder) process.setWorkingDirectory(QString::fromStdString(folder->string()));
    QStringList args;
    for (const std::string& a : arguments) args << QString::fromStdString(a);
    process.start(QString::fromStdString(program.string()), args);
    Finished out;
    // A program that cannot be started leaves the defaults: exit code -1, with neither crashed nor
    // timedOut set.
    if (!process.waitForStarted(10'000)) return out;
    if (!process.waitForFinished(int(seconds * 1000))) {
        out.timedOut = true;
        // A killed child also counts as crashed, so a timeout sets both flags; the output written
        // until then is still collected.
        process.kill();
        process.waitForFinished(5000);
    }
    out.crashed = process.exitStatus() == QProcess::CrashExit;
    out.exitCode = process.exitCode();
    out.out = process.readAllStandardOutput().toStdString();
    out.err = process.readAllStandardError().toStdString();
    return out;
}

}  // namespace quenvale::test
