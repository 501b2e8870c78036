/*
 * Checks which WAV format chunks WaveFormat accepts, what it reads from them and which message it
 * throws for the others. Table rows build their chunk bytes from FormatFields, some after a lambda
 * has bent one field, and pair them with either the expected fields or a message. A single loop
 * passes the bytes to the WaveFormat constructor and takes the branch that the row's optional
 * selects. Messages are compared whole, so a row also pins which check answers when a chunk could
 * be refused for more than one reason.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "QuenvaleCore/recording/WaveFormat.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/WavBuilder.h"

using namespace quenvale;
using namespace quenvale::test;

namespace {

// These must match the thrown text character for character, because the loop compares with
// EXPECT_EQ. Rewording a message in WaveFormat means changing it here too.
const std::string incomplete = "WAV 格式块不完整。";
const std::string extensibleIncomplete = "WAV 扩展格式块不完整。";
const std::string otherFamily = "这个 WAV 的音频编码无法按 PCM 样本裁切。";
const std::string unsupported = "当前支持未压缩的 PCM 或浮点 WAV，包括 BWF、RF64 和 BW64。";
const std::string inconsistent = "WAV 的声道数、位深或样本帧大小有误。";

// bytesPerFrame is the channel count times the bits rounded up to whole bytes: 20 bits mono gives
// 3, 12 bits stereo gives 2 * 2 = 4. validBits equals bits except where an extensible chunk states
// a smaller number, as in the 20 of 24 row.
struct Expected {
    WaveFormat::Encoding encoding;
    std::int64_t channels;
    std::uint32_t rate;
    std::int64_t bits;
    std::int64_t validBits;
    std::int64_t bytesPerFrame;
    // Defaults to false so that rows can leave the seventh value out; the two B-format rows set
    // it.
    bool ambisonic = false;
};

// When expected is set, message stays empty and is not looked at.
struct Case {
    const char* name;
    Bytes data;
    std::optional<Expected> expected;  // none: `message` is thrown
    std::string message;
};

FormatFields plain(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    return FormatFields::with(tag, channels, rate, bits);
}

// The outer tag 0xFFFE marks the chunk as extensible, so the encoding comes from subTag instead: 1
// for PCM, 3 for float. A valid of 0 is allowed and stands for the full container size.
FormatFields extensible(std::uint16_t channels, std::uint16_t bits, std::uint16_t valid, std::uint16_t subTag = 1) {
    FormatFields f = plain(0xFFFE, channels, 48000, bits);
    f.extensible = true;
    f.validBits = valid;
    f.subformatTag = subTag;
    return f;
}

// The edit runs before build(), so a changed length, cbSize or blockAlign ends up in the bytes.
// The fields are taken by value, which keeps one row's edit out of the others.
template <class Edit>
Bytes with(FormatFields f, Edit edit) {
    edit(f);
    return f.build();
}

}  // namespace

TEST(WaveFormat, ReadsAndRefusesFormatChunks) {
    using E = WaveFormat::Encoding;
    auto pcm = [](std::uint16_t ch, std::uint32_t rate, std::uint16_t bits) { return plain(1, ch, rate, bits); };
    // Several rows sit right beside a limit: 39 bytes against the accepted 40, 25 valid bits in a
    // 24-bit container, a block align of 6 where two 16-bit channels take 4. The subformat tail is
    // judged before the tag inside it: an unknown tail gives otherFamily even with tag 0x55, while
    // the standard tail with tag 2 gives unsupported.
    const std::vector<Case> cases = {
        {"14 bytes lack bits per sample", with(pcm(1, 48000, 16), [](auto& f) { f.length = 14; }), {}, incomplete},
        {"plain 16-byte PCM", pcm(2, 48000, 16).build(), Expected{E::pcm, 2, 48000, 16, 16, 4}, ""},
        {"18 bytes with extension size 0", with(pcm(1, 44100, 16), [](auto& f) { f.length = 18; }),
         Expected{E::pcm, 1, 44100, 16, 16, 2}, ""},
        {"block align with padding bytes", with(pcm(2, 48000, 16), [](auto& f) { f.blockAlign = 6; }), {}, inconsistent},
        {"24-bit in three bytes", pcm(2, 96000, 24).build(), Expected{E::pcm, 2, 96000, 24, 24, 6}, ""},
        {"20-bit plain takes all bits as valid", pcm(1, 48000, 20).build(), Expected{E::pcm, 1, 48000, 20, 20, 3}, ""},
        {"12-bit needs two bytes per channel", pcm(2, 8000, 12).build(), Expected{E::pcm, 2, 8000, 12, 12, 4}, ""},
        {"12-bit with a one-byte block align", with(pcm(1, 8000, 12), [](auto& f) { f.blockAlign = 1; }), {}, inconsistent},
        {"8-bit", pcm(1, 8000, 8).build(), Expected{E::pcm, 1, 8000, 8, 8, 1}, ""},
        {"1-bit", pcm(1, 8000, 1).build(), Expected{E::pcm, 1, 8000, 1, 1, 1}, ""},
        {"32-bit PCM", pcm(1, 48000, 32).build(), Expected{E::pcm, 1, 48000, 32, 32, 4}, ""},
        {"32-bit float", plain(3, 2, 48000, 32).build(), Expected{E::float_, 2, 48000, 32, 32, 8}, ""},
        {"64-bit float", plain(3, 1, 48000, 64).build(), Expected{E::float_, 1, 48000, 64, 64, 8}, ""},
        {"24-bit float", plain(3, 1, 48000, 24).build(), {}, unsupported},
        {"40-bit PCM", pcm(1, 48000, 40).build(), {}, unsupported},
        {"0-bit PCM", pcm(1, 48000, 0).build(), {}, unsupported},
        {"format tag 2", plain(2, 1, 48000, 16).build(), {}, unsupported},
        {"zero channels", pcm(0, 48000, 16).build(), {}, inconsistent},
        {"zero rate", pcm(1, 0, 16).build(), {}, inconsistent},
        {"byte rate takes no part", with(pcm(1, 48000, 16), [](auto& f) { f.byteRate = 7; }),
         Expected{E::pcm, 1, 48000, 16, 16, 2}, ""},
        {"extensible valid bits 0 takes the container", extensible(2, 24, 0).build(),
         Expected{E::pcm, 2, 48000, 24, 24, 6}, ""},
        {"extensible valid bits 20 of 24", extensible(1, 24, 20).build(), Expected{E::pcm, 1, 48000, 24, 20, 3}, ""},
        {"extensible valid bits 25 of 24", extensible(1, 24, 25).build(), {}, inconsistent},
        {"extensible float", extensible(2, 32, 32, 3).build(), Expected{E::float_, 2, 48000, 32, 32, 8}, ""},
        {"B-format PCM", with(extensible(4, 16, 16), [](auto& f) { f.subformatTail = ambisonicSubformatTail(); }),
         Expected{E::pcm, 4, 48000, 16, 16, 8, true}, ""},
        {"B-format float", with(extensible(4, 32, 0, 3), [](auto& f) { f.subformatTail = ambisonicSubformatTail(); }),
         Expected{E::float_, 4, 48000, 32, 32, 16, true}, ""},
        {"standard tail with tag 2", extensible(1, 16, 16, 2).build(), {}, unsupported},
        {"other family, whatever its tag",
         with(extensible(1, 16, 16), [](auto& f) { f.subformatTail = Bytes(14, 0x42); }), {}, otherFamily},
        {"other family refused before its tag is looked at",
         with(extensible(1, 16, 16, 0x55), [](auto& f) { f.subformatTail = Bytes(14, 0); }), {}, otherFamily},
        {"extensible with exactly 40 bytes", extensible(1, 16, 16).build(), Expected{E::pcm, 1, 48000, 16, 16, 2}, ""},
        {"extensible with 39 bytes", with(extensible(1, 16, 16), [](auto& f) { f.length = 39; }), {},
         extensibleIncomplete},
        {"extension size 21", with(extensible(1, 16, 16), [](auto& f) { f.cbSize = 21; }), {}, extensibleIncomplete},
        {"channel mask takes no part", with(extensible(2, 16, 16), [](auto& f) { f.channelMask = 0xFFFFFFFF; }),
         Expected{E::pcm, 2, 48000, 16, 16, 4}, ""},
        {"bytes beyond 16 of a plain chunk are ignored", with(pcm(1, 48000, 16), [](auto& f) { f.length = 40; }),
         Expected{E::pcm, 1, 48000, 16, 16, 2}, ""},
    };
    for (const Case& c : cases) {
        // All rows share the same assertion lines, so the row's name is what tells failures apart.
        SCOPED_TRACE(c.name);
        if (c.expected) {
            WaveFormat f(c.data);
            EXPECT_EQ(f.encoding, c.expected->encoding);
            EXPECT_EQ(f.channels, c.expected->channels);
            EXPECT_EQ(f.sampleRate, c.expected->rate);
            EXPECT_EQ(f.bitsPerSample, c.expected->bits);
            EXPECT_EQ(f.validBits, c.expected->validBits);
            EXPECT_EQ(f.bytesPerFrame, c.expected->bytesPerFrame);
            EXPECT_EQ(f.isAmbisonicBFormat, c.expected->ambisonic);
        } else {
            // A constructor that returns is recorded as a failure, but the loop goes on to the
            // next row. Exceptions of another type are not caught here and end the test through
            // GoogleTest.
            try {
                WaveFormat f(c.data);
                ADD_FAILURE() << "accepted";
            } catch (const QuenvaleError& e) {
                EXPECT_EQ(e.message, c.message);
            }
        }
    }
}

// The lookup is case-sensitive: "PCM" is the raw text, so "pcm" finds nothing and yields nullopt
// instead of throwing.
TEST(WaveFormat, EncodingRawValues) {
    EXPECT_EQ(rawValue(WaveFormat::Encoding::pcm), "PCM");
    EXPECT_EQ(rawValue(WaveFormat::Encoding::float_), "浮点");
    EXPECT_EQ(fromRaw<WaveFormat::Encoding>("浮点"), WaveFormat::Encoding::float_);
    EXPECT_EQ(fromRaw<WaveFormat::Encoding>("pcm"), std::nullopt);
}
