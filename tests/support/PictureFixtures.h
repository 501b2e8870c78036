#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "QuenvaleCore/export/WaveArtwork.h"
#include "QuenvaleCore/support/Bytes.h"

namespace quenvale::test {

// Pictures for the cover tests, made in code with the same codec libraries the system reads them
// with, so no binary fixtures are needed.

using RGBA = std::array<std::uint8_t, 4>;

inline constexpr RGBA red{255, 0, 0, 255};
inline constexpr RGBA green{0, 255, 0, 255};
inline constexpr RGBA blue{0, 0, 255, 255};
inline constexpr RGBA white{255, 255, 255, 255};

// A picture of four flat quarters: top left, top right, bottom left, bottom right.
RGBAImage quarters(std::uint32_t width, std::uint32_t height, RGBA topLeft, RGBA topRight, RGBA bottomLeft,
                   RGBA bottomRight);
RGBAImage filled(std::uint32_t width, std::uint32_t height, RGBA colour);

RGBA pixelAt(const RGBAImage& image, std::uint32_t x, std::uint32_t y);
// Whether every channel is within `tolerance` (lossy codecs move flat colours a little).
bool near(RGBA a, RGBA b, int tolerance = 24);

struct JpegOptions {
    enum class Colour { rgb, grey, cmyk };
    Colour colour = Colour::rgb;
    bool adobeMarker = true;               // CMYK only: with it the inks are stored inverted
    bool progressive = false;
    unsigned restartInterval = 0;          // in MCU rows; 0 for none
    std::optional<int> exifOrientation = std::nullopt;  // an Exif segment holding this orientation
    bool exifBigEndian = false;
    std::optional<std::array<std::uint16_t, 2>> density = std::nullopt;  // JFIF pixel density across, down
    int quality = 90;
};
Bytes makeJpeg(const RGBAImage& image, const JpegOptions& options = {});

// A JPEG of headers alone, the shape of a decoding bomb: a progressive, arithmetic-coded frame of
// `width` × `height` with `components` components (one sample each, all on one quantisation table),
// then `scans` start-of-scan segments without entropy-coded data, each a first DC scan of every
// component. Arithmetic decoding reads a missing segment as zeros, without a warning, so every scan
// is decoded over the whole picture.
Bytes jpegScanBomb(std::uint16_t width, std::uint16_t height, int components, int scans);

struct PngOptions {
    enum class Colour { rgba, rgb, grey, palette };
    Colour colour = Colour::rgba;
    int bitDepth = 8;
    bool interlaced = false;
    std::optional<int> exifOrientation = std::nullopt;    // an eXIf chunk
    std::optional<std::array<std::uint32_t, 2>> density = std::nullopt;  // pHYs pixels per unit across, down
};
Bytes makePng(const RGBAImage& image, const PngOptions& options = {});

// A PNG of one flat grey of `width` × `height`, plain or interlaced, made without ever holding the
// picture: at 100 megapixels it is a few hundred kilobytes, but a decoder meets every row.
Bytes flatPng(std::uint32_t width, std::uint32_t height, bool interlaced);

// Rewrites the width and height of a PNG's header chunk (with its checksum), leaving the image
// data as it was: a header that promises more than the data holds.
Bytes withPngSize(Bytes png, std::uint32_t width, std::uint32_t height);
// The same for the frame header of a JPEG.
Bytes withJpegSize(Bytes jpeg, std::uint16_t width, std::uint16_t height);

struct HeifOptions {
    enum class Codec { hevc, av1 };
    Codec codec = Codec::hevc;
    int orientation = 1;                   // stored as the container's rotation and mirroring
    std::optional<int> exifOrientation = std::nullopt;  // an Exif item holding this orientation
    Bytes iccProfile = {};
    bool alpha = false;
};
// Throws std::runtime_error when libheif has no encoder for the codec.
Bytes makeHeif(const RGBAImage& image, const HeifOptions& options = {});

// A decoded JPEG and what it carries, for checking converted covers.
struct DecodedJpeg {
    RGBAImage image;
    Bytes iccProfile = {};
    bool hasExif = false;
};
DecodedJpeg decodeJpeg(ByteView jpeg);

// A small ICC-shaped profile: a header with the right size and signature and a recognisable body.
Bytes sampleIccProfile();

}  // namespace quenvale::test
