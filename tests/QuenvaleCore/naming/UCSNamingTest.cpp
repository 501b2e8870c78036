/*
 * Checks how UCSNaming turns its text fields, a source path, a segment index and a segment count
 * into an output file name, and how a naming is compared and stored as JSON. The expected names
 * share one layout: category, sound name, creator, source and user data, joined by underscores,
 * with the segment number at the end. The helpers start from a known category and call fileName
 * with the test catalogue, because an unknown category is refused before the length is checked.
 * Other tests call the static parts directly: the number, the extension and the file name rule.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "QuenvaleCore/naming/UCSNaming.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/NamingFixtures.h"
#include "support/ThrownMessage.h"

using namespace quenvale;

namespace {

// The stem TAKE0001 fills empty sound-name and source blocks, and the upper-case extension shows
// that its letter case is carried over to the output.
const std::filesystem::path take = "/rec/TAKE0001.WAV";
const std::string cjk = "\xE6\xA3\xAE";  // 森, three bytes

// Segments are 100 frames long and lie end to end, so index 3 covers 300 up to 400. The index must
// not be negative, since it is cast to an unsigned frame number.
Segment segmentAt(std::int64_t index) {
    Segment s;
    s.index = index;
    s.frames = {static_cast<std::uint64_t>(index) * 100, static_cast<std::uint64_t>(index) * 100 + 100};
    s.namingRange = s.frames;
    return s;
}

// Only the category is set, so a block that differs from the stem-filled default comes from a
// field that the test itself adds.
UCSNaming door() {
    UCSNaming n;
    n.categoryID = "DOORWood";
    return n;
}

std::string nameOf(const UCSNaming& naming, const std::filesystem::path& source, std::int64_t count,
                   std::int64_t index = 0) {
    return naming.fileName(source, segmentAt(index), count, test::namingCatalogue());
}

// Takes the same path as nameOf, so refusals are tested through fileName with the same catalogue
// as the names that succeed.
std::string messageOf(const UCSNaming& naming, const std::filesystem::path& source) {
    return test::thrownMessage([&] { nameOf(naming, source, 1); });
}

// Shows the full layout. The user category follows the category after a hyphen, the vendor
// category precedes the sound name with one, and a missing creator leaves an empty block, hence
// the double underscore. Index 1 of 3 gives 02 as a block of its own, while with user data the
// number joins that block after a blank: take_2 becomes "take 2", and index 0 of 12 makes it "take
// 2 01".
TEST(UCSNaming, WorkedExamples) {
    struct Case {
        UCSNaming naming;
        std::int64_t count, index;
        std::string name;
    };
    UCSNaming slam = door();
    slam.fxName = "Slam hard";
    slam.creatorID = "AB";
    slam.sourceID = "Lib";
    UCSNaming slamTake = slam;
    slamTake.userData = "take_2";
    UCSNaming squeak = door();
    squeak.userCategory = "hall-way";
    squeak.vendorCategory = "Kit";
    squeak.fxName = "Squeak";
    const std::vector<Case> cases{
        {door(), 1, 0, "DOORWood_TAKE0001__TAKE0001.WAV"},
        {slam, 3, 1, "DOORWood_Slam hard_AB_Lib_02.WAV"},
        {slamTake, 12, 0, "DOORWood_Slam hard_AB_Lib_take 2 01.WAV"},
        {squeak, 1, 0, "DOORWood-hall way_Kit-Squeak__TAKE0001.WAV"},
    };
    for (const Case& c : cases) EXPECT_EQ(nameOf(c.naming, take, c.count, c.index), c.name);
}

// Each field is cleaned into its block: separators become one blank, ends lose blanks and dots, and
// the hyphen is a separator only in the first two blocks.
TEST(UCSNaming, FieldCleaningPerField) {
    // The enumerators index the target array in the loop below, so both must keep the same order.
    enum Field { fx, user, vendor, creator, source, data };
    struct Case {
        Field field;
        std::string text;
        std::string name;
    };
    // Blanks at both ends, a run of blanks inside and an underscore in one text: the ends must go,
    // and the run and the underscore must each become one blank.
    const std::string twoBlanks = "  door  slam_hard  ";
    const std::vector<Case> cases{
        {fx, twoBlanks, "DOORWood_door slam hard__TAKE0001.WAV"},
        {creator, twoBlanks, "DOORWood_TAKE0001_door slam hard_TAKE0001.WAV"},
        {fx, "Door-Slam", "DOORWood_Door Slam__TAKE0001.WAV"},
        {user, "Door-Slam", "DOORWood-Door Slam_TAKE0001__TAKE0001.WAV"},
        {vendor, "Door-Slam", "DOORWood_Door Slam-TAKE0001__TAKE0001.WAV"},
        {creator, "Door-Slam", "DOORWood_TAKE0001_Door-Slam_TAKE0001.WAV"},
        {source, "Door-Slam", "DOORWood_TAKE0001__Door-Slam.WAV"},
        {data, "Door-Slam", "DOORWood_TAKE0001__TAKE0001_Door-Slam.WAV"},
        {fx, "...take.", "DOORWood_take__TAKE0001.WAV"},
        {fx, "v1.2", "DOORWood_v1.2__TAKE0001.WAV"},
        // Only separators, blanks and dots: the block is empty and the stem stands in where it can.
        {fx, "_ . -", "DOORWood_TAKE0001__TAKE0001.WAV"},
        {source, "_ . ", "DOORWood_TAKE0001__TAKE0001.WAV"},
        {creator, "_ . -", "DOORWood_TAKE0001_-_TAKE0001.WAV"},
        {data, " ._. ", "DOORWood_TAKE0001__TAKE0001.WAV"},
        {user, "-_-", "DOORWood_TAKE0001__TAKE0001.WAV"},
        // Control, format and path characters split like a blank.
        {fx, "a\tb\nc\xE2\x80\x8B" "d/e", "DOORWood_a b c d e__TAKE0001.WAV"},
        {fx, "a<b>c:d\"e\\f|g?h*i", "DOORWood_a b c d e f g h i__TAKE0001.WAV"},
        {creator, "J\xE3\x80\x80" "D\xC2\xA0" "X\xC2\xAD" "Y", "DOORWood_TAKE0001_J D X Y_TAKE0001.WAV"},
        {data, "\xEF\xBB\xBFtake\xE2\x80\x8E" "2", "DOORWood_TAKE0001__TAKE0001_take 2.WAV"},
        // Decomposed text is written composed.
        {fx, "Cafe\xCC\x81", "DOORWood_Caf\xC3\xA9__TAKE0001.WAV"},
        // Composed before it is split: the combining slash stays with its "<" as "≮".
        {fx, "a<\xCC\xB8" "b", "DOORWood_a\xE2\x89\xAE" "b__TAKE0001.WAV"},
        {fx, "a\xE2\x89\xAE" "b", "DOORWood_a\xE2\x89\xAE" "b__TAKE0001.WAV"},
    };
    for (const Case& c : cases) {
        // A fresh naming per case keeps the text of one field from leaking into the next case.
        UCSNaming n = door();
        std::string* target[] = {&n.fxName, &n.userCategory, &n.vendorCategory, &n.creatorID, &n.sourceID, &n.userData};
        *target[c.field] = c.text;
        EXPECT_EQ(nameOf(n, take, 1), c.name) << "field " << c.field << ": " << c.text;
    }
}

// Covers which blocks survive when fields and stem are empty. A stem of underscores cleans to
// nothing, so user data x gives DOORWood, three empty blocks and x, which makes four underscores
// in a row; without user data the trailing empty blocks go and DOORWood_ remains. With a count of
// 1 no number is written, whatever the index, as the case with index 5 shows.
TEST(UCSNaming, BlocksAndNumbering) {
    struct Case {
        std::filesystem::path source;
        UCSNaming naming;
        std::int64_t count, index;
        std::string name;
    };
    // Lets a table row set an extra field on its own copy of the basic naming without a named
    // variable.
    auto with = [](auto change) {
        UCSNaming n = door();
        change(n);
        return n;
    };
    const std::vector<Case> cases{
        // The stem stands in for FXName (hyphens become blanks) and for SourceID (hyphens kept).
        {"/rec/Take-One.wav", door(), 1, 0, "DOORWood_Take One__Take-One.wav"},
        {take, door(), 2, 0, "DOORWood_TAKE0001__TAKE0001_01.WAV"},
        {take, door(), 10, 9, "DOORWood_TAKE0001__TAKE0001_10.WAV"},
        {take, door(), 100, 9, "DOORWood_TAKE0001__TAKE0001_010.WAV"},
        {take, with([](UCSNaming& n) { n.userData = "wide"; }), 2, 1, "DOORWood_TAKE0001__TAKE0001_wide 02.WAV"},
        {take, with([](UCSNaming& n) { n.userData = "wide"; }), 1, 5, "DOORWood_TAKE0001__TAKE0001_wide.WAV"},
        // Trailing empty blocks go, but never the first two.
        {"/rec/___.wav", door(), 1, 0, "DOORWood_.wav"},
        {"/rec/_.wav", with([](UCSNaming& n) { n.creatorID = "AB"; }), 1, 0, "DOORWood__AB.wav"},
        {"/rec/_.wav", with([](UCSNaming& n) { n.userData = "x"; }), 1, 0, "DOORWood____x.wav"},
        {"/rec/...", door(), 1, 0, "DOORWood_.wav"},
        // A source without a usable extension gives .wav outputs.
        {"/rec/take", door(), 1, 0, "DOORWood_take__take.wav"},
        {"/rec/take.mp3", door(), 1, 0, "DOORWood_take__take.wav"},
        {"/rec/take.RF64", door(), 1, 0, "DOORWood_take__take.RF64"},
    };
    for (const Case& c : cases) EXPECT_EQ(nameOf(c.naming, c.source, c.count, c.index), c.name) << c.source;
}

// The number is the index plus one, padded with zeros to as many digits as the count has, but to
// at least two: index 9 of 100 gives 010, index 4 of 12 gives 05. An index past the count is not
// refused, so index 10 of 10 gives 11.
TEST(UCSNaming, SegmentNumber) {
    struct Case {
        std::int64_t index, count;
        std::string number;
    };
    // The largest index plus one is 2 to the 63rd, which does not fit a signed 64-bit integer, so
    // the sum needs an unsigned or wider type.
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    const std::vector<Case> cases{
        {0, 1, "01"},     {4, 12, "05"},   {9, 100, "010"},  {99, 100, "100"}, {1233, 5000, "1234"},
        {9, 10, "10"},    {10, 10, "11"},  {0, 1000, "0001"}, {max, max, "9223372036854775808"},
    };
    for (const Case& c : cases) EXPECT_EQ(UCSNaming::number(c.index, c.count), c.number) << c.index << "/" << c.count;
}

// The known audio extensions keep their letter case, and everything else becomes wav. Only the
// last extension counts, so a.wav.aif falls back to wav while a.aif.BWF keeps BWF. To
// std::filesystem a file called .wav is a bare stem without an extension.
TEST(UCSNaming, OutputExtension) {
    const std::vector<std::pair<std::filesystem::path, std::string>> cases{
        {"/rec/a.wav", "wav"},   {"/rec/a.WAV", "WAV"}, {"/rec/a.Bwf", "Bwf"}, {"/rec/a.wave", "wave"},
        {"/rec/a.RF64", "RF64"}, {"/rec/a.bw64", "bw64"}, {"/rec/a.mp3", "wav"}, {"/rec/a", "wav"},
        {"/rec/a.", "wav"},      {"/rec/.wav", "wav"},  {"/rec/a.wav.aif", "wav"}, {"/rec/a.aif.BWF", "BWF"},
    };
    for (const auto& [source, extension] : cases) EXPECT_EQ(UCSNaming::fileExtension(source), extension) << source;
}

// Refuses names that are empty, start with a dot, exceed 255 bytes, or contain control, format or
// path characters or malformed UTF-8. The limit counts bytes: 252 letters plus one three-byte
// character make 255 and pass, and one more letter fails. An ideographic space is accepted here,
// although field cleaning turns it into a blank.
TEST(UCSNaming, SafeNameRule) {
    struct Case {
        std::string name;
        bool safe;
    };
    std::vector<Case> cases{
        {"", false},       {".", false},      {"..", false},     {".hidden.wav", false}, {"a.wav", true},
        {"a b_c-d.wav", true}, {"\xE6\xA3\xAE\xE6\x9E\x97.wav", true}, {"a\xE3\x80\x80" "b", true},
        {std::string(255, 'a'), true}, {std::string(256, 'a'), false},
        {std::string(252, 'a') + cjk, true}, {std::string(253, 'a') + cjk, false},
        {"a\tb", false},   {"a\nb", false},   {"a\x7F", false},  {"a\xC2\x85", false},
        {"a\xC2\xAD" "b", false}, {"a\xE2\x80\x8B" "b", false}, {"a\xE2\x80\x8E" "b", false}, {"\xEF\xBB\xBF" "a", false},
        {"a\xFF" "b", false},
    };
    // The path character sits between two letters, so a refusal is due to the character and not to
    // its position.
    for (char c : std::string("<>:\"/\\|?*")) cases.push_back({std::string("a") + c + "b", false});
    for (const Case& c : cases) EXPECT_EQ(UCSNaming::isSafeFileName(c.name), c.safe) << c.name;
}

// 255 bytes of UTF-8 pass and 256 fail, also when a three-byte character is the one that crosses.
TEST(UCSNaming, ByteLimitOfBuiltName) {
    // "DOORWood_" + fx + "__TAKE0001.WAV": 23 bytes around the sound name.
    struct Case {
        std::string fx;
        bool fits;
    };
    // 77 characters of three bytes are 231 bytes, so one letter fills the 232 bytes left for the
    // sound name and two exceed them.
    std::string cjk77;
    for (int i = 0; i < 77; ++i) cjk77 += cjk;
    const std::vector<Case> cases{
        {std::string(232, 'a'), true},
        {std::string(233, 'a'), false},
        {std::string(229, 'a') + cjk, true},
        {std::string(230, 'a') + cjk, false},
        {cjk77 + "a", true},
        {cjk77 + "ab", false},
    };
    for (const Case& c : cases) {
        UCSNaming n = door();
        n.fxName = c.fx;
        if (c.fits) {
            // The exact size shows that nothing was cut off to make the name fit.
            EXPECT_EQ(nameOf(n, take, 1).size(), 255u) << c.fx.size();
        } else {
            EXPECT_EQ(messageOf(n, take), "文件名超过 255 字节，请缩短 UCS 字段。") << c.fx.size();
        }
    }
}

// The category has to match an identifier of the catalogue exactly: nothing is trimmed and letter
// case counts. hasCategory must agree with fileName, so that a caller can ask it first instead of
// catching the error.
TEST(UCSNaming, CategoryMustBeAnIdentifier) {
    const std::vector<std::string> refused{"", "doorwood", "DOORWOOD", "DOORMetal", " DOORWood"};
    for (const std::string& id : refused) {
        UCSNaming n;
        n.categoryID = id;
        EXPECT_EQ(messageOf(n, take), "请为「TAKE0001.WAV」选择 UCS 分类。") << id;
        EXPECT_FALSE(n.hasCategory(test::namingCatalogue())) << id;
    }
    EXPECT_TRUE(door().hasCategory(test::namingCatalogue()));
    // Without a catalogue no name can be built: the category check comes before anything else.
    UCSNaming overLong = door();
    // 300 letters would also break the length limit, so the message that appears shows which check
    // runs first.
    overLong.fxName = std::string(300, 'a');
    EXPECT_EQ(test::thrownMessage([&] { overLong.fileName(take, segmentAt(0), 1, UCSCatalogue()); }),
              "请为「TAKE0001.WAV」选择 UCS 分类。");
}

// Two spellings of é, one composed and one as e plus a combining accent, count as the same naming,
// while a difference in letter case does not. Equality has to agree with the built names, which
// are composed too; otherwise equal namings could lead to different files.
TEST(UCSNaming, EqualityIsCanonical) {
    UCSNaming composed = door(), decomposed = door(), otherCase = door();
    composed.fxName = "Caf\xC3\xA9";
    decomposed.fxName = "Cafe\xCC\x81";
    otherCase.fxName = "CAF\xC3\x89";
    EXPECT_EQ(composed, decomposed);
    EXPECT_NE(composed, otherCase);
    EXPECT_EQ(nameOf(composed, take, 1), nameOf(decomposed, take, 1));
    EXPECT_EQ(UCSNaming(), UCSNaming());
}

TEST(UCSNaming, StoredForm) {
    UCSNaming n;
    n.categoryID = "DOORWood";
    n.fxName = "Slam";
    n.creatorID = "AB";
    n.sourceID = "Lib";
    n.userCategory = "hall";
    n.vendorCategory = "Kit";
    n.userData = "take 2";
    const Json stored = n;
    EXPECT_EQ(stored, Json::parse(R"({"categoryID":"DOORWood","fxName":"Slam","creatorID":"AB","sourceID":"Lib",
        "userCategory":"hall","vendorCategory":"Kit","userData":"take 2"})"));
    EXPECT_EQ(stored.get<UCSNaming>(), n);

    // Unknown keys are ignored on reading, so an object with added keys still gives an equal
    // naming.
    Json extra = stored;
    extra["other"] = 5;
    EXPECT_EQ(extra.get<UCSNaming>(), n);
    // No key has a default: leaving one out fails, as do null, a number and an array in its place.
    // A writer therefore has to store unused fields as well.
    for (const char* key : {"categoryID", "fxName", "creatorID", "sourceID", "userCategory", "vendorCategory", "userData"}) {
        Json missing = stored;
        missing.erase(key);
        EXPECT_THROW(missing.get<UCSNaming>(), DecodingError) << key;
        for (const Json& bad : {Json(nullptr), Json(3), Json::array()}) {
            // Starting again from the full object makes the one bad value the only reason to fail.
            Json broken = stored;
            broken[key] = bad;
            EXPECT_THROW(broken.get<UCSNaming>(), DecodingError) << key << " " << bad.dump();
        }
    }
}

}  // namespace
