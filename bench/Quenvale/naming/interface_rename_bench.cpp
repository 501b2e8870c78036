// The rename workspace with 1,000 recordings (UCS names) in the workspace, every one selected:
//   1. one keystroke in the "声音名称" field editor (the edit of all 1,000 names, the sync of the table,
//      the inspector and the footer, the repaint), per keystroke, against the model's own
//      editFileNames over the same files (of another field, so that the editor is left alone), in
//      the same process;
//   2. one keystroke in the filter (the search, the cut of the selection, the sync, the repaint), per
//      keystroke, against the same search alone over the same names;
//   3. the event loop's latency (the latency probe's time-weighted 99th percentile and longest
//      stall) while 100 keys arrive, one every 40 ms, through the event queue into the field editor,
//      then into the filter, each round against the idle window of the same round (goal: the 99th
//      percentile under 50 ms).
// The window is the real one over the real model, offscreen. Prints medians and ranges over the
// rounds. Usage: interface_rename_bench [rounds]; 7 rounds by default.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "Quenvale/InterfaceBench.h"
#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/naming/FileRenameRules.h"
#include "Quenvale/naming/FileRenameWorkspace.h"
#include "Quenvale/naming/RenameFileList.h"
#include "Quenvale/naming/RenameInspector.h"
#include "QuenvaleCore/support/Text.h"
#include "support/BenchSupport.h"
#include "support/Recordings.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"
#include "support/ui/LatencyProbe.h"
#include "support/ui/Typing.h"

using namespace quenvale;
using test::BenchClock;
using test::InterfaceRig;
using test::LatencyProbe;

namespace {

constexpr int files = 1000;

double millisSince(BenchClock::time_point since) { return 1e3 * test::secondsSince(since); }

// 1,000 UCS names in one folder: a few sound names, each file its own number.
void loadFiles(InterfaceRig& rig) {
    const char* sounds[] = {"Heavy Rain", "Light Rain", "Dawn Chorus", "Wind in Pines", "Creek"};
    std::vector<Recording> recordings;
    for (int k = 0; k < files; ++k) {
        const std::string name = std::string(k % 2 ? "RAINWood_" : "AMBForst_") + sounds[k % 5] + " " +
                                 std::to_string(k) + "_ZHL_NorthPark_Take" + std::to_string(k % 7) + ".wav";
        recordings.push_back(test::importedRecording(test::describedRecording(rig.folder() / name, 2, 48000, 24, 48000 * 30)));
    }
    test::WorkspaceModelAccess::append(rig.model(), std::move(recordings));
    rig.model().chooseFileRenamer(true);
}

std::set<std::filesystem::path> everyID(const WorkspaceModel& model) {
    std::set<std::filesystem::path> ids;
    for (const Recording& r : model.recordings()) ids.insert(r.id());
    return ids;
}

void typeNow(QLineEdit* field, QChar c) {
    QTest::keyClick(field, c.toLatin1());
}

struct Keystrokes {
    double view = 0;       // ms over the round's keystrokes
    double reference = 0;  // ms of the model's (and core's) own work on the same keystrokes
    int count = 0;
};

// Types `word` into the "声音名称" field from empty, each key with its sync and repaint; the reference
// is editFileNames of another word's prefixes into the UserData, so that every call changes every
// name as each key does.
Keystrokes fieldRound(InterfaceRig& rig, QLineEdit* field, const QString& word, const QString& other) {
    Keystrokes out;
    WorkspaceModel& model = rig.model();
    field->clear();
    for (qsizetype i = 0; i < word.size(); ++i) {
        const auto referenced = BenchClock::now();
        model.editFileNames(UCSFileField::userData, other.left(i + 1).toStdString());
        out.reference += millisSince(referenced);
        rig.processEvents();

        const auto typed = BenchClock::now();
        typeNow(field, word[i]);
        rig.processEvents();
        rig.window().repaint();
        out.view += millisSince(typed);
        ++out.count;
    }
    return out;
}

// Types `query` into the filter, each key with its sync and repaint; the reference is the search of
// the same prefix over the same names and the selection it keeps.
Keystrokes filterRound(InterfaceRig& rig, QLineEdit* filter, const QString& query) {
    Keystrokes out;
    WorkspaceModel& model = rig.model();
    const std::set<std::filesystem::path> all = everyID(model);
    model.setRenameSelection(all);
    filter->clear();
    rig.processEvents();
    for (qsizetype i = 0; i < query.size(); ++i) {
        const std::string prefix = query.left(i + 1).toStdString();
        const auto referenced = BenchClock::now();
        const std::vector<const Recording*> shown = visibleRecordings(model.recordings(), prefix);
        const std::set<std::filesystem::path> kept = idsOf(shown);
        out.reference += millisSince(referenced);

        const auto typed = BenchClock::now();
        typeNow(filter, query[i]);
        rig.processEvents();
        rig.window().repaint();
        out.view += millisSince(typed);
        if (model.renameSelection().size() > kept.size()) std::fprintf(stderr, "the filter kept too much at %s\n", prefix.c_str());
        ++out.count;
    }
    return out;
}

void report(const char* what, const std::vector<Keystrokes>& rounds) {
    std::vector<double> view, reference, ratio;
    for (const Keystrokes& k : rounds) {
        view.push_back(k.view / k.count);
        reference.push_back(k.reference / k.count);
        ratio.push_back(k.view / k.reference);
    }
    using test::spreadText;
    std::printf("%-38s per keystroke: view %s ms, reference %s ms, ratio %s\n", what, spreadText(view).c_str(),
                spreadText(reference).c_str(), spreadText(ratio, 1, 2).c_str());
}

// Keys every 40 ms into `field` through the event queue, `count` of them, with the probe running.
LatencyProbe::Figures typingLatency(QLineEdit* field, const QString& text, int count) {
    LatencyProbe probe;
    QTimer keys;
    keys.setInterval(40);
    int typed = 0;
    QObject::connect(&keys, &QTimer::timeout, [&] {
        const qsizetype at = typed % text.size();
        if (at == 0) field->clear();
        test::typeLater(field, text[at]);
        ++typed;
    });
    keys.start();
    probe.runUntil([&] { return typed >= count; }, 120);
    keys.stop();
    return probe.figures();
}

}  // namespace

int main(int argc, char** argv) {
    test::InterfaceBench bench(argc, argv, test::minimumRounds);
    text::setCurrentLocale("zh_CN");
    const int rounds = bench.rounds();

    InterfaceRig rig;
    loadFiles(rig);
    WorkspaceModel& model = rig.model();
    model.setRenameSelection(everyID(model));
    rig.processEvents();
    auto* workspace = rig.find<FileRenameWorkspace>(accessible::fileRenameWorkspace);
    QLineEdit* field = workspace->inspector()->editor(UCSFileField::fxName)->edit();
    QLineEdit* filter = workspace->fileList()->filter();
    rig.window().activateWindow();
    field->setFocus();

    const QString word = QStringLiteral("Rain on the tin roof");
    const QString other = QStringLiteral("Wind over dry grass ");
    fieldRound(rig, field, word, other);  // warm-up
    std::vector<Keystrokes> fieldRounds, filterRounds;
    for (int round = 0; round < rounds; ++round) fieldRounds.push_back(fieldRound(rig, field, word, other));
    field->clear();
    Q_EMIT field->textEdited(QStringLiteral("Heavy Rain"));
    rig.processEvents();
    for (int round = 0; round < rounds; ++round) filterRounds.push_back(filterRound(rig, filter, QStringLiteral("heavy rain 12")));
    filter->clear();
    Q_EMIT filter->textEdited(QString());
    model.setRenameSelection(everyID(model));
    rig.processEvents();

    std::printf("%d recordings, all selected; %d rounds\n", files, rounds);
    report("a key in the sound name field", fieldRounds);
    report("a key in the filter", filterRounds);

    test::LatencyRounds fieldLatency("typing into the sound name field");
    test::LatencyRounds filterLatency("typing into the filter");
    for (int round = 0; round < rounds; ++round) {
        LatencyProbe idleProbe;
        const LatencyProbe::Figures idle = idleProbe.idle(2);
        field->setFocus();
        fieldLatency.add(typingLatency(field, word, 100), idle);
        filter->setFocus();
        filterLatency.add(typingLatency(filter, QStringLiteral("heavy rain 12"), 100), idle);
        filter->clear();
        Q_EMIT filter->textEdited(QString());
        model.setRenameSelection(everyID(model));
        rig.processEvents();
    }
    fieldLatency.printSummary();
    filterLatency.printSummary();
    std::printf("goal: the 99th percentile under 50 ms while typing\n");
    return 0;
}
