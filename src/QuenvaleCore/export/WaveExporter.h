#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "QuenvaleCore/export/FileSystem.h"
#include "QuenvaleCore/export/RecoveryJournal.h"
#include "QuenvaleCore/export/WaveArtwork.h"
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

// One progress report of an export batch.
struct ExportProgress {
    std::int64_t completed = 0;  // files completely written, cover included
    std::int64_t count = 0;      // jobs in the batch
    double fraction = 0;         // audio bytes written so far ÷ the batch's audio bytes

    bool operator==(const ExportProgress&) const = default;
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
// with the audio payload bytes of each block right after the block is written. The disk starts
// writing each block as soon as it is written; with Flush::now the file is fsync'd before the call
// returns, with Flush::byCaller the caller fsyncs it. A failure removes the partial file and closes
// both files.
void write(const ExportJob& job, const std::filesystem::path& to, const std::function<void(std::uint64_t)>& audioWritten,
           FileSystem& fs = FileSystem::posix(), Flush flush = Flush::now);

inline constexpr const char* noJobsMessage = "没有可导出的分段。";
inline constexpr const char* temporaryFolderPrefix = ".Quenvale-";
inline constexpr double progressInterval = 0.08;  // seconds between reports during writing

// "文件名过长或含有路径字符：" + name
std::string unsafeNameMessage(const std::string& fileName);
// "有同名文件：" + name + "。请更换文件名或选择空的输出目录。"
std::string collisionMessage(const std::string& fileName);
// "导出期间出现同名文件：" + name + "。"
std::string clashMessage(const std::string& fileName);

// Seconds of a monotonic clock; the export throttles its progress reports by it.
using Uptime = std::function<double()>;
double systemUptime();

// Exports a batch: verifies every job before anything is written, writes each file into a hidden
// temporary folder inside `to`, embeds `artwork` into each, makes them all durable (their
// writeback overlaps; one fsync each once all are written), then publishes them into `to` without
// ever replacing an existing file, and fsyncs `to`. Either every file is published or, after any
// error (a failing fsync of `to` included), none that could be removed stays (the message then
// names the ones that could not). Returns the published files' paths in job order.
//
// While it runs, a journal in `state` names the hidden folder and any copy under a final name
// that is not complete yet, so that recoverInterruptedWork() removes them after a crash; files
// already published stay, complete and durable.
//
// `progress` is called on this thread: during writing at most once every 0.08 s of `uptime` (the
// first audio bytes always report), and after each file is written and its cover embedded.
std::vector<std::filesystem::path> export_(const std::vector<ExportJob>& jobs, const std::filesystem::path& to,
                                           const std::optional<WaveArtwork>& artwork,
                                           const std::function<void(const ExportProgress&)>& progress,
                                           FileSystem& fs = FileSystem::posix(), const Uptime& uptime = systemUptime,
                                           const StateFolder& state = StateFolder::standard());

}  // namespace WaveExporter
}  // namespace quenvale
