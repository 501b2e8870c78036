// The category chooser's search over the shipped catalogue, timed per query. Each query is set against
// a reference run in the same process that does the same Unicode folding: the query split at white
// space, every row's text and every term folded with ICU (compatibility decomposition, which takes
// width apart; nonspacing marks dropped, which takes accents away; full case folding), and each
// folded term looked for in the folded row. What the reference skips is printed with the figures:
// the locale's collation rules (contractions, ignorable characters, the primary weights) and the
// rule that a match never begins or ends inside a character's combining sequence.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "QuenvaleCore/naming/UCSCategory.h"
#include "QuenvaleCore/support/Text.h"

using namespace quenvale;

namespace {

using Clock = std::chrono::steady_clock;

// Width, accents and case folded away, as the search's primary strength ignores them.
icu::UnicodeString folded(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    icu::UnicodeString decomposed = nfkd->normalize(icu::UnicodeString::fromUTF8(text), status);
    icu::UnicodeString out;
    for (std::int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) out.append(c);
        i += U16_LENGTH(c);
    }
    return out.foldCase();
}

// The matching rows, copied as the search returns them.
std::vector<UCSCategory> reference(const std::vector<UCSCategory>& rows, const std::string& query) {
    std::vector<icu::UnicodeString> terms;
    std::string term;
    for (char32_t c : text::codePoints(query)) {
        if (text::isWhitespace(c)) {
            if (!term.empty()) terms.push_back(folded(term));
            term.clear();
        } else {
            term += text::fromCodePoints(std::u32string(1, c));
        }
    }
    if (!term.empty()) terms.push_back(folded(term));
    if (terms.empty()) return rows;
    std::vector<UCSCategory> found;
    for (const UCSCategory& row : rows) {
        const icu::UnicodeString rowText = folded(row.id + ' ' + row.category + ' ' + row.subcategory + ' ' +
                                                  row.categoryZH + ' ' + row.subcategoryZH + ' ' + row.keywords + ' ' +
                                                  row.keywordsZH);
        if (std::all_of(terms.begin(), terms.end(), [&](const icu::UnicodeString& t) { return rowText.indexOf(t) >= 0; }))
            found.push_back(row);
    }
    return found;
}

// The median of `rounds` timings of `f`, in milliseconds.
template <class F>
double medianMillis(int rounds, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + rounds / 2, times.end());
    return times[static_cast<std::size_t>(rounds / 2)];
}

}  // namespace

int main() {
    const UCSCatalogue& catalogue = UCSCatalogue::shared();
    if (catalogue.empty()) {
        std::fprintf(stderr, "naming_bench: the catalogue bundle is not next to this program\n");
        return 1;
    }
    const std::vector<std::string> queries{"fol", "FOLY", "door wood", "e", "zzzz", "rain roof", "quinceañera",
                                           "门", "森林 ambience", "  "};
    std::printf("catalogue: %zu rows\n", catalogue.rows().size());
    std::printf("reference: the same terms and the same Unicode folding (width, accents, case) on every row's text;\n"
                "it skips the locale's collation rules and the match boundary checks of the search\n");
    double worst = 0;
    for (const char* locale : {"zh_CN", "en_US"}) {
        text::setCurrentLocale(locale);
        catalogue.search("warm-up");
        std::printf("\nlocale %s\n%-16s %8s %10s %12s %8s %10s\n", locale, "query", "results", "ms/query",
                    "reference ms", "ratio", "ref. rows");
        for (const std::string& query : queries) {
            std::size_t results = 0, referenceResults = 0;
            const double ms = medianMillis(31, [&] { results = catalogue.search(query).size(); });
            const double ref = medianMillis(31, [&] { referenceResults = reference(catalogue.rows(), query).size(); });
            worst = std::max(worst, ms);
            std::printf("%-16s %8zu %10.3f %12.3f %8.1f %10zu\n", ("\"" + query + "\"").c_str(), results, ms, ref,
                        ms / ref, referenceResults);
        }
    }
    std::printf("\nslowest query: %.3f ms (target: 5 ms)\n", worst);
    return 0;
}
