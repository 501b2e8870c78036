#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "QuenvaleCore/naming/UCSCategory.h"
#include "QuenvaleCore/support/Json.h"
#include "QuenvaleCore/support/RawValue.h"

namespace quenvale {

// One renameable field of an existing file name. The raw value (the case name) is its stored form.
enum class UCSFileField { categoryID, userCategory, vendorCategory, fxName, creatorID, sourceID, userData, number, stem };

inline constexpr std::array<UCSFileField, 9> allUCSFileFields{
    UCSFileField::categoryID, UCSFileField::userCategory, UCSFileField::vendorCategory,
    UCSFileField::fxName,     UCSFileField::creatorID,    UCSFileField::sourceID,
    UCSFileField::userData,   UCSFileField::number,       UCSFileField::stem};

std::string_view rawValue(UCSFileField field);
template <>
std::optional<UCSFileField> fromRaw<UCSFileField>(std::string_view text);
// The Chinese label the interface shows.
std::string_view title(UCSFileField field);
// The UCS code ("CatID", "FXName", ...); empty for `number` and `stem`.
std::string_view ucsLabel(UCSFileField field);

void to_json(Json& out, UCSFileField field);
void from_json(const Json& in, UCSFileField& field);

// The parsed name of a recording's own file with the user's pending field edits. A UCS name
// (CatID[-UserCategory]_[VendorCategory-]FXName_CreatorID_SourceID_UserData, recognised by its CatID)
// keeps every block it was read from, so an edit rewrites only the blocks of the edited fields and
// the rest of the name survives byte for byte; any other name is a plain stem.
class UCSFileName {
public:
    // Parses the last path component of `url` against the catalogue's identifiers (any case).
    explicit UCSFileName(const std::filesystem::path& url, const UCSCatalogue& catalogue = UCSCatalogue::shared());

    // The last path component at parse time, extension included.
    const std::string& originalName() const { return originalName_; }
    bool isUCS() const { return isUCS_; }

    // The pending value of the field, else the parsed one.
    std::string value(UCSFileField field) const;

    // Records a pending edit, or withdraws it when `text` equals the parsed value. A UCS name ignores
    // edits of its stem; a plain name ignores edits of anything but its stem.
    void set(UCSFileField field, std::string_view text);
    const std::map<UCSFileField, std::string>& changes() const { return changes_; }

    // The name the pending edits give; the original name itself when there is none.
    std::string proposedName() const;

    // proposedName() after every check. Throws QuenvaleError with the first failed check's message:
    // "请选择有效的 UCS CatID。", "声音名称不能为空。",
    // "「<field title>」中的下划线会改变 UCS 字段位置。",
    // "这里的连字符会被识别为素材库子类与声音名称的分隔符。", "尾部编号只接受数字。",
    // "文件名不能为空。" or "文件名含有路径字符或超过 255 字节。".
    std::string validatedName() const;

private:
    bool edited(UCSFileField field) const { return changes_.contains(field); }
    bool knownID(const std::string& id) const;

    std::string originalName_;
    bool isUCS_ = false;
    std::string ext_;
    std::vector<std::string> blocks_;
    std::map<UCSFileField, std::string> original_;
    std::string numberSeparator_;
    std::map<UCSFileField, std::string> changes_;
    std::shared_ptr<const std::unordered_set<std::string>> knownIDs_;  // lower-cased
};

inline constexpr const char* invalidCatIDMessage = "请选择有效的 UCS CatID。";
inline constexpr const char* emptyFXNameMessage = "声音名称不能为空。";
inline constexpr const char* vendorHyphenMessage = "这里的连字符会被识别为素材库子类与声音名称的分隔符。";
inline constexpr const char* numberDigitsMessage = "尾部编号只接受数字。";
inline constexpr const char* emptyStemMessage = "文件名不能为空。";
inline constexpr const char* unsafeProposedNameMessage = "文件名含有路径字符或超过 255 字节。";
// "「" + title + "」中的下划线会改变 UCS 字段位置。"
std::string underscoreMessage(UCSFileField field);

}  // namespace quenvale

template <>
struct std::hash<quenvale::UCSFileField> {
    std::size_t operator()(quenvale::UCSFileField field) const noexcept {
        return std::hash<int>{}(static_cast<int>(field));
    }
};
