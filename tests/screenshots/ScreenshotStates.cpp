#include "ScreenshotStates.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "LookScreenshots.h"
#include "NamingScreenshots.h"
#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/cut/AbsoluteClockRow.h"
#include "Quenvale/cut/WaveTimeline.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/platform/qt/QtPanels.h"
#include "Quenvale/workbench/Workbench.h"
#include "RenameScreenshots.h"
#include "support/PictureFixtures.h"
#include "support/Recordings.h"
#include "support/WavBuilder.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/Typing.h"
#include "support/ui/WindowKeys.h"

namespace quenvale::test {

namespace {

using Access = WorkspaceModelAccess;

// Three recordings, the second selected.
void loaded(InterfaceRig& rig) {
    rig.addRecording("FOLEY-Door_Creak_Take1.wav", 312.5, 2, 1000);
    const WaveFile second = rig.addRecording("场记 02 雨声.wav", 1804, 4, 1000);
    rig.addRecording("AMB_Forest_Dawn.wav", 61, 1, 1000);
    rig.model().select(second.url);
    rig.runTasks();
}

// The loaded recordings with the selected one cut by hand (a split, a deleted piece and a
// crossfade), the first copied whole, and a batch cover.
void cut(InterfaceRig& rig) {
    loaded(rig);
    WorkspaceModel& model = rig.model();
    Access::updateRecording(model, rig.path("FOLEY-Door_Creak_Take1.wav"), [](Recording& r) { r.mode = RecordingMode::renameOnly; });
    model.player().stop(200'000);
    model.edit(ClipCommand::split);
    model.setSegmentIndex(1);
    model.player().stop(420'000);
    model.edit(ClipCommand::split);
    model.setSegmentIndex(2);
    model.edit(ClipCommand::delete_);
    model.setSegmentIndex(1);
    model.edit(ClipCommand::crossfade);
    Access::setBatchArtwork(model, WaveArtwork(makePng(quarters(120, 80, red, green, blue, white))),
                            std::string("Cover_Forest_Dawn_Long_Name_For_Two_Lines_Final.png"));
    rig.runTasks();
}

// A take whose level swells and fades, so that the lanes show a waveform: `seconds` at 1 kHz of a
// tone with some noise under a slow envelope, each channel a little different, starting at 09:12:30
// by its bext time reference.
WaveFile fieldRecording(InterfaceRig& rig, const std::string& name, double seconds, std::uint16_t channels) {
    constexpr std::uint32_t rate = 1000;
    const auto frames = static_cast<std::uint64_t>(seconds * rate);
    std::mt19937 random(7);  // the same picture every time
    std::uniform_real_distribution<double> noise(-1, 1);
    std::vector<std::int64_t> values;
    values.reserve(frames * channels);
    for (std::uint64_t f = 0; f < frames; ++f) {
        const double t = double(f) / rate;
        for (std::uint16_t c = 0; c < channels; ++c) {
            const double swell = std::sin(std::numbers::pi * (t / seconds * 3.3 + 0.4 * c));
            const double envelope = 0.08 + 0.62 * swell * swell * (0.75 + 0.25 * std::sin(t * 0.9 + c));
            const double v = envelope * (0.7 * std::sin(2 * std::numbers::pi * 37.3 * t + c) + 0.3 * noise(random));
            values.push_back(std::lround(v * 32767));
        }
    }
    WavBuilder file;
    file.fmt(pcmFormat(channels, rate, 16)).chunk("bext", bextPayload(33'150'000)).data(pcmSamples(values, 2));
    return rig.addRecording(name, file);
}

// The field take among two other recordings, selected.
WaveFile fieldTake(InterfaceRig& rig) {
    rig.addRecording("FOLEY-Door_Creak_Take1.wav", 312.5, 2, 1000);
    const WaveFile take = fieldRecording(rig, "场记 05 松林晨风.wav", 240, 2);
    rig.addRecording("AMB_Forest_Dawn.wav", 61, 1, 1000);
    rig.model().setTargetUnit(DurationUnit::seconds);
    rig.model().setTarget("45");
    rig.model().select(take.url);
    rig.runTasks();
    return take;
}

// The field take cut by hand: cuts at 40 s, 95 s, 96.5 s and 150 s, the piece from 150 s to
// 170 s deleted, crossfades over the cuts at 40 s and 96.5 s, the third segment current.
void crossfades(InterfaceRig& rig) {
    fieldTake(rig);
    WorkspaceModel& model = rig.model();
    model.setTarget("240");
    rig.processEvents();
    auto splitAt = [&](std::uint64_t frame) {
        model.player().stop(frame);
        model.edit(ClipCommand::split);
    };
    splitAt(40'000);
    splitAt(95'000);
    splitAt(96'500);
    splitAt(150'000);
    splitAt(170'000);
    model.setSegmentIndex(4);
    model.edit(ClipCommand::delete_);
    model.player().stop(40'000);
    model.setSegmentIndex(1);
    model.edit(ClipCommand::crossfade);
    model.player().stop(96'500);
    model.setSegmentIndex(3);
    model.edit(ClipCommand::crossfade);
    model.setSegmentIndex(2);
    model.player().stop(95'400);
    rig.runTasks();
}

// The field take playing from a minute in, the pointer resting over the waveform a little ahead.
void playing(InterfaceRig& rig) {
    const WaveFile take = fieldTake(rig);
    WorkspaceModel& model = rig.model();
    model.seek(60'000, take, *model.segments(*model.selected()));
    model.togglePlayback(take);
    rig.runTasks();
    for (int i = 0; i < 3 && rig.fake.output() && rig.fake.output()->finishNext(); ++i) rig.runTasks();
    rig.fake.timers.fire();
    rig.processEvents();
    auto* timeline = rig.find<WaveTimeline>(accessible::waveTimeline);
    const QPointF at(timeline->geometry().xOfFrame(131'000), 120);
    QMouseEvent hover(QEvent::MouseMove, at, timeline->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(timeline, &hover);
    rig.processEvents();
}

// The start-time editor open over the field take, a new start typed.
void startTime(InterfaceRig& rig) {
    fieldTake(rig);
    auto* row = rig.find<AbsoluteClockRow>(accessible::clockRow);
    row->timeButton()->click();
    rig.processEvents();
    QLineEdit* field = row->editor()->field();
    field->selectAll();
    commit(field, QStringLiteral("09:15:00.250"));
    rig.processEvents();
}

// The loaded recordings saved, then two of them changed on disk: Ctrl+S is refused.
void staleSave(InterfaceRig& rig) {
    loaded(rig);
    rig.model().saveWorkspace(true);
    rig.fake.panels.answerSave(rig.path("外景.quenvale"));
    rig.runTasks();
    for (const char* name : {"场记 02 雨声.wav", "AMB_Forest_Dawn.wav"}) touchFile(rig.path(name));
    rig.model().saveWorkspace(false);
    rig.runTasks();
}

// The selected recording rewritten longer and dropped again: the status line says it is cut anew.
void recut(InterfaceRig& rig) {
    loaded(rig);
    simpleWav(4, 1000, 16, 1900'000).write(rig.path("场记 02 雨声.wav"));
    rig.model().importItems({rig.path("场记 02 雨声.wav")});
    rig.runTasks();
}

// The field take cut by hand, the keyboard on the control of that accessible name (or text), as
// Tab leaves it.
void focusOn(InterfaceRig& rig, const QString& name) {
    crossfades(rig);
    activate(rig);
    for (QWidget* widget : rig.window().findChildren<QWidget*>()) {
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        if (widget->isVisible() && (widget->accessibleName() == name || (button && button->text() == name))) {
            widget->setFocus(Qt::TabFocusReason);
            break;
        }
    }
    rig.processEvents();
}

// The panel the model asks for (the last one the fake platform was asked to show), opened on the
// window through the program's own Qt panels, in the rig's folder.
void realPanel(InterfaceRig& rig, const std::function<void(WorkspaceModel&)>& ask) {
    loaded(rig);
    ask(rig.model());
    OpenPanelRequest request = rig.fake.panels.openRequests.back();
    request.startFolder = rig.folder();
    request.attachedToMainWindow = true;
    QtWindowHost windows;
    windows.setMainWindow(&rig.window());
    QtPanels(windows).open(request, [](auto) {});
    // The panel reads the folder in the background and shows its files once it has: pictured only
    // then, however long a busy machine takes.
    auto* files = rig.window().findChild<QFileDialog*>()->findChild<QFileSystemModel*>();
    const QString folder = files->rootPath();
    QSignalSpy read(files, &QFileSystemModel::directoryLoaded);
    const auto folderRead = [&] { return std::any_of(read.begin(), read.end(), [&](const auto& a) { return a.at(0) == folder; }); };
    if (!QTest::qWaitFor(folderRead, 10'000)) throw std::runtime_error("the panel does not read its folder");
    rig.processEvents();
}

// An import of a thousand files that could not be read, the first ones named at length.
void manyFailures(InterfaceRig& rig, bool details) {
    loaded(rig);
    std::string lines;
    for (int i = 1; i <= 1000; ++i) {
        const std::string name = i <= 2 ? "场记 " + std::to_string(i) + " 松林晨风 Forest dawn chorus with birds and a distant road.wav"
                                          : "TAKE_" + std::to_string(1000 + i) + ".WAV";
        lines += (lines.empty() ? "" : "\n\n") + name + " · 录音文件太短，缺少 WAV 文件头。";
    }
    rig.model().setAlert(lines);
    rig.processEvents();
    if (!details) return;
    QMessageBox* box = rig.workbench().alertBox();
    for (QAbstractButton* b : box->buttons())
        if (box->buttonRole(b) == QMessageBox::ActionRole) b->click();
    rig.processEvents();
}

}  // namespace

const std::vector<ScreenshotState>& screenshotStates() {
    static const std::vector<ScreenshotState> states = {
        {"empty", [](InterfaceRig&) {}},
        {"loaded", loaded},
        {"exporting",
         [](InterfaceRig& rig) {
             loaded(rig);
             for (const Recording& r : rig.model().recordings()) rig.nameForExport(r.id());
             const std::filesystem::path out = rig.folder() / "out";
             std::filesystem::create_directory(out);
             // The batch waits with the fake tasks: the window shows the export running.
             rig.model().export_(true, out);
         }},
        {"cut", cut},
        {"cut-small",
         [](InterfaceRig& rig) {
             rig.window().resize(rig.window().minimumSizeHint());
             cut(rig);
         }},
        {"crossfades", crossfades},
        {"playing", playing},
        {"start-time", startTime},
        {"rename",
         [](InterfaceRig& rig) {
             loaded(rig);
             rig.model().chooseFileRenamer(true);
         }},
        {"rename-ucs", renameUCSSelection},
        {"rename-mixed", renameMixedSelection},
        {"rename-replace", renameFindReplace},
        {"alert",
         [](InterfaceRig& rig) {
             loaded(rig);
             rig.model().setAlert("「场记 02 雨声.wav」\n请为「场记 02 雨声.wav」选择 UCS 分类。");
         }},
        {"quit-question",
         [](InterfaceRig& rig) {
             loaded(rig);
             rig.useRealDialogs();
             rig.action(MenuCommand::quit)->trigger();
         }},
        {"open-question",
         [](InterfaceRig& rig) {
             loaded(rig);
             rig.useRealDialogs();
             rig.model().openWorkspace(rig.path("第二天 外景.quenvale"));
         }},
        {"recovery-report",
         [](InterfaceRig& rig) {
             loaded(rig);
             const std::string folder = "/home/录音师/外景/2024-05-01/";
             rig.model().setAlert(WorkspaceModel::finishedRenames + "\n" + folder + "AMBForst_Rain_JD.wav → AMBForst_Storm_JD.wav\n" +
                                  folder + "AMBForst_Wind_JD.wav → AMBForst_Gust_JD.wav\n\n" + WorkspaceModel::interruptedPublishing +
                                  "\n" + WorkspaceModel::publishedAndKept + "\n" + folder + "导出/RAIN_雨声 01.wav\n" +
                                  WorkspaceModel::notPublished + "\n" + folder + "导出/RAIN_雨声 02.wav\n\n" +
                                  WorkspaceModel::removedLeftovers + "\n" + folder +
                                  "导出/.Quenvale-3F2504E0-4F89-41D3-9A0C-0305E82C3301");
         }},
        {"stale-save", staleSave},
        {"recut", recut},
        {"alert-many-files", [](InterfaceRig& rig) { manyFailures(rig, false); }},
        {"alert-many-files-details", [](InterfaceRig& rig) { manyFailures(rig, true); }},
        {"import-panel", [](InterfaceRig& rig) { realPanel(rig, [](WorkspaceModel& m) { m.chooseRecordings(); }); }},
        {"output-folder-panel",
         [](InterfaceRig& rig) { realPanel(rig, [](WorkspaceModel& m) { m.chooseOutputFolder(nullptr); }); }},
        {"naming", namingFilled},
        {"category-chooser", categoryChooserOpen},
        {"preset-menu", presetMenuOpen},
        {"preset-editor", presetEditorOpen},
        {"monitor-list", monitorListOpen},
        {"one-segment", oneSegment},
        {"100000-segments", hundredThousandSegments},
        {"name-editor-2", nameEditorTwoLines},
        {"name-editor-5", nameEditorFiveLines},
        {"start-time-refused", startTimeRefused},
        {"start-time-refused-small", startTimeRefusedSmall},
        {"play-problem-small", playProblemSmall},
        {"menu",
         [](InterfaceRig& rig) {
             loaded(rig);
             QMenu* file = rig.window().menuBar()->actions().front()->menu();
             file->popup(rig.window().mapToGlobal(rig.window().menuBar()->actionGeometry(file->menuAction()).bottomLeft()));
         }},
        {"focus-button", [](InterfaceRig& rig) { focusOn(rig, QStringLiteral("听本段")); }},
        {"focus-switch", [](InterfaceRig& rig) { focusOn(rig, QStringLiteral("分段")); }},
        {"focus-drop-down", [](InterfaceRig& rig) { focusOn(rig, QString::fromUtf8(accessible::themePicker)); }},
        {"focus-table", [](InterfaceRig& rig) { focusOn(rig, QString::fromUtf8(accessible::segmentRows)); }},
        {"focus-text-button", [](InterfaceRig& rig) { focusOn(rig, QStringLiteral("撤回 Ctrl+Z")); }},
        {"category-keys", categoryChooserKeys},
    };
    return states;
}

const ScreenshotState& screenshotState(std::string_view name) {
    for (const ScreenshotState& state : screenshotStates()) {
        if (state.name == name) return state;
    }
    throw std::runtime_error("no screenshot state " + std::string(name));
}

void startIn(InterfaceRig& rig, Ink ink) {
    rig.fake.defaults.setText(WorkspaceModel::appearanceKey, rawValue(ink));
    rig.start();
}

}  // namespace quenvale::test
