/*
 * Checks how a category catalogue is decoded from JSON, titled, searched and found on disk. The
 * earlier tests work on hand-written rows, a fixture catalogue or files in a temporary folder,
 * while the last one goes through the static calls to the shared catalogue and pins its size,
 * order and spelling. A catalogue that can't be read comes back empty rather than as an error, so
 * the tests tell success from failure by the rows.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "QuenvaleCore/naming/UCSCategory.h"
#include "QuenvaleCore/support/Text.h"
#include "support/NamingFixtures.h"
#include "support/TempDir.h"

using namespace quenvale;
using test::categoryRow;

namespace {

// Keeps the order of the rows, so comparing with a list of ids checks ranking as well as
// membership.
std::vector<std::string> ids(const std::vector<UCSCategory>& rows) {
    std::vector<std::string> out;
    for (const UCSCategory& row : rows) out.push_back(row.id);
    return out;
}

// The second row has blank Chinese names and an additional key with an array value, and both must
// decode. The first test patches and cuts this text, so the fragments it looks for have to stay
// spelled as they are here.
const std::string fixtureDocument = R"([
  {"id":"AMBForst","category":"AMBIENCE","subcategory":"FOREST","categoryZH":"环境","subcategoryZH":"森林",
   "keywords":"woods","keywordsZH":"树林"},
  {"id":"DOORWood","category":"DOORS","subcategory":"WOOD","categoryZH":"","subcategoryZH":"",
   "keywords":"gate","keywordsZH":"","extra":[1,2]}
])";

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(UCSCategory, DecodingIsAllOrNothing) {
    const UCSCatalogue good = UCSCatalogue::decode(fixtureDocument);
    EXPECT_EQ(ids(good.rows()), (std::vector<std::string>{"AMBForst", "DOORWood"}));
    EXPECT_EQ(good.rows()[0], (UCSCategory{"AMBForst", "AMBIENCE", "FOREST", "环境", "森林", "woods", "树林"}));

    // Changes the first occurrence only. If a fragment is no longer in the fixture, find returns
    // npos and replace throws std::out_of_range, so a stale pattern fails the test instead of
    // passing an unbroken document.
    auto replaced = [](const std::string& from, const std::string& to) {
        std::string d = fixtureDocument;
        d.replace(d.find(from), from.size(), to);
        return d;
    };
    // Cutting three characters removes the second row's closing brace, the newline and the final
    // bracket but leaves the first row whole. An empty result there shows that complete rows
    // aren't salvaged from a damaged document.
    const std::vector<std::string> broken{
        replaced(R"("keywordsZH":"树林")", R"("other":"树林")"),
        replaced(R"("keywords":"gate")", R"("keywords":null)"),
        replaced(R"("categoryZH":"环境")", R"("categoryZH":3)"),
        replaced(R"("id":"DOORWood")", R"("id":["DOORWood"])"),
        R"({"rows":[]})",
        "[{}]",
        "[1]",
        "not json",
        fixtureDocument.substr(0, fixtureDocument.size() - 3),
        "",
        "[\"\xFF\"]",
    };
    for (const std::string& document : broken) EXPECT_TRUE(UCSCatalogue::decode(document).empty()) << document;
    // A valid document without rows gives the same empty catalogue as a rejected one, so empty()
    // alone can't tell the two apart.
    EXPECT_TRUE(UCSCatalogue::decode("[]").empty());
}

TEST(UCSCategory, Title) {
    struct Case {
        UCSCategory row;
        std::string title;
    };
    // Each half falls back by itself: a blank Chinese name gives way to the English one for that
    // half only, so "" with "木门" becomes "DOORS / 木门".
    const std::vector<Case> cases{
        {{"AMBForst", "AMBIENCE", "FOREST", "环境", "森林", "", ""}, "环境 / 森林"},
        {{"DOORWood", "DOORS", "WOOD", "", "", "", ""}, "DOORS / WOOD"},
        {{"DOORWood", "DOORS", "WOOD", "", "木门", "", ""}, "DOORS / 木门"},
        {{"DOORWood", "DOORS", "WOOD", "门", "", "", ""}, "门 / WOOD"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.row.title(), c.title);
}

TEST(UCSCategory, IdentifiersCompareExactly) {
    const UCSCatalogue catalogue = test::namingCatalogue();
    EXPECT_TRUE(catalogue.identifiers().contains("FOLYCloth"));
    EXPECT_TRUE(catalogue.hasIdentifier("FOLYCloth"));
    // Wrong case, a trailing space, an empty string and a bare prefix must all miss, in the set
    // and in the direct lookup alike.
    for (const char* other : {"folycloth", "FOLYCLOTH", "FOLYCloth ", "", "FOLY"}) {
        EXPECT_FALSE(catalogue.identifiers().contains(other)) << other;
        EXPECT_FALSE(catalogue.hasIdentifier(other)) << other;
    }
    EXPECT_TRUE(catalogue.lowercasedIdentifiers()->contains("folycloth"));
    EXPECT_TRUE(UCSCatalogue().identifiers().empty());
}

TEST(UCSCategory, Search) {
    const UCSCatalogue catalogue = test::namingCatalogue();
    const std::vector<std::string> all = ids(catalogue.rows());
    struct Case {
        std::string query;
        std::vector<std::string> result;
    };
    // Matching ignores case, accents and surrounding whitespace, and the ideographic space (bytes
    // E3 80 80) separates words like a plain one. "wood" shows where the ranking stops: DOORWood
    // contains the query but doesn't begin with it, so it isn't moved ahead of AMBForst.
    const std::vector<Case> cases{
        // Identifiers that begin with the query come first; AMBForst matches through "foliage".
        {"fol", {"FOLYCloth", "FOLYFeet", "AMBForst"}},
        {"FOL", {"FOLYCloth", "FOLYFeet", "AMBForst"}},
        {"  fol\n", {"FOLYCloth", "FOLYFeet", "AMBForst"}},
        {"Fóley", {"FOLYCloth", "FOLYFeet"}},
        {"wood", {"AMBForst", "DOORWood"}},
        // Several words filter by all of them and keep catalogue order.
        {"foley cloth", {"FOLYCloth"}},
        {"cloth foley", {"FOLYCloth"}},
        {"door\xE3\x80\x80gate", {"DOORWood"}},
        {"foley nothing", {}},
        {"布料", {"FOLYCloth"}},
        {"海浪 water", {"WATRSurf"}},
        {"rain", {"RAINGen", "AMBForst"}},
        {"zzz", {}},
        {"", all},
        {"   ", all},
        {"\t\xE3\x80\x80\n", all},
    };
    for (const Case& c : cases) EXPECT_EQ(ids(catalogue.search(c.query)), c.result) << c.query;
    EXPECT_TRUE(UCSCatalogue().search("fol").empty());
}

// The same folder is looked up again after each change on disk, so the steps must keep their
// order: no bundle, then one beside the program, then an installed one that takes over.
TEST(UCSCategory, ResourceLookupOrder) {
    test::TempDir dir;
    const std::filesystem::path bin = dir / "bin";
    const std::filesystem::path installed = dir / "share" / "quenvale" / "Quenvale_QuenvaleCore.bundle";
    const std::filesystem::path beside = bin / "Quenvale_QuenvaleCore.bundle";
    std::filesystem::create_directories(bin);
    EXPECT_EQ(UCSCatalogue::resourceFile(bin), std::nullopt);

    std::filesystem::create_directories(beside);
    test::writeFile(beside / "ucs-categories.json", bytesOf(fixtureDocument));
    EXPECT_EQ(UCSCatalogue::resourceFile(bin), beside / "ucs-categories.json");
    EXPECT_EQ(UCSCatalogue::load(*UCSCatalogue::resourceFile(bin)).rows().size(), 2u);

    // The installed bundle wins as soon as it exists, even without the file: then there is no catalogue.
    std::filesystem::create_directories(installed);
    // Paths compare by their text, not by the file they reach, so the expected path is normalised
    // too.
    EXPECT_EQ(UCSCatalogue::resourceFile(bin), (installed / "ucs-categories.json").lexically_normal());
    // The bundle beside the program still holds two readable rows at this point, so an empty
    // result proves that there is no fallback to it.
    EXPECT_TRUE(UCSCatalogue::load(*UCSCatalogue::resourceFile(bin)).empty());
    test::writeFile(installed / "ucs-categories.json", bytesOf(R"([{"id":"X","category":"","subcategory":"",
        "categoryZH":"","subcategoryZH":"","keywords":"","keywordsZH":""}])"));
    EXPECT_EQ(ids(UCSCatalogue::load(*UCSCatalogue::resourceFile(bin)).rows()), std::vector<std::string>{"X"});

    // A bundle path that is a file is no bundle.
    test::TempDir other;
    std::filesystem::create_directories(other / "bin");
    test::writeFile(other / "bin" / "Quenvale_QuenvaleCore.bundle", bytesOf("x"));
    EXPECT_EQ(UCSCatalogue::resourceFile(other / "bin"), std::nullopt);
    // A folder where the file should be reads as no catalogue.
    std::filesystem::create_directories(other / "folder.json");
    EXPECT_TRUE(UCSCatalogue::load(other / "folder.json").empty());
    EXPECT_TRUE(UCSCatalogue::load(other / "missing.json").empty());
}

// Both ICU calls report into one status, and an error counts as not normalised, so the expectation
// fails instead of passing unchecked.
bool isNFC(const std::string& s) {
    UErrorCode status = U_ZERO_ERROR;
    const bool normalized = icu::Normalizer2::getNFCInstance(status)->isNormalized(icu::UnicodeString::fromUTF8(s), status);
    return U_SUCCESS(status) && normalized;
}

// The catalogue the program ships, found the way the program finds it (next to this test binary).
TEST(UCSCategory, ShippedCatalogue) {
    const std::vector<UCSCategory>& rows = UCSCategory::all();
    // Must stop the test on a mismatch, because rows.front() below is undefined for an empty
    // vector.
    ASSERT_EQ(rows.size(), 753u);
    // Comparing addresses shows that both calls hand out the same vector and not two equal copies.
    EXPECT_EQ(&rows, &UCSCatalogue::shared().rows());
    EXPECT_EQ(UCSCategory::identifiers().size(), 753u);
    // The set drops repeats, so 753 entries at the end mean that no two ids differ only in case.
    std::set<std::string> lowered;
    for (const UCSCategory& row : rows) {
        lowered.insert(text::lowercased(row.id));
        for (const std::string* field : {&row.id, &row.category, &row.subcategory, &row.categoryZH,
                                         &row.subcategoryZH, &row.keywords, &row.keywordsZH})
            EXPECT_TRUE(isNFC(*field)) << row.id;
        EXPECT_FALSE(row.categoryZH.empty()) << row.id;
        EXPECT_EQ(row.id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
                  std::string::npos);
    }
    EXPECT_EQ(lowered.size(), 753u);
    for (const char* id : {"AMBForst", "DOORWood", "AIRBlow", "FOLYClth"})
        EXPECT_TRUE(UCSCategory::identifiers().contains(id)) << id;
    // The fixture catalogue used above has FOLYCloth, the shipped one FOLYClth, so the two can't
    // be mistaken for each other.
    EXPECT_FALSE(UCSCategory::identifiers().contains("FOLYCloth"));
    EXPECT_EQ(rows.front().id, "AIRBlow");
    EXPECT_EQ(rows.front().title(), "气体 / 吹气");

    const std::vector<UCSCategory> doors = UCSCategory::search("doorw");
    ASSERT_FALSE(doors.empty());
    EXPECT_EQ(doors.front().id, "DOORWood");
    EXPECT_EQ(UCSCategory::search("").size(), 753u);
    // The repaired keywords are found as written.
    EXPECT_FALSE(UCSCategory::search("quincea\xC3\xB1" "era").empty());
}

}  // namespace
