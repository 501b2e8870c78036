// Loaded into the real program with LD_PRELOAD by the tests that start it as a user would (through
// scripts/run.sh): once the window shows with a recording selected, it writes what it saw to the
// file named by QUENVALE_PROBE_REPORT and quits as a user would: it closes the window, answers the
// question about the unsaved recording with Escape, closes the window again and clicks "不保存".
// Only Qt's public API, no part of the program: it sees the window as assistive technology does,
// by accessible names and texts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTest>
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

QWidget* mainWindow() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowTitle().startsWith(QStringLiteral("Quenvale"))) return top;
    }
    return nullptr;
}

QMessageBox* question() {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
    }
    return nullptr;
}

QAbstractButton* button(QMessageBox* box, const QString& text) {
    for (QAbstractButton* b : box->buttons()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

// Each step is polled until it reports done; the last one leaves the program to end by itself.
void watch() {
    auto* steps = new std::vector<std::function<bool()>>{
        [] {
            QWidget* window = mainWindow();
            if (!window || !shown(QStringLiteral("裁切面板"))) return false;
            report("window " + window->windowTitle().toUtf8() + " " + QByteArray::number(window->width()) + "x" +
                   QByteArray::number(window->height()));
            report("selected");
            window->close();
            return true;
        },
        [] {
            QMessageBox* box = question();
            if (!box) return false;
            report("asked " + box->text().toUtf8());
            QTest::keyClick(box, Qt::Key_Escape);
            return true;
        },
        [] {
            QWidget* window = mainWindow();
            if (question() || !window) return false;
            report("kept running after Escape");
            window->close();
            return true;
        },
        [] {
            QMessageBox* box = question();
            QAbstractButton* discard = box ? button(box, QStringLiteral("不保存")) : nullptr;
            if (!discard) return false;
            QTest::mouseClick(discard, Qt::LeftButton);
            return true;
        },
    };
    auto* timer = new QTimer(qApp);
    auto* waited = new int(0);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, waited, steps] {
        if (!steps->empty() && steps->front()()) {
            steps->erase(steps->begin());
            *waited = 0;
        } else if (++*waited >= 600) {
            report("timed out");
            steps->clear();
        }
        if (!steps->empty()) return;
        timer->stop();
        // The program ends by itself once the window has closed; a probe that had to give up ends it.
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
