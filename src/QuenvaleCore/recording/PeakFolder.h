#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "QuenvaleCore/recording/WaveFormat.h"
#include "QuenvaleCore/recording/WavePCM.h"
#include "QuenvaleCore/support/Bytes.h"

namespace quenvale {

// The inner loop of the waveform overview: folds whole frames into each shown channel's lowest and
// highest value. PCM folds the stored integer words and float folds the clamped values, converting
// once per bin; every decoding step is monotone, so the peaks are bit for bit those of decoding each
// sample with SampleCodec, counting a value that is not finite as 0, clamping to ±1 and folding the
// 32-bit floats.
class PeakFolder {
public:
    // Shows the first `channels` channels of `format` (at most its channel count).
    PeakFolder(const WaveFormat& format, std::size_t channels);

    // Every channel back to low = high = 0.
    void reset();
    // Folds the frames of `frames`, which holds whole frames in file layout.
    void fold(ByteView frames);
    WavePeak peak(std::size_t channel) const;

    std::size_t channels() const { return channels_; }

private:
    WaveFormat::Encoding encoding_;
    int width_;
    std::size_t frameBytes_;
    std::size_t frameChannels_;  // of the format
    std::size_t channels_;       // shown
    std::vector<std::int32_t> lowWord_, highWord_;  // PCM: words, 0 included
    std::vector<double> lowValue_, highValue_;     // float: clamped values, 0 included
};

}  // namespace quenvale
