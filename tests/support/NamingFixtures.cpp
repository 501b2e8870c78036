/*
 * Supplies category rows, a small fixed catalogue and a temporary locale for naming tests. The
 * locale is shared state behind the text functions, so LocaleScope objects must end in the reverse
 * order of their creation to bring back the first one.
 */
#include "support/NamingFixtures.h"

#include "QuenvaleCore/support/Text.h"

namespace quenvale::test {

UCSCategory categoryRow(std::string id, std::string keywords, std::string keywordsZH) {
    UCSCategory row;
    row.id = std::move(id);
    row.keywords = std::move(keywords);
    row.keywordsZH = std::move(keywordsZH);
    return row;
}

UCSCatalogue namingCatalogue() {
    // "foliage" in the forest keywords and the FOLEY names share their first three letters, so a
    // search for "fol" can meet both.
    return UCSCatalogue({
        {"AMBForst", "AMBIENCE", "FOREST", "环境", "森林", "woods, foliage, jungle, rainforest", "树林、丛林"},
        {"DOORWood", "DOORS", "WOOD", "门", "木门", "cabinet, entry, gate, slam", "木门、柜门"},
        {"FOLYCloth", "FOLEY", "CLOTH", "拟音", "布料", "fabric, jacket, rustle", "衣服、布料"},
        {"FOLYFeet", "FOLEY", "FEET", "拟音", "脚步", "footsteps, shoes, walk", "脚步、走路"},
        {"RAINGen", "RAIN", "GENERAL", "雨", "一般", "drizzle, downpour, shower", "下雨、阵雨"},
        {"WATRSurf", "WATER", "SURF", "水", "海浪", "beach, breakers, ocean, waves", "海浪、沙滩"},
    });
}

// The earlier locale is saved in the initialiser, before the body replaces it.
LocaleScope::LocaleScope(const std::string& localeID) : previous_(text::currentLocale()) {
    text::setCurrentLocale(localeID);
}

// Runs also when a test leaves its scope through an exception.
LocaleScope::~LocaleScope() { text::setCurrentLocale(previous_); }

}  // namespace quenvale::test
