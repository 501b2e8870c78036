/*
 * Pins down how names typed for single segments are cleaned, stored, found and restored. `set`
 * trims and composes a typed name, gives it an extension based on the source file's and files it
 * under the segment's naming range. `customName`, `reset` and `resolved` then look it up by that
 * range, not by the segment's frames or index. `entries` hands the names out in range order, and
 * the constructor takes such a list back, accepting only ranges inside the recording and names
 * already in their final form. Refusals are recognised by their exact message.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "QuenvaleCore/naming/SegmentNames.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/NamingFixtures.h"
#include "support/ThrownMessage.h"

using namespace quenvale;

namespace {

// These texts are compared in full with what the code throws, so a change of wording there has to
// be made here as well.
const std::string invalidName = "请填写有效的文件名，包含扩展名最多 255 字节。";
const std::string badRange = "工作台中的单段命名范围有误。";
const std::string badForm = "工作台中的输出文件名有误。";

// The naming range starts out equal to the frames; a test that needs the two to differ overwrites
// `namingRange` afterwards.
Segment segment(std::uint64_t lower, std::uint64_t upper, std::int64_t index = 0) {
    Segment s;
    s.index = index;
    s.frames = {lower, upper};
    s.namingRange = {lower, upper};
    return s;
}

WaveFile recording(const std::filesystem::path& url, std::uint64_t frames) {
    WaveFile wave;
    wave.url = url;
    wave.frameCount = frames;
    return wave;
}

TEST(SegmentNames, TypedNames) {
    struct Case {
        std::filesystem::path source;
        std::string typed;
        std::optional<std::string> stored;  // none: refused
    };
    const std::filesystem::path upper = "/rec/TAKE.WAV";
    // The source's extension is dropped from the typed name once, whatever its case, and then
    // added in the source's own spelling: `Gate.wav.wav` loses one `.wav` and becomes
    // `Gate.wav.WAV`. A source without an extension, or with `.mp3`, gives `.wav` instead. The
    // limit is 255 bytes of UTF-8, not characters: 251 + 4 fits, and so does 248 + 3 + 4 with a
    // three-byte character, while one byte more is refused.
    const std::vector<Case> cases{
        {upper, "  Gate \t", "Gate.WAV"},
        {upper, "Gate.wav", "Gate.WAV"},
        {upper, "Gate.WAV", "Gate.WAV"},
        {upper, "Gate.Wav  ", "Gate.WAV"},
        {upper, "Gate.mp3", "Gate.mp3.WAV"},
        {upper, "Gate.wav.wav", "Gate.wav.WAV"},
        {upper, "DOORWood_Slam-hard_01", "DOORWood_Slam-hard_01.WAV"},
        {upper, "Cafe\xCC\x81", "Caf\xC3\xA9.WAV"},
        {"/rec/take", "Gate", "Gate.wav"},
        {"/rec/take.mp3", "Gate.mp3", "Gate.mp3.wav"},
        {"/rec/take.Bwf", "Gate.BWF", "Gate.Bwf"},
        {upper, std::string(251, 'g'), std::string(251, 'g') + ".WAV"},
        {upper, std::string(248, 'g') + "\xE6\xA3\xAE", std::string(248, 'g') + "\xE6\xA3\xAE.WAV"},
        {upper, std::string(252, 'g'), std::nullopt},
        {upper, std::string(249, 'g') + "\xE6\xA3\xAE", std::nullopt},
        {upper, ".WAV", std::nullopt},
        {upper, " .wav ", std::nullopt},
        {upper, "   ", std::nullopt},
        {upper, "", std::nullopt},
        {upper, ".hidden", std::nullopt},
        {upper, "a/b", std::nullopt},
        {upper, "a:b", std::nullopt},
        {upper, "a\xE2\x80\x8B" "b", std::nullopt},
    };
    for (const Case& c : cases) {
        SegmentNames names;
        const Segment s = segment(0, 10);
        if (c.stored) {
            names.set(c.typed, s, c.source);
            EXPECT_EQ(names.customName(s), c.stored) << c.typed;
        } else {
            // A refused name must leave nothing behind, so the lookup after the throw still finds
            // no name.
            EXPECT_EQ(test::thrownMessage([&] { names.set(c.typed, s, c.source); }), invalidName) << c.typed;
            EXPECT_EQ(names.customName(s), std::nullopt) << c.typed;
        }
    }
}

TEST(SegmentNames, NamesBelongToNamingRanges) {
    const std::filesystem::path source = "/rec/take.wav";
    SegmentNames names;
    names.set("Gate", segment(0, 50), source);
    names.set("Later", segment(100, 200), source);
    names.set("Gate 2", segment(0, 50), source);  // replaces
    // The refused `..` must not disturb the name already held for 0 to 50.
    EXPECT_EQ(test::thrownMessage([&] { names.set("..", segment(0, 50), source); }), invalidName);
    EXPECT_EQ(names.customName(segment(0, 50)), "Gate 2.wav");

    // Another segment with the same naming range (say after a split elsewhere) finds the name.
    Segment moved = segment(0, 30, 4);
    moved.namingRange = {0, 50};
    EXPECT_EQ(names.customName(moved), "Gate 2.wav");
    // Frames 0 to 30 are found above only through the naming range 0 to 50; as a naming range of
    // their own they have no name.
    EXPECT_EQ(names.customName(segment(0, 30)), std::nullopt);

    SegmentNames before = names;
    // Resetting a range that has no name is allowed and changes nothing.
    names.reset(segment(300, 400));
    EXPECT_EQ(names, before);
    // `moved` covers frames 0 to 30, yet this clears the name of 0 to 50, its naming range, and
    // leaves the one of 100 to 200.
    names.reset(moved);
    EXPECT_EQ(names.customName(segment(0, 50)), std::nullopt);
    EXPECT_EQ(names.customName(segment(100, 200)), "Later.wav");
}

TEST(SegmentNames, EntriesAreOrderedByRange) {
    const std::filesystem::path source = "/rec/take.wav";
    SegmentNames names;
    // Added in descending order. The entries come back sorted by lower bound and then by upper, so
    // 0 to 20 stands before 0 to 50.
    names.set("c", segment(100, 200), source);
    names.set("b", segment(0, 50), source);
    names.set("a", segment(0, 20), source);
    const std::vector<SegmentNames::Entry> expected{{{0, 20}, "a.wav"}, {{0, 50}, "b.wav"}, {{100, 200}, "c.wav"}};
    EXPECT_EQ(names.entries(), expected);
    // The last range ends at 200, equal to the frame count, which still lies inside the recording.
    EXPECT_EQ(SegmentNames(names.entries(), recording(source, 200)), names);
}

TEST(SegmentNames, RestoringChecksEveryEntry) {
    struct Case {
        std::filesystem::path url;
        std::vector<SegmentNames::Entry> entries;
        std::string message;  // empty: accepted
    };
    const std::filesystem::path lower = "/rec/take.wav";
    // A range must not be empty, must end no later than frame 1000 and may occur once; ranges that
    // merely overlap are accepted. The range is checked before the name, so the repeated 0 to 10
    // with the name `/` reports the range. `badForm` means a usable name that `set` would have
    // stored differently, such as `Gate` for `Gate.wav`.
    const std::vector<Case> cases{
        {lower, {{{0, 1000}, "Gate.wav"}}, ""},
        {lower, {{{10, 10}, "Gate.wav"}}, badRange},
        {lower, {{{0, 0}, "Gate.wav"}}, badRange},
        {lower, {{{0, 1001}, "Gate.wav"}}, badRange},
        {lower, {{{0, 10}, "A.wav"}, {{0, 10}, "B.wav"}}, badRange},
        {lower, {{{0, 10}, "A.wav"}, {{0, 10}, "/"}}, badRange},
        {lower, {{{0, 10}, "a/b.wav"}}, invalidName},
        {lower, {{{0, 10}, ".wav"}}, invalidName},
        // Saved names must be in their final form.
        {lower, {{{0, 10}, "Gate.WAV"}}, badForm},
        {"/rec/take.WAV", {{{0, 10}, "Gate.wav"}}, badForm},
        {lower, {{{0, 10}, "Gate"}}, badForm},
        {lower, {{{0, 10}, " Gate.wav"}}, badForm},
        {lower, {{{0, 10}, "Gate.mp3"}}, badForm},
        // A saved name canonically equal to its final form is the same name.
        {lower, {{{0, 10}, "Cafe\xCC\x81.wav"}}, ""},
        {lower, {{{0, 10}, "A.wav"}, {{5, 10}, "B.wav"}, {{0, 5}, "C.wav"}}, ""},
        {lower, {{{0, 10}, "A.wav"}, {{20, 30}, "B.WAV"}}, badForm},
    };
    for (const Case& c : cases) {
        const WaveFile wave = recording(c.url, 1000);
        if (c.message.empty()) {
            const SegmentNames names(c.entries, wave);
            EXPECT_EQ(names.entries().size(), c.entries.size());
        } else {
            // Where a list has two entries, the bad one is the last, so a good first entry must
            // not end the check. The label therefore uses the last name.
            EXPECT_EQ(test::thrownMessage([&] { SegmentNames(c.entries, wave); }), c.message) << c.entries.back().name;
        }
    }
    // The decomposed spelling is accepted but held composed, so later lookups return the same
    // bytes as for a typed name.
    const SegmentNames restored({{{0, 10}, "Cafe\xCC\x81.wav"}}, recording(lower, 1000));
    EXPECT_EQ(restored.customName(segment(0, 10)), "Caf\xC3\xA9.wav");
}

TEST(SegmentNames, ResolvedName) {
    const std::filesystem::path source = "/rec/TAKE0001.WAV";
    const UCSCatalogue catalogue = test::namingCatalogue();
    UCSNaming naming;
    naming.categoryID = "DOORWood";
    naming.fxName = "Slam";
    SegmentNames names;
    names.set("Custom", segment(100, 200), source);

    // This range has no custom name, so one is built from the fields. The creator is empty, hence
    // the double underscore; the source's stem takes the place after it, and index 0 becomes 01.
    EXPECT_EQ(names.resolved(segment(0, 100, 0), 2, source, naming, catalogue), "DOORWood_Slam__TAKE0001_01.WAV");
    EXPECT_EQ(names.resolved(segment(100, 200, 1), 2, source, naming, catalogue), "Custom.WAV");

    // A custom name stands even when the fields could not build one.
    UCSNaming noCategory;
    EXPECT_EQ(names.resolved(segment(100, 200, 1), 2, source, noCategory, catalogue), "Custom.WAV");
    EXPECT_EQ(test::thrownMessage([&] { names.resolved(segment(0, 100, 0), 2, source, noCategory, catalogue); }),
              "请为「TAKE0001.WAV」选择 UCS 分类。");
}

TEST(SegmentNames, EntryStoredForm) {
    const SegmentNames::Entry entry{{20, 90}, "Gate.wav"};
    const Json stored = entry;
    EXPECT_EQ(stored, Json::parse(R"({"frames":[20,90],"name":"Gate.wav"})"));
    EXPECT_EQ(stored.get<SegmentNames::Entry>(), entry);
    // Surplus data is ignored on reading: the third number in `frames` and the unknown key `x`.
    EXPECT_EQ(Json::parse(R"({"frames":[20,90,7],"name":"Gate.wav","x":1})").get<SegmentNames::Entry>(), entry);
    // Both keys are required, with two non-negative bounds in ascending order and a string as the
    // name. Whether the range fits a recording cannot be told from the JSON alone; the constructor
    // checks that.
    for (const char* bad : {R"({"frames":[90,20],"name":"Gate.wav"})", R"({"frames":[20],"name":"Gate.wav"})",
                            R"({"frames":[20,90]})", R"({"name":"Gate.wav"})", R"({"frames":[20,90],"name":3})",
                            R"({"frames":[-1,90],"name":"Gate.wav"})", R"([])"}) {
        EXPECT_THROW(Json::parse(bad).get<SegmentNames::Entry>(), DecodingError) << bad;
    }
}

}  // namespace
