// JPEG through the libjpeg interface: the thumbnail of a kept JPEG cover and the encoder of a
// converted one. libjpeg reports fatal errors through a longjmp, so every call into it sits in a
// small function whose locals have no destructors; what outlives the jump is owned outside.

#include <array>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE declared first
#include <jpeglib.h>
#include <jerror.h>

#include "QuenvaleCore/export/PictureCodecs.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale::picture {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    // A warning that the data ran out or a scan stopped short: the picture is not whole.
    bool incomplete = false;
    // Stopped by the progress monitor: the job was cancelled, or the picture asks for more scans
    // than any encoder writes.
    bool cancelled = false;
    bool tooManyScans = false;

    // Whether the library stopped because the picture would need more memory than it may have.
    bool outOfMemory() const { return base.msg_code == JERR_NO_BACKING_STORE || base.msg_code == JERR_OUT_OF_MEMORY; }
    // Whether what stopped the library is a fault of the picture rather than of its decoding.
    bool refused() const { return incomplete || tooManyScans || outOfMemory(); }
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

// Called by the library before each row of input or output it works on: the place to stop a long
// decode or encode when the job is cancelled, and a scan bomb when its scans outnumber what any
// encoder writes (the completeness walk refuses those first; this holds whatever it may miss).
struct ProgressMonitor {
    jpeg_progress_mgr base;
    ErrorManager* errors;
    int lastScan = 0;
    std::array<int, MAX_COMPONENTS> scans{};
};

void monitor(j_common_ptr info) {
    auto* progress = reinterpret_cast<ProgressMonitor*>(info->progress);
    ErrorManager& errors = *progress->errors;
    if (pollCancellation()) {
        errors.cancelled = true;
        std::longjmp(errors.jump, 1);
    }
    if (!info->is_decompressor) return;
    const auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number == progress->lastScan) return;
    progress->lastScan = d->input_scan_number;
    for (int i = 0; i < d->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const int component = d->cur_comp_info[i]->component_index;
        if (component >= 0 && component < MAX_COMPONENTS && ++progress->scans[component] > maximumScansPerComponent) {
            errors.tooManyScans = true;
            std::longjmp(errors.jump, 1);
        }
    }
}

void watch(jpeg_common_struct& info, ProgressMonitor& progress, ErrorManager& errors) {
    progress.base.progress_monitor = monitor;
    progress.errors = &errors;
    info.progress = &progress.base;
}

// ---- decoding ----

struct Decoder {
    jpeg_decompress_struct info{};
    ErrorManager errors;
    ProgressMonitor progress{};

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
    // The coefficient buffers of a progressive picture are the library's only large allocations, and
    // they come from this budget (there is no backing store to spill into): beyond it, it refuses.
    d.info.mem->max_memory_to_use = static_cast<long>(maximumDecoderBytes);
    watch(*reinterpret_cast<j_common_ptr>(&d.info), d.progress, d.errors);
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
    ProgressMonitor progress{};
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
    watch(*reinterpret_cast<j_common_ptr>(&e.info), e.progress, e.errors);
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

// The message a failed step of the decoder ends in: the cover's refusal when the picture is at
// fault, `otherwise` when only its decoding failed.
[[noreturn]] void fail(const ErrorManager& errors, const char* otherwise) {
    if (errors.cancelled) throw CancellationError();
    throw QuenvaleError(errors.refused() ? unreadableMessage : otherwise);
}

}  // namespace

RGBAImage jpegThumbnail(ByteView data) {
    const auto layout = walkJpeg(data);
    if (!layout) throw QuenvaleError(unreadableMessage);
    Decoder d;
    if (!openAndReadHeader(d, data)) fail(d.errors, unreadableMessage);
    const std::uint32_t width = d.info.image_width, height = d.info.image_height;
    if (width == 0 || height == 0 || std::uint64_t{width} * height > maximumPixels)
        throw QuenvaleError(unreadableMessage);

    const Size needed = thumbnailSize(width, height, layout->density);
    const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
    if (!start(d, scaleDenominator(width, height, needed), cmyk ? JCS_CMYK : JCS_EXT_RGBA)) fail(d.errors, noThumbnailMessage);
    const std::uint32_t decodedWidth = d.info.output_width, decodedHeight = d.info.output_height;
    if (d.info.output_components != 4 || decodedWidth == 0 || decodedHeight == 0)
        throw QuenvaleError(noThumbnailMessage);
    Bytes scanline(std::size_t{decodedWidth} * 4), converted(cmyk ? scanline.size() : 0);
    AreaAverager averager(decodedWidth, decodedHeight, std::min(needed.width, decodedWidth),
                          std::min(needed.height, decodedHeight));
    if (!readRows(d, scanline.data(), converted.data(), averager)) fail(d.errors, noThumbnailMessage);
    return oriented(averager.result(), layout->orientation);
}

Bytes encodeJpeg(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::size_t stride,
                 unsigned channels, ByteView iccProfile) {
    Bytes out;
    Encoder e(out);
    if (!create(e)) throw QuenvaleError(noJpegDestinationMessage);
    const bool compressed = compress(e, pixels, width, height, stride, channels, iccProfile);
    if (e.errors.cancelled) throw CancellationError();
    if (!compressed || e.destination.tooLong) throw QuenvaleError(jpegUnfinishedMessage);
    return out;
}

}  // namespace quenvale::picture
