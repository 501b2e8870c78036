#include "QuenvaleCore/export/WaveArtwork.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "QuenvaleCore/export/PictureCodecs.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

// The name extensions that the desktop's MIME registry gives the four cover types (jpg, jpeg and
// jpe for JPEG; png; heic, heif and hif for HEIC and HEIF). A fixed copy, so that what the cover
// accepts does not depend on what happens to be installed.
constexpr std::array<std::string_view, 7> pictureExtensions{"jpg", "jpeg", "jpe", "png", "heic", "heif", "hif"};

std::string lowerASCII(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

const std::vector<std::string>& WaveArtwork::supportedTypes() {
    static const std::vector<std::string> types{"image/jpeg", "image/png", "image/heic", "image/heif"};
    return types;
}

bool WaveArtwork::accepts(const std::filesystem::path& url) {
    std::string name = url.native();
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    name = name.substr(name.find_last_of('/') + 1);  // npos + 1 is 0: no folder part
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    // Only ASCII letters occur in the extensions above, and no other character lower-cases to one.
    const std::string extension = lowerASCII(name.substr(dot + 1));
    return std::find(pictureExtensions.begin(), pictureExtensions.end(), extension) != pictureExtensions.end();
}

WaveArtwork::WaveArtwork(Bytes imageData) {
    using namespace picture;
    if (imageData.size() >= maximumImageBytes) throw QuenvaleError(unreadableMessage);
    const auto kind = sniff(imageData);
    if (!kind) throw QuenvaleError(unreadableMessage);
    switch (*kind) {
    case Kind::jpeg:
    case Kind::png:
        thumbnail_ = std::make_shared<const RGBAImage>(*kind == Kind::png ? pngThumbnail(imageData)
                                                                          : jpegThumbnail(imageData));
        mimeType_ = *kind == Kind::png ? "image/png" : "image/jpeg";
        imageData_ = std::make_shared<const Bytes>(std::move(imageData));
        break;
    case Kind::heic:
    case Kind::heif: {
        HeifConversion conversion = convertHeif(imageData);
        thumbnail_ = std::make_shared<const RGBAImage>(std::move(conversion.thumbnail));
        mimeType_ = "image/jpeg";
        imageData_ = std::make_shared<const Bytes>(std::move(conversion.jpeg));
        break;
    }
    }
}

}  // namespace quenvale
