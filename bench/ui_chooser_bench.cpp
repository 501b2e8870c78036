// The category chooser while the user types a query into it, over the shipped catalogue.
//
// 1. Per keystroke: the key into the search field (the search, the list's new rows, the count) and
//    the repaint of the chooser, against UCSCatalogue::search of the same text alone, in the same
//    process and round.
// 2. The event loop's latency while typing: a probe timer due every 2 ms records how late it runs
//    while keys arrive every 40 ms (a fast typist) through the event queue, each with its repaint;
//    the same probe with no typing is the reference. The goal is under 50 ms at the 99th percentile.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "Quenvale/naming/CategoryChooser.h"
#include "Quenvale/workbench/QuenvaleApp.h"
#include "QuenvaleCore/support/Text.h"

using namespace quenvale;

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * double(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }

// What a user types, one character at a time: Latin by key, Chinese committed by an input method.
const std::vector<QString> queries{QStringLiteral("forest"), QStringLiteral("rain wood"), QStringLiteral("footsteps"),
                                   QStringLiteral("AMBForst"), QStringLiteral("door slam"), QStringLiteral("雨"),
                                   QStringLiteral("门 木"), QStringLiteral("wind"), QStringLiteral("zzzz")};

// Sends one character to the field now, as the key or the input method would.
void typeNow(QLineEdit* field, QChar c) {
    if (c.unicode() < 0x80) {
        QTest::keyClick(field, c.toLatin1());
    } else {
        QInputMethodEvent event;
        event.setCommitString(QString(c));
        QCoreApplication::sendEvent(field, &event);
    }
}

// Posts one character to the field's event queue, to be handled in a later turn.
void typeLater(QLineEdit* field, QChar c) {
    if (c.unicode() < 0x80) {
        const int key = c.isLetter() ? c.toUpper().unicode() : c.unicode();
        QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, QString(c)));
        QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, QString(c)));
    } else {
        auto* event = new QInputMethodEvent;
        event->setCommitString(QString(c));
        QCoreApplication::postEvent(field, event);
    }
}

struct Keystrokes {
    double chooser = 0;    // ms over all keystrokes of a round
    double reference = 0;  // ms of the searches alone
    double paint = 0;      // ms of the repaints, part of `chooser`
    int count = 0;
};

Keystrokes typeRound(const UCSCatalogue& catalogue, CategoryChooser& chooser) {
    Keystrokes out;
    QLineEdit* field = chooser.searchField();
    for (const QString& query : queries) {
        field->clear();
        chooser.repaint();
        for (qsizetype i = 0; i < query.size(); ++i) {
            const std::string prefix = query.left(i + 1).toStdString();
            const auto searched = Clock::now();
            const std::size_t found = catalogue.search(prefix).size();
            out.reference += millisSince(searched);

            const auto typed = Clock::now();
            typeNow(field, query[i]);
            const auto painted = Clock::now();
            chooser.repaint();
            out.paint += millisSince(painted);
            out.chooser += millisSince(typed);
            if (chooser.results().size() != found) std::fprintf(stderr, "result counts differ for %s\n", prefix.c_str());
            ++out.count;
        }
    }
    return out;
}

// Runs the event loop for `millis`, with a probe due every 2 ms; returns how late each firing was.
// With `field`, a character arrives through the event queue every 40 ms.
std::vector<double> probe(int millis, CategoryChooser* chooser) {
    constexpr int interval = 2;
    std::vector<double> late;
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(interval);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last != 0) late.push_back(std::max(0.0, double(now - last) / 1e6 - interval));
        last = now;
    });
    QTimer keys;
    keys.setInterval(40);
    std::size_t query = 0;
    qsizetype position = 0;
    QObject::connect(&keys, &QTimer::timeout, [&] {
        QLineEdit* field = chooser->searchField();
        if (position == queries[query].size()) {
            field->clear();
            query = (query + 1) % queries.size();
            position = 0;
            return;
        }
        typeLater(field, queries[query][position++]);
    });
    tick.start();
    if (chooser) keys.start();
    QTimer::singleShot(millis, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    return late;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareProcess();
    QApplication application(argc, argv);
    prepareApplication(application);
    text::setCurrentLocale("zh_CN");

    const UCSCatalogue& catalogue = UCSCatalogue::shared();
    if (catalogue.empty()) {
        std::fprintf(stderr, "ui_chooser_bench: the catalogue bundle is not next to this program\n");
        return 1;
    }
    CategoryChooser chooser(catalogue, QStringLiteral("RAINWood"), [](const UCSCategory&) {});
    chooser.show();
    if (!QTest::qWaitForWindowExposed(&chooser)) {
        std::fprintf(stderr, "ui_chooser_bench: the chooser does not show\n");
        return 1;
    }
    typeRound(catalogue, chooser);  // warm-up

    std::vector<double> chooserTimes, referenceTimes, paintTimes, ratios;
    int keystrokes = 0;
    for (int round = 0; round < 9; ++round) {
        const Keystrokes k = typeRound(catalogue, chooser);
        keystrokes = k.count;
        chooserTimes.push_back(k.chooser / k.count);
        referenceTimes.push_back(k.reference / k.count);
        paintTimes.push_back(k.paint / k.count);
        ratios.push_back(k.chooser / k.reference);
    }
    std::printf("catalogue: %zu rows; %d keystrokes a round over %zu queries, 9 rounds\n", catalogue.rows().size(),
                keystrokes, queries.size());
    std::printf("per keystroke: chooser (key, search, list, count, repaint) %.3f ms, UCSCatalogue::search alone %.3f ms\n",
                median(chooserTimes), median(referenceTimes));
    std::printf("  of the chooser's time, the repaint: %.3f ms\n", median(paintTimes));
    std::printf("ratio chooser / search: median %.2f (rounds %.2f-%.2f)\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));

    const std::vector<double> idle = probe(2000, nullptr);
    const std::vector<double> typing = probe(6000, &chooser);
    std::printf("event-loop latency (probe due every 2 ms), idle: p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu firings)\n",
                percentile(idle, 0.5), percentile(idle, 0.99), percentile(idle, 1.0), idle.size());
    std::printf("event-loop latency while typing a key every 40 ms: p50 %.2f ms, p99 %.2f ms, max %.2f ms (%zu firings)\n",
                percentile(typing, 0.5), percentile(typing, 0.99), percentile(typing, 1.0), typing.size());
    std::printf("goal: p99 under 50 ms while typing\n");
    return 0;
}
