#include <algorithm>
#include <bit>

#include "QuenvaleCore/recording/PCMWord.h"
#include "QuenvaleCore/recording/WavePCM.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

constexpr std::uint64_t maxChunkFrames = 65536;
// Reads are split so that one chunk of very wide frames never asks for more than a streaming block.
constexpr std::uint64_t readPieceBytes = 2097152;

inline float clamped(double v) {
    if (v < -1.0) return -1.0f;
    if (v >= 1.0) return 1.0f;
    return static_cast<float>(v);
}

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

// Folds frames in file layout to interleaved left/right floats through one monitor.
class StereoFolder {
public:
    StereoFolder(const WaveFormat& format, const Monitor& monitor)
        : format_(format), codec_(format), monitor_(monitor), channels_(static_cast<std::size_t>(format.channels)),
          width_(static_cast<std::size_t>(format.bytesPerSample())),
          frameBytes_(static_cast<std::size_t>(format.bytesPerFrame)), even_((format.channels + 1) / 2),
          odd_(std::max<std::int64_t>(format.channels / 2, 1)) {}

    // Appends two floats per frame of `bytes` at `out`.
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
    // PCM words sum exactly in 64 bits (at most 32,768 words of 2^31 stay far inside a double's 53
    // bits), so summing words and scaling once equals summing the decoded values one by one.
    template <int W>
    void foldWords(const std::uint8_t* data, std::size_t frames, float* out) const {
        constexpr double scale = pcm::fullScale<W>;
        // The wide load of a 3-byte sample reads one byte past it, which exists before the last frame.
        const std::size_t wide = W == 3 && frames > 0 ? frames - 1 : frames;
        if (!monitor_.isAll()) {
            const std::size_t a = static_cast<std::size_t>(monitor_.left()) * W;
            const std::size_t b = static_cast<std::size_t>(monitor_.right()) * W;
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
            return;
        }
        for (std::size_t f = 0; f < frames; ++f) {
            const std::uint8_t* frame = data + f * frameBytes_;
            std::int64_t even = 0, odd = 0;
            std::size_t c = 0;
            if (f < wide) {
                for (; c + 1 < channels_; c += 2) {
                    even += pcm::wideWord<W>(frame + c * W);
                    odd += pcm::wideWord<W>(frame + (c + 1) * W);
                }
                if (c < channels_) even += pcm::wideWord<W>(frame + c * W);
            } else {
                for (; c + 1 < channels_; c += 2) {
                    even += pcm::word<W>(frame + c * W);
                    odd += pcm::word<W>(frame + (c + 1) * W);
                }
                if (c < channels_) even += pcm::word<W>(frame + c * W);
            }
            const double left = even_.apply(static_cast<double>(even) / scale);
            out[2 * f] = clamped(left);
            out[2 * f + 1] = channels_ == 1 ? clamped(left) : clamped(odd_.apply(static_cast<double>(odd) / scale));
        }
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
    Bytes buffer(static_cast<std::size_t>(std::min(offsets.count(), pieceFrames) * p));
    Bytes outgoing;
    const StereoFolder folder(wave.format, monitor);

    std::size_t written = 0;
    const bool covered = plan.forEachPiece(offsets, [&](const AuditionPlan::Section& section, FrameRange frames) {
        // Rendering is composable: a crossfade depends only on absolute source frames, so the
        // pieces give the same bytes as one read of the whole section piece.
        for (std::uint64_t first = frames.lower; first < frames.upper;) {
            checkCancellation();
            const FrameRange piece{first, std::min(frames.upper, first + pieceFrames)};
            const std::span<std::uint8_t> bytes(buffer.data(), renderedSize(wave, piece));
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
