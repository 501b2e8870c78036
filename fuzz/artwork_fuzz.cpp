// Reads arbitrary bytes as a cover picture. Every outcome but a QuenvaleError (or a cover that keeps
// its promises) is a bug. The seeds in fuzz/seeds/artwork_fuzz were made with the picture fixtures of tests/support
// (a JPEG with an EXIF rotation, a progressive CMYK JPEG, an interlaced palette PNG with eXIf and
// pHYs, and a HEIC rotated by its container).
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "QuenvaleCore/export/WaveArtwork.h"
#include "QuenvaleCore/support/QuenvaleError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const quenvale::WaveArtwork artwork(quenvale::Bytes(data, data + size));
        const auto& mime = artwork.mimeType();
        if (mime != "image/jpeg" && mime != "image/png") std::abort();
        if (artwork.imageData().size() >= 0x0FFFFFBF) std::abort();
        const auto& thumbnail = artwork.thumbnail();
        if (thumbnail.width < 1 || thumbnail.height < 1 || thumbnail.width > 120 || thumbnail.height > 120) std::abort();
        if (thumbnail.bytes.size() != std::size_t{thumbnail.width} * thumbnail.height * 4) std::abort();
        // Kept pictures are the input itself; converted ones are JPEG.
        const bool kept = artwork.imageData().size() == size &&
                          std::equal(artwork.imageData().begin(), artwork.imageData().end(), data);
        const auto& bytes = artwork.imageData();
        if (!kept && (mime != "image/jpeg" || bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)) std::abort();
    } catch (const quenvale::QuenvaleError&) {
    }
    return 0;
}
