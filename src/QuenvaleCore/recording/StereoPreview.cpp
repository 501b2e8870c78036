#include <algorithm>
#include <bit>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "QuenvaleCore/recording/PCMWord.h"
#include "QuenvaleCore/recording/WavePCM.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

constexpr std::uint64_t maxChunkFrames = 65536;
// Reads are split so that one chunk of very wide frames never asks for more than a streaming block.
constexpr std::uint64_t readPieceBytes = 2097152;

// Below -1 gives -1, 1 or more gives 1; no value here is NaN.
inline float clamped(double v) { return static_cast<float>(std::min(std::max(v, -1.0), 1.0)); }

// x / d for the mean of `d` channels. Dividing by a power of two and multiplying by its exact
// reciprocal round the same real number, so the faster form gives the same bits.
struct Divisor {
    double d;
    bool exact;
    double inverse;

    explicit Divisor(std::int64_t count)
        : d(static_cast<double>(count)), exact(count > 0 && std::has_single_bit(static_cast<std::uint64_t>(count))),
          inverse(1.0 / d) {}
    double apply(double x) const { return exact ? x * inverse : x / d; }
};

#if defined(__x86_64__)
// `all` over 24-bit frames of 4 to 256 channels, four channels a step: each 3-byte sample is
// shuffled into the top of a 32-bit lane and shifted back down, so the lanes sum exact 24-bit values
// (at most 128 of them a side, inside 32 bits); as in the scalar loop, the sums are scaled once,
// divided by the channel counts and clamped, giving the same bits. Reads 4 bytes past the last group of a
// frame: the caller leaves the last frame of a buffer to the scalar loop.
__attribute__((target("ssse3"))) void foldAll24(const std::uint8_t* data, std::size_t frames, std::size_t frameBytes,
                                                std::size_t channels, const __m128d divisor, bool multiply,
                                                float* out) {
    const __m128i spread = _mm_setr_epi8(-1, 0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11);
    const __m128d unit = _mm_set1_pd(1.0 / 8388608.0);
    const __m128d low = _mm_set1_pd(-1.0), high = _mm_set1_pd(1.0);
    const std::size_t groups = channels / 4;
    for (std::size_t f = 0; f < frames; ++f) {
        const std::uint8_t* frame = data + f * frameBytes;
        __m128i sums = _mm_setzero_si128();
        for (std::size_t g = 0; g < groups; ++g) {
            const __m128i raw = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + 12 * g));
            sums = _mm_add_epi32(sums, _mm_srai_epi32(_mm_shuffle_epi8(raw, spread), 8));
        }
        std::int32_t even = 0, odd = 0;
        for (std::size_t c = 4 * groups; c < channels; ++c) (c % 2 == 0 ? even : odd) += pcm::wideWord<3>(frame + 3 * c) >> 8;
        // Lanes hold channels 0, 1, 2, 3 (mod 4): even = lane 0 + lane 2, odd = lane 1 + lane 3.
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
        sums = _mm_add_epi32(sums, _mm_setr_epi32(even, odd, 0, 0));
        __m128d v = _mm_mul_pd(_mm_cvtepi32_pd(sums), unit);
        v = multiply ? _mm_mul_pd(v, divisor) : _mm_div_pd(v, divisor);
        v = _mm_min_pd(_mm_max_pd(v, low), high);
        _mm_storel_pi(reinterpret_cast<__m64*>(out + 2 * f), _mm_cvtpd_ps(v));
    }
}

bool hasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// Folds frames in file layout to interleaved left/right floats through one monitor.
class StereoFolder {
public:
    StereoFolder(const WaveFormat& format, const Monitor& monitor)
        : format_(format), codec_(format), monitor_(monitor), channels_(static_cast<std::size_t>(format.channels)),
          width_(static_cast<std::size_t>(format.bytesPerSample())),
          frameBytes_(static_cast<std::size_t>(format.bytesPerFrame)), even_((format.channels + 1) / 2),
          odd_(std::max<std::int64_t>(format.channels / 2, 1)) {}

    // Writes two floats per frame of `bytes` at `out`.
    void fold(ByteView bytes, float* out) const {
        const std::size_t frames = bytes.size() / frameBytes_;
        if (format_.encoding == WaveFormat::Encoding::pcm) {
            switch (width_) {
                case 1: return foldWords<1>(bytes.data(), frames, out);
                case 2: return foldWords<2>(bytes.data(), frames, out);
                case 3: return foldWords<3>(bytes.data(), frames, out);
                case 4: return foldWords<4>(bytes.data(), frames, out);
                default: break;
            }
        }
        foldDecoded(bytes, frames, out);
    }

private:
    template <int W>
    void foldWords(const std::uint8_t* data, std::size_t frames, float* out) const {
        if (!monitor_.isAll()) return foldPair<W>(data, frames, out);
#if defined(__x86_64__)
        if (W == 3 && channels_ >= 4 && channels_ <= 256 && frames > 1 && hasSsse3()) {
            const bool multiply = even_.exact && odd_.exact;
            const __m128d divisor = multiply ? _mm_setr_pd(even_.inverse, odd_.inverse) : _mm_setr_pd(even_.d, odd_.d);
            foldAll24(data, frames - 1, frameBytes_, channels_, divisor, multiply, out);
            return foldAll<W, 0>(data + (frames - 1) * frameBytes_, 1, out + 2 * (frames - 1));
        }
#endif
        // Common layouts get a loop with the channel count fixed, the rest the general one.
        switch (channels_) {
            case 1: return foldAll<W, 1>(data, frames, out);
            case 2: return foldAll<W, 2>(data, frames, out);
            case 3: return foldAll<W, 3>(data, frames, out);
            case 4: return foldAll<W, 4>(data, frames, out);
            case 6: return foldAll<W, 6>(data, frames, out);
            case 8: return foldAll<W, 8>(data, frames, out);
            default: return foldAll<W, 0>(data, frames, out);
        }
    }

    // The wide load of a 3-byte sample reads one byte past it, which exists before the last frame.
    template <int W>
    static std::size_t wideFrames(std::size_t frames) {
        return W == 3 && frames > 0 ? frames - 1 : frames;
    }

    template <int W>
    void foldPair(const std::uint8_t* data, std::size_t frames, float* out) const {
        constexpr double scale = pcm::fullScale<W>;
        const std::size_t a = static_cast<std::size_t>(monitor_.left()) * W;
        const std::size_t b = static_cast<std::size_t>(monitor_.right()) * W;
        const std::size_t wide = wideFrames<W>(frames);
        std::size_t f = 0;
        for (; f < wide; ++f) {
            const std::uint8_t* frame = data + f * frameBytes_;
            out[2 * f] = clamped(pcm::wideWord<W>(frame + a) / scale);
            out[2 * f + 1] = clamped(pcm::wideWord<W>(frame + b) / scale);
        }
        for (; f < frames; ++f) {
            const std::uint8_t* frame = data + f * frameBytes_;
            out[2 * f] = clamped(pcm::word<W>(frame + a) / scale);
            out[2 * f + 1] = clamped(pcm::word<W>(frame + b) / scale);
        }
    }

    // PCM words sum exactly in 64 bits (at most 32,768 words of 2^31 stay far inside a double's 53
    // bits), so summing words and scaling once equals summing the decoded values one by one.
    template <int W, int N>
    void foldAll(const std::uint8_t* data, std::size_t frames, float* out) const {
        constexpr double scale = pcm::fullScale<W>;
        const std::size_t n = N != 0 ? static_cast<std::size_t>(N) : channels_;
        const auto fold = [&](std::size_t f, auto load) {
            const std::uint8_t* frame = data + f * frameBytes_;
            std::int64_t even = 0, odd = 0;
            std::size_t c = 0;
            for (; c + 1 < n; c += 2) {
                even += load(frame + c * W);
                odd += load(frame + (c + 1) * W);
            }
            if (c < n) even += load(frame + c * W);
            const double left = even_.apply(static_cast<double>(even) / scale);
            out[2 * f] = clamped(left);
            out[2 * f + 1] = n == 1 ? clamped(left) : clamped(odd_.apply(static_cast<double>(odd) / scale));
        };
        const std::size_t wide = wideFrames<W>(frames);
        std::size_t f = 0;
        for (; f < wide; ++f) fold(f, [](const std::uint8_t* p) { return pcm::wideWord<W>(p); });
        for (; f < frames; ++f) fold(f, [](const std::uint8_t* p) { return pcm::word<W>(p); });
    }

    void foldDecoded(ByteView bytes, std::size_t frames, float* out) const {
        for (std::size_t f = 0; f < frames; ++f) {
            const std::size_t frame = f * frameBytes_;
            if (!monitor_.isAll()) {
                out[2 * f] = clamped(codec_.read(bytes, frame + static_cast<std::size_t>(monitor_.left()) * width_));
                out[2 * f + 1] = clamped(codec_.read(bytes, frame + static_cast<std::size_t>(monitor_.right()) * width_));
                continue;
            }
            double even = 0.0, odd = 0.0;
            for (std::size_t c = 0; c < channels_; ++c) {
                const double v = codec_.read(bytes, frame + c * width_);
                if (c % 2 == 0) even += v;
                else odd += v;
            }
            const double left = even_.apply(even);
            out[2 * f] = clamped(left);
            out[2 * f + 1] = channels_ == 1 ? clamped(left) : clamped(odd_.apply(odd));
        }
    }

    WaveFormat format_;
    SampleCodec codec_;
    Monitor monitor_;
    std::size_t channels_;
    std::size_t width_;
    std::size_t frameBytes_;
    Divisor even_;
    Divisor odd_;
};

}  // namespace

std::vector<float> WavePCM::stereoPreview(const WaveFile& wave, const AuditionPlan& plan, FrameRange offsets,
                                          const Monitor& monitor) {
    const std::int64_t n = wave.format.channels;
    if (!monitor.isAll() &&
        (monitor.left() < 0 || monitor.left() >= n || monitor.right() < 0 || monitor.right() >= n))
        throw QuenvaleError(monitorChannelMessage);
    if (offsets.lower >= offsets.upper || offsets.upper > plan.frameCount || offsets.count() > maxChunkFrames)
        throw QuenvaleError(auditionRangeMessage);
    if (wave.format.bytesPerFrame <= 0 || n <= 0) throw QuenvaleError(readRangeMessage);

    ReadHandle handle = wave.openSource();

    const auto p = static_cast<std::uint64_t>(wave.format.bytesPerFrame);
    const std::uint64_t pieceFrames = std::max<std::uint64_t>(1, readPieceBytes / p);
    std::vector<float> out(static_cast<std::size_t>(2 * offsets.count()));
    // Every byte is read before it is used; zeroing over a megabyte first would cost a fifth of the chunk.
    const auto bufferSize = static_cast<std::size_t>(std::min(offsets.count(), pieceFrames) * p);
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[bufferSize]);
    Bytes outgoing;
    const StereoFolder folder(wave.format, monitor);

    std::size_t written = 0;
    const bool covered = plan.forEachPiece(offsets, [&](const AuditionPlan::Section& section, FrameRange frames) {
        // Rendering is composable: a crossfade depends only on absolute source frames, so the
        // pieces give the same bytes as one read of the whole section piece.
        for (std::uint64_t first = frames.lower; first < frames.upper;) {
            checkCancellation();
            const FrameRange piece{first, std::min(frames.upper, first + pieceFrames)};
            const std::span<std::uint8_t> bytes(buffer.get(), renderedSize(wave, piece));
            renderedFramesInto(wave, piece, section.segment.crossfade, handle, bytes, outgoing);
            folder.fold(bytes, out.data() + written);
            written += static_cast<std::size_t>(2 * piece.count());
            first = piece.upper;
        }
    });
    if (!covered) throw QuenvaleError(auditionRangeMessage);
    return out;
}

std::vector<float> WavePCM::stereoPreview(const WaveFile& wave, FrameRange frames, std::int64_t left,
                                          std::int64_t right) {
    const AuditionPlan plan(std::vector<Segment>{Segment{0, frames, std::nullopt, frames}}, frames.lower, frames.upper);
    return stereoPreview(wave, plan, FrameRange{0, plan.frameCount}, Monitor::pair(left, right));
}

}  // namespace quenvale
