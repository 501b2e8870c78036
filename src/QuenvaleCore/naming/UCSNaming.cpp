/*
 * Builds output file names for the segments of a recording and holds the rule that decides whether
 * a name may be used. fileName() checks the category, cleans the other fields, falls back on the
 * source's stem where the name or source field is empty, adds a segment number, joins the blocks
 * and lets isSafeFileName() judge the result. Cleaning and judging share one character test, so
 * both refuse the same characters. Comparison works on canonical equivalence, while the JSON
 * functions pass the fields on uncleaned.
 */
#include "QuenvaleCore/naming/UCSNaming.h"

#include <array>
#include <charconv>
#include <vector>

#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/Text.h"

namespace quenvale {

namespace {

// Path characters, the characters other systems refuse in names, and every control and format
// character (invisible ones included), none of which may reach a file name.
bool isUnsafeCharacter(char32_t c) {
    switch (c) {
        case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
            return true;
        default:
            return text::isControl(c) || text::isFormat(c);
    }
}

// One field's text as block text: it can never hold a block separator, a path character or stray
// white space. The field is composed first, so that canonically equal fields clean alike.
std::string clean(std::string_view field, bool reserveHyphen) {
    std::vector<std::u32string> pieces;
    std::u32string piece;
    for (char32_t c : text::codePoints(text::composed(field))) {
        // Each of these characters ends the current piece, and empty pieces are not kept, so a run
        // of them becomes one space: "_Rain/ hard_" gives "Rain hard".
        const bool separator =
            c == '_' || (reserveHyphen && c == '-') || isUnsafeCharacter(c) || text::isWhitespace(c);
        if (!separator) {
            piece.push_back(c);
        } else if (!piece.empty()) {
            pieces.push_back(std::move(piece));
            // A moved-from string has unspecified content, so it is cleared before the next piece
            // is collected.
            piece.clear();
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    std::u32string joined;
    for (const std::u32string& p : pieces) {
        if (!joined.empty()) joined.push_back(' ');
        joined += p;
    }
    // Dots go from the ends but stay inside: "..v1.2." gives "v1.2". A field of separators and
    // dots alone comes out empty, which fileName() treats as not filled in.
    std::size_t first = 0, last = joined.size();
    while (first < last && (joined[first] == ' ' || joined[first] == '.')) ++first;
    while (last > first && (joined[last - 1] == ' ' || joined[last - 1] == '.')) --last;
    return text::composed(text::fromCodePoints(std::u32string_view(joined).substr(first, last - first)));
}

std::string decimal(std::int64_t value) {
    // The longest 64-bit values take 20 characters, a minus sign included. to_chars writes no
    // terminator, so the string is built up to result.ptr.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string decimal(std::uint64_t value) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string chooseCategoryMessage(const std::string& fileName) { return "请为「" + fileName + "」选择 UCS 分类。"; }

bool UCSNaming::hasCategory(const UCSCatalogue& catalogue) const { return catalogue.hasIdentifier(categoryID); }

std::string UCSNaming::fileName(const std::filesystem::path& source, const Segment& segment, std::int64_t count,
                                const UCSCatalogue& catalogue) const {
    const std::string sourceName = source.filename().string();
    if (!catalogue.hasIdentifier(categoryID)) throw QuenvaleError(chooseCategoryMessage(sourceName));
    const std::string stem = text::splitFileName(sourceName).stem;

    // The CatID is composed but not cleaned, since it has just been matched against the catalogue.
    std::string first = text::composed(categoryID);
    // Fields of the first two blocks have their own hyphens turned into spaces, because a hyphen
    // separates fields there: "Sci-Fi" becomes "Sci Fi".
    if (const std::string user = clean(userCategory, true); !user.empty()) first += "-" + user;

    std::string name = clean(fxName, true);
    if (name.empty()) name = clean(stem, true);
    const std::string vendor = clean(vendorCategory, true);
    std::string second = vendor.empty() ? name : vendor + "-" + name;

    // Hyphens separate nothing in the last three blocks, so they are left in. An empty creator has
    // no fallback and stays an empty block, unlike the source below it.
    std::string creator = clean(creatorID, false);
    std::string sourceBlock = clean(sourceID, false);
    if (sourceBlock.empty()) sourceBlock = clean(stem, false);

    std::string last = clean(userData, false);
    // A lone segment gets no number. With the user data "night", the third of 12 segments gives
    // "night 03"; without user data the block is just "03".
    if (count >= 2) {
        const std::string n = number(segment.index, count);
        last = last.empty() ? n : last + " " + n;
    }

    // With the category "X", the name "Rain", no creator, the source "Lib" and the number "03",
    // the blocks join to "X_Rain__Lib_03".
    std::vector<std::string> blocks{std::move(first), std::move(second), std::move(creator), std::move(sourceBlock),
                                    std::move(last)};
    // Empty blocks before a filled one stay, so every field keeps its UCS position.
    while (blocks.size() > 2 && blocks.back().empty()) blocks.pop_back();
    std::string result;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0) result += '_';
        result += blocks[i];
    }
    result += "." + fileExtension(source);
    // The test comes after the extension is added, so that its bytes count towards the limit.
    if (!isSafeFileName(result)) throw QuenvaleError(ucsNameTooLongMessage);
    return result;
}

std::string UCSNaming::number(std::int64_t index, std::int64_t count) {
    // A count of 5 gives a width of 2, so index 0 becomes "01"; a count of 120 gives a width of 3,
    // so index 6 becomes "007".
    const std::size_t width = std::max<std::size_t>(decimal(count).size(), 2);
    // index + 1 in unsigned arithmetic where it is not negative, so the largest index cannot overflow.
    const std::string digits = index >= 0 ? decimal(static_cast<std::uint64_t>(index) + 1) : decimal(index + 1);
    // An index beyond the count can need more digits than the width. Returning here also keeps the
    // unsigned subtraction below from wrapping.
    if (digits.size() >= width) return digits;
    return std::string(width - digits.size(), '0') + digits;
}

std::string UCSNaming::fileExtension(const std::filesystem::path& source) {
    static constexpr std::array<std::string_view, 5> accepted{"wav", "wave", "bwf", "rf64", "bw64"};
    std::string extension = text::splitFileName(source.filename().string()).extension;
    const std::string lower = text::lowercased(extension);
    for (std::string_view candidate : accepted)
        if (lower == candidate) return extension;
    return "wav";
}

bool UCSNaming::isSafeFileName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.front() == '.') return false;
    // size() counts bytes, not characters: at three UTF-8 bytes each, as common Chinese characters
    // take, 85 characters fill the limit.
    if (name.size() > 255) return false;
    // Text that is not UTF-8 cannot be shown or compared as a name.
    if (!text::isValidUtf8(name)) return false;
    for (char32_t c : text::codePoints(name))
        if (isUnsafeCharacter(c)) return false;
    return true;
}

// Composed and decomposed spellings of the same text are equal here, so two equal objects can
// still write different bytes to JSON.
bool UCSNaming::operator==(const UCSNaming& o) const {
    return text::canonicallyEqual(categoryID, o.categoryID) && text::canonicallyEqual(fxName, o.fxName) &&
           text::canonicallyEqual(creatorID, o.creatorID) && text::canonicallyEqual(sourceID, o.sourceID) &&
           text::canonicallyEqual(userCategory, o.userCategory) &&
           text::canonicallyEqual(vendorCategory, o.vendorCategory) && text::canonicallyEqual(userData, o.userData);
}

void to_json(Json& out, const UCSNaming& naming) {
    out = Json::object();
    out["categoryID"] = naming.categoryID;
    out["fxName"] = naming.fxName;
    out["creatorID"] = naming.creatorID;
    out["sourceID"] = naming.sourceID;
    out["userCategory"] = naming.userCategory;
    out["vendorCategory"] = naming.vendorCategory;
    out["userData"] = naming.userData;
}

// Fields are assigned one after another, so when a later key throws, the earlier ones have already
// been replaced.
void from_json(const Json& in, UCSNaming& naming) {
    json::object(in, "naming fields");
    naming.categoryID = json::requireString(in, "categoryID");
    naming.fxName = json::requireString(in, "fxName");
    naming.creatorID = json::requireString(in, "creatorID");
    naming.sourceID = json::requireString(in, "sourceID");
    naming.userCategory = json::requireString(in, "userCategory");
    naming.vendorCategory = json::requireString(in, "vendorCategory");
    naming.userData = json::requireString(in, "userData");
}

}  // namespace quenvale
