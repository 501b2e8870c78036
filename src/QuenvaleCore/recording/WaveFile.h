#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenvaleCore/recording/WaveFormat.h"
#include "QuenvaleCore/support/Json.h"
#include "QuenvaleCore/support/RawValue.h"
#include "QuenvaleCore/support/ReadHandle.h"

namespace quenvale {

// A chunk identifier: the four stored bytes loaded little-endian, so "data" has 'd' in its low byte.
struct FourCC {
    std::uint32_t raw = 0;

    constexpr FourCC() = default;
    constexpr explicit FourCC(std::uint32_t raw) : raw(raw) {}
    // From a four-character ASCII text, in text order.
    constexpr FourCC(const char (&t)[5])
        : raw(static_cast<std::uint32_t>(static_cast<std::uint8_t>(t[0])) |
              static_cast<std::uint32_t>(static_cast<std::uint8_t>(t[1])) << 8 |
              static_cast<std::uint32_t>(static_cast<std::uint8_t>(t[2])) << 16 |
              static_cast<std::uint32_t>(static_cast<std::uint8_t>(t[3])) << 24) {}
    static FourCC fromBytes(ByteView bytes, std::size_t offset = 0) { return FourCC(loadLE<std::uint32_t>(bytes, offset)); }

    // The four bytes as UTF-8, each ill-formed sequence replaced by U+FFFD; nothing trimmed.
    std::string text() const;
    Bytes bytes() const { return littleEndian(raw); }

    static constexpr FourCC wave() { return FourCC("WAVE"); }
    static constexpr FourCC format() { return FourCC("fmt "); }
    static constexpr FourCC audio() { return FourCC("data"); }
    static constexpr FourCC size64() { return FourCC("ds64"); }
    static constexpr FourCC bext() { return FourCC("bext"); }
    static constexpr FourCC ixml() { return FourCC("iXML"); }
    static constexpr FourCC fact() { return FourCC("fact"); }
    static constexpr FourCC cue() { return FourCC("cue "); }
    static constexpr FourCC list() { return FourCC("LIST"); }
    static constexpr FourCC adtl() { return FourCC("adtl"); }
    static constexpr FourCC plst() { return FourCC("plst"); }
    static constexpr FourCC wavl() { return FourCC("wavl"); }
    static constexpr FourCC smpl() { return FourCC("smpl"); }

    constexpr bool operator==(const FourCC&) const = default;
};

enum class WaveContainer { riff, rf64, bw64 };

std::string_view rawValue(WaveContainer container);
template <>
std::optional<WaveContainer> fromRaw<WaveContainer>(std::string_view text);
// "WAV", "RF64" or "BW64".
std::string_view displayName(WaveContainer container);

// One chunk of a recording, in file order.
struct WaveChunk {
    FourCC id;
    std::uint64_t offset = 0;  // file offset of the chunk's data (header offset + 8)
    std::uint64_t size = 0;    // data size; the ds64 size where the 32-bit field is 0xFFFFFFFF
    bool hasPadding = false;   // odd size with a pad byte inside the file

    bool operator==(const WaveChunk&) const = default;
};

// A recording's time of day as samples since midnight, counted at `sampleRate`.
struct WaveTimeReference {
    std::uint64_t samples = 0;
    std::uint32_t sampleRate = 0;
    std::string label;  // "BWF" or "iXML"

    bool operator==(const WaveTimeReference&) const = default;
};

// The identity of an opened file, from fstat of its descriptor.
struct FileFingerprint {
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    FileFingerprint() = default;
    FileFingerprint(std::uint64_t size, std::uint64_t device, std::uint64_t inode, std::int64_t modifiedSeconds,
                    std::int64_t modifiedNanoseconds)
        : size(size), device(device), inode(inode), modifiedSeconds(modifiedSeconds),
          modifiedNanoseconds(modifiedNanoseconds) {}
    // fstat of the handle; a non-regular file or a negative size: "请选择一个本地录音文件。".
    explicit FileFingerprint(const ReadHandle& handle);
    // The same fields from a stat result (fstat or lstat), without the regular-file check.
    static FileFingerprint fromStat(const struct stat& st);

    bool operator==(const FileFingerprint&) const = default;
};

// One imported recording, opened and validated once. A plain value holding no open file.
struct WaveFile {
    std::filesystem::path url;  // absolute and lexically normal; changes only after an in-place rename
    WaveContainer container = WaveContainer::riff;
    WaveFormat format;
    std::uint64_t frameCount = 0;
    std::optional<WaveTimeReference> timeReference;
    std::vector<WaveChunk> chunks;  // every chunk in file order except the leading ds64
    WaveChunk audio;                // the data chunk, also in `chunks`
    FileFingerprint fingerprint;    // taken when the file was opened for import

    // Opens, validates and indexes a recording; reads headers and at most one iXML chunk, never audio.
    static WaveFile open(const std::filesystem::path& url, ReadFileSystem& files = ReadFileSystem::posix());

    // Opens `url` for a later read, through `files`, and checks that it is still the imported file.
    ReadHandle openSource(ReadFileSystem& files = ReadFileSystem::posix()) const;
    // "「name」在导入后发生变化。请重新导入。" when the handle's file is not the imported one.
    void checkSource(const ReadHandle& handle) const;

    // The ids of every chunk except "fmt " and "data", in file order, duplicates kept.
    std::vector<std::string> metadataTags() const;
    double duration() const;
    // The last path component, as UTF-8.
    std::string fileName() const;

    bool operator==(const WaveFile&) const = default;
};

// The identity of a recording as the workspace file stores it.
struct WaveSourceStamp {
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;
    std::uint32_t rate = 0;
    std::int64_t channels = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    WaveSourceStamp() = default;
    explicit WaveSourceStamp(const WaveFile& wave);

    bool operator==(const WaveSourceStamp&) const = default;
};

void to_json(Json& out, const WaveSourceStamp& stamp);
void from_json(const Json& in, WaveSourceStamp& stamp);

// "「" + name + "」在导入后发生变化。请重新导入。"
std::string changedSinceImportMessage(const std::string& fileName);

}  // namespace quenvale

template <>
struct std::hash<quenvale::FourCC> {
    std::size_t operator()(const quenvale::FourCC& f) const noexcept { return std::hash<std::uint32_t>{}(f.raw); }
};
