/*
 * Checks the texts and decisions behind the cut pane's transport, segment rows and start-time row
 * without opening a window. Segments are built by hand, and recordings come from small WAV files
 * written to a temporary directory and opened again, so a time reference takes the same path as in
 * a real file. Each test is mostly a table of inputs and expected results. An AuditionPlan made
 * from a list of kept segments maps source frames to the edited timeline; made with nullopt it
 * leaves source positions as they are. Times are worked out from frame counts and the sample rate,
 * so the expected strings follow from the frames in each row.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Quenvale/cut/ClockRowTexts.h"
#include "Quenvale/cut/SegmentRows.h"
#include "Quenvale/cut/TransportTexts.h"
#include "QuenvaleCore/naming/UCSCategory.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

namespace quenvale {
namespace {

// Ranges are half-open: `upper` is the first frame after the segment. The same range goes into
// both range fields, with nothing set between them.
Segment segment(std::int64_t index, std::uint64_t lower, std::uint64_t upper) {
    return Segment{index, {lower, upper}, std::nullopt, {lower, upper}};
}

// Neighbours share a boundary and leave no gap: even(3, 1000) gives 0–1000, 1000–2000 and
// 2000–3000, with indices counted from 0.
std::vector<Segment> even(int count, std::uint64_t length) {
    std::vector<Segment> out;
    for (int i = 0; i < count; ++i) out.push_back(segment(i, std::uint64_t(i) * length, std::uint64_t(i + 1) * length));
    return out;
}

// A recording as the import makes it, from a file written for the test.
Recording recordingOf(const std::filesystem::path& path, const test::WavBuilder& file) {
    file.write(path);
    WaveFile wave = WaveFile::open(path);
    // The name has to be made before the return statement, which moves `wave` away; reading
    // wave.url after that move would use a moved-from object.
    UCSFileName name(wave.url);
    return Recording{std::move(wave), std::move(name), UCSNaming{}, RecordingMode::split, SegmentNames{}, RecordingEdits{}};
}

// A mono 16-bit file of silence. `samples` is the start time counted in samples at `rate`, not in
// seconds, and `frames` sets the length of the audio independently of it.
test::WavBuilder withTimeReference(std::uint64_t samples, std::uint32_t rate, std::uint64_t frames) {
    return test::WavBuilder()
        .fmt(test::pcmFormat(1, rate, 16))
        .chunk("bext", test::bextPayload(samples))
        .data(test::pcmSamples(std::vector<std::int64_t>(frames, 0), 2));
}

// ----- Transport

TEST(TransportTexts, PositionOnTheEditedTimelineHelpInTheSource) {
    // 0 ..< 48000 and 96000 ..< 144000 kept at 48 kHz.
    const std::vector<Segment> kept = {segment(0, 0, 48000), segment(1, 96000, 144000)};
    // The two kept sections hold 48000 frames each, so the edited timeline is 96000 frames or 2
    // seconds long, although the source has 200000 frames.
    const AuditionPlan timeline(200000, kept);
    struct Case {
        std::uint64_t frame;
        std::string position;
        std::string help;
    };
    // The position counts kept audio and the help counts the source. Frame 120000 is 24000 frames
    // into the second section, so its position is 48000 + 24000 = 72000 frames, or 1.500 s, while
    // the source time is 2.500 s. Frame 190000 lies after the last section and stays at the edited
    // end, 2.000 s; its source time of 3.9583 s is cut to 3.958.
    for (const Case& c : {Case{0, "00:00:00.000", "原录音位置 00:00:00.000"}, Case{24000, "00:00:00.500", "原录音位置 00:00:00.500"},
                          // In removed audio: where the next kept section starts.
                          Case{60000, "00:00:01.000", "原录音位置 00:00:01.250"},
                          Case{120000, "00:00:01.500", "原录音位置 00:00:02.500"},
                          Case{190000, "00:00:02.000", "原录音位置 00:00:03.958"}}) {
        EXPECT_EQ(transportPosition(c.frame, timeline, 48000), c.position) << c.frame;
        EXPECT_EQ(transportPositionHelp(c.frame, 48000), c.help) << c.frame;
    }
}

TEST(TransportTexts, PlayButtonByState) {
    struct Case {
        bool playing, loading;
        PlayButtonFace face;
    };
    // Loading swaps just the glyph for a spinner; both texts remain those of the play state, as
    // the audio is not yet playing.
    for (const Case& c : {Case{false, false, {PlayGlyph::play, "播放保留的片段", "从光标位置播放"}},
                          Case{true, false, {PlayGlyph::pause, "暂停试听", "暂停"}},
                          Case{false, true, {PlayGlyph::spinner, "播放保留的片段", "从光标位置播放"}}}) {
        EXPECT_EQ(playButtonFace(c.playing, c.loading), c.face) << c.playing << c.loading;
    }
}

TEST(TransportTexts, EnablementAndTheHeardCut) {
    const std::vector<Segment> three = even(3, 1000);
    const std::vector<Segment> one = even(1, 1000);
    const std::vector<Segment> none;
    struct Case {
        const char* what;
        const std::vector<Segment>* segments;
        // Points into the list named by `segments`, or is null when there is no current segment.
        const Segment* active;
        TransportEnablement enabled;
        std::optional<std::uint64_t> cut;
    };
    // The third flag goes with the cut: it is set in exactly the rows where a cut frame is
    // expected. The first segment has no cut at its start, so its end, 1000, is used; the second
    // starts at 1000 and gives the same cut, and the third gives 2000.
    const Case cases[] = {
        {"the first segment stands for the cut at its end", &three, &three[0], {true, true, true}, 1000},
        {"a later one for the cut at its start", &three, &three[1], {true, true, true}, 1000},
        {"the last one", &three, &three[2], {true, true, true}, 2000},
        {"one segment has no cut", &one, &one[0], {true, true, false}, std::nullopt},
        {"no current segment", &three, nullptr, {true, false, false}, std::nullopt},
        {"no segments", &none, nullptr, {false, false, false}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(transportEnablement(*c.segments, c.active), c.enabled);
        EXPECT_EQ(hearCutFrame(*c.segments, c.active), c.cut);
    }
}

TEST(TransportTexts, MonitorChoices) {
    struct Case {
        std::int64_t channels;
        std::vector<std::string> labels;
    };
    // Whole pairs come before single channels. An entry for all channels appears for five channels
    // but not for one or two, where it would add nothing. With five channels the last has no
    // partner, so it is offered alone and not as a pair.
    for (const Case& c : {Case{1, {"声道 1"}}, Case{2, {"声道 1–2", "声道 1", "声道 2"}},
                          Case{5, {"全部声道", "声道 1–2", "声道 3–4", "声道 1", "声道 2", "声道 3", "声道 4", "声道 5"}},
                          Case{0, {}}}) {
        std::vector<std::string> labels;
        for (const MonitorChoice& choice : monitorChoices(c.channels)) labels.push_back(choice.label);
        EXPECT_EQ(labels, c.labels) << c.channels;
    }
    const std::vector<MonitorChoice> five = monitorChoices(5);
    // Monitor counts channels from 0 while the labels count from 1: pair(2, 3) is "声道 3–4" at
    // position 2, and pair(4, 4) is the single "声道 5" at position 7.
    EXPECT_EQ(monitorPosition(five, Monitor::all()), std::optional<std::size_t>(0));
    EXPECT_EQ(monitorPosition(five, Monitor::pair(2, 3)), std::optional<std::size_t>(2));
    EXPECT_EQ(monitorPosition(five, Monitor::pair(4, 4)), std::optional<std::size_t>(7));
    // Not among the choices: the picker shows nothing.
    EXPECT_EQ(monitorPosition(five, Monitor::pair(4, 5)), std::nullopt);
    // A stereo recording has no entry for all channels, so that monitor finds no position even
    // though it is valid for five channels.
    EXPECT_EQ(monitorPosition(monitorChoices(2), Monitor::all()), std::nullopt);
    EXPECT_EQ(monitorHelp(5), "全部声道使用双声道监听：奇数声道混到左耳，偶数声道混到右耳。导出保留全部 5 个声道。");
}

// ----- Segment rows

TEST(SegmentRows, NumbersFollowTheListLength) {
    test::TempDir dir;
    const Recording r = recordingOf(dir / "a.wav", test::simpleWav(1, 1000, 16, 100000));
    struct Case {
        int count;
        std::int64_t index;
        std::string number;
    };
    // The number is the index plus one, padded to the digits of the list's length but to at least
    // two. Nine segments therefore give "01" and "09", and a hundred give "001" to "100", so
    // numbers in one list have equal width.
    for (const Case& c : {Case{9, 0, "01"}, Case{9, 8, "09"}, Case{100, 0, "001"}, Case{100, 99, "100"}, Case{1, 0, "01"}}) {
        const std::vector<Segment> list = even(c.count, 1000);
        const AuditionPlan timeline(100000, std::nullopt);
        EXPECT_EQ(segmentRowTexts(list[std::size_t(c.index)], list.size(), SegmentRowSource(r), timeline).number, c.number) << c.count;
    }
}

TEST(SegmentRows, TimesOnTheEditedTimeline) {
    test::TempDir dir;
    // 400 seconds of audio leave room for the five-minute segment in the first case.
    const Recording r = recordingOf(dir / "a.wav", test::simpleWav(1, 48000, 16, 48000 * 400));
    struct Case {
        const char* what;
        std::vector<Segment> list;  // the segments shown; also the manual list when `edited`
        bool edited;
        std::size_t row;
        std::string start, end, duration;
    };
    // A time on a whole second is written without a fraction, so "00:00:01.000" tells that the
    // frame is not exactly on it. Frame 48001 is 1.00002 s and is cut to .000, and the 47999
    // frames after it last 0.99998 s and are cut to .999. In the last case 48000 removed frames
    // precede the segment, so its start of 96000 becomes 48000, or 1 second.
    const Case cases[] = {
        {"five whole minutes from 0", {segment(0, 0, 48000 * 300)}, false, 0, "00:00:00", "00:05:00", "00:05:00"},
        {"one frame past a second truncates to .000", {segment(0, 0, 48001), segment(1, 48001, 96000)}, false, 0,
         "00:00:00", "00:00:01.000", "00:00:01.000"},
        {"and starts the next", {segment(0, 0, 48001), segment(1, 48001, 96000)}, false, 1, "00:00:01.000", "00:00:02",
         "00:00:00.999"},
        {"without edits the source positions", {segment(0, 0, 48000), segment(1, 96000, 144000)}, false, 1, "00:00:02",
         "00:00:03", "00:00:01"},
        {"after a gap earlier by its length, the duration its own", {segment(0, 0, 48000), segment(1, 96000, 144000)}, true, 1,
         "00:00:01", "00:00:02", "00:00:01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Passing the list makes the timeline close the gaps between segments; nullopt keeps
        // source positions. The last two cases use the same segments and differ in this choice
        // alone.
        const AuditionPlan timeline(r.wave.frameCount, c.edited ? std::optional(c.list) : std::nullopt);
        const SegmentRowTexts texts = segmentRowTexts(c.list[c.row], c.list.size(), SegmentRowSource(r), timeline);
        EXPECT_EQ(texts.start, c.start);
        EXPECT_EQ(texts.end, c.end);
        EXPECT_EQ(texts.duration, c.duration);
    }
}

TEST(SegmentRows, NamesAndTheirTooltips) {
    ASSERT_FALSE(UCSCategory::all().empty()) << "the catalogue is beside the test";
    test::TempDir dir;
    Recording r = recordingOf(dir / "take.wav", test::simpleWav(1, 1000, 16, 4000));
    const std::vector<Segment> list = even(2, 2000);
    const AuditionPlan timeline(4000, std::nullopt);

    // No category: no name, the frames in the tooltip.
    SegmentRowTexts texts = segmentRowTexts(list[1], 2, SegmentRowSource(r), timeline);
    // A missing name does not leave the row without information: the tooltip falls back to the
    // segment's frame range, here the second of two 2000-frame segments.
    EXPECT_EQ(texts.name, "—");
    EXPECT_EQ(texts.toolTip, "样本 2000–4000");

    // A custom name shows even while the fields cannot make one.
    r.segmentNames.set("Door slam", list[1], r.wave.url);
    texts = segmentRowTexts(list[1], 2, SegmentRowSource(r), timeline);
    EXPECT_EQ(texts.name, "Door slam.wav");
    EXPECT_EQ(texts.toolTip, "Door slam.wav");
    EXPECT_EQ(segmentRowTexts(list[0], 2, SegmentRowSource(r), timeline).name, "—");

    // Fields that make a name: numbered by the list.
    r.naming.categoryID = "AMBAir";
    r.naming.fxName = "Wind";
    texts = segmentRowTexts(list[0], 2, SegmentRowSource(r), timeline);
    EXPECT_NE(texts.name, "—");
    EXPECT_EQ(texts.name, texts.toolTip);
    EXPECT_NE(texts.name.find("Wind"), std::string::npos) << texts.name;
    // The segment has index 0 in a list of two, so its number within the name is 01, as in the
    // row's own number column.
    EXPECT_NE(texts.name.find("01"), std::string::npos) << texts.name;

    // Labels count from 1 while the arguments count from 0, so row 41 is announced as segment 42.
    EXPECT_EQ(selectRowLabel(0), "选中第 1 段");
    EXPECT_EQ(playRowLabel(41), "试听第 42 段");
}

TEST(SegmentRows, HitZones) {
    const SegmentRowLayout row{600, 29};
    struct Case {
        double x, y;
        RowZone zone;
    };
    // Left and top edges belong to a zone, right and bottom edges do not. At a width of 600 both
    // sides keep 13 points free: 13 already selects, and 587 is past the play button. Play also
    // leaves one point free above and below, from y 1 to just under 28, and a miss there hits
    // nothing and does not select the row. A few points between the zones belong to neither.
    for (const Case& c : {Case{12.9, 10, RowZone::none}, Case{13, 10, RowZone::select}, Case{300, 0, RowZone::select},
                          Case{558.9, 28.9, RowZone::select}, Case{560, 10, RowZone::none}, Case{565, 14, RowZone::play},
                          Case{586.9, 14, RowZone::play}, Case{587, 14, RowZone::none}, Case{575, 0.5, RowZone::none},
                          Case{575, 1, RowZone::play}, Case{575, 27.9, RowZone::play}, Case{575, 28, RowZone::none},
                          Case{300, 29, RowZone::none}, Case{300, -1, RowZone::none}}) {
        EXPECT_EQ(row.zone(c.x, c.y), c.zone) << c.x << ", " << c.y;
    }
}

TEST(SegmentRows, TheCacheMakesEachRowOnce) {
    test::TempDir dir;
    const Recording r = recordingOf(dir / "a.wav", test::simpleWav(1, 1000, 16, 100000));
    const std::vector<Segment> list = even(100, 1000);
    const AuditionPlan timeline(100000, std::nullopt);
    const SegmentRowSource source(r);
    SegmentRowCache cache;
    // The cache is told the list's length before any row is asked for.
    cache.reset(list.size());
    EXPECT_EQ(cache.row(5, list, source, timeline).number, "006");
    EXPECT_EQ(cache.row(5, list, source, timeline).number, "006");
    cache.row(99, list, source, timeline);
    // Row 5 was asked for twice but made once; row 99 is the second one made. The rows between
    // them were not made, which keeps a long list cheap.
    EXPECT_EQ(cache.made(), 2u);
    cache.reset(list.size());
    cache.row(5, list, source, timeline);
    // The counter runs on across a reset, so making row 5 again brings it from 2 to 3.
    EXPECT_EQ(cache.made(), 3u) << "a reset forgets what was made";
}

// ----- Start-time row

// 10:30:00 at 48 kHz.
constexpr std::uint64_t halfPastTen = 1'814'400'000;

TEST(ClockRowTexts, RowTexts) {
    test::TempDir dir;
    const Recording none = recordingOf(dir / "none.wav", test::simpleWav(1, 48000, 16, 48000));
    const Recording timed = recordingOf(dir / "timed.wav", withTimeReference(halfPastTen, 48000, 48000 * 2));

    struct Case {
        const char* what;
        Recording recording;
        std::string label;
        ClockRowTexts texts;
    };
    // The edits are replaced before the start is set; in the other order the new RecordingEdits
    // would throw the start away. The recording is taken by value, so the one passed in can serve
    // several cases.
    auto edited = [](Recording r, std::optional<std::uint64_t> start, bool manual) {
        if (manual) r.edits = RecordingEdits(std::vector<Segment>{segment(0, 0, 1000)}, std::nullopt, r.wave);
        r.edits.setStart(start, EditPosition{});
        return r;
    };
    auto renamedOnly = [](Recording r) {
        r.mode = RecordingMode::renameOnly;
        return r;
    };
    Recording zeroRate = timed;
    // The reference keeps its sample count but loses its rate, so no time can be worked out from
    // it.
    zeroRate.wave.timeReference->sampleRate = 0;
    // The last flag is true when the start was set by hand, even to 0, and false when it comes
    // from the file. The label changes for a manual list in split mode but not for a whole copy.
    // The end follows from the file's full length: 6000 samples past 24 hours is .125 s, and two
    // seconds of audio give 24:00:02.125. Starting 10 samples below the 64-bit limit, the end
    // overflows, and then both texts report it.
    const Case cases[] = {
        {"neither reference nor start", none, "绝对起始", {"设置…", std::nullopt, false}},
        {"a start of 0 set by hand", edited(none, 0, false), "绝对起始", {"00:00:00.000", "00:00:01.000", true}},
        {"the file's reference", timed, "绝对起始", {"10:30:00.000", "10:30:02.000", false}},
        {"past midnight, hours not wrapped", edited(timed, 24ull * 3600 * 48000 + 6000, false), "绝对起始",
         {"24:00:00.125", "24:00:02.125", true}},
        {"cut by hand", edited(timed, std::nullopt, true), "原录音绝对起始", {"10:30:00.000", "10:30:02.000", false}},
        {"cut by hand, copied whole", renamedOnly(edited(timed, std::nullopt, true)), "绝对起始",
         {"10:30:00.000", "10:30:02.000", false}},
        {"an end beyond 64 bits", edited(none, std::numeric_limits<std::uint64_t>::max() - 10, false), "绝对起始",
         {"超出范围", "超出范围", true}},
        {"a reference at rate 0", zeroRate, "绝对起始", {"超出范围", "超出范围", false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(clockRowLabel(ClockSource::of(c.recording)), c.label);
        EXPECT_EQ(clockRowTexts(ClockSource::of(c.recording)), c.texts);
    }
    EXPECT_EQ(clockEditorDraft(ClockSource::of(none)), "00:00:00.000");
    EXPECT_EQ(clockEditorDraft(ClockSource::of(timed)), "10:30:00.000");
    // Six samples at 48 kHz are 0.000125 s, which three decimals would cut to .000. The draft
    // takes more digits when it needs them, so applying it untouched gives back the same sample.
    EXPECT_EQ(clockEditorDraft(ClockSource::of(edited(timed, halfPastTen + 6, false))), "10:30:00.000125");
    EXPECT_EQ(clockEditorDraft(ClockSource::of(zeroRate)), "00:00:00.000") << "a clock that fails opens at 0";
}

TEST(ClockRowTexts, ApplyDecisions) {
    test::TempDir dir;
    const Recording none = recordingOf(dir / "none.wav", test::simpleWav(1, 48000, 16, 48000));
    const Recording timed = recordingOf(dir / "timed.wav", withTimeReference(halfPastTen, 48000, 48000));
    Recording changed = timed;
    // Its start is now 10:30:01, one second after the file's own reference.
    changed.edits.setStart(halfPastTen + 48000, EditPosition{});

    const std::string format = "请输入 时:分:秒 或 时:分:秒.毫秒，例如 10:30:00.125。";
    const std::string range = "时间参考超出 64 位样本范围。";
    struct Case {
        const char* what;
        const Recording* recording;
        std::string draft;
        // The type held decides which check runs below, so a row's value has to be a string, a
        // monostate or exactly a std::uint64_t.
        std::variant<std::string, std::monostate, std::uint64_t> outcome;  // problem, unchanged, start
    };
    // A draft counts as unchanged when it gives the sample already in force, however it is
    // written. Without a reference nothing is in force, so 0 is a real start. Fractions are
    // rounded to the nearest sample: .123456789 × 48000 = 5925.93 becomes 5926. The last row works
    // out at 2^64 + 32 samples, and one millisecond less would still fit. An hour of 25 digits is
    // well formed, so it is reported as out of range and not as a format mistake.
    const Case cases[] = {
        {"the reference unchanged: no undo step", &timed, "10:30:00.000", std::monostate{}},
        {"the same instant written otherwise", &timed, " 10:30:00 ", std::monostate{}},
        {"another time", &timed, "10:30:01", std::uint64_t(halfPastTen + 48000)},
        {"without a reference even the unchanged text is a start", &none, "00:00:00.000", std::uint64_t(0)},
        {"the reference's own value over a changed start is kept as a start", &changed, "10:30:00.000", halfPastTen},
        {"the changed start unchanged", &changed, "10:30:01.000", std::monostate{}},
        {"1:2:3", &none, "1:2:3", std::uint64_t(3723ull * 48000)},
        {"100:00:00", &none, "100:00:00", std::uint64_t(360000ull * 48000)},
        {"a tenth", &none, "10:30:00.1", std::uint64_t(halfPastTen + 4800)},
        {"nine digits", &none, "10:30:00.123456789", std::uint64_t(halfPastTen + 5926)},
        {"minutes and seconds only", &none, "10:30", format},
        {"minute 60", &none, "10:60:00", format},
        {"second 60", &none, "10:30:60", format},
        {"an empty fraction", &none, "10:30:00.", format},
        {"ten fraction digits", &none, "10:30:00.1234567890", format},
        {"two points", &none, "10:30:00.1.2", format},
        {"a sign", &none, "-1:00:00", format},
        {"full-width digits", &none, "\uFF11\uFF10:\uFF13\uFF10:\uFF10\uFF10", format},
        {"Arabic-Indic digits", &none, "\u0661\u0660:\u0663\u0660:\u0660\u0660", format},
        {"a 25-digit hour", &none, "1234567890123456789012345:00:00", range},
        {"a time beyond 64 bits of samples", &none, "106751991167:18:02.326", range},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ClockApply outcome = clockApply(c.draft, ClockSource::of(*c.recording));
        if (const auto* problem = std::get_if<std::string>(&c.outcome)) {
            // Asserted before std::get, which would throw on another alternative and end the whole
            // test instead of this case.
            ASSERT_TRUE(std::holds_alternative<ClockApplyProblem>(outcome));
            EXPECT_EQ(std::get<ClockApplyProblem>(outcome).message, *problem);
        } else if (std::holds_alternative<std::monostate>(c.outcome)) {
            EXPECT_TRUE(std::holds_alternative<ClockApplyUnchanged>(outcome));
        } else {
            ASSERT_TRUE(std::holds_alternative<ClockApplyStart>(outcome));
            EXPECT_EQ(std::get<ClockApplyStart>(outcome).start, std::get<std::uint64_t>(c.outcome));
        }
    }
}

TEST(ClockRowTexts, StatusLine) {
    test::TempDir dir;
    // The file lasts 90 seconds, so a draft of 10:30:00 previews an end of 10:31:30, and 23:59:00
    // runs on to 24:00:30 without wrapping at midnight.
    const Recording timed = recordingOf(dir / "timed.wav", withTimeReference(halfPastTen, 48000, 48000 * 90));
    using K = ClockStatusLine::Kind;
    struct Case {
        std::optional<std::string> problem;
        std::string draft;
        ClockStatusLine line;
    };
    for (const Case& c : {Case{std::nullopt, "10:30:00.000", {K::preview, "结束  10:31:30.000"}},
                          Case{std::nullopt, "23:59:00", {K::preview, "结束  24:00:30.000"}},
                          Case{std::nullopt, "10:30", {K::hint, "时:分:秒.毫秒，例如 10:30:00.125"}},
                          Case{std::nullopt, "", {K::hint, "时:分:秒.毫秒，例如 10:30:00.125"}},
                          // A failure stays until the editor opens again, even over a corrected text.
                          Case{"请输入 时:分:秒 或 时:分:秒.毫秒，例如 10:30:00.125。", "10:30:00",
                               {K::problem, "请输入 时:分:秒 或 时:分:秒.毫秒，例如 10:30:00.125。"}}}) {
        // A stored problem comes first, then a preview if the draft can be read, and otherwise the
        // hint. An empty draft counts as unreadable and is not treated as 0.
        EXPECT_EQ(clockStatusLine(c.problem, c.draft, ClockSource::of(timed)), c.line) << c.draft;
    }
}

}  // namespace
}  // namespace quenvale
