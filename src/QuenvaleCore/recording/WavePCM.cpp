/*
 * Reads source frames as raw file bytes and, where they meet a segment's crossfade, mixes the
 * earlier audio into them in place. renderedFramesInto does the work: it checks the range through
 * renderedSize, reads the frames, reads the matching outgoing frames into scratch room, and blends
 * sample by sample through SampleCodec. Both reads use the caller's handle. Frames outside the
 * fade keep their stored bytes, with no decoding.
 */
#include "QuenvaleCore/recording/WavePCM.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "QuenvaleCore/recording/PCMWord.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

constexpr std::uint64_t maxSignedCount = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

// The file offset of source frame `frame`; "音频读取范围超出文件。" where it cannot be addressed.
std::uint64_t frameOffset(const WaveFile& wave, std::uint64_t frame) {
    // Both steps are checked because a wrapped product or sum would point at a wrong but readable
    // place in the file.
    std::uint64_t bytes, offset;
    if (mulOverflows(frame, static_cast<std::uint64_t>(wave.format.bytesPerFrame), bytes) ||
        addOverflows(wave.audio.offset, bytes, offset))
        throw QuenvaleError(WavePCM::readRangeMessage);
    return offset;
}

}  // namespace

SampleCodec::SampleCodec(const WaveFormat& format)
    : encoding_(format.encoding), width_(static_cast<int>(format.bytesPerSample())),
      validBits_(static_cast<int>(format.validBits)) {}

// Scales the whole container word and ignores validBits_, which suits the left-justified samples
// that write stores.
double SampleCodec::read(ByteView b, std::size_t o) const {
    const std::uint8_t* p = b.data() + o;
    if (encoding_ == WaveFormat::Encoding::pcm) {
        switch (width_) {
            case 1: return pcm::word<1>(p) / pcm::fullScale<1>;
            case 2: return pcm::word<2>(p) / pcm::fullScale<2>;
            case 3: return pcm::word<3>(p) / pcm::fullScale<3>;
            case 4: return pcm::word<4>(p) / pcm::fullScale<4>;
            default: return 0.0;
        }
    }
    // NaN and infinity read as silence, so one bad sample cannot spread through a mix.
    if (width_ == 4) return finiteOrZero(pcm::loadFloat(p));
    if (width_ == 8) return finiteOrZero(pcm::loadDouble(p));
    return 0.0;
}

namespace {

// The IEEE round-to-nearest narrowing, spelt out for values beyond the float range, where the
// plain conversion is undefined behaviour in C++.
float narrowToFloat(double x) {
    constexpr double largest = std::numeric_limits<float>::max();
    constexpr double halfway = largest + 0x1p103;  // half a unit in the last place above the largest float
    if (std::isfinite(x) && std::fabs(x) > largest) {
        const float magnitude = std::fabs(x) >= halfway ? std::numeric_limits<float>::infinity()
                                                        : std::numeric_limits<float>::max();
        return std::copysign(magnitude, static_cast<float>(x < 0 ? -1 : 1));
    }
    return static_cast<float>(x);
}

}  // namespace

void SampleCodec::write(double x, std::span<std::uint8_t> b, std::size_t o) const {
    if (encoding_ == WaveFormat::Encoding::float_) {
        if (width_ == 8) replaceLE(b, std::bit_cast<std::uint64_t>(x), o);
        else replaceLE(b, std::bit_cast<std::uint32_t>(narrowToFloat(x)), o);
        return;
    }
    // Scale by the valid bits (2^31 at most, exact in double), round halves away from zero, clamp,
    // then left-justify in the container. The reader guarantees 1 <= validBits <= 8 × width.
    const double e = std::ldexp(1.0, validBits_ - 1);
    const double scaled = std::round(x * e);
    std::int64_t v;
    // Full scale is one step short on the positive side: with 16 valid bits e is 32768, so 1.0
    // becomes 32767 and -1.0 becomes -32768. NaN is caught here because its conversion to an
    // integer is undefined.
    if (std::isnan(scaled) || scaled >= e) v = static_cast<std::int64_t>(e) - 1;
    else if (scaled <= -e) v = -static_cast<std::int64_t>(e);
    else v = static_cast<std::int64_t>(scaled);
    // With 12 valid bits in 2 bytes the shift is 4, so -2048 is stored as 0x8000.
    std::uint64_t u = static_cast<std::uint64_t>(v) << (8 * width_ - validBits_);
    // One-byte WAV samples are unsigned with silence at 128.
    if (width_ == 1) u += 128;
    for (int i = 0; i < width_; ++i) b[o + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::size_t WavePCM::renderedSize(const WaveFile& wave, FrameRange frames) {
    if (wave.format.bytesPerFrame <= 0) throw QuenvaleError(readRangeMessage);
    const auto p = static_cast<std::uint64_t>(wave.format.bytesPerFrame);
    // The order test comes before count() is used, and the limit is divided rather than the count
    // multiplied, so the check itself cannot overflow.
    if (frames.upper < frames.lower || frames.upper > wave.frameCount || frames.count() > maxSignedCount / p)
        throw QuenvaleError(readRangeMessage);
    return static_cast<std::size_t>(frames.count() * p);
}

Bytes WavePCM::renderedFrames(const WaveFile& wave, FrameRange frames, const std::optional<ClipCrossfade>& crossfade,
                              ReadHandle& reader) {
    Bytes bytes(renderedSize(wave, frames));
    Bytes outgoing;
    renderedFramesInto(wave, frames, crossfade, reader, bytes, outgoing);
    return bytes;
}

// The plain frames are read first and the fade then overwrites part of them, so a throw from the
// fade's range check or second read leaves unmixed audio in `bytes`.
void WavePCM::renderedFramesInto(const WaveFile& wave, FrameRange frames, const std::optional<ClipCrossfade>& crossfade,
                                 ReadHandle& reader, std::span<std::uint8_t> bytes, Bytes& outgoing) {
    if (renderedSize(wave, frames) != bytes.size())
        throw std::invalid_argument("renderedFramesInto: the buffer does not match the frames");
    const std::uint64_t lo = frames.lower, hi = frames.upper;
    const auto p = static_cast<std::uint64_t>(wave.format.bytesPerFrame);
    reader.readExactlyInto(bytes, frameOffset(wave, lo));
    if (!crossfade) return;

    const std::uint64_t a = crossfade->incoming.lower, z = crossfade->incoming.upper;
    // Nothing to mix when the ranges do not meet or either is empty.
    if (!(a < hi && lo < z && a != z && hi != lo)) return;

    // m and n are the first frame and the length of the overlap. For frames 180 to 300, incoming
    // 150 to 250 and outgoingStart 900, m is 180, n is 70 and the outgoing audio starts at 930.
    const std::uint64_t m = std::max(lo, a);
    const std::uint64_t n = std::min(hi, z) - m;
    std::uint64_t o, end;
    if (addOverflows(crossfade->outgoingStart, m - a, o) || addOverflows(o, n, end) || end > wave.frameCount ||
        n > maxSignedCount / p)
        throw QuenvaleError(readRangeMessage);
    outgoing.resize(static_cast<std::size_t>(n * p));
    reader.readExactlyInto(outgoing, frameOffset(wave, o));

    const SampleCodec codec(wave.format);
    // q counts from the start of the whole fade, not of this read, so a fade split over several
    // reads gets the same weights as in one.
    const std::uint64_t q0 = m - a, D = (z - a) - 1;
    const auto width = static_cast<std::size_t>(wave.format.bytesPerSample());
    const auto channels = static_cast<std::size_t>(wave.format.channels);
    const std::size_t base = static_cast<std::size_t>((m - lo) * p);
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t q = q0 + i;
        // A fade of 5 frames has D = 4 and weights 0, 0.25, 0.5, 0.75 and 1; the last needs no
        // mixing. The q != 0 test lets a one-frame fade, where D is 0, still take its outgoing
        // frame below.
        if (q >= D && q != 0) break;  // the rest of the fade is the segment's own audio
        const std::size_t in = base + static_cast<std::size_t>(i * p);
        const std::size_t out = static_cast<std::size_t>(i * p);
        // Weight 0 is pure outgoing audio, copied as bytes to avoid a round trip through the
        // codec.
        if (q == 0) {
            std::memcpy(bytes.data() + in, outgoing.data() + out, static_cast<std::size_t>(p));
            continue;
        }
        // Here 0 < q < D, so D is at least 2 and the division is sound.
        const double w = static_cast<double>(q) / static_cast<double>(D);
        for (std::size_t c = 0; c < channels; ++c) {
            const double u = codec.read(outgoing, out + c * width);
            // The incoming sample must be read before write replaces it in the same bytes.
            const double v = codec.read(bytes, in + c * width);
            codec.write((1 - w) * u + w * v, bytes, in + c * width);
        }
    }
}

}  // namespace quenvale
