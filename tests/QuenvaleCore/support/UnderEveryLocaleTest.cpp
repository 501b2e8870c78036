#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "QuenvaleCore/naming/NamingPresets.h"
#include "QuenvaleCore/naming/UCSCategory.h"
#include "QuenvaleCore/support/Text.h"
#include "support/ThrownMessage.h"

// The comparisons that ignore letter case give the same answers whatever locale the process runs
// in. CTest runs this suite once in each of C.UTF-8, POSIX, no locale at all, zh_CN, en_US and
// de_DE (QUENVALE_TEST_LOCALE names the one given); nothing here pins a locale.
namespace quenvale {
namespace {

// The process takes its locale from the environment, as the program's toolkit makes it do.
void takeTheEnvironmentsLocale() { std::setlocale(LC_ALL, ""); }

TEST(UnderEveryLocale, TheProcessRunsInTheLocaleItWasGiven) {
    const char* given = std::getenv("QUENVALE_TEST_LOCALE");
    if (!given) return;  // started outside the locale runs: whatever locale that is
    const char* lang = std::getenv("LANG");
    const char* all = std::getenv("LC_ALL");
    if (std::string(given) == "unset") {
        EXPECT_EQ(lang, nullptr);
        EXPECT_EQ(all, nullptr);
    } else {
        EXPECT_STREQ(lang, given);
        EXPECT_STREQ(all, given);
    }
}

TEST(UnderEveryLocale, TheCatalogueSearchIgnoresLetterCase) {
    takeTheEnvironmentsLocale();
    struct Case {
        const char* query;
        std::size_t rows;
    };
    const std::vector<Case> cases = {
        {"rain", 56}, {"RAIN", 56}, {"Rain", 56}, {" rAiN ", 56}, {"\xEF\xBD\x92\xEF\xBD\x81\xEF\xBD\x89\xEF\xBD\x8E", 56},
        {"door", 33}, {"DOOR", 33}, {"Door", 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(UCSCategory::search(c.query).size(), c.rows);
    }
    for (const char* query : {"ambforst", "AMBFORST", "AmbForst"}) {
        SCOPED_TRACE(query);
        const std::vector<UCSCategory> rows = UCSCategory::search(query);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front().id, "AMBForst");
    }
}

TEST(UnderEveryLocale, TheRenameFilterAndThePresetNamesIgnoreLetterCase) {
    takeTheEnvironmentsLocale();
    EXPECT_EQ(text::currentLocale(), text::interfaceLocale);
    struct Case {
        const char* text;
        const char* term;
        bool contained;
    };
    const std::vector<Case> cases = {
        {"RAINWood_Heavy Rain_ZHL_North.wav", "rainwood", true},
        {"RAINWood_Heavy Rain_ZHL_North.wav", "RainWood", true},
        {"rainwood_heavy rain_zhl_north.wav", "RAINWOOD", true},
        {"RAINWood_Heavy Rain_ZHL_North.wav", "rainforest", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " in " + c.text);
        EXPECT_EQ(text::localizedStandardContains(c.text, c.term), c.contained);
    }

    NamingPresetLibrary library;
    library.add("Rain", UCSNaming(), false, false);
    for (const char* same : {" rain ", "RAIN", "rAIN"}) {
        SCOPED_TRACE(same);
        EXPECT_EQ(test::thrownMessage([&] { library.add(same, UCSNaming(), false, false); }), "已有同名预设，请换一个名称。");
    }
    library.add("R\xC3\xA1in", UCSNaming(), false, false);  // an accent makes another name
    EXPECT_EQ(library.presets.size(), 2u);
}

}  // namespace
}  // namespace quenvale
