#include "QuenvaleCore/recording/PeakFolder.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "QuenvaleCore/recording/PCMWord.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// 24-bit frames of up to 8 channels, four samples a step: each 3-byte sample is shuffled into the
// top of a 32-bit lane, which is exactly its word, and folded with packed min and max. Lane l of
// the p-th vector of a period of lcm(channels, 4) samples always holds channel (4p + l) mod
// channels, so every accumulator keeps to fixed channels. Two periods run side by side to keep
// both dependency chains short. Folds every channel of the frames into low[c] and high[c].
template <int N>
__attribute__((target("sse4.1"))) void foldWords24(const std::uint8_t* data, std::size_t samples, std::int32_t* low,
                                                   std::int32_t* high) {
    constexpr int P = std::lcm(N, 4) / 4;
    const __m128i spread = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    __m128i mins[2 * P], maxs[2 * P];
    for (int p = 0; p < 2 * P; ++p) mins[p] = maxs[p] = _mm_setzero_si128();
    // A vector loads 16 bytes for its 12: the last ones stay within the samples.
    const std::size_t vectors = 3 * samples < 16 ? 0 : std::min(samples / 4, (3 * samples - 16) / 12 + 1);
    std::size_t j = 0;
    for (; j + 2 * P <= vectors; j += 2 * P) {
        for (int p = 0; p < 2 * P; ++p) {
            const auto* at = reinterpret_cast<const __m128i*>(data + 12 * (j + static_cast<std::size_t>(p)));
            const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(at), spread);
            mins[p] = _mm_min_epi32(mins[p], v);
            maxs[p] = _mm_max_epi32(maxs[p], v);
        }
    }
    for (int p = 0; j < vectors; ++j, ++p) {
        const __m128i v = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 12 * j)), spread);
        mins[p] = _mm_min_epi32(mins[p], v);
        maxs[p] = _mm_max_epi32(maxs[p], v);
    }
    for (int p = 0; p < 2 * P; ++p) {
        alignas(16) std::int32_t lo[4], hi[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lo), mins[p]);
        _mm_store_si128(reinterpret_cast<__m128i*>(hi), maxs[p]);
        for (int l = 0; l < 4; ++l) {
            const int c = (4 * (p % P) + l) % N;
            low[c] = std::min(low[c], lo[l]);
            high[c] = std::max(high[c], hi[l]);
        }
    }
    for (std::size_t i = 4 * vectors; i < samples; ++i) {
        const std::int32_t w = pcm::word<3>(data + 3 * i);
        const auto c = static_cast<int>(i % N);
        low[c] = std::min(low[c], w);
        high[c] = std::max(high[c], w);
    }
}

bool hasSse41() {
    static const bool has = __builtin_cpu_supports("sse4.1");
    return has;
}

// Folds every channel of 24-bit frames of `channels` (1 to 8) channels with the packed loop.
bool foldPacked24(const std::uint8_t* data, std::size_t frames, std::size_t channels, std::int32_t* low,
                  std::int32_t* high) {
    if (!hasSse41()) return false;
    const std::size_t samples = frames * channels;
    switch (channels) {
        case 1: foldWords24<1>(data, samples, low, high); return true;
        case 2: foldWords24<2>(data, samples, low, high); return true;
        case 3: foldWords24<3>(data, samples, low, high); return true;
        case 4: foldWords24<4>(data, samples, low, high); return true;
        case 5: foldWords24<5>(data, samples, low, high); return true;
        case 6: foldWords24<6>(data, samples, low, high); return true;
        case 7: foldWords24<7>(data, samples, low, high); return true;
        case 8: foldWords24<8>(data, samples, low, high); return true;
        default: return false;
    }
}
#endif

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
      frameChannels_(static_cast<std::size_t>(std::max<std::int64_t>(format.channels, 0))),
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
#if defined(__x86_64__)
    // Narrow 24-bit frames fold faster all at once than channel by channel.
    if (encoding_ == WaveFormat::Encoding::pcm && width_ == 3 && frameChannels_ <= 8) {
        std::int32_t low[8], high[8];
        for (std::size_t c = 0; c < frameChannels_; ++c) low[c] = high[c] = 0;
        if (foldPacked24(bytes.data(), frames, frameChannels_, low, high)) {
            for (std::size_t c = 0; c < channels_; ++c) {
                lowWord_[c] = std::min(lowWord_[c], low[c]);
                highWord_[c] = std::max(highWord_[c], high[c]);
            }
            return;
        }
    }
#endif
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
