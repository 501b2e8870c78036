// The category chooser of the naming inspector while the user types a query into it, in the real
// window over the shipped catalogue (offscreen):
//   1. per keystroke: the key into the search field (the search, the list's new rows, the count)
//      and the repaint of the chooser, against UCSCatalogue::search of the same text alone, in the
//      same process and round;
//   2. the event loop's latency while typing (the latency probe's time-weighted 99th percentile and
//      longest stall, goal under 50 ms): 150 keys, one every 40 ms (a fast typist), through the
//      event queue, each painted as the window paints it, against the idle window of the same round.
// Prints medians and ranges over the rounds.
// Usage: interface_chooser_bench [rounds]; 9 rounds of each part by default.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "Quenvale/InterfaceBench.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/naming/CategoryButton.h"
#include "Quenvale/naming/CategoryPopup.h"
#include "Quenvale/naming/NamingInspector.h"
#include "QuenvaleCore/support/Text.h"
#include "support/BenchSupport.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/LatencyProbe.h"
#include "support/ui/Typing.h"

using namespace quenvale;
using test::BenchClock;
using test::InterfaceRig;
using test::LatencyProbe;

namespace {

// What a user types, one character at a time: Latin by key, Chinese committed by an input method.
const std::vector<QString> queries{QStringLiteral("forest"), QStringLiteral("rain wood"), QStringLiteral("footsteps"),
                                   QStringLiteral("AMBForst"), QStringLiteral("door slam"), QStringLiteral("雨"),
                                   QStringLiteral("门 木"), QStringLiteral("wind"), QStringLiteral("zzzz")};

double millisSince(BenchClock::time_point since) { return 1e3 * test::secondsSince(since); }

struct Keystrokes {
    double chooser = 0;    // ms over all keystrokes of a round
    double paint = 0;      // ms of the repaints, part of `chooser`
    double reference = 0;  // ms of the searches alone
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
            const BenchClock::time_point searched = BenchClock::now();
            const std::size_t found = catalogue.search(prefix).size();
            out.reference += millisSince(searched);

            const BenchClock::time_point typed = BenchClock::now();
            test::typeText(field, QString(query[i]));
            const BenchClock::time_point painted = BenchClock::now();
            chooser.repaint();
            out.paint += millisSince(painted);
            out.chooser += millisSince(typed);
            if (chooser.results().size() != found) std::fprintf(stderr, "result counts differ for %s\n", prefix.c_str());
            ++out.count;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    test::InterfaceBench bench(argc, argv, 9);
    text::setCurrentLocale("zh_CN");
    const int rounds = bench.rounds();

    const UCSCatalogue& catalogue = UCSCatalogue::shared();
    if (catalogue.empty()) {
        std::fprintf(stderr, "interface_chooser_bench: the catalogue bundle is not next to this program\n");
        return 1;
    }
    InterfaceRig rig;
    rig.model().select(rig.addRecording("take.wav").url);
    rig.model().setNaming({"RAINWood", "", "", "", "", "", ""});
    rig.runTasks();
    auto* inspector = rig.find<NamingInspector>(QString::fromUtf8(accessible::namingInspector));
    QTest::mouseClick(inspector->categoryButton(), Qt::LeftButton);
    rig.processEvents();
    CategoryPopup* popup = inspector->categoryPopup();
    if (!popup || !QTest::qWaitForWindowExposed(popup)) {
        std::fprintf(stderr, "interface_chooser_bench: the category popup does not show\n");
        return 1;
    }
    CategoryChooser& chooser = *popup->chooser();
    typeRound(catalogue, chooser);  // warm-up

    std::vector<double> chooserTimes, paintTimes, referenceTimes, ratios;
    int keystrokes = 0;
    for (int round = 0; round < rounds; ++round) {
        const Keystrokes k = typeRound(catalogue, chooser);
        keystrokes = k.count;
        chooserTimes.push_back(k.chooser / k.count);
        paintTimes.push_back(k.paint / k.count);
        referenceTimes.push_back(k.reference / k.count);
        ratios.push_back(k.chooser / k.reference);
    }
    using test::spreadText;
    std::printf("catalogue: %zu rows; %d keystrokes a round over %zu queries, %d rounds; medians (ranges)\n",
                catalogue.rows().size(), keystrokes, queries.size(), rounds);
    std::printf("per keystroke: chooser (key, search, list, count, repaint) %s ms, of which the repaint %s ms\n",
                spreadText(chooserTimes).c_str(), spreadText(paintTimes).c_str());
    std::printf("               UCSCatalogue::search of the same text alone %s ms\n", spreadText(referenceTimes).c_str());
    std::printf("ratio chooser / search: %s\n", spreadText(ratios, 1, 2).c_str());

    test::LatencyRounds typing("typing a key every 40 ms, popup open");
    QLineEdit* field = chooser.searchField();
    for (int round = 0; round < rounds; ++round) {
        LatencyProbe probe;
        const LatencyProbe::Figures idle = probe.idle(2);
        field->clear();
        std::size_t query = 0;
        qsizetype position = 0;
        int typed = 0;
        QTimer keys;
        keys.setInterval(40);
        QObject::connect(&keys, &QTimer::timeout, [&] {
            if (position == queries[query].size()) {
                field->clear();
                query = (query + 1) % queries.size();
                position = 0;
                return;
            }
            test::typeLater(field, queries[query][position++]);
            ++typed;
        });
        keys.start();
        probe.runUntil([&] { return typed >= 150; }, 60);
        keys.stop();
        typing.add(probe.figures(), idle);
    }
    typing.printSummary();
    std::printf("goal: 99th percentile under 50 ms while typing\n");
    return 0;
}
