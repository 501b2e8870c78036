#pragma once

#include <cstdint>
#include <map>

#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/support/Bytes.h"
#include "QuenvaleCore/support/FrameRange.h"
#include "QuenvaleCore/support/ReadHandle.h"

namespace quenvale {

inline constexpr const char* incompleteCueMessage = "WAV 的 cue 标记块不完整。";
inline constexpr const char* foreignCueMessage = "此 WAV 使用了跨音频块的 cue 标记。";
inline constexpr const char* incompleteLabelMessage = "LIST adtl 标记标签不完整。";
inline constexpr const char* labelLengthMessage = "LIST adtl 标签长度有误。";
inline constexpr const char* incompleteLoopsMessage = "WAV 的 smpl 采样循环块不完整。";

// The largest metadata chunk that is read whole to be rewritten.
inline constexpr std::uint64_t editableMetadataLimit = 16 * 1024 * 1024;

// id.text() + " 元数据块超过可编辑大小。"
std::string oversizedMetadataMessage(FourCC id);

// The cue points, labels and sampler loops of a recording moved to one partial segment: markers
// inside it are rebased to its first frame, the others dropped. Surviving records are copied whole
// and patched, so fields this type does not name pass through byte for byte.
struct WaveMarkers {
    // The rewritten payload of every "cue " chunk, keyed by the source offset of the chunk's data;
    // present even when no point of the chunk survives.
    std::map<std::uint64_t, Bytes> cuePayloads;
    // Surviving cue identifier → rebased sample offset; the later point wins for a repeated identifier.
    std::map<std::uint32_t, std::uint64_t> keptCues;
    FrameRange segment;

    // Reads every "cue " chunk of `file` through `reader`.
    WaveMarkers(const WaveFile& file, ReadHandle& reader, FrameRange segment);

    // The data of a LIST "adtl" chunk with the labels of dropped points removed and text ranges
    // shortened to end within the segment.
    Bytes labels(ByteView list) const;
    // The data of a "smpl" chunk with only the loops that lie wholly inside the segment, rebased.
    Bytes samplerLoops(ByteView sampler) const;
};

}  // namespace quenvale
