/*
 * Drives the row that shows a recording's absolute start and end, and the editor that opens from
 * it, inside a whole window. The recording under test lasts 4 seconds at 1 kHz, so a millisecond
 * is one sample and the end is the start plus 4000. The tests click and type, then look at the
 * texts on screen and at startOverride in the model, which tells a start set by hand from one read
 * out of the file. The editor is fetched again at each opening, because the row drops it when
 * another recording is selected.
 */
#include "Quenvale/cut/AbsoluteClockRow.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "Quenvale/cut/ClipTools.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/Theme.h"
#include "support/WavBuilder.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"

namespace quenvale {
namespace {

using test::InterfaceRig;
using test::WavBuilder;

// 10:30:00 at 1 kHz.
constexpr std::uint64_t halfPastTen = 37'800'000;

// A 4-second recording at 1 kHz, with a bext time reference of 10:30:00 or none.
WaveFile selected(InterfaceRig& rig, bool reference, const std::string& name = "take.wav") {
    WavBuilder file;
    file.fmt(test::pcmFormat(1, 1000, 16));
    // The time reference counts samples since midnight: 10.5 hours of 3600 seconds at 1000 samples
    // a second are 37,800,000.
    if (reference) file.chunk("bext", test::bextPayload(halfPastTen));
    file.data(test::pcmSamples(std::vector<std::int64_t>(4000, 0), 2));
    const WaveFile wave = rig.addRecording(name, file);
    rig.model().select(wave.url);
    rig.runTasks();
    return wave;
}

AbsoluteClockRow* rowOf(InterfaceRig& rig) { return rig.find<AbsoluteClockRow>(accessible::clockRow); }

QStringList shownTexts(AbsoluteClockRow* row) {
    QStringList out;
    // Goes through the direct children in list order and skips hidden ones, so the result depends
    // on the order and visibility of the widgets as well as on their texts.
    for (QObject* child : row->children()) {
        if (auto* label = qobject_cast<QLabel*>(child); label && label->isVisible()) out << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(child); button && button->isVisible()) out << button->text();
    }
    return out;
}

ClockEditor* open(InterfaceRig& rig) {
    QTest::mouseClick(rowOf(rig)->timeButton(), Qt::LeftButton);
    rig.processEvents();
    ClockEditor* editor = rowOf(rig)->editor();
    EXPECT_TRUE(editor && editor->isVisible());
    return editor;
}

// Replaces the field's text as typing does; committed through the input method, as Chinese and
// full-width text arrives.
void type(InterfaceRig& rig, ClockEditor* editor, const QString& text) {
    // The committed text replaces the selection; without this it would be added to what the field
    // already holds.
    editor->field()->selectAll();
    QInputMethodEvent typed;
    typed.setCommitString(text);
    QCoreApplication::sendEvent(editor->field(), &typed);
    rig.processEvents();
}

TEST(AbsoluteClockRow, RowTexts) {
    struct Case {
        const char* what;
        bool reference;
        std::optional<std::uint64_t> start;
        bool cut;
        QStringList texts;
    };
    // An empty start means that none was set, while 0 is a start set by hand and is marked as one.
    // The last start, 10 below the 64-bit maximum, fits by itself, but 4000 samples more do not;
    // the row then gives no time for either end.
    const Case cases[] = {
        {"no reference", false, std::nullopt, false, {"绝对起始", "设置…", "原录音无时间参考"}},
        {"a start of 0 by hand", false, 0, false, {"绝对起始", "00:00:00.000", "结束", "00:00:04.000", "已修改"}},
        {"the file's reference", true, std::nullopt, false, {"绝对起始", "10:30:00.000", "结束", "10:30:04.000"}},
        {"cut by hand", true, std::nullopt, true, {"原录音绝对起始", "10:30:00.000", "结束", "10:30:04.000"}},
        {"past the 64-bit range", false, std::numeric_limits<std::uint64_t>::max() - 10, false,
         {"绝对起始", "超出范围", "结束", "超出范围", "已修改"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceRig rig;
        const WaveFile wave = selected(rig, c.reference);
        if (c.start) {
            test::WorkspaceModelAccess::updateRecording(rig.model(), wave.url,
                                                        [&](Recording& r) { r.edits.setStart(c.start, EditPosition{}); });
        }
        if (c.cut) {
            // Has the split fall in the middle of the 4000 samples, with audio on both sides of
            // it. The times in the row must stay those of the whole recording.
            rig.model().player().stop(2000);
            rig.model().edit(ClipCommand::split);
        }
        rig.runTasks();
        AbsoluteClockRow* row = rowOf(rig);
        EXPECT_EQ(shownTexts(row), c.texts);
        EXPECT_EQ(row->timeButton()->toolTip(), QStringLiteral("修改录音的绝对起始时间码"));
        EXPECT_EQ(row->timeButton()->height(), 21);
    }
}

TEST(AbsoluteClockRow, TheEditorOpensAtTheStartWithTheCaretInItsField) {
    InterfaceRig rig;
    selected(rig, true);
    ClockEditor* editor = open(rig);
    EXPECT_EQ(editor->width(), 263);
    EXPECT_EQ(editor->field()->text(), QStringLiteral("10:30:00.000"));
    EXPECT_EQ(editor->field()->placeholderText(), QStringLiteral("时:分:秒.毫秒"));
    EXPECT_TRUE(editor->field()->hasFocus());
    EXPECT_EQ(editor->status()->text(), QStringLiteral("结束  10:30:04.000"));
    EXPECT_FALSE(editor->restoreButton()->isVisible()) << "nothing to restore yet";
    EXPECT_TRUE(editor->applyButton()->prominent());
    EXPECT_FALSE(editor->cancelButton()->prominent());
    // Under the time button.
    const QRect button(rowOf(rig)->timeButton()->mapToGlobal(QPoint(0, 0)), rowOf(rig)->timeButton()->size());
    // The editor's position is in screen coordinates, hence mapToGlobal above. It may start at
    // most 8 pixels below the button's last row.
    EXPECT_GE(editor->geometry().top(), button.bottom());
    EXPECT_LE(editor->geometry().top(), button.bottom() + 8);

    // The status line follows every keystroke.
    type(rig, editor, QStringLiteral("10:3"));
    EXPECT_EQ(editor->status()->text(), QStringLiteral("时:分:秒.毫秒，例如 10:30:00.125"));
    // Unfinished text gets a hint in the ordinary colour; the problem colour is for an entry that
    // was refused on applying.
    EXPECT_EQ(editor->status()->palette().color(QPalette::WindowText), inkColor(Ink::live, palette::text));
    type(rig, editor, QStringLiteral("23:59:59"));
    // 23:59:59 plus 4 seconds runs on to 24:00:03 and does not wrap to 00:00:03.
    EXPECT_EQ(editor->status()->text(), QStringLiteral("结束  24:00:03.000"));
}

TEST(AbsoluteClockRow, ApplyingTheUnchangedReferenceMakesNoUndoStep) {
    InterfaceRig rig;
    const WaveFile wave = selected(rig, true);
    ClockEditor* editor = open(rig);
    // Return applies as the button does. The text equals the file's own reference, so neither an
    // override nor an undo step that changes nothing may be stored.
    QTest::keyClick(editor->field(), Qt::Key_Return);
    rig.processEvents();
    EXPECT_FALSE(rowOf(rig)->editing());
    EXPECT_FALSE(rig.model().selected()->edits.canUndo());
    EXPECT_FALSE(rig.model().selected()->edits.startOverride().has_value());

    // Another time: set, marked, and the undo button comes on.
    editor = open(rig);
    type(rig, editor, QStringLiteral("10:31:00.5"));
    QTest::mouseClick(editor->applyButton(), Qt::LeftButton);
    rig.processEvents();
    EXPECT_FALSE(rowOf(rig)->editing());
    // 10:31:00.5 is 60.5 seconds after the reference, which makes 60,500 samples at 1 kHz; the
    // fraction .5 means 500 ms, not 5.
    EXPECT_EQ(rig.model().selected()->edits.startOverride(), std::optional<std::uint64_t>(halfPastTen + 60500));
    EXPECT_TRUE(shownTexts(rowOf(rig)).contains(QStringLiteral("已修改")));
    EXPECT_TRUE(rig.find<ClipTools>(accessible::editTools)->undo()->isEnabled());

    // The reference's own value over a changed start stays a changed start; only restoring drops it.
    editor = open(rig);
    EXPECT_TRUE(editor->restoreButton()->isVisible());
    type(rig, editor, QStringLiteral("10:30:00"));
    QTest::keyClick(editor->field(), Qt::Key_Return);
    rig.processEvents();
    // The override equals the file's reference yet stays stored, so whether a start was changed
    // cannot be found by comparing the two values.
    EXPECT_EQ(rig.model().selected()->edits.startOverride(), std::optional<std::uint64_t>(halfPastTen));
    EXPECT_TRUE(shownTexts(rowOf(rig)).contains(QStringLiteral("已修改")));
    editor = open(rig);
    QTest::mouseClick(editor->restoreButton(), Qt::LeftButton);
    rig.processEvents();
    EXPECT_FALSE(rowOf(rig)->editing());
    EXPECT_FALSE(rig.model().selected()->edits.startOverride().has_value());
    EXPECT_FALSE(shownTexts(rowOf(rig)).contains(QStringLiteral("已修改")));
    (void)wave;
}

TEST(AbsoluteClockRow, WithoutAReferenceTheUnchangedTextSetsZero) {
    InterfaceRig rig;
    selected(rig, false);
    ClockEditor* editor = open(rig);
    EXPECT_EQ(editor->field()->text(), QStringLiteral("00:00:00.000"));
    QTest::mouseClick(editor->applyButton(), Qt::LeftButton);
    rig.processEvents();
    // Unlike with a reference, confirming the prefilled text is a change here: the recording had
    // no start and now has one of 0.
    EXPECT_EQ(rig.model().selected()->edits.startOverride(), std::optional<std::uint64_t>(0));
    EXPECT_EQ(shownTexts(rowOf(rig)),
              (QStringList{"绝对起始", "00:00:00.000", "结束", "00:00:04.000", "已修改"}));
}

TEST(AbsoluteClockRow, RefusalsStayInTheEditorUntilItOpensAgain) {
    const QString format = QStringLiteral("请输入 时:分:秒 或 时:分:秒.毫秒，例如 10:30:00.125。");
    const QString range = QStringLiteral("时间参考超出 64 位样本范围。");
    struct Case {
        QString typed;
        QString problem;
    };
    // Malformed text gets the format sentence; well-formed text with too large a number gets the
    // range sentence, so a 25-digit hour is no format problem. In the last case the start is
    // 18,446,744,073,709,548,615 samples, 3000 below the 64-bit maximum. It fits, but the 4000
    // samples of the recording would end 1000 past the maximum.
    const Case cases[] = {
        {QStringLiteral("10:30"), format},
        {QStringLiteral("10:60:00"), format},
        {QStringLiteral("10:30:00."), format},
        {QStringLiteral("10:30:00.1234567890"), format},
        {QStringLiteral("\uFF11\uFF10:\uFF13\uFF10:\uFF10\uFF10"), format},  // full-width digits
        {QStringLiteral("1234567890123456789012345:00:00"), range},          // a 25-digit hour
        // Parsed, but the recording's end would not fit: the model refuses it.
        {QStringLiteral("5124095576030:25:48.615"), range},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        InterfaceRig rig;
        selected(rig, true);
        ClockEditor* editor = open(rig);
        type(rig, editor, c.typed);
        QTest::keyClick(editor->field(), Qt::Key_Return);
        rig.processEvents();
        EXPECT_TRUE(rowOf(rig)->editing());
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->status()->text(), c.problem);
        EXPECT_EQ(editor->status()->palette().color(QPalette::WindowText), inkColor(Ink::live, palette::problem));
        EXPECT_FALSE(rig.model().selected()->edits.startOverride().has_value());
        // Corrected, the text would do, but the problem stays...
        type(rig, editor, QStringLiteral("10:30:01"));
        EXPECT_EQ(editor->status()->text(), c.problem);
        // ...until the editor opens again.
        QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
        rig.processEvents();
        EXPECT_FALSE(rowOf(rig)->editing());
        editor = open(rig);
        // Opening again must fill the editor from the model: neither the problem nor the corrected
        // text may come back.
        EXPECT_EQ(editor->status()->text(), QStringLiteral("结束  10:30:04.000"));
        EXPECT_EQ(editor->field()->text(), QStringLiteral("10:30:00.000")) << "the typed text went with the cancel";
    }
}

TEST(AbsoluteClockRow, AnotherRecordingClosesTheEditor) {
    // Both ways must end alike: the selection changes under an open editor, or the popup is
    // already hidden when it changes.
    for (bool byModel : {false, true}) {
        SCOPED_TRACE(byModel ? "by the model" : "through the list");
        InterfaceRig rig;
        const WaveFile first = selected(rig, true, "a.wav");
        const WaveFile second = rig.addRecording("b.wav");
        rig.runTasks();
        ClockEditor* editor = open(rig);
        // A QPointer becomes null when its object is deleted, so the check below works whether the
        // editor was destroyed or only hidden; the plain pointer could dangle by then.
        const QPointer<ClockEditor> watched(editor);
        type(rig, editor, QStringLiteral("nonsense"));
        // Leaves a refused text behind, so that the change of recording has a problem and a draft
        // to clear.
        QTest::keyClick(editor->field(), Qt::Key_Return);
        rig.processEvents();
        ASSERT_TRUE(rowOf(rig)->problem().has_value());
        if (byModel) {
            rig.model().select(second.url);
        } else {
            // The popup closes on the click that lands on the list; the list then selects.
            editor->hide();
            rig.model().select(second.url);
        }
        rig.runTasks();
        EXPECT_TRUE(watched.isNull() || !watched->isVisible());
        AbsoluteClockRow* row = rowOf(rig);
        EXPECT_FALSE(row->editing());
        EXPECT_EQ(row->editor(), nullptr);
        EXPECT_FALSE(row->problem().has_value());
        EXPECT_EQ(row->draft(), std::string());
        // Back to the first: the editor opens fresh.
        rig.model().select(first.url);
        rig.runTasks();
        editor = open(rig);
        EXPECT_EQ(editor->status()->text(), QStringLiteral("结束  10:30:04.000"));
    }
}

TEST(AbsoluteClockRow, LettersTypedInTheFieldDoNotCut) {
    InterfaceRig rig;
    selected(rig, true);
    // Puts the player inside the recording, where a split is possible. Otherwise a key that
    // slipped through might cut nothing and go unnoticed.
    rig.model().player().stop(2000);
    rig.processEvents();
    ClockEditor* editor = open(rig);
    editor->field()->clear();
    QTest::keyClicks(editor->field(), QStringLiteral("absf"));
    // Backspace takes the f away and Space adds a blank, which leaves abs and one space; the field
    // itself must have handled both keys.
    QTest::keyClick(editor->field(), Qt::Key_Backspace);
    QTest::keyClick(editor->field(), Qt::Key_Space);
    rig.processEvents();
    EXPECT_EQ(editor->field()->text(), QStringLiteral("abs "));
    // Null means that there is no cut by hand. The player must not have begun to load either.
    EXPECT_FALSE(rig.model().selected()->edits.manualSegments() != nullptr) << "no key reached the window";
    EXPECT_FALSE(rig.model().player().loading());
}

}  // namespace
}  // namespace quenvale
