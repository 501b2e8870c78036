#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "QuenvaleCore/export/FileSystem.h"
#include "QuenvaleCore/recording/Segmentation.h"
#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/support/Bytes.h"
#include "QuenvaleCore/support/ReadHandle.h"

namespace quenvale {

// One output file to write: the frames of `segment` cut from `source`, named `fileName`.
struct ExportJob {
    WaveFile source;
    Segment segment;
    std::string fileName;  // the output's last path component, extension included
    // A replacement absolute start of the whole recording, in samples at its own rate.
    std::optional<std::uint64_t> startOverride;

    bool operator==(const ExportJob&) const = default;
};

namespace WaveExporter {

inline constexpr const char* createFailedMessage = "无法在所选输出目录创建文件。";
inline constexpr const char* sizeOverflowMessage = "导出的尺寸或时间参考超出 64 位范围。";
inline constexpr const char* riffLimitMessage = "分段的封装超出 RIFF WAV 的 4 GB 上限。请缩短分段时长。";
inline constexpr const char* shortBextMessage = "原 bext 块不完整，无法写入新的时间参考。";
inline constexpr const char* waveListMessage = "含 wavl 音频列表的 WAV 需要单独处理。";
inline constexpr const char* playlistMessage = "含 plst 播放列表的 WAV 需要单独处理。";
inline constexpr const char* segmentRangeMessage = "分段范围超出了原录音。";
inline constexpr const char* noFramesMessage = "WAV 缺少完整的 PCM 音频帧。";

// Audio and large chunks move in blocks of this many bytes.
inline constexpr std::size_t blockSize = 2 * 1024 * 1024;

// One planned chunk of an output file.
struct OutputChunk {
    // `count` bytes of the source from `offset`; when `padFromSource` is set and the count is odd,
    // the source's byte right after the range is the pad byte (else the pad byte is 0).
    struct Range {
        std::uint64_t offset = 0;
        std::uint64_t count = 0;
        bool padFromSource = false;

        bool operator==(const Range&) const = default;
    };
    using Payload = std::variant<Range, Bytes>;

    FourCC id;
    Payload payload;

    static OutputChunk range(FourCC id, std::uint64_t offset, std::uint64_t count, bool padFromSource) {
        return OutputChunk{id, Range{offset, count, padFromSource}};
    }
    static OutputChunk bytes(FourCC id, Bytes data) { return OutputChunk{id, std::move(data)}; }

    // The payload's byte count, without the pad byte.
    std::uint64_t size() const;

    bool operator==(const OutputChunk&) const = default;
};

// The whole data of a metadata chunk that is to be rewritten; over 16 MiB it is refused unread.
Bytes editableMetadata(const WaveChunk& chunk, ReadHandle& reader);

// The chunks of the output file of `job`, in output order: every source chunk in source order, the
// audio cut to the segment, the time references, fact count and markers rewritten for it.
std::vector<OutputChunk> outputChunks(const ExportJob& job, ReadHandle& reader);

// The bytes in front of the first planned chunk: the RIFF header, and for RF64 and BW64 the ds64
// chunk with its table of chunks of 4 GiB and more. Throws when the sizes pass 64 bits or, for
// RIFF, the 32-bit RIFF size.
Bytes fileHeader(WaveContainer container, const std::vector<OutputChunk>& chunks, std::uint64_t sampleCount);

// The 8-byte header of one planned chunk.
Bytes chunkHeader(WaveContainer container, const OutputChunk& chunk);

// Writes the output file of `job` as a new file at `to`, which must not exist. Calls `audioWritten`
// with the audio payload bytes of each block right after the block is written. A failure removes
// the partial file and closes both files.
void write(const ExportJob& job, const std::filesystem::path& to, const std::function<void(std::uint64_t)>& audioWritten,
           FileSystem& fs = FileSystem::posix());

}  // namespace WaveExporter
}  // namespace quenvale
