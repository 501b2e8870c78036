#pragma once

#include <string>
#include <vector>

#include "QuenvaleCore/naming/UCSCategory.h"

namespace quenvale::test {

// A catalogue row with empty names and keywords unless given.
UCSCategory categoryRow(std::string id, std::string keywords = {}, std::string keywordsZH = {});

// A small catalogue for naming tests: AMBForst (whose keywords mention foliage), DOORWood,
// FOLYCloth and a few more, in that order.
UCSCatalogue namingCatalogue();

// Pins the locale of comparisons and searches for one test and restores the earlier one after it.
class LocaleScope {
public:
    explicit LocaleScope(const std::string& localeID);
    ~LocaleScope();
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    std::string previous_;
};

}  // namespace quenvale::test
