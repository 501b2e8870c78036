#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "QuenvaleCore/support/Bytes.h"

namespace quenvale::test {

// Payload builders for the marker chunks of a recording: "cue ", LIST "adtl" and "smpl".

struct CuePoint {
    std::uint32_t id = 0;
    std::uint32_t position = 0;
    std::uint32_t sampleOffset = 0;
    std::string chunk = "data";
    std::uint32_t chunkStart = 0;
    std::uint32_t blockStart = 0;
};

// The count (default: the number of points), the 24-byte points, then `trailing`.
Bytes cuePayload(const std::vector<CuePoint>& points, const Bytes& trailing = {},
                 std::optional<std::uint32_t> declaredCount = std::nullopt);

struct Subchunk {
    std::string id;
    Bytes data;
    std::optional<std::uint32_t> declared;  // the size field; default: the data's size
    bool pad = true;                        // one pad byte after odd data
    std::uint8_t padByte = 0;

    Subchunk(std::string id, Bytes data, std::optional<std::uint32_t> declared = std::nullopt, bool pad = true,
             std::uint8_t padByte = 0)
        : id(std::move(id)), data(std::move(data)), declared(declared), pad(pad), padByte(padByte) {}
};

// The list type followed by its subchunks.
Bytes listPayload(const std::string& type, const std::vector<Subchunk>& subchunks);

// "labl" / "note" data: the cue identifier and a NUL-terminated text.
Bytes labelData(std::uint32_t cueId, const std::string& text);
// "ltxt" data: cue identifier, sample length, purpose "rgn ", four zero code fields, then the text.
Bytes textRangeData(std::uint32_t cueId, std::uint32_t sampleLength, const std::string& text = "");

struct SampleLoop {
    std::uint32_t id = 0;
    std::uint32_t type = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t fraction = 0;
    std::uint32_t playCount = 0;
};

// The 36-byte sampler header (manufacturer 0x47, unity note 60, loop count, sampler data size),
// the loops, then `samplerData`.
Bytes samplerPayload(const std::vector<SampleLoop>& loops, const Bytes& samplerData = {},
                     std::optional<std::uint32_t> declaredCount = std::nullopt);

}  // namespace quenvale::test
