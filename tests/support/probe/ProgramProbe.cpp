// Loaded into the real program with LD_PRELOAD by the tests that start it as a user would (through
// scripts/run.sh): once the window shows with a recording selected, it writes what it saw to the
// file named by QUENVALE_PROBE_REPORT and closes the window. Only Qt's public API, no part of the
// program: it sees the window as assistive technology does, by accessible names.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

namespace {

void report(const QByteArray& text) {
    QFile out(QString::fromLocal8Bit(qgetenv("QUENVALE_PROBE_REPORT")));
    if (out.open(QIODevice::WriteOnly | QIODevice::Append)) out.write(text + '\n');
}

QWidget* shown(const QString& accessibleName) {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->accessibleName() == accessibleName && widget->isVisible()) return widget;
    }
    return nullptr;
}

void watch() {
    auto* timer = new QTimer(qApp);
    auto* waited = new int(0);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, waited] {
        QWidget* window = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->windowTitle().startsWith(QStringLiteral("Quenvale"))) window = top;
        }
        const bool selected = shown(QStringLiteral("裁切面板")) != nullptr;
        if (window && selected) {
            report("window " + window->windowTitle().toUtf8() + " " + QByteArray::number(window->width()) + "x" +
                   QByteArray::number(window->height()));
            report("selected");
        } else if (++*waited < 600) {
            return;
        } else {
            report("timed out");
        }
        timer->stop();
        if (window) window->close();
        QTimer::singleShot(2000, [] { QApplication::exit(3); });
    });
    timer->start(50);
}

// Registered only in the program itself: the preload reaches every process the script starts.
const bool registered = [] {
    char exe[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    const char* slash = n > 0 ? std::strrchr(exe, '/') : nullptr;
    if (slash && std::strcmp(slash + 1, "quenvale") == 0 && std::getenv("QUENVALE_PROBE_REPORT")) qAddPreRoutine(watch);
    return true;
}();

}  // namespace
