// The category chooser's search over the shipped catalogue, timed per query. Each query is set against
// a reference run in the same process: a plain ASCII case-folded substring scan of the same row texts,
// which is about the least any search can cost, so the ratio stays meaningful on a noisy machine.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "QuenvaleCore/naming/UCSCategory.h"
#include "QuenvaleCore/support/Text.h"

using namespace quenvale;

namespace {

using Clock = std::chrono::steady_clock;

std::string asciiLower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::size_t reference(const std::vector<UCSCategory>& rows, const std::string& query) {
    const std::string needle = asciiLower(query);
    std::size_t found = 0;
    std::string rowText;
    for (const UCSCategory& row : rows) {
        rowText = asciiLower(row.id + ' ' + row.category + ' ' + row.subcategory + ' ' + row.categoryZH + ' ' +
                             row.subcategoryZH + ' ' + row.keywords + ' ' + row.keywordsZH);
        found += rowText.find(needle) != std::string::npos;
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
    double worst = 0;
    for (const char* locale : {"zh_CN", "en_US"}) {
        text::setCurrentLocale(locale);
        catalogue.search("warm-up");
        std::printf("\nlocale %s\n%-16s %8s %10s %12s %8s\n", locale, "query", "results", "ms/query", "reference ms",
                    "ratio");
        for (const std::string& query : queries) {
            std::size_t results = 0, referenceResults = 0;
            const double ms = medianMillis(31, [&] { results = catalogue.search(query).size(); });
            const double ref = medianMillis(31, [&] { referenceResults = reference(catalogue.rows(), query); });
            worst = std::max(worst, ms);
            std::printf("%-16s %8zu %10.3f %12.3f %8.1f\n", ("\"" + query + "\"").c_str(), results, ms, ref, ms / ref);
            (void)referenceResults;
        }
    }
    std::printf("\nslowest query: %.3f ms (target: 5 ms)\n", worst);
    return 0;
}
