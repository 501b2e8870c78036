#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/support/Bytes.h"
#include "QuenvaleCore/support/FrameRange.h"

namespace quenvale {

// The time reference that field recorders write into an iXML chunk, read and rewritten in place:
// the text is scanned, never parsed as XML, and every byte outside the replaced digits stays as it was.
class IXMLMetadata {
public:
    enum class Encoding { utf16LittleEndian, utf16BigEndian, utf8, latin1 };

    // Decodes one iXML chunk's data; never fails (undecodable data gives an empty text).
    explicit IXMLMetadata(ByteView data);

    // The first clock found (SPEED before BEXT), labelled "iXML"; none without a complete pair.
    std::optional<WaveTimeReference> timeReference(std::uint32_t fileRate) const;

    // The chunk data with every clock moved to a segment starting `offset` frames into the recording
    // (or to `startOverride` + offset); `original` itself when nothing changes.
    Bytes shifted(std::uint64_t offset, std::uint32_t fileRate, std::optional<std::uint64_t> startOverride) const;

    Bytes original;
    std::u16string text;  // positions are counted in UTF-16 code units
    Encoding encoding = Encoding::utf8;
    Bytes bom;

private:
    // One half of a pair: where its trimmed value stands in `text`, its 32-bit pattern, and whether
    // it was written negative (it is then rewritten as a signed number).
    struct Word {
        FrameRange range;
        std::uint32_t bits = 0;
        bool signed_ = false;
    };
    // One time-reference pair and the rate in which it counts samples.
    struct Clock {
        Word high;
        Word low;
        std::uint32_t rate = 0;
    };

    // The clocks found, SPEED before BEXT, at most one of each.
    std::vector<Clock> clocks(std::uint32_t fileRate) const;
    Bytes encoded(const std::u16string& newText) const;

    // Kept apart from an empty `text`: a chunk that is only a byte-order mark decodes to nothing
    // and is left as it is, while one that fails to decode cannot be rewritten.
    bool decodingFailed_ = false;
};

}  // namespace quenvale
