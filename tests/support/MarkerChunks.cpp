/*
 * Builds the contents of marker chunks byte by byte, with numbers in little-endian order. The
 * results hold no outer chunk header, so the caller has to add the identifier and size. Several
 * builders accept a declared count or size that replaces only the written number, which lets a
 * test describe more or less data than is really there.
 */
#include "support/MarkerChunks.h"

#include <stdexcept>

namespace quenvale::test {

namespace {

void appendId(Bytes& out, const std::string& id) {
    // Any other length would shift every field after it, so short identifiers need their trailing
    // space, as in "rgn ".
    if (id.size() != 4) throw std::invalid_argument("chunk id must be four bytes: " + id);
    out.insert(out.end(), id.begin(), id.end());
}

}  // namespace

Bytes cuePayload(const std::vector<CuePoint>& points, const Bytes& trailing, std::optional<std::uint32_t> declaredCount) {
    Bytes out;
    // Two points with a declared count of 5 give the number 5 followed by only 48 bytes of points.
    appendLE(out, declaredCount ? *declaredCount : static_cast<std::uint32_t>(points.size()));
    for (const CuePoint& p : points) {
        appendLE(out, p.id);
        appendLE(out, p.position);
        appendId(out, p.chunk);
        appendLE(out, p.chunkStart);
        appendLE(out, p.blockStart);
        appendLE(out, p.sampleOffset);
    }
    out.insert(out.end(), trailing.begin(), trailing.end());
    return out;
}

Bytes listPayload(const std::string& type, const std::vector<Subchunk>& subchunks) {
    Bytes out;
    appendId(out, type);
    for (const Subchunk& s : subchunks) {
        appendId(out, s.id);
        // The size leaves out the pad byte: five bytes of data are declared as 5 but take six
        // bytes with padding.
        appendLE(out, s.declared ? *s.declared : static_cast<std::uint32_t>(s.data.size()));
        out.insert(out.end(), s.data.begin(), s.data.end());
        // Padding depends on the real length, even when another size was declared.
        if (s.pad && s.data.size() % 2 == 1) out.push_back(s.padByte);
    }
    return out;
}

Bytes labelData(std::uint32_t cueId, const std::string& text) {
    Bytes out;
    appendLE(out, cueId);
    out.insert(out.end(), text.begin(), text.end());
    // The terminator belongs to the data, so "abc" gives 4 + 3 + 1 = 8 bytes.
    out.push_back(0);
    return out;
}

// Unlike labelData this adds no terminator. The text begins after 4 + 4 + 4 + 8 = 20 bytes, and an
// empty text leaves just those.
Bytes textRangeData(std::uint32_t cueId, std::uint32_t sampleLength, const std::string& text) {
    Bytes out;
    appendLE(out, cueId);
    appendLE(out, sampleLength);
    appendId(out, "rgn ");
    for (int i = 0; i < 4; ++i) appendLE(out, std::uint16_t{0});
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes samplerPayload(const std::vector<SampleLoop>& loops, const Bytes& samplerData,
                     std::optional<std::uint32_t> declaredCount) {
    Bytes out;
    appendLE(out, std::uint32_t{0x47});   // manufacturer
    appendLE(out, std::uint32_t{0});      // product
    appendLE(out, std::uint32_t{20833});  // sample period in ns (48 kHz)
    appendLE(out, std::uint32_t{60});     // MIDI unity note
    appendLE(out, std::uint32_t{0});      // pitch fraction
    appendLE(out, std::uint32_t{0});      // SMPTE format
    appendLE(out, std::uint32_t{0});      // SMPTE offset
    appendLE(out, declaredCount ? *declaredCount : static_cast<std::uint32_t>(loops.size()));
    // This size is the real one even when the loop count before it was overridden. The sampler
    // data itself follows the loops, 24 bytes each.
    appendLE(out, static_cast<std::uint32_t>(samplerData.size()));
    for (const SampleLoop& l : loops) {
        appendLE(out, l.id);
        appendLE(out, l.type);
        appendLE(out, l.start);
        appendLE(out, l.end);
        appendLE(out, l.fraction);
        appendLE(out, l.playCount);
    }
    out.insert(out.end(), samplerData.begin(), samplerData.end());
    return out;
}

}  // namespace quenvale::test
