// HEIC and HEIF covers through libheif: decoded once at full size, upright (libheif applies the
// container's rotation and mirroring itself, so an EXIF orientation inside is never applied on
// top), then thumbnailed and encoded as the JPEG that the exported files carry.

#include <libheif/heif.h>
#include <memory>

#include "QuenvaleCore/export/PictureCodecs.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale::picture {

namespace {

// The library's own per-side limit, stated here so that no build loosens it.
constexpr int maximumHeifSide = 32768;

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleFree {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageFree {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

void initialiseOnce() {
    // Registers the built-in decoders; thread-safe through the static's one-time initialisation.
    static const bool initialised = [] {
        heif_init(nullptr);
        return true;
    }();
    (void)initialised;
}

Bytes colourProfile(const heif_image_handle* handle) {
    const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
    if (size == 0) return {};
    Bytes profile(size);
    if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) return {};
    return profile;
}

}  // namespace

HeifConversion convertHeif(ByteView data) {
    if (!heifBoxesComplete(data) || !heifDeclaredSizesWithinLimit(data)) throw QuenvaleError(unreadableMessage);
    initialiseOnce();
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) throw QuenvaleError(unreadableMessage);
    heif_context_set_maximum_image_size_limit(context.get(), maximumHeifSide);
    if (heif_context_read_from_memory_without_copy(context.get(), data.data(), data.size(), nullptr).code !=
        heif_error_Ok)
        throw QuenvaleError(unreadableMessage);

    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok || !rawHandle)
        throw QuenvaleError(noThumbnailMessage);
    const std::unique_ptr<heif_image_handle, HandleFree> handle(rawHandle);

    // The size after rotation and cropping, as the header states it.
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width > 0 && height > 0 && std::uint64_t(width) * std::uint64_t(height) > maximumPixels)
        throw QuenvaleError(unreadableMessage);
    if (width <= 0 || height <= 0) throw QuenvaleError(heicUndecodableMessage);

    // The picture is held whole: the decoded planes (at their own depth, and reckoned at 4:2:0, as
    // cameras write them) and the 8-bit pixels made from them.
    const bool alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
    const std::uint64_t sampleBytes = heif_image_handle_get_luma_bits_per_pixel(handle.get()) > 8 ? 2 : 1;
    const std::uint64_t planeBytes = sampleBytes * 3 / 2 + (alpha ? sampleBytes : 0);
    if (!withinDecoderMemory(std::uint64_t(width), std::uint64_t(height), planeBytes + (alpha ? 4 : 3)))
        throw QuenvaleError(unreadableMessage);
    // The library's decoding cannot be interrupted: the job is asked before and after it.
    checkCancellation();
    const std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options) throw QuenvaleError(noThumbnailMessage);
    options->convert_hdr_to_8bit = 1;
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get())
                .code != heif_error_Ok ||
        !rawImage)
        throw QuenvaleError(noThumbnailMessage);
    const std::unique_ptr<heif_image, ImageFree> image(rawImage);
    checkCancellation();

    int stride = 0;
    const std::uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const unsigned channels = alpha ? 4 : 3;
    if (!pixels || stride <= 0 || heif_image_get_width(image.get(), heif_channel_interleaved) != width ||
        heif_image_get_height(image.get(), heif_channel_interleaved) != height ||
        heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved) != 8 ||
        std::size_t(stride) < std::size_t(width) * channels)
        throw QuenvaleError(noThumbnailMessage);

    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    const Size size = thumbnailSize(w, h, PixelDensity{});
    AreaAverager averager(w, h, size.width, size.height);
    for (std::uint32_t y = 0; y < h; ++y) averager.addRow(pixels + std::size_t(y) * std::size_t(stride), channels);

    HeifConversion conversion;
    conversion.thumbnail = averager.result();
    conversion.jpeg = encodeJpeg(pixels, w, h, std::size_t(stride), channels, colourProfile(handle.get()));
    return conversion;
}

}  // namespace quenvale::picture
