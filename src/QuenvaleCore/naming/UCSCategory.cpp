/*
 * Loads the UCS category table from a JSON resource near the executable and searches it. shared()
 * finds the bundle, reads it once and serves the static functions of UCSCategory. A missing or
 * undecodable resource yields an empty catalogue instead of an error, so callers have to cope with
 * having no rows. Identifiers are indexed in Unicode composed form, and equality and hashing of
 * rows follow the same canonical rule.
 */
#include "QuenvaleCore/naming/UCSCategory.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "QuenvaleCore/support/Text.h"

namespace quenvale {

namespace {

constexpr const char* bundleName = "Quenvale_QuenvaleCore.bundle";
constexpr const char* resourceName = "ucs-categories.json";

bool isDirectory(const std::filesystem::path& path) {
    // The error_code overload makes a missing or unreadable path count as "no directory" where the
    // other would throw.
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

std::filesystem::path executableDirectory() {
    std::error_code ec;
    // Linux keeps a link to the running program here. If it can't be read, the empty path tells
    // shared() to give up.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

}  // namespace

std::string UCSCategory::title() const {
    // Each half falls back on its own: an empty categoryZH with category "AIR" and subcategoryZH
    // "风" gives "AIR / 风".
    return (categoryZH.empty() ? category : categoryZH) + " / " + (subcategoryZH.empty() ? subcategory : subcategoryZH);
}

const std::vector<UCSCategory>& UCSCategory::all() { return UCSCatalogue::shared().rows(); }

const std::unordered_set<std::string>& UCSCategory::identifiers() { return UCSCatalogue::shared().identifiers(); }

std::vector<UCSCategory> UCSCategory::search(std::string_view query) { return UCSCatalogue::shared().search(query); }

bool UCSCategory::operator==(const UCSCategory& o) const {
    return text::canonicallyEqual(id, o.id) && text::canonicallyEqual(category, o.category) &&
           text::canonicallyEqual(subcategory, o.subcategory) && text::canonicallyEqual(categoryZH, o.categoryZH) &&
           text::canonicallyEqual(subcategoryZH, o.subcategoryZH) && text::canonicallyEqual(keywords, o.keywords) &&
           text::canonicallyEqual(keywordsZH, o.keywordsZH);
}

void to_json(Json& out, const UCSCategory& row) {
    out = Json::object();
    out["id"] = row.id;
    out["category"] = row.category;
    out["subcategory"] = row.subcategory;
    out["categoryZH"] = row.categoryZH;
    out["subcategoryZH"] = row.subcategoryZH;
    out["keywords"] = row.keywords;
    out["keywordsZH"] = row.keywordsZH;
}

void from_json(const Json& in, UCSCategory& row) {
    json::object(in, "category row");
    row = UCSCategory{json::requireString(in, "id"),          json::requireString(in, "category"),
                      json::requireString(in, "subcategory"), json::requireString(in, "categoryZH"),
                      json::requireString(in, "subcategoryZH"), json::requireString(in, "keywords"),
                      json::requireString(in, "keywordsZH")};
}

UCSCatalogue::UCSCatalogue(std::vector<UCSCategory> rows) : rows_(std::move(rows)) {
    auto lowercased = std::make_shared<std::unordered_set<std::string>>();
    for (const UCSCategory& row : rows_) {
        identifiers_.insert(row.id);
        composedIdentifiers_.insert(text::composed(row.id));
        // Lower-cased first and composed second, the same order search() uses for its prefix. The
        // set is filled before it is handed to the member.
        lowercased->insert(text::composed(text::lowercased(row.id)));
    }
    lowercasedIdentifiers_ = std::move(lowercased);
}

UCSCatalogue UCSCatalogue::decode(std::string_view document) {
    try {
        const Json parsed = json::parse(document);
        json::array(parsed, "catalogue");
        std::vector<UCSCategory> rows;
        rows.reserve(parsed.size());
        for (const Json& element : parsed) rows.push_back(element.get<UCSCategory>());
        return UCSCatalogue(std::move(rows));
    } catch (const DecodingError&) {
        // Decoding is all or nothing: a single malformed row empties the whole catalogue, so no
        // partial table is served.
        return {};
    }
}

UCSCatalogue UCSCatalogue::load(const std::filesystem::path& file) {
    std::error_code ec;
    // Only a regular file: a FIFO or device in its place would block or never end.
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string document((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal here; only a real read error discards the text.
    if (in.bad()) return {};
    return decode(document);
}

std::optional<std::filesystem::path> UCSCatalogue::resourceFile(const std::filesystem::path& directory) {
    // The installed layout wins over a bundle beside the program. For /opt/q/bin the first
    // candidate is /opt/q/share/quenvale plus the bundle name. The first directory that exists
    // decides, even if the JSON file is absent from it; load() then returns an empty catalogue.
    for (const std::filesystem::path& bundle :
         {directory / ".." / "share" / "quenvale" / bundleName, directory / bundleName}) {
        if (isDirectory(bundle)) return (bundle / resourceName).lexically_normal();
    }
    return std::nullopt;
}

const UCSCatalogue& UCSCatalogue::shared() {
    // Initialised on the first call, once even with several threads. An empty result is kept too,
    // so a resource that appears later is not picked up until the program restarts.
    static const UCSCatalogue catalogue = [] {
        const std::filesystem::path directory = executableDirectory();
        if (directory.empty()) return UCSCatalogue();
        const auto file = resourceFile(directory);
        return file ? load(*file) : UCSCatalogue();
    }();
    return catalogue;
}

bool UCSCatalogue::hasIdentifier(std::string_view id) const {
    // Composition is evened out but case is not: the identifier has to match in upper and lower
    // case.
    return composedIdentifiers_.contains(text::composed(id));
}

std::vector<UCSCategory> UCSCatalogue::search(std::string_view query) const {
    std::vector<std::string> terms;
    std::u32string term;
    for (char32_t c : text::codePoints(query)) {
        // Runs of whitespace produce no empty terms, because a term is stored only when it has
        // characters.
        if (text::isWhitespace(c)) {
            if (!term.empty()) terms.push_back(text::fromCodePoints(term));
            term.clear();
        } else {
            term.push_back(c);
        }
    }
    if (!term.empty()) terms.push_back(text::fromCodePoints(term));
    // A blank query lists everything in catalogue order.
    if (terms.empty()) return rows_;

    const text::StandardSearch search(terms);
    // The prefix is the whole trimmed query, not its first term. "amb f" can therefore match a row
    // through its two terms, yet an id "AMBForest" doesn't start with it and the row goes to the
    // second group.
    const std::string prefix = text::composed(text::lowercased(text::trimmed(query)));
    std::vector<UCSCategory> leading, others;
    std::string rowText;
    for (const UCSCategory& row : rows_) {
        rowText.clear();
        for (const std::string* field : {&row.id, &row.category, &row.subcategory, &row.categoryZH,
                                         &row.subcategoryZH, &row.keywords, &row.keywordsZH}) {
            // The space keeps the end of one field and the start of the next from reading as one
            // word. Joining the fields lets the terms of a query match in different ones.
            if (field != &row.id) rowText += ' ';
            rowText += *field;
        }
        if (!search.allFoundIn(rowText)) continue;
        if (text::composed(text::lowercased(row.id)).starts_with(prefix))
            leading.push_back(row);
        else
            others.push_back(row);
    }
    // Rows whose id starts with the query come first; within both groups the catalogue order is
    // kept.
    leading.insert(leading.end(), std::make_move_iterator(others.begin()), std::make_move_iterator(others.end()));
    return leading;
}

}  // namespace quenvale

std::size_t std::hash<quenvale::UCSCategory>::operator()(const quenvale::UCSCategory& row) const noexcept {
    // Has to agree with operator==, which treats canonically equal ids as equal, so the id is
    // composed before hashing. Rows that share an id but differ elsewhere collide and are told
    // apart by operator==.
    return std::hash<std::string>{}(quenvale::text::composed(row.id));
}
