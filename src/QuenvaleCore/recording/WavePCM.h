#pragma once

#include <cstdint>
#include <optional>
#include <span>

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

namespace WavePCM {

inline constexpr const char* readRangeMessage = "音频读取范围超出文件。";

// The file bytes of source frames `frames`, with the segment's crossfade mixed in where the range
// meets its incoming frames. Moves the handle's position; never opens, checks or closes it.
Bytes renderedFrames(const WaveFile& wave, FrameRange frames, const std::optional<ClipCrossfade>& crossfade,
                     ReadHandle& reader);

}  // namespace WavePCM
}  // namespace quenvale
