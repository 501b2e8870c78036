/*
 * Checks the cut pane as a whole: the current segment, the waveform's height, the format facts,
 * the header, the three forms of the parameter bar and the planning that follows typed input. Pure
 * functions are tested with tables first, then the same results are looked for in a window driven
 * by InterfaceRig. In the window tests control runs from a click, a key or a model call, through
 * the rig's tasks or events, to the model's state and the visible widgets. A recording's mode and
 * its manual list together decide which form shows, so most window tests set those two up first.
 * Recordings from the rig have 1000 frames per second unless a test builds its own file.
 */
#include "Quenvale/cut/CutWorkspace.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTest>

#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/cut/ClipTools.h"
#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/look/ElidedLabel.h"
#include "Quenvale/look/QuenvaleButton.h"
#include "Quenvale/look/QuenvaleSurface.h"
#include "Quenvale/look/SegmentedSwitch.h"
#include "Quenvale/look/Theme.h"
#include "support/PictureFixtures.h"
#include "support/ProcessLocale.h"
#include "support/Recordings.h"
#include "support/WavBuilder.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"

namespace quenvale {
namespace {

using test::InterfaceRig;
using test::WavBuilder;
using Access = test::WorkspaceModelAccess;

// Segments touch each other, and each one's index equals its place in the list, so the test below
// can compare indices in place of pointers.
std::vector<Segment> evenSegments(int count, std::uint64_t frames) {
    std::vector<Segment> out;
    for (int i = 0; i < count; ++i) {
        const FrameRange range{std::uint64_t(i) * frames, std::uint64_t(i + 1) * frames};
        out.push_back(Segment{i, range, std::nullopt, range});
    }
    return out;
}

TEST(CutWorkspace, TheCurrentSegmentIsTheIndexClampedToTheLast) {
    const std::vector<Segment> five = evenSegments(5, 100);
    struct Case {
        std::optional<std::int64_t> index;
        const std::vector<Segment>* list;
        std::optional<std::int64_t> expected;
    };
    const std::vector<Segment> none;
    // An index past the end falls back to the last segment: 7 in a list of five gives 4. With no
    // index or an empty list there is nothing to clamp to, and the result is null.
    for (const Case& c : {Case{7, &five, 4}, Case{4, &five, 4}, Case{0, &five, 0}, Case{2, &five, 2},
                          Case{std::nullopt, &five, std::nullopt}, Case{0, &none, std::nullopt},
                          Case{std::nullopt, &none, std::nullopt}}) {
        const Segment* active = activeSegment(*c.list, c.index);
        EXPECT_EQ(active ? std::optional<std::int64_t>(active->index) : std::nullopt, c.expected)
            << (c.index ? *c.index : -1) << " of " << c.list->size();
    }
}

TEST(CutWorkspace, WaveformHeightByChannelsAndPaneHeight) {
    struct Case {
        double pane;
        std::int64_t channels;
        double height;
    };
    // The height is a share of the pane kept between 169 and 340: 0.33 for one or two channels,
    // 0.39 for three or four, 0.46 from five on. For a pane of 500, two channels give 165, raised
    // to 169, and six give 230. For 900, four channels give 351, lowered to 340.
    for (const Case& c : {Case{500, 2, 169}, Case{500, 1, 169}, Case{500, 4, 195}, Case{500, 6, 230}, Case{900, 2, 297},
                          Case{900, 1, 297}, Case{900, 3, 351 > 340 ? 340 : 351}, Case{900, 4, 340}, Case{900, 6, 340},
                          Case{600, 3, 234}, Case{600, 5, 276}, Case{1000, 8, 340}, Case{100, 8, 169}}) {
        EXPECT_NEAR(waveformHeight(c.pane, c.channels), c.height, 1e-9) << c.pane << " × " << c.channels;
    }
    // In the window: the pane's own height decides.
    InterfaceRig rig;
    const WaveFile wave = rig.addRecording("four.wav", 3, 4);
    rig.model().select(wave.url);
    rig.runTasks();
    auto* pane = rig.find(accessible::cutWorkspace);
    auto* timeline = rig.find(accessible::waveTimeline);
    // Widgets have whole pixels, so the computed height is rounded before it is compared.
    EXPECT_EQ(timeline->height(), int(std::lround(waveformHeight(pane->height(), 4))));
    EXPECT_EQ(timeline->width(), pane->width());
    // Making the window taller changes the pane's height, and the timeline has to follow without
    // the recording being selected again.
    rig.window().resize(1270, 1100);
    rig.processEvents();
    EXPECT_EQ(timeline->height(), int(std::lround(waveformHeight(pane->height(), 4))));
    // This repeats the four-channel rule independently of waveformHeight. It leaves out the lower
    // limit of 169, so it holds for panes taller than about 433 pixels, where 0.39 of the height
    // exceeds that limit.
    EXPECT_EQ(timeline->height(), 340 < pane->height() * 0.39 ? 340 : int(std::lround(pane->height() * 0.39)));
}

// Opening the file again makes the facts come from parsed chunks and not from the builder's
// settings.
WaveFile opened(const std::filesystem::path& path, const WavBuilder& builder) {
    builder.write(path);
    return WaveFile::open(path);
}

TEST(CutWorkspace, FormatFacts) {
    test::TempDir dir;
    struct Case {
        const char* what;
        WavBuilder file;
        FormatFacts facts;
    };
    const Bytes audio = test::pcmSamples(std::vector<std::int64_t>(8, 0), 2);
    // Chunk names are compared with their case: "bext" makes the file a BWF, while "BEXT" is
    // listed but leaves it a plain WAV. The tags leave out fmt and data and keep file order and
    // duplicates. The bit depth is the number of valid bits, so 24 bits in 32-bit words read as
    // 24-bit. Rates drop trailing zeros: 44100 is 44.1 kHz and 22222 is 22.222 kHz.
    const Case cases[] = {
        {"bext", WavBuilder().fmt(test::pcmFormat(2, 48000, 16)).chunk("bext", test::bextPayload(0)).data(audio),
         {"WAV / BWF", "2 声道", "48 kHz", "16-bit PCM", false, "bext"}},
        {"BEXT in other letters", WavBuilder().fmt(test::pcmFormat(2, 44100, 16)).chunk("BEXT", test::bextPayload(0)).data(audio),
         {"WAV", "2 声道", "44.1 kHz", "16-bit PCM", false, "BEXT"}},
        {"nothing but fmt and data", WavBuilder().fmt(test::pcmFormat(1, 96000, 16)).data(audio),
         {"WAV", "1 声道", "96 kHz", "16-bit PCM", false, ""}},
        {"88.2 kHz, tags in file order with duplicates",
         WavBuilder().chunk("JUNK", Bytes(4)).fmt(test::pcmFormat(2, 88200, 16)).chunk("LIST", Bytes(4)).data(audio).chunk("LIST", Bytes(4)),
         {"WAV", "2 声道", "88.2 kHz", "16-bit PCM", false, "JUNK · LIST · LIST"}},
        {"24 valid bits in 32-bit words",
         WavBuilder().fmt(test::extensibleFormat(2, 48000, 32, 24)).data(test::pcmSamples(std::vector<std::int64_t>(8, 0), 4)),
         {"WAV", "2 声道", "48 kHz", "24-bit PCM", false, ""}},
        {"32-bit float", WavBuilder().fmt(test::floatFormat(2, 192000, 32)).data(test::floatSamples(std::vector<float>(8, 0))),
         {"WAV", "2 声道", "192 kHz", "32-bit 浮点", false, ""}},
        {"B-format in RF64",
         WavBuilder("RF64").fmt(test::extensibleFormat(4, 48000, 24, 24, 1, true)).data(test::pcmSamples(std::vector<std::int64_t>(8, 0), 3)),
         {"RF64", "4 声道", "48 kHz", "24-bit PCM", true, ""}},
        {"an odd rate", WavBuilder().fmt(test::pcmFormat(2, 22222, 16)).data(audio), {"WAV", "2 声道", "22.222 kHz", "16-bit PCM", false, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(formatFacts(opened(dir.path() / "take.wav", c.file)), c.facts);
        // The cases share one path, so the file is removed and the next case writes its own from
        // nothing.
        std::filesystem::remove(dir.path() / "take.wav");
    }
}

TEST(CutWorkspace, TheHeaderShowsTheFileItsFactsAndTheMode) {
    InterfaceRig rig;
    const Bytes audio = test::pcmSamples(std::vector<std::int64_t>(2000, 0), 2);
    const WaveFile wave = rig.addRecording(
        "场记 07 海浪.wav", WavBuilder().fmt(test::pcmFormat(2, 44100, 16)).chunk("bext", test::bextPayload(0)).data(audio));
    rig.model().select(wave.url);
    rig.runTasks();
    auto* title = rig.find<ElidedLabel>(accessible::recordingTitle);
    EXPECT_EQ(title->text(), QStringLiteral("场记 07 海浪.wav"));
    EXPECT_EQ(title->toolTip(), QString::fromStdString(wave.url.string()));
    auto* facts = rig.find(accessible::formatFacts);
    EXPECT_EQ(facts->toolTip(), QStringLiteral("bext"));
    QStringList shown;
    for (QLabel* label : facts->findChildren<QLabel*>()) {
        // findChildren also returns hidden labels, and those are not part of what the user reads.
        if (label->isVisible()) shown << label->text();
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("WAV / BWF"), QStringLiteral("2 声道"), QStringLiteral("44.1 kHz"),
                                  QStringLiteral("16-bit PCM")}));

    auto* mode = rig.find<SegmentedSwitch>(accessible::modeSwitch);
    EXPECT_EQ(mode->segment(0)->size(), QSize(53, 24));
    EXPECT_EQ(mode->segment(0)->toolTip(), QStringLiteral("按设定时长输出当前录音"));
    EXPECT_EQ(mode->segment(1)->toolTip(), QStringLiteral("按新文件名复制整条录音"));
    EXPECT_TRUE(mode->segment(0)->isChecked());
    QTest::mouseClick(mode->segment(1), Qt::LeftButton);
    rig.runTasks();
    EXPECT_EQ(rig.model().selected()->mode, RecordingMode::renameOnly);
    EXPECT_TRUE(mode->segment(1)->isChecked());
    EXPECT_FALSE(mode->segment(0)->isChecked());
    // The selected segment again: the model ignores an unchanged mode.
    test::ModelDeliveries deliveries(rig.model());
    QTest::mouseClick(mode->segment(1), Qt::LeftButton);
    rig.processEvents();
    EXPECT_TRUE(deliveries.seen.empty());
}

struct FormCase {
    const char* what;
    RecordingMode mode;
    bool manual;
    bool startOverride;
    bool cover;
    ParameterForm form;
    std::string notice;  // form C only
};

TEST(CutWorkspace, TheParameterBarsThreeForms) {
    // The mode is looked at first: a recording in renameOnly gets the whole-file form even while
    // it holds a manual list. In split mode the manual list decides between the other two. For the
    // notice, a new start goes before a cover, and a cover before the plain text.
    const FormCase cases[] = {
        {"automatic", RecordingMode::split, false, false, false, ParameterForm::automatic, ""},
        {"manual", RecordingMode::split, true, false, true, ParameterForm::manual, ""},
        {"whole file, plain", RecordingMode::renameOnly, false, false, false, ParameterForm::wholeFile, "按新文件名复制原录音"},
        {"whole file with a cover", RecordingMode::renameOnly, false, false, true, ParameterForm::wholeFile,
         "保留整条音频，嵌入批次封面"},
        {"whole file with a new start and a cover", RecordingMode::renameOnly, false, true, true, ParameterForm::wholeFile,
         "保留整条音频，写入新时间码"},
        {"whole file still holding a manual list", RecordingMode::renameOnly, true, false, false, ParameterForm::wholeFile,
         "按新文件名复制原录音"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.what);
        InterfaceRig rig;
        const WaveFile wave = rig.addRecording("a.wav", 20);
        rig.model().select(wave.url);
        rig.runTasks();
        if (c.manual) {
            // Two pieces, then one of them deleted: the kept audio no longer covers the file.
            rig.model().player().stop(5000);
            rig.model().edit(ClipCommand::split);
            rig.model().edit(ClipCommand::delete_);
        }
        if (c.startOverride) rig.model().setStart(1000, wave.url);
        if (c.cover) Access::setBatchArtwork(rig.model(), WaveArtwork(test::makePng(test::filled(8, 8, test::red))), std::string("c.png"));
        // The mode is changed last, so that the split and the deletion happen while the recording
        // is still cut into segments. The condition skips the call when the recording is already
        // in the wanted mode.
        if (rig.model().selected()->mode != c.mode) rig.model().setMode(c.mode);
        rig.runTasks();
        const Recording& recording = *rig.model().selected();
        EXPECT_EQ(parameterForm(recording), c.form);

        auto* bar = rig.find(accessible::parameterBar);
        EXPECT_EQ(bar->height(), 37);
        EXPECT_EQ(rig.find(accessible::targetField)->isVisible(), c.form == ParameterForm::automatic);
        EXPECT_EQ(rig.find(accessible::unitMenu)->isVisible(), c.form == ParameterForm::automatic);
        auto* reset = rig.find<QuenvaleButton>(QStringLiteral("恢复自动分段"));
        EXPECT_EQ(reset->isVisible(), c.form == ParameterForm::manual);
        EXPECT_EQ(rig.find(QStringLiteral("整条输出"))->isVisible(), c.form == ParameterForm::wholeFile);
        if (c.form == ParameterForm::wholeFile) {
            EXPECT_EQ(wholeFileNotice(recording, c.cover), c.notice);
            // The notice is looked up by its own text, so this also shows that the window uses the
            // same sentence as the function.
            EXPECT_TRUE(rig.find(QString::fromStdString(c.notice))->isVisible());
        }
        if (c.form == ParameterForm::manual) {
            EXPECT_TRUE(rig.find(QStringLiteral("1 段"))->isVisible());
            EXPECT_EQ(reset->toolTip(), QStringLiteral("重新按时长分段。可按 Ctrl+Z 撤回。"));
            EXPECT_TRUE(reset->isEnabled());
        }
        // The tools exist for a recording cut into segments only.
        EXPECT_EQ(rig.has(accessible::editTools), c.mode == RecordingMode::split);
        // A manual list counts as an edit only in split mode. In renameOnly it is kept but has no
        // effect, so the caption speaks of source time and the timeline spans the whole file.
        const bool edited = c.mode == RecordingMode::split && c.manual;
        EXPECT_EQ(rig.find<QLabel>(accessible::timingCaption)->text(),
                  edited ? QStringLiteral("·  剪辑后时间") : QStringLiteral("·  相对原录音起点"));
        auto* cut = rig.find<CutWorkspace>(accessible::cutWorkspace);
        // Without edits (or in renameOnly) the map is the whole file as one section.
        const std::optional<std::vector<Segment>> manual = edited ? test::manualList(recording.edits) : std::nullopt;
        EXPECT_EQ(cut->timeline(), AuditionPlan(20000, manual));
        // In the edited case one piece was deleted, so the timeline has to be shorter than the
        // file's 20000 frames; in the others it is exactly that long.
        EXPECT_EQ(cut->timeline().frameCount < 20000, edited);
    }
}

TEST(CutWorkspace, ResetReturnsToTheAutomaticPlanAsAnUndoStep) {
    InterfaceRig rig;
    const WaveFile wave = rig.addRecording("a.wav", 20);
    rig.model().select(wave.url);
    rig.runTasks();
    rig.model().player().stop(5000);
    rig.model().edit(ClipCommand::split);
    rig.runTasks();
    QTest::mouseClick(rig.find(QStringLiteral("恢复自动分段")), Qt::LeftButton);
    rig.runTasks();
    // Null means the recording is back on the automatic plan; an empty list would still be a
    // manual one.
    EXPECT_FALSE(rig.model().selected()->edits.manualSegments() != nullptr);
    EXPECT_TRUE(rig.find(accessible::targetField)->isVisible());
    rig.model().undoEdit();
    rig.runTasks();
    // The button exists for manual lists, so its return shows that undo brought the list back.
    EXPECT_TRUE(rig.find(QStringLiteral("恢复自动分段"))->isVisible());
}

TEST(CutWorkspace, AnEmptyManualList) {
    InterfaceRig rig;
    const WaveFile wave = rig.addRecording("a.wav", 3);
    rig.model().select(wave.url);
    rig.runTasks();
    // A 3-second file is a single segment under the 5-minute default, so one deletion empties the
    // list.
    rig.model().edit(ClipCommand::delete_);
    rig.runTasks();
    ASSERT_TRUE(rig.model().selected()->edits.manualSegments() != nullptr);
    // An empty list is different from no list: the form stays manual with 0 segments, and the
    // recording does not go back to the automatic plan.
    ASSERT_TRUE(rig.model().selected()->edits.manualSegments()->empty());
    EXPECT_TRUE(rig.find(QStringLiteral("0 段"))->isVisible());
    EXPECT_TRUE(rig.find(QStringLiteral("恢复自动分段"))->isVisible());
    EXPECT_EQ(rig.find<QLabel>(accessible::outputCount)->text(), QStringLiteral("0 个文件"));
    EXPECT_EQ(rig.find<QLabel>(accessible::timingCaption)->text(), QStringLiteral("·  剪辑后时间"));
    auto* cut = rig.find<CutWorkspace>(accessible::cutWorkspace);
    EXPECT_EQ(cut->active(), nullptr);
    EXPECT_EQ(cut->timeline().frameCount, 0u);
    EXPECT_TRUE(cut->timeline().sections.empty());
    // Having no segments after deleting them is a valid result, not a plan that failed, so no
    // message shows.
    EXPECT_FALSE(rig.find(accessible::planProblem)->isVisible());
}

// With the mouse as the reason, QLineEdit does not select its text as it would on Tab, so the
// cursor set by a test is respected. A test that wants to replace the text calls selectAll itself.
QLineEdit* field(InterfaceRig& rig, const char* name) {
    auto* edit = rig.find<QLineEdit>(name);
    edit->setFocus(Qt::MouseFocusReason);
    return edit;
}

// Goes through the open list and the Return key as a user does, so the combo box's own signals
// reach the model; the entries are minutes at 0 and seconds at 1.
void chooseUnit(InterfaceRig& rig, int index) {
    auto* unit = rig.find<QComboBox>(accessible::unitMenu);
    unit->showPopup();
    QAbstractItemView* list = unit->view();
    list->setCurrentIndex(list->model()->index(index, 0));
    QTest::keyClick(list, Qt::Key_Return);
    rig.processEvents();
}

TEST(CutWorkspace, TypingReplansAtEveryKeystroke) {
    InterfaceRig rig;
    const WaveFile wave = rig.addRecording("a.wav", 20);
    rig.model().select(wave.url);
    rig.runTasks();
    auto* count = rig.find<QLabel>(accessible::outputCount);
    auto* problem = rig.find<QLabel>(accessible::planProblem);
    EXPECT_EQ(count->text(), QStringLiteral("1 个文件"));
    EXPECT_FALSE(problem->isVisible());
    EXPECT_EQ(rig.find<QLineEdit>(accessible::targetField)->text(), QStringLiteral("5"));
    EXPECT_EQ(rig.find<QLineEdit>(accessible::tailField)->text(), QStringLiteral("10"));
    EXPECT_EQ(rig.find<QComboBox>(accessible::unitMenu)->currentText(), QStringLiteral("分钟"));

    // Emptying the length field: the message at once, no segments.
    QLineEdit* target = field(rig, accessible::targetField);
    // Moves the cursor behind the "5" without selecting anything, so that one Backspace removes
    // the digit.
    target->end(false);
    QTest::keyClick(target, Qt::Key_Backspace);
    // Events alone are processed here, not the rig's tasks: the message and the count have to
    // change straight from the key press.
    rig.processEvents();
    EXPECT_EQ(rig.model().target(), "");
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->text(), QStringLiteral("请输入分段时长和短尾秒数。"));
    EXPECT_EQ(problem->palette().color(QPalette::WindowText), inkColor(Ink::live, palette::problem));
    EXPECT_EQ(count->text(), QStringLiteral("0 个文件"));
    QTest::keyClicks(target, QStringLiteral("5"));
    rig.processEvents();
    EXPECT_FALSE(problem->isVisible());
    EXPECT_EQ(count->text(), QStringLiteral("1 个文件"));

    // 分钟 to 秒 with "5": 300-second pieces become 5-second ones.
    chooseUnit(rig, 1);
    EXPECT_EQ(rig.model().targetUnit(), DurationUnit::seconds);
    // The same "5" now means 5 seconds, so the 20-second file falls into four pieces.
    EXPECT_EQ(count->text(), QStringLiteral("4 个文件"));
    EXPECT_EQ(target->text(), QStringLiteral("5")) << "the unit leaves the text alone";
}

TEST(CutWorkspace, TypingInTheMiddleKeepsTheCursor) {
    InterfaceRig rig;
    const WaveFile wave = rig.addRecording("a.wav", 20);
    rig.model().select(wave.url);
    rig.runTasks();
    QLineEdit* tail = field(rig, accessible::tailField);
    // Places the cursor between the digits of "10", so typing a space and a 5 gives "1 50" with
    // the cursor at 3. Were the field refilled from the model after a key, QLineEdit::setText
    // would move the cursor to the end, at 4.
    tail->setCursorPosition(1);
    QTest::keyClicks(tail, QStringLiteral(" 5"));
    rig.processEvents();
    EXPECT_EQ(rig.model().tail(), "1 50");
    EXPECT_EQ(tail->text(), QStringLiteral("1 50"));
    EXPECT_EQ(tail->cursorPosition(), 3);
    EXPECT_EQ(rig.find<QLabel>(accessible::planProblem)->text(), QStringLiteral("请输入分段时长和短尾秒数。"));
    // Focus shows on the field's surface, and nowhere else.
    auto* tailField = rig.find(accessible::tailField)->parentWidget();
    auto* surface = qobject_cast<QuenvaleSurface*>(tailField);
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->focused());
    auto* targetSurface = qobject_cast<QuenvaleSurface*>(rig.find(accessible::targetField)->parentWidget());
    EXPECT_FALSE(targetSurface->focused());
    // The size is checked with focus and again without it below: showing the focus must not move
    // the fields beside it.
    EXPECT_EQ(surface->size(), QSize(42, 23));
    field(rig, accessible::targetField);
    rig.processEvents();
    EXPECT_FALSE(surface->focused());
    EXPECT_TRUE(targetSurface->focused());
    EXPECT_EQ(surface->size(), QSize(42, 23));
}

TEST(CutWorkspace, ATinyLengthOnALongRecordingIsRefusedAtOnce) {
    InterfaceRig rig;
    // The recording is described and not written to disk, because an hour at 192 kHz is
    // 691,200,000 frames. It is appended straight to the model for the same reason.
    Access::append(rig.model(), {test::importedRecording(test::describedRecording(rig.path("long.wav"), 2, 192000, 24, 192000ull * 3600))});
    rig.model().select(rig.path("long.wav"));
    rig.runTasks();
    chooseUnit(rig, 1);
    QLineEdit* target = field(rig, accessible::targetField);
    target->selectAll();
    auto* problem = rig.find<QLabel>(accessible::planProblem);
    // The text grows from "0" to "0.00001". Up to "0.0000" the value is zero and is refused as
    // invalid. The last key makes it positive, but an hour in pieces of 0.00001 s would be 360
    // million segments, far over the limit of 100,000, so it has to be refused before a list is
    // built.
    const std::vector<std::pair<QString, QString>> keystrokes = {
        {QStringLiteral("0"), QStringLiteral("请输入有效的分段时长和短尾阈值。")},
        {QStringLiteral("."), QStringLiteral("请输入有效的分段时长和短尾阈值。")},
        {QStringLiteral("0"), QStringLiteral("请输入有效的分段时长和短尾阈值。")},
        {QStringLiteral("0"), QStringLiteral("请输入有效的分段时长和短尾阈值。")},
        {QStringLiteral("0"), QStringLiteral("请输入有效的分段时长和短尾阈值。")},
        {QStringLiteral("0"), QStringLiteral("请输入有效的分段时长和短尾阈值。")},
        {QStringLiteral("1"), QStringLiteral("单条录音会产生超过 100,000 段。请增大分段时长。")},
    };
    for (const auto& [key, message] : keystrokes) {
        QTest::keyClicks(target, key);
        rig.processEvents();
        EXPECT_TRUE(problem->isVisible()) << target->text().toStdString();
        EXPECT_EQ(problem->text(), message) << target->text().toStdString();
    }
    EXPECT_EQ(target->text(), QStringLiteral("0.00001"));
    EXPECT_EQ(rig.find<QLabel>(accessible::outputCount)->text(), QStringLiteral("0 个文件"));
}

TEST(CutWorkspace, UnderAGermanLocale) {
    test::ProcessLocale german("de_DE.UTF-8");
    // Skipping happens before Qt's default locale is touched, so there is nothing to restore on
    // this path.
    if (!german.active()) GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/install-deps.sh makes it)";
    const QLocale previous;
    // The process locale and Qt's default are separate settings, and number formatting or parsing
    // could follow either, so both are German here.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    InterfaceRig rig;
    const WaveFile wave = rig.addRecording("a.wav", test::simpleWav(2, 44100, 16, 44100 * 10));
    rig.model().select(wave.url);
    rig.runTasks();
    // The rate keeps its point although German writes a decimal comma.
    EXPECT_TRUE(rig.find(QStringLiteral("44.1 kHz"))->isVisible());
    chooseUnit(rig, 1);
    QLineEdit* target = field(rig, accessible::targetField);
    target->selectAll();
    // The comma has to be read as a decimal sign: 10 seconds in pieces of 2.5 make four files. At
    // 44.1 kHz a piece is exactly 110250 frames, so no short tail remains to affect the count.
    QTest::keyClicks(target, QStringLiteral("2,5"));
    rig.processEvents();
    EXPECT_FALSE(rig.find(accessible::planProblem)->isVisible());
    EXPECT_EQ(rig.find<QLabel>(accessible::outputCount)->text(), QStringLiteral("4 个文件"));
    // The default belongs to the whole process, so later tests would inherit it. The checks above
    // are EXPECTs, which carry on after a failure and still reach this line; an ASSERT would
    // return before it.
    QLocale::setDefault(previous);
}

}  // namespace
}  // namespace quenvale
