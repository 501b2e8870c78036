/*
 * Rewrites the marker data of a recording for one exported segment. The constructor has to run
 * first: it reads the cue chunks, stores each rewritten payload and fills keptCues, the identifier
 * table that labels() consults to decide which texts survive. samplerLoops() needs only the
 * segment. All three check the declared counts and sizes against the bytes at hand before they
 * index, and throw QuenvaleError when these disagree. Sizes of the results may shrink, so counts
 * inside the payloads are patched after copying.
 */
#include "QuenvaleCore/export/WaveMarkers.h"

#include <algorithm>

#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

// Byte layout of the records below. A cue point holds its identifier at 0, position at 4, chunk id
// at 8, chunk start at 12, block start at 16 and sample offset at 20. A loop holds its start at 8
// and its end at 12.
constexpr std::size_t cuePointSize = 24;
constexpr std::size_t loopSize = 24;
constexpr std::size_t samplerHeaderSize = 36;
constexpr std::size_t loopCountOffset = 28;

// Marker fields are 32-bit and every rebased one was at least the segment's first frame, so the
// difference always fits again.
std::uint32_t rebased(std::uint32_t value, std::uint64_t lower) { return static_cast<std::uint32_t>(value - lower); }

}  // namespace

std::string oversizedMetadataMessage(FourCC id) { return id.text() + " 元数据块超过可编辑大小。"; }

WaveMarkers::WaveMarkers(const WaveFile& file, ReadHandle& reader, FrameRange segment) : segment(segment) {
    for (const WaveChunk& chunk : file.chunks) {
        if (chunk.id != FourCC::cue()) continue;
        // Tested before the read, so the declared size can't make readExactly() fetch more than
        // the limit.
        if (chunk.size > editableMetadataLimit) throw QuenvaleError(oversizedMetadataMessage(chunk.id));
        const Bytes data = reader.readExactly(static_cast<std::int64_t>(chunk.size), chunk.offset);
        if (data.size() < 4) throw QuenvaleError(incompleteCueMessage);
        const std::uint64_t count = loadLE<std::uint32_t>(data, 0);
        // Whole points that fit are compared with the declared count, which keeps every offset in
        // the loop in bounds. A 60-byte chunk fits (60 - 4) / 24 = 2 points with 8 bytes over, so
        // a count of 3 throws.
        if ((data.size() - 4) / cuePointSize < count) throw QuenvaleError(incompleteCueMessage);

        // Four zero bytes hold the place of the count, which is known only after the loop.
        Bytes payload(4, 0);
        std::uint32_t kept = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::size_t at = 4 + static_cast<std::size_t>(i) * cuePointSize;
            // Checked before the segment test, so a foreign point outside the segment also stops
            // the export.
            if (FourCC::fromBytes(data, at + 8) != FourCC::audio() || loadLE<std::uint32_t>(data, at + 12) != 0 ||
                loadLE<std::uint32_t>(data, at + 16) != 0)
                throw QuenvaleError(foreignCueMessage);
            const std::uint32_t sampleOffset = loadLE<std::uint32_t>(data, at + 20);
            if (!segment.contains(sampleOffset)) continue;

            const std::uint32_t r = rebased(sampleOffset, segment.lower);
            const std::size_t start = payload.size();
            payload.insert(payload.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                           data.begin() + static_cast<std::ptrdiff_t>(at + cuePointSize));
            // A position of zero stays zero; any other value becomes the rebased sample offset.
            // With the segment starting at 48000, a point at 50000 gets 2000.
            if (loadLE<std::uint32_t>(data, at + 4) != 0) replaceLE(payload, r, start + 4);
            replaceLE(payload, r, start + 20);
            // Dropped points never reach this line, so a repeated identifier stays kept if any of
            // its points lies inside.
            keptCues[loadLE<std::uint32_t>(data, at)] = r;
            ++kept;
        }
        replaceLE(payload, kept, 0);
        // Bytes after the last declared point are carried over unchanged.
        payload.insert(payload.end(), data.begin() + static_cast<std::ptrdiff_t>(4 + count * cuePointSize), data.end());
        cuePayloads[chunk.offset] = std::move(payload);
    }
}

Bytes WaveMarkers::labels(ByteView list) const {
    const std::size_t length = list.size();
    // The first four bytes are the list type. A shorter list is copied as it is, and the loop
    // below doesn't run.
    Bytes out(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(4, length)));
    std::size_t index = 4;
    while (index < length) {
        if (length - index < 8) throw QuenvaleError(incompleteLabelMessage);
        const FourCC id = FourCC::fromBytes(list, index);
        const std::uint64_t s = loadLE<std::uint32_t>(list, index + 4);
        // Subchunks are padded to even length: s = 5 advances 8 + 5 + 1 = 14 bytes. The 64-bit sum
        // can't wrap for a 32-bit s.
        const std::uint64_t next = index + 8 + s + (s & 1);
        if (next > length) throw QuenvaleError(labelLengthMessage);
        const auto first = list.begin() + static_cast<std::ptrdiff_t>(index);
        const auto last = list.begin() + static_cast<std::ptrdiff_t>(next);

        const bool cueLabel = id == FourCC("labl") || id == FourCC("note") || id == FourCC("ltxt");
        // A label too short to hold a cue identifier can't be matched with a point, so it is
        // copied like any unrelated subchunk.
        if (cueLabel && s >= 4) {
            const auto kept = keptCues.find(loadLE<std::uint32_t>(list, index + 8));
            if (kept != keptCues.end()) {
                const std::size_t start = out.size();
                out.insert(out.end(), first, last);
                if (id == FourCC("ltxt") && s >= 8) {
                    // The kept offset lies inside the segment, so the subtraction can't go below
                    // zero. In a segment of 1000 frames, a cue at 900 with a text length of 300 is
                    // cut to 100.
                    const std::uint64_t room = segment.count() - kept->second;
                    const std::uint32_t sampleLength = loadLE<std::uint32_t>(list, index + 12);
                    replaceLE(out, static_cast<std::uint32_t>(std::min<std::uint64_t>(sampleLength, room)), start + 12);
                }
            }
        } else {
            out.insert(out.end(), first, last);
        }
        index = static_cast<std::size_t>(next);
    }
    return out;
}

Bytes WaveMarkers::samplerLoops(ByteView sampler) const {
    if (sampler.size() < samplerHeaderSize) throw QuenvaleError(incompleteLoopsMessage);
    const std::uint64_t count = loadLE<std::uint32_t>(sampler, loopCountOffset);
    if ((sampler.size() - samplerHeaderSize) / loopSize < count) throw QuenvaleError(incompleteLoopsMessage);

    Bytes out(sampler.begin(), sampler.begin() + samplerHeaderSize);
    std::uint32_t kept = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t at = samplerHeaderSize + static_cast<std::size_t>(i) * loopSize;
        const std::uint32_t start = loadLE<std::uint32_t>(sampler, at + 8);
        const std::uint32_t end = loadLE<std::uint32_t>(sampler, at + 12);
        // A loop that crosses either edge is dropped, not shortened, and so is one whose start
        // comes after its end.
        if (!segment.contains(start) || !segment.contains(end) || start > end) continue;
        const std::size_t placed = out.size();
        out.insert(out.end(), sampler.begin() + static_cast<std::ptrdiff_t>(at),
                   sampler.begin() + static_cast<std::ptrdiff_t>(at + loopSize));
        replaceLE(out, rebased(start, segment.lower), placed + 8);
        replaceLE(out, rebased(end, segment.lower), placed + 12);
        ++kept;
    }
    replaceLE(out, kept, loopCountOffset);
    // Whatever follows the loops is kept, so the header fields other than the loop count can stay
    // as copied.
    out.insert(out.end(), sampler.begin() + static_cast<std::ptrdiff_t>(samplerHeaderSize + count * loopSize),
               sampler.end());
    return out;
}

}  // namespace quenvale
