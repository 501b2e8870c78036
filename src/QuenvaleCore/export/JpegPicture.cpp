// JPEG through the libjpeg interface: the thumbnail of a kept JPEG cover and the encoder of a
// converted one. libjpeg reports fatal errors through a longjmp, so every call into it sits in a
// small function whose locals have no destructors; what outlives the jump is owned outside.

#include <array>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE declared first
#include <jpeglib.h>
#include <jerror.h>

#include "QuenvaleCore/export/PictureCodecs.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale::picture {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    // A warning that the data ran out or a scan stopped short: the picture is not whole.
    bool incomplete = false;
};

[[noreturn]] void exitOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

void noteMessage(j_common_ptr info, int level) {
    if (level >= 0) return;  // trace messages
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    ++errors->base.num_warnings;
    const int code = errors->base.msg_code;
    if (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER) {
        // The picture is refused anyway: stop instead of decoding the rest as grey.
        errors->incomplete = true;
        std::longjmp(errors->jump, 1);
    }
}

void printNothing(j_common_ptr) {}

void install(ErrorManager& errors) {
    jpeg_std_error(&errors.base);
    errors.base.error_exit = exitOnError;
    errors.base.emit_message = noteMessage;
    errors.base.output_message = printNothing;
}

// ---- decoding ----

struct Decoder {
    jpeg_decompress_struct info{};
    ErrorManager errors;

    Decoder() {
        install(errors);
        info.err = &errors.base;
    }
    ~Decoder() { jpeg_destroy_decompress(&info); }  // safe on a zeroed or half-made struct
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

bool openAndReadHeader(Decoder& d, ByteView data) noexcept {
    if (setjmp(d.errors.jump)) return false;
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&d.info, TRUE);
    return true;
}

bool start(Decoder& d, unsigned scaleDenominator, J_COLOR_SPACE output) noexcept {
    if (setjmp(d.errors.jump)) return false;
    d.info.scale_num = 1;
    d.info.scale_denom = scaleDenominator;
    d.info.out_color_space = output;
    jpeg_start_decompress(&d.info);
    return true;
}

// CMYK as the decoder hands it over, to RGBA. Files with an Adobe marker store the inks inverted.
void cmykToRgba(const std::uint8_t* cmyk, std::uint8_t* rgba, std::uint32_t width, bool inverted) noexcept {
    for (std::uint32_t x = 0; x < width; ++x, cmyk += 4, rgba += 4) {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned ink = inverted ? cmyk[c] : 255u - cmyk[c];
            rgba[c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
        }
        rgba[3] = 255;
    }
}

bool readRows(Decoder& d, std::uint8_t* scanline, std::uint8_t* converted, AreaAverager& averager) noexcept {
    if (setjmp(d.errors.jump)) return false;
    const bool cmyk = d.info.out_color_space == JCS_CMYK;
    const bool inverted = d.info.saw_Adobe_marker;
    while (d.info.output_scanline < d.info.output_height) {
        JSAMPROW row = scanline;
        if (jpeg_read_scanlines(&d.info, &row, 1) != 1) return false;
        if (cmyk) {
            cmykToRgba(scanline, converted, d.info.output_width, inverted);
            averager.addRow(converted, 4);
        } else {
            averager.addRow(scanline, 4);
        }
    }
    jpeg_finish_decompress(&d.info);
    return true;
}

// The largest reduction the decoder can do for free (1/2, 1/4 or 1/8 in its inverse transform)
// that still leaves at least as many pixels as the thumbnail needs.
unsigned scaleDenominator(std::uint32_t width, std::uint32_t height, Size needed) {
    for (unsigned denominator : {8u, 4u, 2u}) {
        const std::uint64_t w = (std::uint64_t{width} + denominator - 1) / denominator;
        const std::uint64_t h = (std::uint64_t{height} + denominator - 1) / denominator;
        if (w >= needed.width && h >= needed.height) return denominator;
    }
    return 1;
}

// ---- encoding ----

// Collects the encoder's output in a byte vector and stops it once the cover would be too long.
struct Destination {
    jpeg_destination_mgr base;
    Bytes* out;
    std::array<JOCTET, 65536> block;
    bool tooLong = false;
};

bool append(Destination& d, std::size_t count) noexcept {
    if (d.out->size() + count >= maximumImageBytes) {
        d.tooLong = true;
        return false;
    }
    try {
        d.out->insert(d.out->end(), d.block.begin(), d.block.begin() + static_cast<std::ptrdiff_t>(count));
    } catch (...) {
        return false;
    }
    return true;
}

void initDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<Destination*>(info->dest);
    d->base.next_output_byte = d->block.data();
    d->base.free_in_buffer = d->block.size();
}

boolean emptyDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<Destination*>(info->dest);
    if (!append(*d, d->block.size())) ERREXIT(info, JERR_OUT_OF_MEMORY);
    d->base.next_output_byte = d->block.data();
    d->base.free_in_buffer = d->block.size();
    return TRUE;
}

void terminateDestination(j_compress_ptr info) {
    auto* d = reinterpret_cast<Destination*>(info->dest);
    if (!append(*d, d->block.size() - d->base.free_in_buffer)) ERREXIT(info, JERR_OUT_OF_MEMORY);
}

struct Encoder {
    jpeg_compress_struct info{};
    ErrorManager errors;
    Destination destination{};

    explicit Encoder(Bytes& out) {
        install(errors);
        info.err = &errors.base;
        destination.base.init_destination = initDestination;
        destination.base.empty_output_buffer = emptyDestination;
        destination.base.term_destination = terminateDestination;
        destination.out = &out;
    }
    ~Encoder() { jpeg_destroy_compress(&info); }
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
};

bool create(Encoder& e) noexcept {
    if (setjmp(e.errors.jump)) return false;
    jpeg_create_compress(&e.info);
    e.info.dest = &e.destination.base;
    return true;
}

bool compress(Encoder& e, const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
              unsigned channels, ByteView icc) noexcept {
    if (setjmp(e.errors.jump)) return false;
    e.info.image_width = width;
    e.info.image_height = height;
    e.info.input_components = static_cast<int>(channels);
    e.info.in_color_space = channels == 4 ? JCS_EXT_RGBX : JCS_RGB;
    jpeg_set_defaults(&e.info);
    jpeg_set_quality(&e.info, convertedJpegQuality, TRUE);
    jpeg_start_compress(&e.info, TRUE);
    if (!icc.empty()) jpeg_write_icc_profile(&e.info, icc.data(), static_cast<unsigned>(icc.size()));
    while (e.info.next_scanline < e.info.image_height) {
        // libjpeg only reads the rows, whatever its pointer type says.
        JSAMPROW row = const_cast<JSAMPROW>(pixels + std::size_t{e.info.next_scanline} * stride);
        jpeg_write_scanlines(&e.info, &row, 1);
    }
    jpeg_finish_compress(&e.info);
    return true;
}

}  // namespace

RGBAImage jpegThumbnail(ByteView data) {
    const auto layout = walkJpeg(data);
    if (!layout) throw QuenvaleError(unreadableMessage);
    Decoder d;
    if (!openAndReadHeader(d, data)) throw QuenvaleError(unreadableMessage);
    const std::uint32_t width = d.info.image_width, height = d.info.image_height;
    if (width == 0 || height == 0 || std::uint64_t{width} * height > maximumPixels)
        throw QuenvaleError(unreadableMessage);

    const Size needed = thumbnailSize(width, height, layout->density);
    const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    if (!start(d, scaleDenominator(width, height, needed), cmyk ? JCS_CMYK : JCS_EXT_RGBA)) {
        throw QuenvaleError(d.errors.incomplete ? unreadableMessage : noThumbnailMessage);
    }
    const std::uint32_t decodedWidth = d.info.output_width, decodedHeight = d.info.output_height;
    if (d.info.output_components != 4 || decodedWidth == 0 || decodedHeight == 0)
        throw QuenvaleError(noThumbnailMessage);
    Bytes scanline(std::size_t{decodedWidth} * 4), converted(cmyk ? scanline.size() : 0);
    AreaAverager averager(decodedWidth, decodedHeight, std::min(needed.width, decodedWidth),
                          std::min(needed.height, decodedHeight));
    const bool read = readRows(d, scanline.data(), converted.data(), averager);
    if (d.errors.incomplete) throw QuenvaleError(unreadableMessage);
    if (!read) throw QuenvaleError(noThumbnailMessage);
    return oriented(averager.result(), layout->orientation);
}

Bytes encodeJpeg(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
                 unsigned channels, ByteView iccProfile) {
    Bytes out;
    Encoder e(out);
    if (!create(e)) throw QuenvaleError(noJpegDestinationMessage);
    if (!compress(e, pixels, width, height, stride, channels, iccProfile) || e.destination.tooLong)
        throw QuenvaleError(jpegUnfinishedMessage);
    return out;
}

}  // namespace quenvale::picture
