/*
 * Brings the window into states that test its layout: long names, refused input, an open list, a
 * very long segment list and the minimum size. A state adds a recording, selects it through
 * selectOnly, then drives the model or the real widgets. Events are processed after the steps that
 * open or change widgets, so that the next step and the picture find them up to date.
 */
#include "LookScreenshots.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/cut/AbsoluteClockRow.h"
#include "Quenvale/cut/SegmentTable.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/TextButton.h"
#include "Quenvale/naming/NamingInspector.h"
#include "Quenvale/naming/SegmentNamePreview.h"
#include "support/ui/Typing.h"

namespace quenvale::test {

namespace {

void selectOnly(InterfaceRig& rig, const WaveFile& wave) {
    rig.model().select(wave.url);
    rig.runTasks();
}

// Leaves the editor open with the draft in it and nothing applied. The old name is selected first
// so that the draft can take its place.
void nameEditor(InterfaceRig& rig, const QString& draft) {
    const WaveFile wave = rig.addRecording("场记 03 山谷回声.wav", 600, 2, 1000);
    selectOnly(rig, wave);
    rig.model().setSegmentIndex(0);
    rig.processEvents();
    auto* inspector = rig.find<NamingInspector>(accessible::namingInspector);
    SegmentNamePreview* preview = inspector->preview();
    QTest::mouseClick(preview->editButton(), Qt::LeftButton);
    rig.processEvents();
    preview->editor()->selectAll();
    commit(preview->editor(), draft);
    rig.processEvents();
}

void startTime(InterfaceRig& rig) {
    const WaveFile wave = rig.addRecording("场记 05 松林晨风.wav", 240, 2, 1000);
    selectOnly(rig, wave);
    auto* row = rig.find<AbsoluteClockRow>(accessible::clockRow);
    row->timeButton()->click();
    rig.processEvents();
    QLineEdit* field = row->editor()->field();
    field->selectAll();
    commit(field, QStringLiteral("9点15分"));
    rig.processEvents();
    // The typed time has to be applied for the refusal to appear; the editor stays open with it.
    row->editor()->applyButton()->click();
    rig.processEvents();
}

}  // namespace

void monitorListOpen(InterfaceRig& rig) {
    const WaveFile wave = rig.addRecording("场记 02 雨声.wav", 1200, 4, 1000);
    selectOnly(rig, wave);
    rig.find<QComboBox>(accessible::monitorPicker)->showPopup();
    rig.processEvents();
}

void oneSegment(InterfaceRig& rig) {
    const WaveFile wave = rig.addRecording("AMB_Forest_Dawn.wav", 61, 1, 1000);
    selectOnly(rig, wave);
    rig.model().setSegmentIndex(0);
    rig.processEvents();
}

void hundredThousandSegments(InterfaceRig& rig) {
    const WaveFile wave = rig.addRecording("场记 09 长录音.wav", 1000, 1, 1000);
    rig.model().setTargetUnit(DurationUnit::seconds);
    // The comma is a decimal mark: 1000 s in pieces of 0.01 s make 100,000 segments, the last at
    // index 99'999.
    rig.model().setTarget("0,01");
    rig.model().setTail("0");
    selectOnly(rig, wave);
    rig.model().setSegmentIndex(99'999);
    rig.processEvents();
}

// The number of lines comes from wrapping, so it depends on the font and the width of the field as
// well as on this text.
void nameEditorTwoLines(InterfaceRig& rig) { nameEditor(rig, QStringLiteral("清晨林间鸟鸣远处溪流潺潺山风穿过松林树叶沙沙作响")); }

void nameEditorFiveLines(InterfaceRig& rig) {
    nameEditor(rig, QStringLiteral("清晨林间鸟鸣远处溪流潺潺山风穿过松林树叶沙沙作响近处有啄木鸟敲击树干的声音偶尔传来几声布谷鸟的啼叫"
                                   "山谷里回荡着牛铃声和牧羊犬的吠叫溪水拍打着岩石远处的村庄里传来几声鸡鸣"));
}

void startTimeRefused(InterfaceRig& rig) { startTime(rig); }

void startTimeRefusedSmall(InterfaceRig& rig) {
    // The small size is laid out before the editor opens, so the refusal has to fit into the
    // little room left.
    rig.window().resize(rig.window().minimumSizeHint());
    rig.processEvents();
    startTime(rig);
}

void playProblemSmall(InterfaceRig& rig) {
    rig.window().resize(rig.window().minimumSizeHint());
    const WaveFile wave = rig.addRecording("场记 06 六声道.wav", 240, 6, 1000);
    selectOnly(rig, wave);
    rig.model().player().setProblem("无法启动试听：没有可用的声音输出设备，请连接耳机或扬声器后再试。");
    rig.processEvents();
}

}  // namespace quenvale::test
