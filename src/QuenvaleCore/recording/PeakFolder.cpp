#include "QuenvaleCore/recording/PeakFolder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "QuenvaleCore/recording/PCMWord.h"

namespace quenvale {

namespace {

// One channel at a time: its accumulators stay in registers while it strides through the frames,
// which (at most 256 KiB) stay in cache for the next channel. Two accumulator pairs halve the
// dependency chains of min and max.
template <int W>
void foldWords(const std::uint8_t* first, std::size_t frames, std::size_t stride, std::int32_t& low,
               std::int32_t& high) {
    std::int32_t low0 = low, high0 = high, low1 = low, high1 = high;
    // The wide load of a 3-byte sample reads one byte beyond it: inside the buffer on every frame
    // but the last.
    const std::size_t wide = W == 3 && frames > 0 ? frames - 1 : frames;
    std::size_t f = 0;
    for (; f + 2 <= wide; f += 2) {
        const std::int32_t a = pcm::wideWord<W>(first + f * stride);
        const std::int32_t b = pcm::wideWord<W>(first + (f + 1) * stride);
        low0 = std::min(low0, a);
        high0 = std::max(high0, a);
        low1 = std::min(low1, b);
        high1 = std::max(high1, b);
    }
    for (; f < frames; ++f) {
        const std::int32_t a = pcm::word<W>(first + f * stride);
        low0 = std::min(low0, a);
        high0 = std::max(high0, a);
    }
    low = std::min(low0, low1);
    high = std::max(high0, high1);
}

// A decoded float that is not finite counts as 0; the rest is clamped to ±1 before folding.
inline double foldable(double v) {
    if (!std::isfinite(v)) return 0.0;
    if (v < -1.0) return -1.0;
    return std::min(v, 1.0);
}

template <class T>
void foldValues(const std::uint8_t* first, std::size_t frames, std::size_t stride, double& low, double& high) {
    double lo = low, hi = high;
    for (std::size_t f = 0; f < frames; ++f) {
        double raw;
        if constexpr (sizeof(T) == 4) raw = pcm::loadFloat(first + f * stride);
        else raw = pcm::loadDouble(first + f * stride);
        const double v = foldable(raw);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    low = lo;
    high = hi;
}

double wordScale(int width) {
    switch (width) {
        case 1: return pcm::fullScale<1>;
        case 2: return pcm::fullScale<2>;
        case 3: return pcm::fullScale<3>;
        default: return pcm::fullScale<4>;
    }
}

}  // namespace

PeakFolder::PeakFolder(const WaveFormat& format, std::size_t channels)
    : encoding_(format.encoding), width_(static_cast<int>(format.bytesPerSample())),
      frameBytes_(static_cast<std::size_t>(format.bytesPerFrame)),
      channels_(std::min(channels, static_cast<std::size_t>(std::max<std::int64_t>(format.channels, 0)))),
      lowWord_(channels_), highWord_(channels_), lowValue_(channels_), highValue_(channels_) {}

void PeakFolder::reset() {
    std::fill(lowWord_.begin(), lowWord_.end(), 0);
    std::fill(highWord_.begin(), highWord_.end(), 0);
    std::fill(lowValue_.begin(), lowValue_.end(), 0.0);
    std::fill(highValue_.begin(), highValue_.end(), 0.0);
}

void PeakFolder::fold(ByteView bytes) {
    if (frameBytes_ == 0 || bytes.size() % frameBytes_ != 0)
        throw std::invalid_argument("PeakFolder::fold: not whole frames");
    const std::size_t frames = bytes.size() / frameBytes_;
    if (frames == 0) return;
    const auto width = static_cast<std::size_t>(width_);
    for (std::size_t c = 0; c < channels_; ++c) {
        const std::uint8_t* first = bytes.data() + c * width;
        if (encoding_ == WaveFormat::Encoding::pcm) {
            switch (width_) {
                case 1: foldWords<1>(first, frames, frameBytes_, lowWord_[c], highWord_[c]); break;
                case 2: foldWords<2>(first, frames, frameBytes_, lowWord_[c], highWord_[c]); break;
                case 3: foldWords<3>(first, frames, frameBytes_, lowWord_[c], highWord_[c]); break;
                case 4: foldWords<4>(first, frames, frameBytes_, lowWord_[c], highWord_[c]); break;
                default: break;  // no other container decodes to anything but 0
            }
        } else if (width_ == 4) {
            foldValues<float>(first, frames, frameBytes_, lowValue_[c], highValue_[c]);
        } else if (width_ == 8) {
            foldValues<double>(first, frames, frameBytes_, lowValue_[c], highValue_[c]);
        }
    }
}

WavePeak PeakFolder::peak(std::size_t channel) const {
    if (encoding_ == WaveFormat::Encoding::pcm) {
        const double scale = wordScale(width_);
        return WavePeak{static_cast<float>(lowWord_.at(channel) / scale),
                        static_cast<float>(highWord_.at(channel) / scale)};
    }
    // A tiny double rounds to a zero that may carry a sign; folding sample by sample only ever moves
    // away from the starting 0 for values that stay non-zero as floats, so such a zero is plain 0.
    const auto plainZero = [](float v) { return v == 0.0f ? 0.0f : v; };
    return WavePeak{plainZero(static_cast<float>(lowValue_.at(channel))),
                    plainZero(static_cast<float>(highValue_.at(channel)))};
}

}  // namespace quenvale
