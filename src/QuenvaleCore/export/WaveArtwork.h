#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QuenvaleCore/export/FileSystem.h"
#include "QuenvaleCore/support/Bytes.h"

namespace quenvale {

// A decoded picture as the interface draws it: 8 bits a channel in the order red, green, blue,
// alpha (not premultiplied), rows from top to bottom, `width` × 4 bytes a row and no padding.
struct RGBAImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes bytes;

    bool operator==(const RGBAImage&) const = default;
};

// The cover picture of a batch: the encoded bytes that go into every exported file (a JPEG or PNG
// file's own bytes, or a JPEG made from a HEIC or HEIF picture), their MIME type, and an upright
// thumbnail of at most 120 pixels on its longer side. Immutable; copies share the bytes and the
// thumbnail.
class WaveArtwork {
public:
    // Picture bytes of this many or more are refused, so that the ID3 frame that carries them still
    // fits a sync-safe tag size.
    static constexpr std::uint64_t maximumBytes = 0x0FFFFFBF;
    // The refusal of anything that is not a complete JPEG, PNG, HEIC or HEIF picture of that size.
    static constexpr const char* unreadableMessage = "请选择可读取的 HEIC、HEIF、JPEG 或 PNG 图片。";

    // The picture types the cover accepts, as MIME types in this order: JPEG, PNG, HEIC, HEIF.
    static const std::vector<std::string>& supportedTypes();

    // Whether the file's name extension names one of those types, in any letter case. Looks at
    // the name only, never at the contents.
    static bool accepts(const std::filesystem::path& url);

    // Reads the bytes of a picture file; the type is detected from the bytes, never from a name.
    // Throws QuenvaleError.
    explicit WaveArtwork(Bytes imageData);

    const Bytes& imageData() const { return *imageData_; }
    const std::string& mimeType() const { return mimeType_; }
    const RGBAImage& thumbnail() const { return *thumbnail_; }

    // Writes this picture into a finished WAV file as the front cover of its ID3 tag, in place. An
    // existing "id3 " chunk keeps its other frames and its place; without one a new chunk goes at
    // the end. The container's sizes are updated. Meant for files the export has just written: a
    // failure part way leaves the file unusable. Throws QuenvaleError, the reader's and the file
    // system's errors, and CancellationError. With Flush::byCaller the caller fsyncs the file.
    void embed(const std::filesystem::path& in, FileSystem& fs = FileSystem::posix(), Flush flush = Flush::now) const;

private:
    std::shared_ptr<const Bytes> imageData_;
    std::string mimeType_;
    std::shared_ptr<const RGBAImage> thumbnail_;
};

}  // namespace quenvale
