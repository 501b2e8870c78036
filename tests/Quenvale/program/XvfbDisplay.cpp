/*
 * Starts Xvfb, waits for the display number on its standard output, and stops it again in the
 * destructor.
 */
#include "XvfbDisplay.h"

#include <QDeadlineTimer>
#include <QProcess>

namespace quenvale::test {

XvfbDisplay::XvfbDisplay() : server_(std::make_unique<QProcess>()) {
    // Xvfb writes the display number it chose to the descriptor given with -displayfd.
    server_->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1920x1200x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp")});
    // Returning early leaves display_ empty, which is how callers notice the failure.
    if (!server_->waitForStarted(10'000)) return;
    QByteArray number;
    const QDeadlineTimer deadline(20'000);
    // The number may arrive in pieces, so only the newline completes it: "99\n" becomes ":99". The
    // loop also ends when the server exits or 20 s have passed.
    while (!number.contains('\n') && !deadline.hasExpired() && server_->state() == QProcess::Running) {
        server_->waitForReadyRead(int(deadline.remainingTime()));
        number += server_->readAllStandardOutput();
    }
    if (number.contains('\n')) display_ = ":" + number.trimmed().toStdString();
}

XvfbDisplay::~XvfbDisplay() {
    if (server_->state() == QProcess::NotRunning) return;
    // Asked to stop first, and killed only if it is still running after 5 s.
    server_->terminate();
    if (!server_->waitForFinished(5000)) {
        server_->kill();
        server_->waitForFinished(5000);
    }
}

}  // namespace quenvale::test
