// Label lists and sampler chunks of any shape, rewritten for a segment: no crash, no read outside
// the input, and the result never longer than the input (records are only dropped or patched).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "QuenvaleCore/export/WaveMarkers.h"
#include "QuenvaleCore/support/QuenvaleError.h"

using namespace quenvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // 8 bytes of segment bounds, 1 byte of kept-cue count, 8 bytes per kept cue, then the chunk data.
    if (size < 9) return 0;
    const ByteView in(data, size);
    const std::uint64_t lower = loadLE<std::uint32_t>(in, 0);
    const std::uint64_t count = std::uint64_t{loadLE<std::uint32_t>(in, 4)} + 1;
    std::size_t at = 9;
    const WaveFile noCues;
    ReadHandle unused;
    WaveMarkers markers(noCues, unused, FrameRange{lower, lower + count});
    for (std::size_t i = 0; i < (in[8] & 7) && at + 8 <= size; ++i, at += 8)
        markers.keptCues[loadLE<std::uint32_t>(in, at)] = loadLE<std::uint32_t>(in, at + 4) % count;
    const ByteView chunk = in.subspan(at);
    try {
        if (markers.labels(chunk).size() > chunk.size()) std::abort();
    } catch (const QuenvaleError&) {
    }
    try {
        if (markers.samplerLoops(chunk).size() > chunk.size()) std::abort();
    } catch (const QuenvaleError&) {
    }
    return 0;
}
