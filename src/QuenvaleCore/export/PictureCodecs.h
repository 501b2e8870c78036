#pragma once

// The pieces of the cover picture reader below WaveArtwork: type detection from the bytes, the
// completeness walks, EXIF orientation, the thumbnail scaler and the codec wrappers. Private to the
// export; nothing here is part of the library's interface.

#include <cstdint>
#include <optional>
#include <vector>

#include "QuenvaleCore/export/WaveArtwork.h"
#include "QuenvaleCore/support/Bytes.h"

namespace quenvale::picture {

inline constexpr std::uint64_t maximumImageBytes = WaveArtwork::maximumBytes;
// Pictures above this many pixels are refused from their header, before anything is decoded.
inline constexpr std::uint64_t maximumPixels = 100'000'000;
inline constexpr std::uint32_t thumbnailSide = 120;
// What a decoder may take for one picture: what the largest picture within the pixel cap needs. A
// progressive JPEG keeps every coefficient until its last scan, 128 bytes for each block of 8 × 8
// samples of every component: 800 MB for 100 megapixels of four components.
inline constexpr std::uint64_t maximumDecoderBytes = std::uint64_t{1} << 30;
// How many scans of a progressive JPEG one component may take part in. libjpeg's own scripts take
// every component through at most 6 (10 scans in all for colour pictures, 18 for four components),
// and other encoders stay at or below that; twice as many leaves room for them while bounding the
// work to 12 passes over the picture's coefficients, where a scan bomb asks for thousands.
inline constexpr int maximumScansPerComponent = 12;
// JPEG quality of a converted HEIC or HEIF picture (0.92 on a scale of 1).
inline constexpr int convertedJpegQuality = 92;

inline constexpr const char* unreadableMessage = WaveArtwork::unreadableMessage;
inline constexpr const char* noThumbnailMessage = "无法读取封面图片。";
inline constexpr const char* heicUndecodableMessage = "无法解码 HEIC 封面。";
inline constexpr const char* noJpegDestinationMessage = "无法创建 JPEG 封面。";
inline constexpr const char* jpegUnfinishedMessage = "无法将这张 HEIC 图片转换为可嵌入的 JPEG 封面。";

enum class Kind { jpeg, png, heic, heif };

// The picture type named by the bytes' own signature; none for anything else (AVIF, GIF, TIFF, ...).
std::optional<Kind> sniff(ByteView data);

// The orientation (1 to 8, as EXIF numbers them) in a TIFF structure: the payload of a JPEG's
// "Exif" segment after its six-byte name, or a PNG's eXIf chunk. 1 when absent or malformed.
int exifOrientation(ByteView tiff);

// The shape of one stored pixel as its format states it: pixels per unit across and down.
// Equal values (the usual case) mean square pixels.
struct PixelDensity {
    std::uint32_t horizontal = 1;
    std::uint32_t vertical = 1;
};

// What the completeness walk of a JPEG or PNG learns on its way.
struct Layout {
    int orientation = 1;
    PixelDensity density;
    std::uint32_t width = 0;   // PNG only: from the header chunk
    std::uint32_t height = 0;
};

// None when the structure is cut off or broken: a JPEG must reach its end-of-image marker after at
// least one scan, and no component may take part in more than maximumScansPerComponent scans; a PNG
// must reach IEND after its header and image data, every chunk whole.
std::optional<Layout> walkJpeg(ByteView data);
std::optional<Layout> walkPng(ByteView data);
// Whether every top-level box of an ISO media file lies wholly inside the bytes.
bool heifBoxesComplete(ByteView data);
// Whether every image size the file declares stays within `maximumPixels`: each spatial extent
// property, and the canvas of each grid and overlay image, which the decoder allocates before it
// compares anything with the extents. False as well when such a canvas cannot be found.
bool heifDeclaredSizesWithinLimit(ByteView data);

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Whether `width` × `height` pixels of `bytesPerPixel` bytes, plus `extraBytes`, stay within
// maximumDecoderBytes.
bool withinDecoderMemory(std::uint64_t width, std::uint64_t height, std::uint64_t bytesPerPixel,
                         std::uint64_t extraBytes = 0);

// The thumbnail's size in the stored orientation: non-square pixels squeezed to square ones (never
// stretched), then scaled so the longer side is at most `thumbnailSide`; never larger than stored.
Size thumbnailSize(std::uint32_t width, std::uint32_t height, PixelDensity density);

// Box-filter reduction fed one source row at a time, so that a large picture never has to be held
// whole just to make its thumbnail. Colours are averaged weighted by their alpha.
class AreaAverager {
public:
    // `width` ≤ `sourceWidth` and `height` ≤ `sourceHeight`, all at least 1.
    AreaAverager(std::uint32_t sourceWidth, std::uint32_t sourceHeight, std::uint32_t width, std::uint32_t height);

    // The next source row, top to bottom: `sourceWidth` pixels of 3 (RGB) or 4 (RGBA) bytes.
    // Allocates nothing, so it may run inside a codec's error frame.
    void addRow(const std::uint8_t* row, unsigned channels) noexcept;

    RGBAImage result() const;

private:
    struct Column {
        std::uint32_t target;
        std::uint32_t first;   // weight for `target`
        std::uint32_t second;  // weight for `target` + 1
    };
    std::uint32_t sourceWidth_;
    std::uint32_t sourceHeight_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t nextRow_ = 0;
    std::vector<Column> columns_;
    std::vector<std::uint64_t> rowSums_;  // width_ × 4: premultiplied colours and alpha of one row
    std::vector<std::uint64_t> sums_;     // width_ × height_ × 4
};

// The stored image turned as an EXIF orientation says, so that it reads upright.
RGBAImage oriented(const RGBAImage& stored, int orientation);

// The thumbnails of the kept formats; they throw QuenvaleError with the cover's messages.
RGBAImage jpegThumbnail(ByteView data);
RGBAImage pngThumbnail(ByteView data);

// A HEIC or HEIF picture decoded once: its upright thumbnail and the JPEG that replaces it.
struct HeifConversion {
    Bytes jpeg;
    RGBAImage thumbnail;
};
HeifConversion convertHeif(ByteView data);

// JPEG at the converted quality from 8-bit rows of 3 (RGB) or 4 (RGB and an ignored alpha) bytes,
// with `iccProfile` embedded when not empty and no other metadata.
Bytes encodeJpeg(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
                 unsigned channels, ByteView iccProfile);

}  // namespace quenvale::picture
