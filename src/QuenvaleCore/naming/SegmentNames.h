#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenvaleCore/naming/UCSNaming.h"
#include "QuenvaleCore/recording/Segmentation.h"
#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/support/FrameRange.h"
#include "QuenvaleCore/support/Json.h"

namespace quenvale {

// A recording's custom output file names, keyed by a segment's naming range rather than its place in
// the list, so a name follows its segment through edits and comes back with it after an undo.
// Every stored name is final: trimmed, composed, with the recording's output extension, and safe.
class SegmentNames {
public:
    // The stored form of one custom name.
    struct Entry {
        FrameRange frames;
        std::string name;

        bool operator==(const Entry&) const = default;
    };

    SegmentNames() = default;

    // The names saved in a workspace, checked against the recording as it is now. Throws
    // QuenvaleError "工作台中的单段命名范围有误。" for an empty range, one beyond the recording or one
    // given twice, the message of set() for a name it refuses, and "工作台中的输出文件名有误。" for
    // a name that is not saved in its final form.
    SegmentNames(const std::vector<Entry>& restoring, const WaveFile& wave);

    // One entry per name, by lower then upper bound of the range.
    std::vector<Entry> entries() const;

    // Stores the typed name for the segment's naming range, with the output extension of `source`
    // (typed or not, in any case). Throws QuenvaleError "请填写有效的文件名，包含扩展名最多 255 字节。"
    // when nothing is left of the name or it is not a safe file name; nothing changes then.
    void set(std::string_view name, const Segment& segment, const std::filesystem::path& source);
    void reset(const Segment& segment);
    std::optional<std::string> customName(const Segment& segment) const;

    // The name the segment is exported under: its custom name, else its UCS name.
    std::string resolved(const Segment& segment, std::int64_t count, const std::filesystem::path& source,
                         const UCSNaming& naming, const UCSCatalogue& catalogue = UCSCatalogue::shared()) const;

    bool operator==(const SegmentNames&) const = default;

private:
    struct RangeOrder {
        bool operator()(const FrameRange& a, const FrameRange& b) const {
            return a.lower != b.lower ? a.lower < b.lower : a.upper < b.upper;
        }
    };
    std::map<FrameRange, std::string, RangeOrder> fileNames_;
};

void to_json(Json& out, const SegmentNames::Entry& entry);
void from_json(const Json& in, SegmentNames::Entry& entry);

inline constexpr const char* invalidSegmentNameMessage = "请填写有效的文件名，包含扩展名最多 255 字节。";
inline constexpr const char* invalidNamingRangeMessage = "工作台中的单段命名范围有误。";
inline constexpr const char* unsavedNameFormMessage = "工作台中的输出文件名有误。";

}  // namespace quenvale
