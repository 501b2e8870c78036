/*
 * Pins down how SampleCodec turns stored bytes into doubles and back, one sample at a time. Each
 * table row names a format, builds its header through make(), and gives that to a codec which
 * reads or writes at a byte offset inside a larger buffer. The first test covers decoding and the
 * second encoding, with rounding, clamping and non-finite input. The last one chains read and
 * write to show that no bits are lost. Expected results are compared exactly, without a tolerance.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "QuenvaleCore/recording/WavePCM.h"
#include "support/WavBuilder.h"

using namespace quenvale;
using namespace quenvale::test;

namespace {

// One sample layout, kept apart from its header bytes so that a table row can name it and make()
// can build the header when needed.
struct Format {
    const char* name;
    bool isFloat;
    std::uint16_t bits;
    std::uint16_t validBits;  // 0: the container's bits, plain layout

    // A nonzero validBits selects the extensible header, where container and valid bits are given
    // separately and the last argument is 3 for float or 1 for integer. Otherwise the plain header
    // carries bits alone. Each header is mono, so a sample offset needs no channel step.
    WaveFormat make() const {
        if (validBits != 0) return WaveFormat(extensibleFormat(1, 48000, bits, validBits, isFloat ? 3 : 1));
        return WaveFormat(isFloat ? floatFormat(1, 48000, bits) : pcmFormat(1, 48000, bits));
    }
};

const Format pcm1{"1-bit", false, 1, 0};
const Format pcm8{"8-bit", false, 8, 0};
// Twelve bits occupy two bytes, with the value in the upper bits: the largest sample, 2047, is
// stored as 2047 << 4 = 0x7FF0.
const Format pcm12{"12-bit in 16", false, 12, 0};
const Format pcm16{"16-bit", false, 16, 0};
const Format pcm20{"20-bit in 24", false, 24, 20};
const Format pcm24{"24-bit", false, 24, 0};
const Format pcm24in32{"24-bit in 32", false, 32, 24};
const Format pcm32{"32-bit", false, 32, 0};
const Format float32{"32-bit float", true, 32, 0};
const Format float64{"64-bit float", true, 64, 0};

Bytes le32(std::uint32_t v) { return littleEndian(v); }
Bytes le64(std::uint64_t v) { return littleEndian(v); }
// Copying the bit pattern keeps infinities and NaN payloads intact, which a numeric conversion to
// an integer could not do.
Bytes floatBytes(float v) { return le32(std::bit_cast<std::uint32_t>(v)); }
Bytes doubleBytes(double v) { return le64(std::bit_cast<std::uint64_t>(v)); }

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

}  // namespace

TEST(SampleCodec, DecodesEveryFormatByItsContainer) {
    struct Case {
        Format format;
        Bytes stored;
        double value;
    };
    // Integers are divided by the full scale of the container, not of the valid bits. The 20-bit
    // maximum is stored as 0x7FFFF0 and reads as 8388592 / 8388608 = 0.9999980926513672. One-byte
    // words are unsigned around 128, so 0xFF reads as (255 - 128) / 128. Infinities and NaN in
    // float data read as 0.
    const std::vector<Case> cases = {
        {pcm1, {0x80}, 0.0},
        {pcm1, {0x00}, -1.0},
        {pcm8, {0x80}, 0.0},
        {pcm8, {0x00}, -1.0},
        {pcm8, {0xFF}, 127.0 / 128},
        {pcm12, {0xF0, 0x7F}, 0x7FF0 / 32768.0},
        {pcm16, {0x00, 0x80}, -1.0},
        {pcm16, {0xFF, 0x7F}, 0.999969482421875},
        {pcm16, {0x01, 0x00}, 1.0 / 32768},
        {pcm20, {0xF0, 0xFF, 0x7F}, 0.9999980926513672},
        {pcm24, {0x00, 0x00, 0x80}, -1.0},
        {pcm24, {0xFF, 0xFF, 0x7F}, 8388607.0 / 8388608},
        {pcm24, {0x01, 0x00, 0x00}, 1.0 / 8388608},
        {pcm24, {0xFF, 0xFF, 0xFF}, -1.0 / 8388608},
        {pcm24in32, {0x00, 0x00, 0x00, 0x80}, -1.0},
        {pcm24in32, {0x00, 0xFF, 0xFF, 0x7F}, 8388607.0 / 8388608},
        {pcm32, {0x00, 0x00, 0x00, 0x80}, -1.0},
        {pcm32, {0xFF, 0xFF, 0xFF, 0x7F}, 2147483647.0 / 2147483648.0},
        {float32, floatBytes(0.25f), 0.25},
        {float32, floatBytes(3.5f), 3.5},  // float values are not clamped
        {float32, floatBytes(-7.0f), -7.0},
        {float32, floatBytes(0.1f), static_cast<double>(0.1f)},
        {float32, floatBytes(std::numeric_limits<float>::infinity()), 0.0},
        {float32, floatBytes(-std::numeric_limits<float>::infinity()), 0.0},
        {float32, floatBytes(std::numeric_limits<float>::quiet_NaN()), 0.0},
        {float64, doubleBytes(0.1), 0.1},
        {float64, doubleBytes(-1e300), -1e300},
        {float64, doubleBytes(infinity), 0.0},
        {float64, doubleBytes(notANumber), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format.name) + " " + std::to_string(c.value));
        const SampleCodec codec(c.format.make());
        // Read at an offset inside a larger buffer: the codec must use the offset, not the start.
        Bytes buffer = {0xAA, 0xBB};
        buffer.insert(buffer.end(), c.stored.begin(), c.stored.end());
        buffer.push_back(0xCC);
        // Exact equality works because the integer scales are powers of two, so the quotients fit
        // a double without rounding.
        EXPECT_EQ(codec.read(buffer, 2), c.value);
    }
}

TEST(SampleCodec, EncodesWithRoundingClampAndJustification) {
    struct Case {
        Format format;
        double value;
        Bytes stored;
    };
    // Halves round away from zero: 1.5 / 32768 gives 2 and -1.5 / 32768 gives -2, stored as FE FF.
    // Positive full scale has no integer word, so 1.0 in 16 bits would be 32768 and is clamped to
    // 32767, while -1.0 fits as -32768. For integer formats NaN ends at the top value. With 12
    // valid bits the clamp comes before the shift, so 1.0 gives 0x7FF0 and not 0x7FFF.
    const std::vector<Case> cases = {
        {pcm1, 1.0, {0x80}},
        {pcm1, -1.0, {0x00}},
        {pcm8, 0.0, {0x80}},
        {pcm8, 1.0, {0xFF}},
        {pcm8, -1.0, {0x00}},
        {pcm8, -0.5, {0x40}},
        {pcm12, 1.0, {0xF0, 0x7F}},
        {pcm12, -1.0, {0x00, 0x80}},
        {pcm16, 1.0, {0xFF, 0x7F}},
        {pcm16, -1.0, {0x00, 0x80}},
        {pcm16, 0.5, {0x00, 0x40}},
        {pcm16, 1.5 / 32768, {0x02, 0x00}},
        {pcm16, -1.5 / 32768, {0xFE, 0xFF}},
        {pcm16, 0.5 / 32768, {0x01, 0x00}},
        {pcm16, 0.49 / 32768, {0x00, 0x00}},
        {pcm16, 2.0, {0xFF, 0x7F}},
        {pcm16, -2.0, {0x00, 0x80}},
        {pcm16, notANumber, {0xFF, 0x7F}},
        {pcm16, infinity, {0xFF, 0x7F}},
        {pcm16, -infinity, {0x00, 0x80}},
        {pcm20, 1.0, {0xF0, 0xFF, 0x7F}},
        {pcm20, -1.0, {0x00, 0x00, 0x80}},
        {pcm24, 1.0, {0xFF, 0xFF, 0x7F}},
        {pcm24, -1.0 / 8388608, {0xFF, 0xFF, 0xFF}},
        {pcm24in32, 1.0, {0x00, 0xFF, 0xFF, 0x7F}},
        {pcm24in32, -1.0, {0x00, 0x00, 0x00, 0x80}},
        {pcm32, 1.0, {0xFF, 0xFF, 0xFF, 0x7F}},
        {pcm32, -1.0, {0x00, 0x00, 0x00, 0x80}},
        {pcm32, 0.5, {0x00, 0x00, 0x00, 0x40}},
        {pcm32, -1.5 / 2147483648.0, {0xFE, 0xFF, 0xFF, 0xFF}},
        {pcm32, 1e30, {0xFF, 0xFF, 0xFF, 0x7F}},
        {pcm32, -1e30, {0x00, 0x00, 0x00, 0x80}},
        {pcm32, notANumber, {0xFF, 0xFF, 0xFF, 0x7F}},
        {float32, 0.1, floatBytes(0.1f)},
        {float32, 3.5, floatBytes(3.5f)},
        {float32, -7.0, floatBytes(-7.0f)},
        // Beyond the float range: rounded as the hardware rounds, never undefined.
        {float32, 1e300, floatBytes(std::numeric_limits<float>::infinity())},
        {float32, -1e300, floatBytes(-std::numeric_limits<float>::infinity())},
        {float32, static_cast<double>(std::numeric_limits<float>::max()) * (1 + 0x1p-30),
         floatBytes(std::numeric_limits<float>::max())},
        {float32, infinity, floatBytes(std::numeric_limits<float>::infinity())},
        {float64, 0.1, doubleBytes(0.1)},
        {float64, 3.5, doubleBytes(3.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format.name) + " " + std::to_string(c.value));
        const SampleCodec codec(c.format.make());
        // One guard byte stands before the sample and two after it. A write that ignored the
        // offset or used too wide a container would overwrite a guard.
        Bytes buffer(c.stored.size() + 3, 0xEE);
        codec.write(c.value, buffer, 1);
        EXPECT_EQ(Bytes(buffer.begin() + 1, buffer.end() - 2), c.stored);
        // Only the sample's own bytes change.
        EXPECT_EQ(buffer.front(), 0xEE);
        EXPECT_EQ(buffer[buffer.size() - 2], 0xEE);
        EXPECT_EQ(buffer.back(), 0xEE);
    }
}

TEST(SampleCodec, EncodingADecodedSampleGivesItsBytesBack) {
    // Every stored word whose bits below the valid ones are zero survives a decode and re-encode.
    for (const Format& format : {pcm1, pcm8, pcm12, pcm16, pcm20, pcm24, pcm24in32, pcm32}) {
        SCOPED_TRACE(format.name);
        const WaveFormat wave = format.make();
        const SampleCodec codec(wave);
        const int width = static_cast<int>(wave.bytesPerSample());
        // Number of unused low bits in the container. For 20 valid bits in 24 it is 24 - 20 = 4.
        const int shift = 8 * width - static_cast<int>(wave.validBits);
        // Largest signed value of the valid bits: 524287 for 20 bits, with -524288 as the lowest.
        // For a 1-bit sample it is 0, leaving -1 and 0 as the range.
        const std::int64_t top = (std::int64_t{1} << (wave.validBits - 1)) - 1;
        for (std::int64_t v : {-top - 1, -top, std::int64_t{-1}, std::int64_t{0}, std::int64_t{1}, top / 3, top}) {
            // The unsigned cast keeps the two's complement pattern, so -1 shifted by 4 ends in
            // 0xFFF0 and its low bytes can be stored directly.
            std::uint64_t word = static_cast<std::uint64_t>(v) << shift;
            // One-byte samples are stored unsigned, so the midpoint moves to 128: the 8-bit value
            // -128 becomes 0 and 127 becomes 255.
            if (width == 1) word += 128;
            const Bytes stored = pcmSamples({static_cast<std::int64_t>(word)}, width);
            Bytes again(stored.size());
            codec.write(codec.read(stored, 0), again, 0);
            EXPECT_EQ(again, stored) << v;
        }
    }
}
