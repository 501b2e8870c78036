#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/support/Bytes.h"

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
    bool decodingFailed_ = false;
};

}  // namespace quenvale
