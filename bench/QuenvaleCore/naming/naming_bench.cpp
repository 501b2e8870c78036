// The category chooser's search over the shipped catalogue, timed per query, medians and ranges over
// 31 rounds. Each query is set against a reference run in the same process: the least a search of
// these rows must do per query. The reference folds every row's text once, before the first query
// (compatibility decomposition, which takes width apart; nonspacing marks dropped, which takes
// accents away; full case folding), and per query only splits the query at white space, folds each
// term the same way and looks for it in the folded rows. The search itself collates every row's text
// anew for each query; what the reference leaves out besides is printed with the figures: the
// locale's collation rules (contractions, ignorable characters, the primary weights) and the rule
// that a match never begins or ends inside a character's combining sequence.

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
#include "support/BenchSupport.h"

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

// Every row's text folded once, as the reference keeps it between queries.
std::vector<icu::UnicodeString> foldedRows(const std::vector<UCSCategory>& rows) {
    std::vector<icu::UnicodeString> out;
    for (const UCSCategory& row : rows)
        out.push_back(folded(row.id + ' ' + row.category + ' ' + row.subcategory + ' ' + row.categoryZH + ' ' +
                             row.subcategoryZH + ' ' + row.keywords + ' ' + row.keywordsZH));
    return out;
}

// The matching rows, copied as the search returns them.
std::vector<UCSCategory> reference(const std::vector<UCSCategory>& rows, const std::vector<icu::UnicodeString>& rowTexts,
                                   const std::string& query) {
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
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (std::all_of(terms.begin(), terms.end(), [&](const icu::UnicodeString& t) { return rowTexts[i].indexOf(t) >= 0; }))
            found.push_back(rows[i]);
    }
    return found;
}

// The milliseconds of each of `rounds` runs of `f`.
template <class F>
std::vector<double> millisRounds(int rounds, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        f();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return times;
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
    constexpr int rounds = 31;
    const auto foldStart = Clock::now();
    const std::vector<icu::UnicodeString> rowTexts = foldedRows(catalogue.rows());
    std::printf("catalogue: %zu rows, folded once for the reference in %.3f ms\n", catalogue.rows().size(),
                std::chrono::duration<double, std::milli>(Clock::now() - foldStart).count());
    std::printf("reference: the same terms and the same Unicode folding (width, accents, case) against the rows\n"
                "folded once; it skips the locale's collation rules and the match boundary checks of the search.\n"
                "medians (ranges) of %d rounds\n", rounds);
    double worst = 0;
    for (const char* locale : {"zh_CN", "en_US"}) {
        text::setCurrentLocale(locale);
        catalogue.search("warm-up");
        std::printf("\nlocale %s\n%-16s %8s %22s %22s %18s %10s\n", locale, "query", "results", "ms/query", "reference ms",
                    "ratio", "ref. rows");
        for (const std::string& query : queries) {
            std::size_t results = 0, referenceResults = 0;
            const std::vector<double> ms = millisRounds(rounds, [&] { results = catalogue.search(query).size(); });
            const std::vector<double> ref =
                millisRounds(rounds, [&] { referenceResults = reference(catalogue.rows(), rowTexts, query).size(); });
            worst = std::max(worst, test::median(ms));
            std::printf("%-16s %8zu %22s %22s %18s %10zu\n", ("\"" + query + "\"").c_str(), results,
                        test::spreadText(ms).c_str(), test::spreadText(ref).c_str(),
                        test::spreadText(test::ratios(ms, ref), 1, 1).c_str(), referenceResults);
        }
    }
    std::printf("\nslowest query: %.3f ms, median (target: 5 ms)\n", worst);
    return 0;
}
