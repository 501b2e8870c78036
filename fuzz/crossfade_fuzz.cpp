// Crossfade rendering of any format, range and crossfade against a slow reference written from the
// rules alone: every sample decoded and encoded by hand, one frame at a time. A range rendered in
// pieces gives the same bytes as in one read, and a range or earlier audio past the recording fails
// with the range message and nothing else. The audio is the input's own bytes, repeated, so that
// extreme and non-finite samples come up.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "QuenvaleCore/recording/WavePCM.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

using namespace quenvale;

namespace {

// Aborts in every build, unlike assert, which NDEBUG removes, and an abort is what the fuzzer
// records as a finding.
void require(bool condition) {
    if (!condition) std::abort();
}

struct Format {
    std::uint16_t tag;  // 1 PCM, 3 float, 0xFFFE extensible PCM
    std::uint16_t bits;
    // The leading bits of the container that hold the sample. They differ from `bits` only in the
    // extensible entries, such as 20 valid bits in a 24-bit container.
    std::uint16_t validBits;
};
constexpr Format formats[] = {{1, 8, 8},   {1, 12, 12},  {1, 16, 16},  {1, 20, 20},     {1, 24, 24}, {1, 32, 32},
                              {3, 32, 32}, {3, 64, 64},  {0xFFFE, 24, 20}, {0xFFFE, 32, 24}, {0xFFFE, 16, 9}};

// Only the extensible layout is given a valid bit count of its own, so the plain entries in the
// table must keep `validBits` equal to `bits`.
Bytes formatChunk(const Format& f, std::uint16_t channels) {
    if (f.tag == 0xFFFE) return test::extensibleFormat(channels, 48000, f.bits, f.validBits);
    return test::FormatFields::with(f.tag, channels, 48000, f.bits).build();
}

// ---- the reference, from the rules ----

double decode(const WaveFormat& format, const std::uint8_t* p) {
    // Samples sit at the top of their container, so the scale follows the byte width and not the
    // valid bits: a 12-bit sample is read as a 16-bit one and divided by 32768.
    const auto width = format.bytesPerSample();
    if (format.encoding == WaveFormat::Encoding::pcm) {
        switch (width) {
            // One-byte samples are unsigned with silence at 128: byte 0 gives -1 and byte 255
            // gives 127/128.
            case 1: return (static_cast<int>(p[0]) - 128) / 128.0;
            case 2: return static_cast<std::int16_t>(p[0] | p[1] << 8) / 32768.0;
            case 3:  // the three bytes as the top of a 32-bit word
            case 4: {
                std::uint32_t u = 0;
                // For three bytes the shifts are 8, 16 and 24, for four they are 0 to 24. Either
                // way the sign bit lands in bit 31, so both widths share one divisor.
                for (int i = 0; i < width; ++i) u |= static_cast<std::uint32_t>(p[i]) << (8 * (i + 4 - width));
                return static_cast<std::int32_t>(u) / 2147483648.0;
            }
            default: return 0;
        }
    }
    double value = 0;
    if (width == 4) {
        float f;
        std::memcpy(&f, p, 4);
        value = f;
    } else if (width == 8) {
        std::memcpy(&value, p, 8);
    }
    // NaN and infinity count as silence; otherwise a single such sample would spread through the
    // mix of both sides.
    return std::isfinite(value) ? value : 0;
}

// Round to nearest as the hardware does, spelt out where the plain conversion is undefined.
float toFloat(double x) {
    constexpr double largest = std::numeric_limits<float>::max();
    if (!std::isfinite(x) || std::fabs(x) <= largest) return static_cast<float>(x);
    // Neighbouring floats are 2^104 apart at the top of the range, so half a step is 2^103. A
    // value exactly halfway rounds to even, which here means infinity, hence the >= below.
    const double halfway = largest + std::ldexp(1.0, 103);
    const float magnitude = std::fabs(x) >= halfway ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::max();
    return x < 0 ? -magnitude : magnitude;
}

void encode(const WaveFormat& format, double x, std::uint8_t* p) {
    const auto width = format.bytesPerSample();
    if (format.encoding == WaveFormat::Encoding::float_) {
        if (width == 8) {
            std::memcpy(p, &x, 8);
        } else {
            const float f = toFloat(x);
            std::memcpy(p, &f, 4);
        }
        return;
    }
    // Full scale in valid bits: 20 valid bits give 2^19 = 524288.
    const double e = std::ldexp(1.0, static_cast<int>(format.validBits) - 1);
    const double r = std::round(x * e);
    const auto top = static_cast<std::int64_t>(e);
    // The limits are tested before the cast, because converting an out-of-range double or a NaN to
    // an integer is undefined. With 20 valid bits, 1.0 becomes 524287 and -1.0 becomes -524288;
    // NaN takes the positive limit.
    const std::int64_t v = std::isnan(r) || r >= e ? top - 1 : r <= -e ? -top : static_cast<std::int64_t>(r);
    // Moves the value to the top of the container: 20 valid bits in 3 bytes shift by 4 and leave
    // the low 4 bits zero. Negative values keep their two's complement pattern, of which only the
    // low `width` bytes are stored.
    std::uint64_t u = static_cast<std::uint64_t>(v) << (8 * width - format.validBits);
    if (width == 1) u += 128;
    for (int i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// The rendered bytes, or none where the rules say the range message.
std::optional<Bytes> reference(const WaveFile& wave, const Bytes& audio, FrameRange frames,
                               const std::optional<ClipCrossfade>& crossfade) {
    const auto p = static_cast<std::uint64_t>(wave.format.bytesPerFrame);
    const std::uint64_t lo = frames.lower, hi = frames.upper;
    // An empty range is allowed, even at the very end of the recording. This test must come before
    // the slice below, which would otherwise run past the audio.
    if (hi < lo || hi > wave.frameCount) return std::nullopt;
    Bytes bytes(audio.begin() + static_cast<std::ptrdiff_t>(lo * p), audio.begin() + static_cast<std::ptrdiff_t>(hi * p));
    if (!crossfade) return bytes;
    const std::uint64_t a = crossfade->incoming.lower, z = crossfade->incoming.upper;
    // Ranges are half-open, so one that merely touches the crossfade does not overlap it. Without
    // an overlap the earlier audio is not needed, and an impossible `outgoingStart` causes no
    // failure.
    if (!(a < hi && lo < z && a != z && hi != lo)) return bytes;
    const std::uint64_t m = std::max(lo, a), n = std::min(hi, z) - m;
    // `outgoingStart` may be any 64-bit number, so the sum is taken in 128 bits; in 64 it could
    // wrap to a small frame that looks valid. For range 100-200, incoming 150-250 and outgoing
    // start 40: m = 150, n = 50, o = 40.
    const unsigned __int128 o = static_cast<unsigned __int128>(crossfade->outgoingStart) + (m - a);
    if (o + n > wave.frameCount) return std::nullopt;
    // Positions count from the start of the crossfade, not of the range, so that every piece of a
    // split range gets the same weights. The `a != z` test above keeps `last` from going below
    // zero.
    const std::uint64_t q0 = m - a, last = (z - a) - 1;
    const auto width = static_cast<std::size_t>(wave.format.bytesPerSample());
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t q = q0 + i;
        std::uint8_t* incoming = bytes.data() + (m - lo + i) * p;
        const std::uint8_t* outgoing = audio.data() + (static_cast<std::uint64_t>(o) + i) * p;
        // The first frame is a byte copy of the outgoing audio, not a mix, so even non-finite
        // samples survive. This also covers a one-frame crossfade, where `last` is 0 and the
        // weight would be 0/0.
        if (q == 0) {
            std::memcpy(incoming, outgoing, p);
        } else if (q < last) {
            // For a crossfade of 5 frames `last` is 4, and frames 1 to 3 get the weights 0.25, 0.5
            // and 0.75. Frame 4 takes no branch and keeps the incoming bytes.
            const double w = static_cast<double>(q) / static_cast<double>(last);
            for (std::size_t c = 0; c < static_cast<std::size_t>(wave.format.channels); ++c) {
                const double u = decode(wave.format, outgoing + c * width);
                const double v = decode(wave.format, incoming + c * width);
                encode(wave.format, (1 - w) * u + w * v, incoming + c * width);
            }
        }
    }
    return bytes;
}

std::optional<Bytes> rendered(const WaveFile& wave, FrameRange frames, const std::optional<ClipCrossfade>& crossfade,
                              ReadHandle& reader) {
    try {
        return WavePCM::renderedFrames(wave, frames, crossfade, reader);
    } catch (const QuenvaleError& error) {
        // Any other message is a failure, and an exception of another type is not caught here at
        // all.
        require(error.message == WavePCM::readRangeMessage);
        return std::nullopt;
    }
}

const std::filesystem::path& scratch() {
    static const test::TempDir dir;
    return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const Format& format = formats[in.ConsumeIntegralInRange<std::size_t>(0, std::size(formats) - 1)];
    const auto channels = in.ConsumeIntegralInRange<std::uint16_t>(1, 6);
    const auto frames = in.ConsumeIntegralInRange<std::uint64_t>(1, 1500);
    // Reaches 4 frames past the end, so that both accepted and refused ranges come up. `hi` may
    // also be below `lo`.
    const auto bound = [&] { return in.ConsumeIntegralInRange<std::uint64_t>(0, frames + 4); };
    const std::uint64_t lo = bound(), hi = bound();
    std::optional<ClipCrossfade> crossfade;
    if (in.ConsumeBool()) {
        const std::uint64_t a = bound();
        const std::uint64_t z = a + in.ConsumeIntegralInRange<std::uint64_t>(0, frames);
        // Half of the time any 64-bit number, to reach sums that overflow.
        const std::uint64_t outgoing = in.ConsumeBool() ? bound() : in.ConsumeIntegral<std::uint64_t>();
        crossfade = ClipCrossfade{FrameRange{a, z}, outgoing};
    }
    std::vector<std::uint64_t> cuts(in.ConsumeIntegralInRange<std::size_t>(0, 4));
    for (std::uint64_t& cut : cuts) cut = bound();
    Bytes pattern = in.ConsumeRemainingBytes<std::uint8_t>();
    // The fill loop takes the index modulo the pattern size, which must not be zero.
    if (pattern.empty()) pattern.push_back(0x80);

    const std::uint64_t bytesPerFrame = static_cast<std::uint64_t>((format.bits + 7) / 8) * channels;
    Bytes audio(frames * bytesPerFrame);
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = pattern[i % pattern.size()];
    const std::filesystem::path path = scratch() / "source.wav";
    test::WavBuilder builder;
    builder.fmt(formatChunk(format, channels)).data(audio);
    builder.write(path);
    const WaveFile wave = WaveFile::open(path);
    require(wave.frameCount == frames);
    // One handle serves the whole read and all the pieces, so a result that depended on an earlier
    // read would show.
    ReadHandle reader = wave.openSource();

    const FrameRange range{lo, hi};
    const std::optional<Bytes> whole = rendered(wave, range, crossfade, reader);
    // Comparing the optionals also checks that both sides refuse the same ranges.
    require(whole == reference(wave, audio, range, crossfade));
    if (!whole) return 0;

    // The same range in pieces.
    cuts.push_back(lo);
    cuts.push_back(hi);
    std::sort(cuts.begin(), cuts.end());
    Bytes joined;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        // Cuts outside the range collapse into empty pieces. With range 10-50 and cuts 5, 30 and
        // 60, the pieces are 10-10, 10-30, 30-50 and 50-50.
        const std::uint64_t from = std::clamp(cuts[k], lo, hi), to = std::clamp(cuts[k + 1], lo, hi);
        const std::optional<Bytes> piece = rendered(wave, {from, to}, crossfade, reader);
        // Each piece needs only part of the earlier audio that the whole range needed, so none may
        // fail once the whole has succeeded.
        require(piece.has_value());
        joined.insert(joined.end(), piece->begin(), piece->end());
    }
    require(joined == *whole);
    return 0;
}
