#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "QuenvaleCore/naming/UCSCategory.h"
#include "QuenvaleCore/recording/Segmentation.h"
#include "QuenvaleCore/support/Json.h"

namespace quenvale {

// The seven UCS naming fields of one recording's outputs, stored exactly as typed: cleaning happens
// only when a name is built, so the user's text is never rewritten behind their back.
//
// Output names have the form CatID[-UserCategory]_[VendorCategory-]FXName_CreatorID_SourceID_UserData NN.ext
struct UCSNaming {
    std::string categoryID;
    std::string fxName;
    std::string creatorID;
    std::string sourceID;
    std::string userCategory;
    std::string vendorCategory;
    std::string userData;

    // `categoryID` is an identifier of the catalogue, compared exactly.
    bool hasCategory(const UCSCatalogue& catalogue = UCSCatalogue::shared()) const;

    // The output file name of the segment at `segment.index` in a list of `count` segments of the
    // recording at `source`. Throws QuenvaleError "请为「<source file name>」选择 UCS 分类。" when
    // `categoryID` is not a catalogue identifier, and "文件名超过 255 字节，请缩短 UCS 字段。" when the
    // built name is not a safe file name.
    std::string fileName(const std::filesystem::path& source, const Segment& segment, std::int64_t count,
                         const UCSCatalogue& catalogue = UCSCatalogue::shared()) const;

    // The segment number: index + 1, zero-padded to the digits of `count` but at least two.
    static std::string number(std::int64_t index, std::int64_t count);

    // The extension outputs of `source` get: its own, in its own case, when it is one of wav, wave,
    // bwf, rf64 and bw64 in any case; else "wav".
    static std::string fileExtension(const std::filesystem::path& source);

    // The rule every name the system writes or renames a file to passes: not empty, not "." or "..",
    // not hidden (a leading "."), at most 255 bytes of UTF-8, and none of < > : " / \ | ? * nor any
    // control or format character.
    static bool isSafeFileName(std::string_view name);

    // Canonical equivalence of all seven fields.
    bool operator==(const UCSNaming& other) const;
};

// Stored as an object with the seven field names as keys, all required strings.
void to_json(Json& out, const UCSNaming& naming);
void from_json(const Json& in, UCSNaming& naming);

// "请为「" + name + "」选择 UCS 分类。"
std::string chooseCategoryMessage(const std::string& fileName);
inline constexpr const char* ucsNameTooLongMessage = "文件名超过 255 字节，请缩短 UCS 字段。";

}  // namespace quenvale
