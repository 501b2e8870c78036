#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "QuenvaleCore/support/Json.h"

namespace quenvale {

// One row of the UCS category catalogue: the identifier written into file names, the English and
// Chinese names of its category and subcategory, and free search words.
struct UCSCategory {
    std::string id;
    std::string category;
    std::string subcategory;
    std::string categoryZH;     // possibly empty
    std::string subcategoryZH;  // possibly empty
    std::string keywords;
    std::string keywordsZH;

    // "category / subcategory", each in Chinese where the row has it, else in English.
    std::string title() const;

    // The program's catalogue (UCSCatalogue::shared()): rows in file order, their identifiers as
    // stored, and the chooser's search.
    static const std::vector<UCSCategory>& all();
    static const std::unordered_set<std::string>& identifiers();
    static std::vector<UCSCategory> search(std::string_view query);

    // Canonical equivalence of all seven fields.
    bool operator==(const UCSCategory& other) const;
};

void to_json(Json& out, const UCSCategory& row);
void from_json(const Json& in, UCSCategory& row);

// A loaded catalogue. The program uses one, loaded once from the resource bundle at first use and
// never reloaded; tests build their own from fixture rows.
class UCSCatalogue {
public:
    UCSCatalogue() = default;
    explicit UCSCatalogue(std::vector<UCSCategory> rows);

    // A catalogue document (a JSON array of rows). Anything wrong with it, even in one row, gives the
    // empty catalogue: a partial list would offer categories at random.
    static UCSCatalogue decode(std::string_view document);
    // The file's catalogue; a file that is missing or cannot be read gives the empty catalogue.
    static UCSCatalogue load(const std::filesystem::path& file);

    // The catalogue file for a program in `executableDirectory`: in the installed bundle
    // (../share/quenvale/Quenvale_QuenvaleCore.bundle) when that bundle exists, else in the bundle
    // beside the program. None when neither bundle exists.
    static std::optional<std::filesystem::path> resourceFile(const std::filesystem::path& executableDirectory);

    // The program's catalogue, from resourceFile() of the running executable's folder.
    static const UCSCatalogue& shared();

    const std::vector<UCSCategory>& rows() const { return rows_; }
    bool empty() const { return rows_.empty(); }
    const std::unordered_set<std::string>& identifiers() const { return identifiers_; }

    // `id` is an identifier of the catalogue, compared exactly (case included).
    bool hasIdentifier(std::string_view id) const;
    // The identifiers lower-cased (composed), shared by every name parsed against this catalogue.
    const std::shared_ptr<const std::unordered_set<std::string>>& lowercasedIdentifiers() const {
        return lowercasedIdentifiers_;
    }

    // The rows that contain every white-space separated term of the query (ignoring case and
    // accents, under the current locale), those whose identifier begins with the whole query first,
    // each group in catalogue order. A blank query gives every row.
    std::vector<UCSCategory> search(std::string_view query) const;

private:
    std::vector<UCSCategory> rows_;
    std::unordered_set<std::string> identifiers_;
    std::unordered_set<std::string> composedIdentifiers_;
    std::shared_ptr<const std::unordered_set<std::string>> lowercasedIdentifiers_ =
        std::make_shared<const std::unordered_set<std::string>>();
};

}  // namespace quenvale

template <>
struct std::hash<quenvale::UCSCategory> {
    std::size_t operator()(const quenvale::UCSCategory& row) const noexcept;
};
