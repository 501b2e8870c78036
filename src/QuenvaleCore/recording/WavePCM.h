#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "QuenvaleCore/recording/EditedAudio.h"
#include "QuenvaleCore/recording/Segmentation.h"
#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/support/Bytes.h"
#include "QuenvaleCore/support/FrameRange.h"
#include "QuenvaleCore/support/ReadHandle.h"

namespace quenvale {

// The one conversion between stored samples and double values of full scale ±1.
class SampleCodec {
public:
    explicit SampleCodec(const WaveFormat& format);

    // The value of the sample whose bytes start at `offset`.
    double read(ByteView bytes, std::size_t offset) const;
    // Encodes `value` into the container bytes that start at `offset`.
    void write(double value, std::span<std::uint8_t> bytes, std::size_t offset) const;

private:
    WaveFormat::Encoding encoding_;
    int width_;      // container bytes of one sample
    int validBits_;
};

// One bin of a waveform overview: the lowest and the highest value of its window, clamped to ±1,
// each 0 when no value lies on its side of zero.
struct WavePeak {
    float low = 0;
    float high = 0;

    bool operator==(const WavePeak&) const = default;
};

namespace WavePCM {

inline constexpr const char* readRangeMessage = "音频读取范围超出文件。";
inline constexpr const char* editedRangeMessage = "读取范围超出剪辑后的音频。";
inline constexpr const char* monitorChannelMessage = "监听声道超出录音范围。";
inline constexpr const char* auditionRangeMessage = "试听范围或监听声道有误。";

// Bytes of the rendered frames `frames` (bytesPerFrame each); "音频读取范围超出文件。" when the range
// runs past the recording or its byte count would not fit a signed 64-bit count.
std::size_t renderedSize(const WaveFile& wave, FrameRange frames);

// The file bytes of source frames `frames`, with the segment's crossfade mixed in where the range
// meets its incoming frames. Moves the handle's position; never opens, checks or closes it.
Bytes renderedFrames(const WaveFile& wave, FrameRange frames, const std::optional<ClipCrossfade>& crossfade,
                     ReadHandle& reader);

// The same into `out`, which holds exactly renderedSize(wave, frames) bytes; `outgoing` is scratch
// room for the earlier audio of a crossfade, kept by the caller between calls.
void renderedFramesInto(const WaveFile& wave, FrameRange frames, const std::optional<ClipCrossfade>& crossfade,
                        ReadHandle& reader, std::span<std::uint8_t> out, Bytes& outgoing);

// Per shown channel (the first min(channels, wanted) of them), the peaks of up to `bins` bins across
// the edited timeline of `segments` (absent: the whole recording), read where they are. Reads only a
// centred window of at most 4,096 frames and 256 KiB per bin; refuses a recording changed since
// import.
std::vector<std::vector<WavePeak>> overview(const WaveFile& wave, std::int64_t bins, std::int64_t channels,
                                            std::optional<std::span<const Segment>> segments);

// Interleaved left/right floats of the edited-timeline offsets `offsets` (at most 65,536 frames),
// heard through `monitor`.
std::vector<float> stereoPreview(const WaveFile& wave, const AuditionPlan& plan, FrameRange offsets,
                                 const Monitor& monitor);
// A plain source range with channel `left` on the left and `right` on the right.
std::vector<float> stereoPreview(const WaveFile& wave, FrameRange frames, std::int64_t left, std::int64_t right);

}  // namespace WavePCM
}  // namespace quenvale
