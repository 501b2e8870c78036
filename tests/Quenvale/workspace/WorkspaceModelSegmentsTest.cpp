/*
 * Checks how the text typed for a segment length and a short tail becomes a number, and how that
 * number becomes a segment plan. checkLengthTexts holds parseLengthText against the C library's
 * own reading, and checkSegmentRule sends texts, unit, mode and recording through a WorkspaceModel
 * and compares the plan as a short string made by outline. Both run a second time under a German
 * process locale, where a reading that followed the locale would come out differently. Later tests
 * compare list pointers as well as contents, which tells a plan the model kept from one it made
 * again.
 */
#include "Quenvale/workspace/LengthText.h"
#include "Quenvale/workspace/WorkspaceModel.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <string>
#include <vector>

#include <locale.h>

#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/ProcessLocale.h"
#include "support/Recordings.h"
#include "support/platform/FakePlatform.h"
#include "support/platform/WorkspaceModelAccess.h"

namespace quenvale {
namespace {

using test::FakePlatform;
using test::ProcessLocale;
using test::WorkspaceModelAccess;

// The three refusals differ by the step that failed. A text that is not one number gives the
// missing message even if something was typed ("5 min"), a number that was read but cannot be used
// ("inf", "-5") gives the invalid one, and a usable length that cuts the recording into more than
// 100,000 segments gives the last.
constexpr const char* missingMessage = "请输入分段时长和短尾秒数。";
constexpr const char* invalidMessage = "请输入有效的分段时长和短尾阈值。";
constexpr const char* tooManyMessage = "单条录音会产生超过 100,000 段。请增大分段时长。";

// The text as the C library reads it in the "C" locale, every character consumed: the reading the
// parse must give without strtod and whatever the process locale is.
std::optional<double> cLibraryReading(const std::string& text) {
    // Made once and passed to strtod_l as an argument, so the reference reading stays put while a
    // test changes the process locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    // With an empty text strtod_l consumes nothing and leaves end at the start, which is also the
    // text's end, so the check below would accept it as 0.
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, c);
    // Measured against size() rather than the first NUL, so a two-character "5\0" would be refused
    // after one character. The same check refuses "1.5.0", where reading stops early, and "+",
    // where it never starts.
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

// Plain == is too weak here: it calls -0 and 0 equal, and a NaN unequal to itself. Two absent
// readings agree, two NaNs agree if their signs do, and a NaN's payload is ignored.
bool sameReading(const std::optional<double>& a, const std::optional<double>& b) {
    if (!a || !b) return !a && !b;
    if (std::isnan(*a) || std::isnan(*b)) return std::isnan(*a) && std::isnan(*b) && std::signbit(*a) == std::signbit(*b);
    return *a == *b && std::signbit(*a) == std::signbit(*b);
}

void checkLengthTexts() {
    // Spellings the C library's reading accepts and refuses, at the edges where std::from_chars
    // reads otherwise (a "+", the "0x" prefix, the words, numbers beyond a double).
    const std::vector<std::string> spellings = {
        "5", "+5", "-5", "00005", "5e0", "5E+0", "5e-1", "1.", ".5", "-.5", "+.5e1",
        ".", "+", "-", "+-5", "-+5", "++5", "e5", "5e", "5e+", "5ee1", "1.5.0", "5x", "1_000", "0b101",
        "0x10", "0X1p4", "0x1.8p1", "0x.8", "0x1.", "-0x1p1", "+0x1p1", "0x1P-2",
        "0x", "0x.", "0xp1", "0x1p", "0xg", "0x-1", "0x+1", "0xinf", "0x0x1", "x10",
        "inf", "INF", "-inf", "+Infinity", "iNfInItY", "infinit", "infinityx", "in",
        "nan", "NaN", "-nan", "+nan", "nan()", "nan(abc_1)", "nan(", "nan(a b)", "nanx",
        "1e400", "-1e400", "1e-400", "-1e-400", "4e-320", "1000e-330", "0.0001e310", "0x1p5000", "0x1p-5000",
        "1e99999999999999999999999", "-1e-99999999999999999999999", "1.7976931348623157e308", "1.7976931348623159e308",
        "2.4703282292062328e-324", "2.4703282292062327e-324", "0x1p-1075", "0x1.8p-1075", "0x1.fffffffffffff8p1023", "0.000000000000000000000000000001e-300",
        "123456789012345678901234567890", "0", "-0", "0e0", "0x0p0",
        "1" + std::string(400, '0'), "1" + std::string(400, '0') + "e-100", "0." + std::string(400, '0') + "1",
        "0." + std::string(400, '0') + "1e500", "0x" + std::string(300, 'f'), "0x0." + std::string(300, '0') + "1",
    };
    // The long strings pull digit count and magnitude apart: a 1 with 400 zeros and "e-100" is
    // 1e300 and fits a double, while the same digits alone overflow to infinity. Around the
    // smallest double, 2^-1074, "0x1p-1075" is exactly half of it and rounds to the even neighbour
    // 0, while "0x1.8p-1075" rounds up to it. Overflow and underflow count as readings, not
    // refusals.
    for (const std::string& s : spellings) {
        EXPECT_TRUE(sameReading(parseLengthText(s), cLibraryReading(s)))
            << "\"" << s << "\": " << parseLengthText(s).value_or(-12345) << " vs "
            << cLibraryReading(s).value_or(-12345);
    }

    // What the user types around the number.
    const std::vector<std::pair<std::string, std::optional<double>>> typed = {
        {" 2,5 ", 2.5},         {"\n\t5\r\n", 5.0},         {"\u30005\u3000", 5.0}, {"\u00A05", 5.0},
        {"1,5", 1.5},           {"1,000", 1.0},             {",5", 0.5},            {"5,", 5.0},
        {"1,5,0", std::nullopt}, {"1,,5", std::nullopt},    {"2 5", std::nullopt},  {"５", std::nullopt},
        {"5分", std::nullopt},   {"5 min", std::nullopt},   {"", std::nullopt},     {" \n ", std::nullopt},
        {std::string("5\0", 2), std::nullopt},
    };
    // One comma is a decimal mark and not a thousands separator, so "1,000" is 1 and "1,5,0" is
    // refused. Space is dropped around the number, including the ideographic and no-break spaces,
    // but not inside it, and full-width digits are not read.
    for (const auto& [text, value] : typed) {
        EXPECT_TRUE(sameReading(parseLengthText(text), value)) << "\"" << text << "\"";
    }
}

// A recording of 1,000 s at 1,000 Hz; the plan reads nothing but its length and rate.
WaveFile longRecording(std::uint64_t frames = 1'000'000, std::uint32_t rate = 1000) {
    // At 1,000 Hz a frame lasts a millisecond, so plans can be checked by hand: 5 minutes are
    // 300,000 frames.
    return test::describedRecording("/recordings/take.wav", 1, rate, 16, frames);
}

Segment segment(std::int64_t index, std::uint64_t lower, std::uint64_t upper) {
    return Segment{index, FrameRange{lower, upper}, std::nullopt, FrameRange{lower, upper}};
}

// "count: first … last", or the message thrown.
std::string outline(const WorkspaceModel& model, const Recording& recording) {
    try {
        const auto list = model.segments(recording);
        // front() and back() need at least one element. A list of one prints its range twice, as
        // in "1: 0-1000000 … 0-1000000".
        if (list->empty()) return "0";
        auto range = [](const Segment& s) { return std::to_string(s.frames.lower) + "-" + std::to_string(s.frames.upper); };
        return std::to_string(list->size()) + ": " + range(list->front()) + " … " + range(list->back());
    } catch (const QuenvaleError& error) {
        return error.message;
    }
}

void checkSegmentRule() {
    struct Case {
        std::string target;
        DurationUnit unit;
        std::string tail;
        RecordingMode mode;
        bool manual;
        std::string expected;
    };
    const auto minutes = DurationUnit::minutes, seconds = DurationUnit::seconds;
    const auto split = RecordingMode::split, whole = RecordingMode::renameOnly;
    // For "5" minutes and tail "10", three full segments reach 900,000 and the remaining 100 s
    // exceed the tail, which makes 4. With tail "100000" those 100 s count as short and join the
    // segment before, giving 3 with the last at 600000-1000000. "0,01" seconds is 10 frames and
    // lands exactly on the 100,000 limit, which is still allowed; "0,001" would make a million. A
    // tail of 0 is valid, a length of 0 is not.
    const std::vector<Case> cases = {
        {"5", minutes, "10", split, false, "4: 0-300000 … 900000-1000000"},
        {" 2,5 ", minutes, "3", split, false, "7: 0-150000 … 900000-1000000"},
        {"+5", minutes, "10", split, false, "4: 0-300000 … 900000-1000000"},
        {"5e0", minutes, "10", split, false, "4: 0-300000 … 900000-1000000"},
        {"0x1p2", minutes, "10", split, false, "5: 0-240000 … 960000-1000000"},
        {"1,000", minutes, "10", split, false, "17: 0-60000 … 960000-1000000"},
        {"150", seconds, "3", split, false, "7: 0-150000 … 900000-1000000"},
        {"300", seconds, "100000", split, false, "3: 0-300000 … 600000-1000000"},
        {"5", minutes, "1e-400", split, false, "4: 0-300000 … 900000-1000000"},
        {"0,01", seconds, "0", split, false, "100000: 0-10 … 999990-1000000"},
        {"1,5,0", minutes, "10", split, false, missingMessage},
        {"５", minutes, "10", split, false, missingMessage},
        {"", minutes, "10", split, false, missingMessage},
        {"5 min", minutes, "10", split, false, missingMessage},
        {"5分钟", minutes, "10", split, false, missingMessage},
        {"5", minutes, "", split, false, missingMessage},
        {"5", minutes, "十", split, false, missingMessage},
        {"inf", minutes, "10", split, false, invalidMessage},
        {"nan", minutes, "10", split, false, invalidMessage},
        {"1e400", minutes, "10", split, false, invalidMessage},
        {"-5", minutes, "10", split, false, invalidMessage},
        {"0", seconds, "10", split, false, invalidMessage},
        {"5", minutes, "-1", split, false, invalidMessage},
        {"5", minutes, "inf", split, false, invalidMessage},
        {"0,001", seconds, "0", split, false, tooManyMessage},
        {"", minutes, "", whole, false, "1: 0-1000000 … 0-1000000"},
        {"abc", seconds, "inf", whole, false, "1: 0-1000000 … 0-1000000"},
        {"abc", minutes, "", split, true, "2: 100-500 … 600-900"},
        {"5", minutes, "10", whole, true, "1: 0-1000000 … 0-1000000"},
    };
    FakePlatform fake;
    WorkspaceModel model(fake.defaults, fake.platform());
    const WaveFile wave = longRecording();
    // Both recordings describe the same file, and one model serves all rows, so a plan remembered
    // by file alone would turn up in the wrong row. In split mode the edited one ignores the
    // texts, and in renameOnly mode its manual list is ignored too.
    Recording plain = test::importedRecording(wave);
    Recording edited = test::importedRecording(wave);
    edited.edits = RecordingEdits(std::vector<Segment>{segment(0, 100, 500), segment(1, 600, 900)}, std::nullopt, wave);
    for (const Case& c : cases) {
        model.setTarget(c.target);
        model.setTargetUnit(c.unit);
        model.setTail(c.tail);
        Recording& recording = c.manual ? edited : plain;
        recording.mode = c.mode;
        EXPECT_EQ(outline(model, recording), c.expected)
            << "\"" << c.target << "\" " << rawValue(c.unit) << ", tail \"" << c.tail << "\", " << rawValue(c.mode)
            << (c.manual ? ", manual list" : "");
    }
}

TEST(LengthText, ReadsOneNumberAsTheCLibraryDoesInTheCLocale) { checkLengthTexts(); }

TEST(WorkspaceModelSegments, TheSegmentRule) { checkSegmentRule(); }

TEST(WorkspaceModelSegments, TheSameUnderAGermanProcessLocale) {
    ProcessLocale german("de_DE.UTF-8");
    // Without the installed locale the two strtod checks below would fail for a reason that has
    // nothing to do with the parser, so the test is skipped.
    if (!german.active()) GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed (scripts/install-deps.sh makes it)";
    // The locale is really in force: the C library now reads the German decimal comma, and stops
    // at a full stop.
    char* end = nullptr;
    EXPECT_EQ(std::strtod("2,5", &end), 2.5);
    EXPECT_EQ(std::strtod("2.5", &end), 2.0);
    // The expected values do not move with the locale: the tables are constants, and
    // cLibraryReading names its locale explicitly.
    checkLengthTexts();
    checkSegmentRule();
}

TEST(WorkspaceModelSegments, APlanIsMadeOnceWhileNothingItDependsOnChanges) {
    FakePlatform fake;
    WorkspaceModel model(fake.defaults, fake.platform());
    const WaveFile wave = longRecording();
    const Recording recording = test::importedRecording(wave);
    WorkspaceModelAccess::append(model, {recording});

    // Equal contents would not show that the plan was reused, so the pointers are compared.
    const auto first = model.segments(recording);
    EXPECT_EQ(model.segments(recording).get(), first.get()) << "asked again";
    EXPECT_EQ(model.segments(model.recordings()[0]).get(), first.get()) << "a copy of the same recording";
    EXPECT_EQ(model.automaticSegments(recording, RecordingMode::split).get(), first.get());

    // change acts on the model's texts, recording supplies what the plan is then asked for; a row
    // normally uses one and leaves the other idle.
    struct Change {
        const char* what;
        std::function<void()> change;
        std::function<Recording()> recording;
        std::string expected;
    };
    const auto same = [&] { return recording; };
    // The rows build on each other. After the second, the length stays at 2.5 s, or 2,500 frames,
    // hence 400 segments. The two tail rows give the same outline on purpose: a changed text must
    // lead to a new list even when the result is equal. At 2,000 Hz the same 2.5 s are 5,000
    // frames, hence 200.
    const std::vector<Change> changes = {
        {"the target", [&] { model.setTarget("2,5"); }, same, "7: 0-150000 … 900000-1000000"},
        {"the unit", [&] { model.setTargetUnit(DurationUnit::seconds); }, same, "400: 0-2500 … 997500-1000000"},
        {"the tail", [&] { model.setTail("0,5"); }, same, "400: 0-2500 … 997500-1000000"},
        {"the tail again", [&] { model.setTail("0,05"); }, same, "400: 0-2500 … 997500-1000000"},
        {"the mode",
         [] {},
         [&] {
             Recording r = recording;
             r.mode = RecordingMode::renameOnly;
             return r;
         },
         "1: 0-1000000 … 0-1000000"},
        {"the length",
         [] {},
         [&] {
             Recording r = test::importedRecording(longRecording(999'990));
             return r;
         },
         "400: 0-2500 … 997500-999990"},
        {"the rate",
         [] {},
         [&] {
             Recording r = test::importedRecording(longRecording(1'000'000, 2000));
             return r;
         },
         "200: 0-5000 … 995000-1000000"},
    };
    // Holding the old list keeps its memory in use, so a new list cannot land on the same address
    // and pass for the old one.
    auto previous = first;
    for (const Change& c : changes) {
        c.change();
        const Recording r = c.recording();
        const auto list = model.segments(r);
        EXPECT_NE(list.get(), previous.get()) << c.what;
        EXPECT_EQ(outline(model, r), c.expected) << c.what;
        EXPECT_EQ(model.segments(r).get(), list.get()) << c.what << ", asked again";
        previous = list;
    }

    // A plan that cannot be made is refused every time, and the first valid text plans again.
    model.setTarget("");
    EXPECT_EQ(outline(model, recording), missingMessage);
    EXPECT_EQ(outline(model, recording), missingMessage);
    // All three settings are put back, since the rows above left them at seconds and a tail of
    // 0.05.
    model.setTarget("5");
    model.setTargetUnit(DurationUnit::minutes);
    model.setTail("10");
    EXPECT_EQ(outline(model, recording), "4: 0-300000 … 900000-1000000");
}

TEST(WorkspaceModelSegments, AManualListIsTheRecordingsOwnWhateverTheTexts) {
    FakePlatform fake;
    WorkspaceModel model(fake.defaults, fake.platform());
    const WaveFile wave = longRecording();
    Recording recording = test::importedRecording(wave);
    recording.edits = RecordingEdits(std::vector<Segment>{segment(0, 0, 400'000), segment(1, 400'000, 1'000'000)},
                                     std::nullopt, wave);
    WorkspaceModelAccess::append(model, {recording});

    const auto first = model.segments(model.recordings()[0]);
    EXPECT_EQ(*first, *recording.edits.manualSegments());
    model.setTarget("");  // not read
    EXPECT_EQ(*model.segments(model.recordings()[0]), *first);

    // Cuts the second segment at frame 700,000, so 400000-1000000 becomes 400000-700000 and
    // 700000-1000000.
    WorkspaceModelAccess::updateRecording(model, wave.url, [&](Recording& r) {
        (void)r.edits.apply(ClipCommand::split, first, EditPosition{1, 700'000, RecordingMode::split},
                            wave.format.sampleRate);
    });
    EXPECT_EQ(outline(model, model.recordings()[0]), "3: 0-400000 … 700000-1000000");
    // The local recording is a copy the model never edits, so it still holds the two original
    // segments to compare with.
    EXPECT_EQ(*first, *recording.edits.manualSegments()) << "a list handed out earlier never changes under its holder";

    // Back to the automatic plan: the texts count again.
    WorkspaceModelAccess::updateRecording(model, wave.url, [&](Recording& r) {
        r.edits.resetSegments(EditPosition{0, 0, RecordingMode::split});
    });
    EXPECT_EQ(outline(model, model.recordings()[0]), missingMessage);
}

TEST(WorkspaceModelSegments, MemosGoWithTheirRecordings) {
    FakePlatform fake;
    WorkspaceModel model(fake.defaults, fake.platform());
    std::vector<Recording> loaded;
    for (int i = 0; i < 3; ++i) {
        WaveFile wave = longRecording();
        wave.url = "/recordings/take" + std::to_string(i) + ".wav";
        loaded.push_back(test::importedRecording(wave));
    }
    WorkspaceModelAccess::append(model, loaded);
    // Called for its side effect: asking for a plan is what creates the memo counted next.
    for (const Recording& r : model.recordings()) model.segments(r);
    EXPECT_EQ(WorkspaceModelAccess::segmentMemos(model), 3u);
    model.remove("/recordings/take1.wav");
    EXPECT_EQ(WorkspaceModelAccess::segmentMemos(model), 2u);

    // Plans of files that are not loaded (a workspace being written, say) do not pile up.
    for (int i = 0; i < 1000; ++i) {
        WaveFile wave = longRecording();
        wave.url = "/elsewhere/" + std::to_string(i) + ".wav";
        model.segments(test::importedRecording(wave));
    }
    // Two recordings are loaded here, so at most 19 memos may remain after 1,000 foreign plans.
    EXPECT_LE(WorkspaceModelAccess::segmentMemos(model), model.recordings().size() + 17);
    // Taken before another hundred foreign plans, enough to push older memos out; a plan made
    // again would have a different pointer while this one is held.
    const auto kept = model.segments(model.recordings()[0]);
    for (int i = 0; i < 100; ++i) {
        WaveFile wave = longRecording();
        wave.url = "/elsewhere/more" + std::to_string(i) + ".wav";
        model.segments(test::importedRecording(wave));
    }
    EXPECT_EQ(model.segments(model.recordings()[0]).get(), kept.get()) << "a loaded recording keeps its plan";
}

}  // namespace
}  // namespace quenvale
