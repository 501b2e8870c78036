/*
 * Produces test pictures in memory and decodes JPEG files back to pixels for comparison. Painted
 * RGBA images go through libjpeg, libpng or libheif, with options for colour layout, orientation
 * and metadata. Other builders write the file bytes themselves, for large flat pictures and files
 * with many scans, or patch the size in a finished file. exifTiff supplies the orientation block
 * for all three encoders. Errors reported by libjpeg or libpng end the process, while unusable
 * arguments and failed HEIF encoding throw.
 */
#include "support/PictureFixtures.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <libheif/heif.h>
#include <png.h>
#include <set>
#include <stdexcept>
#include <string>
#include <zlib.h>

// The HEVC encoder keeps one allocation of its own until the process ends; the leak checker of the
// sanitizer builds is told so here, next to the only code that runs the encoder.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace quenvale::test {

namespace {

// The fixtures are always valid; a codec error here is a fault of the fixture code itself.
[[noreturn]] void abortOnJpegError(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, message);
    std::fprintf(stderr, "picture fixture: %s\n", message);
    // libjpeg requires that this handler does not return, as it would carry on with a broken
    // state.
    std::abort();
}

// No setjmp target is set up for libpng in this code, so an error has to end here as well.
[[noreturn]] void abortOnPngError(png_structp, png_const_charp message) {
    std::fprintf(stderr, "picture fixture: %s\n", message);
    std::abort();
}

void appendBE16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void appendBE32(Bytes& out, std::uint32_t v) {
    // The shift is signed so that the loop can end: it runs through 24, 16, 8 and 0, then stops at
    // -8.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// A TIFF structure with a maker tag before the orientation, so readers must walk the entries.
Bytes exifTiff(int orientation, bool bigEndian) {
    Bytes out;
    // Every number goes through these two helpers, so that the whole block follows the byte order
    // announced by its first two letters. Text is written byte by byte and has no order.
    const auto u16 = [&](std::uint16_t v) { bigEndian ? appendBE16(out, v) : appendLE(out, v); };
    const auto u32 = [&](std::uint32_t v) { bigEndian ? appendBE32(out, v) : appendLE(out, v); };
    out.push_back(bigEndian ? 'M' : 'I');
    out.push_back(bigEndian ? 'M' : 'I');
    u16(42);
    // The directory starts right after this header: 2 + 2 + 4 = 8 bytes.
    u32(8);
    u16(2);
    u16(0x010F), u16(2), u32(4);  // Make, ASCII, 4 bytes held in the entry
    // The explicit length of 4 includes the terminating zero, which fills the value field exactly.
    for (char c : std::string("Tst", 4)) out.push_back(static_cast<std::uint8_t>(c));
    // A 16-bit value takes the first half of the four-byte value field in either byte order, and
    // the zero after it fills the rest. Each entry is thus 12 bytes long.
    u16(0x0112), u16(3), u32(1), u16(static_cast<std::uint16_t>(orientation)), u16(0);
    // A zero offset says that no further directory follows. The whole block is 8 + 2 + 24 + 4 = 38
    // bytes.
    u32(0);
    return out;
}

// The weights add up to 1000 and the 500 rounds to nearest, so white stays 255 and pure red gives
// (76245 + 500) / 1000 = 76. Alpha is ignored.
std::uint8_t luma(RGBA c) { return static_cast<std::uint8_t>((299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000); }

// Computes the checksum of PNG chunks bit by bit, without a table.
std::uint32_t crc32(ByteView bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the constant
        // is mixed in only for a set bit.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace

// Halves round down, so the right and bottom parts take the extra column or row: a width of 5
// splits into 2 and 3. With a width of 1 only the right colours appear.
RGBAImage quarters(std::uint32_t width, std::uint32_t height, RGBA topLeft, RGBA topRight, RGBA bottomLeft,
                   RGBA bottomRight) {
    RGBAImage image{width, height, Bytes(std::size_t{width} * height * 4)};
    // Two rows made pixel by pixel, every other row copied from them: large pictures come quickly.
    const std::size_t rowBytes = std::size_t{width} * 4;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* row = image.bytes.data() + std::size_t{y} * rowBytes;
        // Rows 0 and height / 2 are the only ones where the colours can change. For a height of 5,
        // rows 0 and 2 are painted, row 1 copies row 0, and rows 3 and 4 repeat row 2.
        if (y != 0 && y != height / 2) {
            std::memcpy(row, row - rowBytes, rowBytes);
            continue;
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const RGBA& c = bottom ? (right ? bottomRight : bottomLeft) : (right ? topRight : topLeft);
            std::memcpy(row + std::size_t{x} * 4, c.data(), 4);
        }
    }
    return image;
}

RGBAImage filled(std::uint32_t width, std::uint32_t height, RGBA colour) {
    return quarters(width, height, colour, colour, colour, colour);
}

RGBA pixelAt(const RGBAImage& image, std::uint32_t x, std::uint32_t y) {
    // Checked before the offset is formed, because an x beyond the width would otherwise land in a
    // later row.
    if (x >= image.width || y >= image.height) throw std::out_of_range("pixel outside the image");
    RGBA c;
    std::memcpy(c.data(), &image.bytes[(std::size_t{y} * image.width + x) * 4], 4);
    return c;
}

// The tolerance is inclusive and applies to each channel separately, alpha too. The casts to int
// let a difference become negative before abs.
bool near(RGBA a, RGBA b, int tolerance) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
    return true;
}

Bytes makeJpeg(const RGBAImage& image, const JpegOptions& options) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    // Set after jpeg_std_error, which fills in the default handlers and would overwrite it.
    errors.error_exit = abortOnJpegError;
    jpeg_create_compress(&info);
    // With a null buffer libjpeg allocates the output itself and hands it to the caller, hence the
    // std::free after the copy.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);

    using Colour = JpegOptions::Colour;
    info.image_width = image.width;
    info.image_height = image.height;
    info.input_components = options.colour == Colour::grey ? 1 : options.colour == Colour::cmyk ? 4 : 3;
    info.in_color_space = options.colour == Colour::grey ? JCS_GRAYSCALE : options.colour == Colour::cmyk ? JCS_CMYK : JCS_RGB;
    // Needs the input colour space set above, and resets the other parameters, so every option has
    // to be applied after it.
    jpeg_set_defaults(&info);
    if (options.colour == Colour::cmyk) {
        // This call turns the Adobe marker on for CMYK, so the choice from the options must come
        // after it.
        jpeg_set_colorspace(&info, JCS_CMYK);
        info.write_Adobe_marker = options.adobeMarker ? TRUE : FALSE;
    }
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.progressive) jpeg_simple_progression(&info);
    info.restart_in_rows = static_cast<int>(options.restartInterval);
    if (options.density) {
        // Unit 0 makes the two densities a bare ratio, the shape of a pixel rather than a
        // resolution.
        info.density_unit = 0;
        info.X_density = (*options.density)[0];
        info.Y_density = (*options.density)[1];
    }
    jpeg_start_compress(&info, TRUE);
    // Extra markers are accepted only between the start of compression and the first row. The six
    // bytes before the TIFF block are the same prefix that decodeJpeg looks for.
    if (options.exifOrientation) {
        Bytes segment{'E', 'x', 'i', 'f', 0, 0};
        const Bytes tiff = exifTiff(*options.exifOrientation, options.exifBigEndian);
        segment.insert(segment.end(), tiff.begin(), tiff.end());
        jpeg_write_marker(&info, JPEG_APP0 + 1, segment.data(), static_cast<unsigned>(segment.size()));
    }
    Bytes row(std::size_t{image.width} * static_cast<unsigned>(info.input_components));
    while (info.next_scanline < info.image_height) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const RGBA c = pixelAt(image, x, info.next_scanline);
            switch (options.colour) {
            case Colour::rgb: std::memcpy(&row[x * 3], c.data(), 3); break;
            case Colour::grey: row[x] = luma(c); break;
            case Colour::cmyk:
                // Inks of the colour with no black; the Adobe convention stores them inverted.
                for (int k = 0; k < 3; ++k)
                    row[x * 4 + k] = options.adobeMarker ? c[k] : static_cast<std::uint8_t>(255 - c[k]);
                // Red (255, 0, 0) gives 0, 255, 255, 0 without the marker and the inverted 255, 0,
                // 0, 255 with it. No black is therefore 255 in one form and 0 in the other.
                row[x * 4 + 3] = options.adobeMarker ? 255 : 0;
                break;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        // Advances next_scanline, which drives the loop and also selects the source row above.
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    Bytes out(buffer, buffer + size);
    // The copy is taken after jpeg_finish_compress, since only then are the buffer pointer and
    // size final.
    std::free(buffer);
    jpeg_destroy_compress(&info);
    return out;
}

// Writes a very small file that claims a picture of the given size and repeats its scan header
// `scans` times, with no coded data after any of them. With three components a scan costs 14
// bytes, so 1000 scans add 14000 bytes whatever the size of the picture. `components` must fit in
// one byte.
Bytes jpegScanBomb(std::uint16_t width, std::uint16_t height, int components, int scans) {
    const auto n = static_cast<std::uint8_t>(components);
    Bytes out{0xFF, 0xD8};
    // Progressive frame, arithmetic coding: precision, height, width, then id, sampling and table each.
    out.insert(out.end(), {0xFF, 0xCA});
    // Segment lengths include their own two bytes but not the marker. Three components give 17: 2
    // for the length, 6 for precision, height, width and count, and 9 for the components.
    appendBE16(out, static_cast<std::uint16_t>(8 + 3 * components));
    out.push_back(8);
    appendBE16(out, height);
    appendBE16(out, width);
    out.push_back(n);
    for (std::uint8_t c = 1; c <= n; ++c) out.insert(out.end(), {c, 0x11, 0});
    out.insert(out.end(), {0xFF, 0xDB, 0, 67, 0});  // quantisation table 0, 8-bit, all ones
    out.insert(out.end(), 64, 1);
    for (int scan = 0; scan < scans; ++scan) {
        out.insert(out.end(), {0xFF, 0xDA});
        // For three components this is 12: 2 for the length, 1 for the count, 6 for the components
        // and 3 for the closing bytes.
        appendBE16(out, static_cast<std::uint16_t>(6 + 2 * components));
        out.push_back(n);
        for (std::uint8_t c = 1; c <= n; ++c) out.insert(out.end(), {c, 0});
        out.insert(out.end(), {0, 0, 0});  // spectral selection 0 to 0, no successive approximation
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

Bytes makePng(const RGBAImage& image, const PngOptions& options) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, abortOnPngError, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, std::size_t length) {
            // The callback captures nothing, as libpng takes a plain function pointer. It finds
            // the output through the pointer registered with it, so `out` must live until writing
            // ends.
            auto* bytes = static_cast<Bytes*>(png_get_io_ptr(p));
            bytes->insert(bytes->end(), data, data + length);
        },
        nullptr);

    using Colour = PngOptions::Colour;
    const int colourType = options.colour == Colour::rgba    ? PNG_COLOR_TYPE_RGBA
                           : options.colour == Colour::rgb   ? PNG_COLOR_TYPE_RGB
                           : options.colour == Colour::grey  ? PNG_COLOR_TYPE_GRAY
                                                             : PNG_COLOR_TYPE_PALETTE;
    // Palette pictures ignore the bitDepth option, because their samples are written below as
    // one-byte indices.
    const int depth = options.colour == Colour::palette ? 8 : options.bitDepth;
    png_set_IHDR(png, info, image.width, image.height, depth, colourType,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);

    std::vector<RGBA> palette;
    if (options.colour == Colour::palette) {
        // The set drops duplicates and sorts, so the palette depends on which colours occur and
        // not on where they stand in the picture.
        std::set<RGBA> colours;
        for (std::uint32_t y = 0; y < image.height; ++y)
            for (std::uint32_t x = 0; x < image.width; ++x) colours.insert(pixelAt(image, x, y));
        // An index has to fit in one byte.
        if (colours.size() > 256) throw std::invalid_argument("too many colours for a palette");
        palette.assign(colours.begin(), colours.end());
        std::vector<png_color> entries;
        std::vector<png_byte> alphas;
        for (const RGBA& c : palette) {
            entries.push_back({c[0], c[1], c[2]});
            alphas.push_back(c[3]);
        }
        png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
        // Transparency is matched to the palette by position, which is why both lists are filled
        // in the same loop.
        png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()), nullptr);
    }
    if (options.density)
        png_set_pHYs(png, info, (*options.density)[0], (*options.density)[1], PNG_RESOLUTION_UNKNOWN);
    Bytes exif;
    if (options.exifOrientation) {
        exif = exifTiff(*options.exifOrientation, false);
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
    }
    // Writes the chunks that precede the pixels, so palette, density and Exif data must all be set
    // by now.
    png_write_info(png, info);

    const int channels = options.colour == Colour::rgba ? 4 : options.colour == Colour::rgb ? 3 : 1;
    const std::size_t sampleBytes = depth == 16 ? 2 : 1;
    // All rows are kept at once because an interlaced picture is written in several passes over
    // them; png_write_image does those passes itself.
    std::vector<Bytes> rows(image.height, Bytes(std::size_t{image.width} * channels * sampleBytes));
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const RGBA c = pixelAt(image, x, y);
            std::uint8_t samples[4] = {c[0], c[1], c[2], c[3]};
            // Grey and palette pictures have one channel, so replacing the first sample is enough
            // and the others are not written.
            if (options.colour == Colour::grey) samples[0] = luma(c);
            if (options.colour == Colour::palette)
                samples[0] = static_cast<std::uint8_t>(std::find(palette.begin(), palette.end(), c) - palette.begin());
            // At 16 bits the same byte fills both halves: 0x80 becomes 0x8080 and 255 becomes
            // 65535. Full range is kept, and the byte order makes no difference.
            for (int k = 0; k < channels; ++k)
                for (std::size_t b = 0; b < sampleBytes; ++b)
                    rows[y][(std::size_t{x} * channels + k) * sampleBytes + b] = samples[k];
        }
    std::vector<png_bytep> pointers;
    for (Bytes& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

// The length counts the body alone, while the checksum covers type and body. `start` is therefore
// taken after the length has been written. `type` must have at least four characters.
void appendPngChunk(Bytes& out, const char* type, ByteView body) {
    appendBE32(out, static_cast<std::uint32_t>(body.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    appendBE32(out, crc32(ByteView(out).subspan(start)));
}

}  // namespace

// Writes a uniform grey picture without ever holding its pixels: one row is compressed again and
// again, so memory follows the compressed size and not the picture size. Both dimensions should be
// above zero, or no rows are written.
Bytes flatPng(std::uint32_t width, std::uint32_t height, bool interlaced) {
    Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    appendBE32(header, width);
    appendBE32(header, height);
    header.insert(header.end(), {8, 0, 0, 0, static_cast<std::uint8_t>(interlaced ? 1 : 0)});  // 8-bit grey
    appendPngChunk(out, "IHDR", header);

    // The rows of every pass, each a filter byte of 0 and its grey samples, deflated as they come.
    struct Pass {
        std::uint32_t x, y, dx, dy;
    };
    // Each pass is a first column and row followed by the steps between its pixels. The seven
    // passes are PNG's Adam7 pattern; a picture without interlacing is a single pass that takes
    // every pixel.
    const std::vector<Pass> passes = interlaced ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                                : std::vector<Pass>{{0, 0, 1, 1}};
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) std::abort();
    Bytes compressed, buffer(1 << 16), row;
    const auto feed = [&](Bytes& input, int flush) {
        z.next_in = input.data();
        z.avail_in = static_cast<uInt>(input.size());
        // A completely filled buffer may mean that more output is waiting, so deflate runs again
        // until it leaves some room. By then the input has been consumed.
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            compressed.insert(compressed.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    for (const Pass& pass : passes) {
        // A pass without pixels contributes no rows, not even filter bytes. Skipping it also keeps
        // the unsigned subtractions below from wrapping.
        if (width <= pass.x || height <= pass.y) continue;
        // Division rounded up. For a width of 10, the pass starting at column 4 with step 8 has
        // (10 - 4 + 7) / 8 = 1 column.
        const std::uint32_t passWidth = (width - pass.x + pass.dx - 1) / pass.dx;
        const std::uint32_t passHeight = (height - pass.y + pass.dy - 1) / pass.dy;
        // The extra byte at the front is the filter type. The row can be fed repeatedly because
        // deflate does not change its input.
        row.assign(std::size_t{passWidth} + 1, 0x80);
        row[0] = 0;
        for (std::uint32_t y = 0; y < passHeight; ++y) feed(row, Z_NO_FLUSH);
    }
    Bytes none;
    // The compressor may still hold back output after the last row; finishing with empty input
    // brings out the rest and the end of the stream.
    feed(none, Z_FINISH);
    deflateEnd(&z);
    appendPngChunk(out, "IDAT", compressed);
    appendPngChunk(out, "IEND", {});
    return out;
}

// Changes only the size that the header claims; the pixel data stays as it was. The checksum is
// renewed so that a reader meets the new size and does not stop at a damaged header. The picture
// is taken by value, so the caller's copy can be kept.
Bytes withPngSize(Bytes png, std::uint32_t width, std::uint32_t height) {
    // The header chunk always comes first: its data at 16, its checksum over type and data at 29.
    if (png.size() < 33 || std::memcmp(&png[12], "IHDR", 4) != 0) throw std::invalid_argument("not a PNG");
    Bytes field;
    appendBE32(field, width);
    appendBE32(field, height);
    std::copy(field.begin(), field.end(), png.begin() + 16);
    Bytes crc;
    // The 17 bytes are the four of the type and the 13 of the header data, which end just before
    // the checksum at 29.
    appendBE32(crc, crc32(ByteView(png).subspan(12, 17)));
    std::copy(crc.begin(), crc.end(), png.begin() + 29);
    return png;
}

// Changes the size claimed by the frame header and leaves the coded data alone. The walk begins
// after the two-byte start marker and goes from segment to segment until it meets a frame header.
Bytes withJpegSize(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
    // The bound keeps every index used below, up to pos + 8, inside the file.
    for (std::size_t pos = 2; pos + 9 < jpeg.size();) {
        if (jpeg[pos] != 0xFF) throw std::invalid_argument("not a JPEG segment");
        const std::uint8_t marker = jpeg[pos + 1];
        const std::size_t length = (std::size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3];
        // Other frame types are passed over: a file from jpegScanBomb, whose frame marker is 0xCA,
        // ends in the exception at the bottom.
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            // Marker, length and precision take the first five bytes, and the height comes before
            // the width.
            jpeg[pos + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[pos + 6] = static_cast<std::uint8_t>(height);
            jpeg[pos + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[pos + 8] = static_cast<std::uint8_t>(width);
            return jpeg;
        }
        // The stored length covers itself but not the two marker bytes, which are added here.
        pos += 2 + length;
    }
    throw std::invalid_argument("no frame header");
}

Bytes makeHeif(const RGBAImage& image, const HeifOptions& options) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    const auto format = options.codec == HeifOptions::Codec::hevc ? heif_compression_HEVC : heif_compression_AV1;
    // Whether an encoder exists depends on how libheif was built or which plugins it finds, so
    // this case throws and can be told apart from a wrong picture.
    if (heif_context_get_encoder_for_format(context, format, &encoder).code != heif_error_Ok) {
        heif_context_free(context);
        throw std::runtime_error(std::string("libheif has no encoder for ") +
                                 (format == heif_compression_HEVC ? "HEVC" : "AV1"));
    }
    heif_encoder_set_lossy_quality(encoder, 90);

    heif_image* picture = nullptr;
    heif_image_create(static_cast<int>(image.width), static_cast<int>(image.height), heif_colorspace_RGB,
                      options.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &picture);
    heif_image_add_plane(picture, heif_channel_interleaved, static_cast<int>(image.width),
                         static_cast<int>(image.height), 8);
    // libheif may pad its rows, so each target row is located by the stride and not by width times
    // channels.
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
    const int channels = options.alpha ? 4 : 3;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* from = image.bytes.data() + std::size_t{y} * image.width * 4;
        std::uint8_t* to = plane + std::size_t(y) * std::size_t(stride);
        // The source always advances by four bytes. Without alpha just three are copied, which
        // drops the fourth.
        for (std::uint32_t x = 0; x < image.width; ++x, from += 4, to += channels) std::memcpy(to, from, std::size_t(channels));
    }
    if (!options.iccProfile.empty())
        heif_image_set_raw_color_profile(picture, "prof", options.iccProfile.data(), options.iccProfile.size());

    heif_encoding_options* encoding = heif_encoding_options_alloc();
    // This orientation goes to the encoder, while exifOrientation is added below as metadata. The
    // two are independent, so a test can let them disagree.
    encoding->image_orientation = static_cast<heif_orientation>(options.orientation);
    heif_image_handle* handle = nullptr;
    const heif_error encoded = heif_context_encode_image(context, picture, encoder, encoding, &handle);
    // These three are released before the result is examined, so neither outcome leaks them.
    heif_encoding_options_free(encoding);
    heif_encoder_release(encoder);
    heif_image_release(picture);
    if (encoded.code != heif_error_Ok) {
        heif_context_free(context);
        throw std::runtime_error(std::string("libheif could not encode: ") + encoded.message);
    }
    if (options.exifOrientation) {
        const Bytes tiff = exifTiff(*options.exifOrientation, false);
        heif_context_add_exif_metadata(context, handle, tiff.data(), static_cast<int>(tiff.size()));
    }
    // The handle is needed to attach the Exif data to its image, so it is released only now.
    heif_image_handle_release(handle);

    Bytes out;
    heif_writer writer{};
    writer.writer_api_version = 1;
    // Appends, so it works however the data is split. The output vector arrives through userdata
    // because the callback is a plain function pointer.
    writer.write = [](heif_context*, const void* data, std::size_t size, void* userdata) {
        auto* bytes = static_cast<Bytes*>(userdata);
        const auto* begin = static_cast<const std::uint8_t*>(data);
        bytes->insert(bytes->end(), begin, begin + size);
        return heif_error{heif_error_Ok, heif_suberror_Unspecified, "Success"};
    };
    heif_context_write(context, &writer, &out);
    heif_context_free(context);
    return out;
}

DecodedJpeg decodeJpeg(ByteView jpeg) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    errors.error_exit = abortOnJpegError;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    // libjpeg drops application markers unless asked before the header is read. The first kind
    // holds Exif data, the second the pieces of an ICC profile.
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);

    DecodedJpeg decoded;
    for (jpeg_saved_marker_ptr m = info.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
            decoded.hasExif = true;
    JOCTET* icc = nullptr;
    unsigned iccLength = 0;
    // Joins the saved pieces into a buffer that the caller must free. Without a complete profile
    // it returns false and iccProfile stays empty.
    if (jpeg_read_icc_profile(&info, &icc, &iccLength)) {
        decoded.iccProfile.assign(icc, icc + iccLength);
        std::free(icc);
    }
    // Must follow jpeg_read_header, which chooses a default here. This libjpeg-turbo format gives
    // four bytes per pixel, matching RGBAImage. A CMYK file cannot be converted to it and ends in
    // abortOnJpegError.
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    // The output dimensions are used only after decompression has started, when they are settled.
    decoded.image = {info.output_width, info.output_height, Bytes(std::size_t{info.output_width} * info.output_height * 4)};
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = &decoded.image.bytes[std::size_t{info.output_scanline} * info.output_width * 4];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return decoded;
}

// Makes a block with the size and signature of an ICC header, for checking that a profile is
// carried through unchanged. It is not meant to describe real colours.
Bytes sampleIccProfile() {
    Bytes profile(200, 0);
    // The size is stored with its high byte first and must equal the length of the vector, so both
    // change together.
    const Bytes size{0, 0, 0, 200};
    std::copy(size.begin(), size.end(), profile.begin());
    std::memcpy(&profile[36], "acsp", 4);
    // The values wrap at 256: index 128 gives 896, stored as 128, and the next gives 135.
    // Neighbouring bytes differ, so a lost or shifted byte shows in a comparison.
    for (std::size_t i = 128; i < profile.size(); ++i) profile[i] = static_cast<std::uint8_t>(i * 7);
    return profile;
}

}  // namespace quenvale::test
