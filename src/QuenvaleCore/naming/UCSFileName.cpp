/*
 * Takes the name of an existing file apart into fields, holds pending edits beside the parsed
 * values, and puts a new name together from both. The constructor splits the stem at underscores
 * and keeps the raw blocks; value() looks among the edits first and the parsed values second, and
 * set() fills or withdraws edits. proposedName() starts from the raw blocks and rewrites those
 * whose fields were edited, and validatedName() checks the fields, builds the name and then checks
 * the whole. The table at the top ties each field to its stored text, title and UCS code, and the
 * JSON functions go through it.
 */
#include "QuenvaleCore/naming/UCSFileName.h"

#include <unicode/utf8.h>

#include "QuenvaleCore/naming/UCSNaming.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/Text.h"

namespace quenvale {

namespace {

struct FieldInfo {
    UCSFileField field;
    std::string_view raw;
    std::string_view title;
    std::string_view ucsLabel;
};

// Entries stand in the order of the enum's cases, because info() indexes the table with a case's
// numeric value. A case added or moved in the enum must be added or moved here too, or fields get
// each other's titles and stored texts.
constexpr std::array<FieldInfo, 9> fieldTable{{
    {UCSFileField::categoryID, "categoryID", "音效分类", "CatID"},
    {UCSFileField::userCategory, "userCategory", "自定义分类", "UserCategory"},
    {UCSFileField::vendorCategory, "vendorCategory", "素材库子类", "VendorCategory"},
    {UCSFileField::fxName, "fxName", "声音名称", "FXName"},
    {UCSFileField::creatorID, "creatorID", "录音者", "CreatorID"},
    {UCSFileField::sourceID, "sourceID", "项目或素材库", "SourceID"},
    {UCSFileField::userData, "userData", "附加信息", "UserData"},
    {UCSFileField::number, "number", "尾部编号", ""},
    {UCSFileField::stem, "stem", "文件名", ""},
}};

const FieldInfo& info(UCSFileField field) { return fieldTable[static_cast<std::size_t>(field)]; }

// Empty pieces are kept: "a__b" gives "a", "" and "b", and an empty text gives one empty piece.
// The result therefore has at least one element, which lets the constructor read blocks_[0]
// without a check.
std::vector<std::string> splitAt(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The text before and after the first `separator`; without one, all of it before (or after) it.
std::pair<std::string, std::string> splitAtFirst(std::string_view text, char separator, bool wholeBefore) {
    // Later separators stay in the second part: "A-B-C" gives "A" and "B-C".
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos)
        return wholeBefore ? std::pair{std::string(text), std::string()} : std::pair{std::string(), std::string(text)};
    return {std::string(text.substr(0, at)), std::string(text.substr(at + 1))};
}

// The byte length of the longest run at the end of `text` of "_" and white-space characters.
std::size_t separatorRunAtEnd(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    auto end = static_cast<int32_t>(text.size());
    while (end > 0) {
        int32_t at = end;
        UChar32 c;
        // U8_PREV moves `at` back over one whole code point and makes c negative for ill-formed
        // bytes, which end the run. The cut therefore never falls inside a multi-byte character.
        U8_PREV(bytes, 0, at, c);
        if (c != '_' && (c < 0 || !text::isWhitespace(static_cast<char32_t>(c)))) break;
        end = at;
    }
    return text.size() - static_cast<std::size_t>(end);
}

bool contains(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

}  // namespace

std::string_view rawValue(UCSFileField field) { return info(field).raw; }

template <>
std::optional<UCSFileField> fromRaw<UCSFileField>(std::string_view text) {
    for (const FieldInfo& entry : fieldTable)
        if (entry.raw == text) return entry.field;
    return std::nullopt;
}

std::string_view title(UCSFileField field) { return info(field).title; }

std::string_view ucsLabel(UCSFileField field) { return info(field).ucsLabel; }

void to_json(Json& out, UCSFileField field) { out = std::string(rawValue(field)); }

void from_json(const Json& in, UCSFileField& field) {
    const std::string text = json::string(in, "name field");
    auto decoded = fromRaw<UCSFileField>(text);
    if (!decoded) throw DecodingError("unknown name field " + text);
    field = *decoded;
}

std::string underscoreMessage(UCSFileField field) {
    return "「" + std::string(title(field)) + "」中的下划线会改变 UCS 字段位置。";
}

UCSFileName::UCSFileName(const std::filesystem::path& url, const UCSCatalogue& catalogue)
    : originalName_(url.filename().string()), knownIDs_(catalogue.lowercasedIdentifiers()) {
    text::FileNameParts parts = text::splitFileName(originalName_);
    ext_ = std::move(parts.extension);
    const std::string& stem = parts.stem;
    blocks_ = splitAt(stem, '_');

    // A block without a hyphen means different things by position: the first is then all CatID,
    // the second all FXName. So "X_Rain" has neither a user category nor a vendor category.
    auto [catID, userCategory] = splitAtFirst(blocks_[0], '-', true);
    std::string vendor, fxName;
    if (blocks_.size() >= 2) std::tie(vendor, fxName) = splitAtFirst(blocks_[1], '-', false);
    const std::string creator = blocks_.size() >= 3 ? blocks_[2] : std::string();
    const std::string source = blocks_.size() >= 4 ? blocks_[3] : std::string();
    // Blocks from the fifth on are joined again with the underscores that split them, so user data
    // may hold underscores: "a_b_c_d_e_f" leaves "e_f" here.
    std::string rest;
    for (std::size_t i = 4; i < blocks_.size(); ++i) {
        if (i > 4) rest += '_';
        rest += blocks_[i];
    }

    // The trailing number: ASCII digits at the end, alone or after "_" or white space.
    std::string userData = rest, number, separator;
    const std::size_t digitsStart = rest.find_last_not_of("0123456789") + 1;  // npos + 1 == 0
    // An empty rest and a rest of digits alone both give a start of 0; this size test tells them
    // apart.
    if (digitsStart < rest.size()) {
        const std::string_view prefix = std::string_view(rest).substr(0, digitsStart);
        const std::size_t run = separatorRunAtEnd(prefix);
        // Digits stuck to a word belong to the user data. "Take 03" gives the user data "Take",
        // the separator " " and the number "03", while "Take03" stays whole.
        if (prefix.empty() || run > 0) {
            number = rest.substr(digitsStart);
            separator = std::string(prefix.substr(prefix.size() - run));
            userData = std::string(prefix.substr(0, prefix.size() - run));
        }
    }
    // The separator is kept so that a rebuilt name looks like the old one: "Take_03" with the
    // number changed to 4 becomes "Take_4". Where none was read, a space is used.
    numberSeparator_ = separator.empty() ? " " : separator;

    isUCS_ = knownID(catID) && !fxName.empty();
    // Each field gets an entry even when it is empty or the name is plain, because set() reads
    // original_.at(field), which throws for a missing key.
    original_ = {{UCSFileField::categoryID, catID}, {UCSFileField::userCategory, userCategory},
                 {UCSFileField::vendorCategory, vendor}, {UCSFileField::fxName, fxName},
                 {UCSFileField::creatorID, creator},     {UCSFileField::sourceID, source},
                 {UCSFileField::userData, userData},     {UCSFileField::number, number},
                 {UCSFileField::stem, stem}};
}

// The ID is lower-cased and composed before the lookup, so neither letter case nor a decomposed
// spelling hides a match.
bool UCSFileName::knownID(const std::string& id) const {
    return knownIDs_->contains(text::composed(text::lowercased(id)));
}

std::string UCSFileName::value(UCSFileField field) const {
    if (auto it = changes_.find(field); it != changes_.end()) return it->second;
    if (auto it = original_.find(field); it != original_.end()) return it->second;
    return {};
}

void UCSFileName::set(UCSFileField field, std::string_view text) {
    if (isUCS_ ? field == UCSFileField::stem : field != UCSFileField::stem) return;
    // Canonical equivalence is used instead of a byte comparison, so retyping the parsed value in
    // another Unicode spelling withdraws the edit and the name goes back to its original bytes.
    if (text::canonicallyEqual(text, original_.at(field)))
        changes_.erase(field);
    else
        changes_.insert_or_assign(field, std::string(text));
}

std::string UCSFileName::proposedName() const {
    if (changes_.empty()) return originalName_;
    const std::string suffix = ext_.empty() ? std::string() : "." + ext_;
    using F = UCSFileField;

    if (!isUCS_) {
        std::string stem = value(F::stem);
        // A typed extension is never doubled; the file keeps its own, in its own case.
        if (auto without = text::droppingSuffixIgnoringCase(stem, suffix)) stem = std::move(*without);
        // For a file with the extension "WAV", the typed stem "rain.wav" gives "rain.WAV".
        return stem + suffix;
    }

    std::vector<std::string> blocks = blocks_;
    // Pads with empty blocks and never shortens the list, so a later field lands in its own
    // position: setting the source "S" on "X_Rain" gives "X_Rain__S".
    auto atLeast = [&](std::size_t count) {
        if (blocks.size() < count) blocks.resize(count);
    };
    // CatID and UserCategory share the first block, so an edit of either rebuilds it from both,
    // the unedited one from its parsed value. Emptying UserCategory takes its hyphen away as well.
    if (edited(F::categoryID) || edited(F::userCategory)) {
        const std::string user = value(F::userCategory);
        blocks[0] = value(F::categoryID) + (user.empty() ? "" : "-" + user);
    }
    if (edited(F::vendorCategory) || edited(F::fxName)) {
        const std::string vendor = value(F::vendorCategory);
        atLeast(2);
        blocks[1] = (vendor.empty() ? "" : vendor + "-") + value(F::fxName);
    }
    if (edited(F::creatorID)) {
        atLeast(3);
        blocks[2] = value(F::creatorID);
    }
    if (edited(F::sourceID)) {
        atLeast(4);
        blocks[3] = value(F::sourceID);
    }
    const bool lastEdited = edited(F::userData) || edited(F::number);
    if (lastEdited) {
        // User data and number own everything from the fifth block on, so the old tail is cut off,
        // or a short name padded, before the two go back as one block. Changing the number of
        // "a_b_c_d_e_f 1" to 2 leaves a, b, c, d and adds "e_f 2".
        blocks.resize(4);
        const std::string userData = value(F::userData), number = value(F::number);
        blocks.push_back(userData + (!userData.empty() && !number.empty() ? numberSeparator_ : "") + number);
    }
    // Only the edited fields' empty blocks go: an empty block the user did not touch keeps the
    // positions of the blocks after it as they were.
    while (blocks.size() > 2 && blocks.back().empty()) {
        const std::size_t position = blocks.size() - 1;
        // Clearing the source of "X_Rain__Lib" removes the fourth block but stops at the empty
        // creator, which was not edited, and gives "X_Rain_".
        const bool removable = (position == 2 && edited(F::creatorID)) || (position == 3 && edited(F::sourceID)) ||
                               (position == 4 && lastEdited);
        if (!removable) break;
        blocks.pop_back();
    }
    std::string name;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0) name += '_';
        name += blocks[i];
    }
    return name + suffix;
}

std::string UCSFileName::validatedName() const {
    using F = UCSFileField;
    if (isUCS_) {
        if (!knownID(value(F::categoryID))) throw QuenvaleError(invalidCatIDMessage);
        if (text::trimmed(value(F::fxName)).empty()) throw QuenvaleError(emptyFXNameMessage);
        // Parsed values need no search, since splitting took their underscores out. A typed FXName
        // "Rain_Hard" would push "Hard" into the creator's position. User data is exempt because
        // it comes last and the parser joins its blocks again.
        for (const auto& [field, text] : changes_)
            if (field != F::userData && contains(text, '_')) throw QuenvaleError(underscoreMessage(field));
        // The parser cuts at the first hyphen, so the vendor "A-B" with the FXName "Rain" would be
        // read back as vendor "A" and name "B-Rain".
        if (edited(F::vendorCategory) && contains(changes_.at(F::vendorCategory), '-'))
            throw QuenvaleError(vendorHyphenMessage);
        // After a vendor, a hyphen in the FXName does no harm, because the first one is the
        // vendor's. Without a vendor, "Rain-Hard" would read back as vendor "Rain". Edits of the
        // vendor count too, since clearing it can bring this case about.
        if ((edited(F::fxName) || edited(F::vendorCategory)) && value(F::vendorCategory).empty() &&
            contains(value(F::fxName), '-'))
            throw QuenvaleError(vendorHyphenMessage);
        if (edited(F::number)) {
            const std::string& number = changes_.at(F::number);
            // An empty number passes, which is how a number is removed from a name.
            if (number.find_first_not_of("0123456789") != std::string::npos) throw QuenvaleError(numberDigitsMessage);
        }
    } else if (text::trimmed(value(F::stem)).empty()) {
        throw QuenvaleError(emptyStemMessage);
    }
    std::string name = proposedName();
    // Fields that pass one by one can still add up to a name that is too long, so this check needs
    // the finished name with its extension.
    if (!UCSNaming::isSafeFileName(name)) throw QuenvaleError(unsafeProposedNameMessage);
    return name;
}

}  // namespace quenvale
