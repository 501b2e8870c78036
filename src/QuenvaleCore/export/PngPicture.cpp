// The thumbnail of a PNG cover through libpng. libpng reports fatal errors through a longjmp, so
// every call into it sits in a small function whose locals have no destructors.

#include <cstring>
#include <png.h>

#include "QuenvaleCore/export/PictureCodecs.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale::picture {

namespace {

// Explicit rather than the build's defaults, which a distribution may loosen: they bound the row
// buffers and the memory of a single chunk.
constexpr png_uint_32 maximumSide = 1'000'000;
constexpr png_alloc_size_t maximumChunkBytes = 8'000'000;

struct Reader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ByteView data;
    std::size_t position = 0;
    bool cancelled = false;

    ~Reader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

[[noreturn]] void failOnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignoreWarning(png_structp, png_const_charp) {}

void readFromMemory(png_structp png, png_bytep out, std::size_t count) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (reader->data.size() - reader->position < count) png_error(png, "truncated");
    std::memcpy(out, reader->data.data() + reader->position, count);
    reader->position += count;
}

// Called after every row the library reads, in every pass: where a long decode stops when the job
// is cancelled.
void afterRow(png_structp png, png_uint_32, int) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (pollCancellation()) {
        reader->cancelled = true;
        png_error(png, "cancelled");
    }
}

bool create(Reader& r) noexcept {
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failOnError, ignoreWarning);
    if (!r.png) return false;
    r.info = png_create_info_struct(r.png);
    return r.info != nullptr;
}

// Reads the header and sets up the conversion of every colour type and depth to 8-bit RGBA.
bool readInfo(Reader& r) noexcept {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &r, readFromMemory);
    png_set_read_status_fn(r.png, afterRow);
    png_set_user_limits(r.png, maximumSide, maximumSide);
    png_set_chunk_malloc_max(r.png, maximumChunkBytes);
    // The thumbnail needs no text, profiles or other ancillary chunks: skip them unparsed
    // (transparency stays, it is never in this list).
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(r.png, r.info);
    const int colorType = png_get_color_type(r.png, r.info);
    const int bitDepth = png_get_bit_depth(r.png, r.info);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    const bool transparency = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    if (transparency) png_set_tRNS_to_alpha(r.png);
    if (bitDepth == 16) png_set_scale_16(r.png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !transparency) png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    return true;
}

bool readRows(Reader& r, std::uint8_t* row, AreaAverager& averager) noexcept {
    if (setjmp(png_jmpbuf(r.png))) return false;
    const png_uint_32 height = png_get_image_height(r.png, r.info);
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(r.png, row, nullptr);
        averager.addRow(row, 4);
    }
    png_read_end(r.png, nullptr);
    return true;
}

bool readImage(Reader& r, png_bytepp rows) noexcept {
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_image(r.png, rows);
    png_read_end(r.png, nullptr);
    return true;
}

}  // namespace

RGBAImage pngThumbnail(ByteView data) {
    const auto layout = walkPng(data);
    if (!layout || std::uint64_t{layout->width} * layout->height > maximumPixels)
        throw QuenvaleError(unreadableMessage);
    Reader r;
    r.data = data;
    if (!create(r) || !readInfo(r)) throw QuenvaleError(unreadableMessage);
    const png_uint_32 width = png_get_image_width(r.png, r.info), height = png_get_image_height(r.png, r.info);
    if (width != layout->width || height != layout->height || png_get_rowbytes(r.png, r.info) != std::size_t{width} * 4)
        throw QuenvaleError(noThumbnailMessage);

    // Rows are read one at a time, except that the passes of an interlaced picture need it whole.
    // Either way, with the library's two rows of at most 8 bytes a pixel, it must fit the budget.
    const bool interlaced = png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE;
    if (!withinDecoderMemory(width, interlaced ? height : 1, 4, 2 * (std::uint64_t{width} * 8 + 1)))
        throw QuenvaleError(unreadableMessage);

    const Size size = thumbnailSize(width, height, layout->density);
    AreaAverager averager(width, height, size.width, size.height);
    bool read = false;
    if (!interlaced) {
        Bytes row(std::size_t{width} * 4);
        read = readRows(r, row.data(), averager);
    } else {
        Bytes image(std::size_t{width} * height * 4);
        std::vector<png_bytep> rows(height);
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.data() + std::size_t{y} * width * 4;
        read = readImage(r, rows.data());
        if (read)
            for (png_bytep row : rows) averager.addRow(row, 4);
    }
    if (r.cancelled) throw CancellationError();
    if (!read) throw QuenvaleError(noThumbnailMessage);
    return oriented(averager.result(), layout->orientation);
}

}  // namespace quenvale::picture
