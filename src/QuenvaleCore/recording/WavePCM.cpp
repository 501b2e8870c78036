#include "QuenvaleCore/recording/WavePCM.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

constexpr std::uint64_t maxSignedCount = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

SampleCodec::SampleCodec(const WaveFormat& format)
    : encoding_(format.encoding), width_(static_cast<int>(format.bytesPerSample())),
      validBits_(static_cast<int>(format.validBits)) {}

double SampleCodec::read(ByteView b, std::size_t o) const {
    if (encoding_ == WaveFormat::Encoding::pcm) {
        switch (width_) {
            case 1: return (static_cast<int>(b[o]) - 128) / 128.0;
            case 2: return static_cast<std::int16_t>(loadLE<std::uint16_t>(b, o)) / 32768.0;
            case 3: {
                const std::uint32_t u = static_cast<std::uint32_t>(b[o]) << 8 | static_cast<std::uint32_t>(b[o + 1]) << 16 |
                                        static_cast<std::uint32_t>(b[o + 2]) << 24;
                return static_cast<std::int32_t>(u) / 2147483648.0;
            }
            case 4: return static_cast<std::int32_t>(loadLE<std::uint32_t>(b, o)) / 2147483648.0;
            default: return 0.0;
        }
    }
    if (width_ == 4) return finiteOrZero(std::bit_cast<float>(loadLE<std::uint32_t>(b, o)));
    if (width_ == 8) return finiteOrZero(std::bit_cast<double>(loadLE<std::uint64_t>(b, o)));
    return 0.0;
}

void SampleCodec::write(double x, std::span<std::uint8_t> b, std::size_t o) const {
    if (encoding_ == WaveFormat::Encoding::float_) {
        if (width_ == 8) replaceLE(b, std::bit_cast<std::uint64_t>(x), o);
        else replaceLE(b, std::bit_cast<std::uint32_t>(static_cast<float>(x)), o);
        return;
    }
    // Scale by the valid bits (2^31 at most, exact in double), round halves away from zero, clamp,
    // then left-justify in the container.
    const double e = std::ldexp(1.0, validBits_ - 1);
    const double scaled = std::round(x * e);
    std::int64_t v;
    if (std::isnan(scaled) || scaled >= e) v = static_cast<std::int64_t>(e) - 1;
    else if (scaled <= -e) v = -static_cast<std::int64_t>(e);
    else v = static_cast<std::int64_t>(scaled);
    std::uint64_t u = static_cast<std::uint64_t>(v) << (8 * width_ - validBits_);
    if (width_ == 1) u += 128;
    for (int i = 0; i < width_; ++i) b[o + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (8 * i));
}

Bytes WavePCM::renderedFrames(const WaveFile& wave, FrameRange frames, const std::optional<ClipCrossfade>& crossfade,
                              ReadHandle& reader) {
    const std::uint64_t lo = frames.lower, hi = frames.upper;
    const auto p = static_cast<std::uint64_t>(wave.format.bytesPerFrame);
    if (p == 0 || hi < lo || hi > wave.frameCount || hi - lo > maxSignedCount / p) throw QuenvaleError(readRangeMessage);
    const std::uint64_t k = hi - lo;
    Bytes bytes = reader.readExactly(static_cast<std::int64_t>(k * p), wave.audio.offset + lo * p);
    if (!crossfade) return bytes;

    const std::uint64_t a = crossfade->incoming.lower, z = crossfade->incoming.upper;
    if (!(a < hi && lo < z && a != z && hi != lo)) return bytes;

    const std::uint64_t m = std::max(lo, a);
    const std::uint64_t n = std::min(hi, z) - m;
    std::uint64_t o, end;
    if (__builtin_add_overflow(crossfade->outgoingStart, m - a, &o) || __builtin_add_overflow(o, n, &end) ||
        end > wave.frameCount || n > maxSignedCount / p)
        throw QuenvaleError(readRangeMessage);
    const Bytes outgoing = reader.readExactly(static_cast<std::int64_t>(n * p), wave.audio.offset + o * p);

    const SampleCodec codec(wave.format);
    const std::uint64_t q0 = m - a, D = (z - a) - 1;
    const auto width = static_cast<std::size_t>(wave.format.bytesPerSample());
    const auto channels = static_cast<std::size_t>(wave.format.channels);
    const std::size_t base = static_cast<std::size_t>((m - lo) * p);
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t q = q0 + i;
        if (q >= D && q != 0) break;  // the rest of the fade is the segment's own audio
        const std::size_t in = base + static_cast<std::size_t>(i * p);
        const std::size_t out = static_cast<std::size_t>(i * p);
        if (q == 0) {
            std::memcpy(bytes.data() + in, outgoing.data() + out, static_cast<std::size_t>(p));
            continue;
        }
        const double w = static_cast<double>(q) / static_cast<double>(D);
        for (std::size_t c = 0; c < channels; ++c) {
            const double u = codec.read(outgoing, out + c * width);
            const double v = codec.read(bytes, in + c * width);
            codec.write((1 - w) * u + w * v, bytes, in + c * width);
        }
    }
    return bytes;
}

}  // namespace quenvale
