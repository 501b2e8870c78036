/*
 * Turns the bytes of a format chunk into a WaveFormat, or throws QuenvaleError. The constructor
 * loads the fields into locals, resolves an extensible header to the tag it wraps, checks the
 * encoding and then the sizes, and fills the members only once both checks have passed. rawValue
 * and fromRaw map the encoding to its text and back.
 */
#include "QuenvaleCore/recording/WaveFormat.h"

#include <algorithm>
#include <array>

#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

constexpr std::uint16_t tagPCM = 1;
constexpr std::uint16_t tagFloat = 3;
constexpr std::uint16_t tagExtensible = 0xFFFE;

// Bytes 26 to 39 of the extensible sub-format GUID, after its two tag bytes.
constexpr std::array<std::uint8_t, 14> standardSubformatTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr std::array<std::uint8_t, 14> ambisonicSubformatTail = {0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86,
                                                                0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};

}  // namespace

WaveFormat::WaveFormat(ByteView data) {
    if (data.size() < 16) throw QuenvaleError("WAV 格式块不完整。");
    std::uint16_t tag = loadLE<std::uint16_t>(data, 0);
    const std::uint16_t channelCount = loadLE<std::uint16_t>(data, 2);
    const std::uint32_t rate = loadLE<std::uint32_t>(data, 4);
    const std::uint16_t blockAlign = loadLE<std::uint16_t>(data, 12);
    const std::uint16_t bits = loadLE<std::uint16_t>(data, 14);
    std::int64_t valid = bits;
    bool ambisonic = false;

    if (tag == tagExtensible) {
        // The extensible part ends at byte 40: 16 basic bytes, a 2-byte length and at least 22
        // bytes of extension.
        if (data.size() < 40 || loadLE<std::uint16_t>(data, 16) < 22) throw QuenvaleError("WAV 扩展格式块不完整。");
        auto tail = data.subspan(26, 14);
        if (std::equal(tail.begin(), tail.end(), ambisonicSubformatTail.begin())) {
            ambisonic = true;
        } else if (!std::equal(tail.begin(), tail.end(), standardSubformatTail.begin())) {
            throw QuenvaleError("这个 WAV 的音频编码无法按 PCM 样本裁切。");
        }
        // The sub-format's own tag replaces 0xFFFE, so the encoding check below serves plain and
        // extensible headers alike.
        tag = loadLE<std::uint16_t>(data, 24);
        const std::uint16_t declaredValid = loadLE<std::uint16_t>(data, 18);
        valid = declaredValid == 0 ? bits : declaredValid;
    }

    if (tag == tagFloat && (bits == 32 || bits == 64)) {
        encoding = Encoding::float_;
    } else if (tag == tagPCM && bits >= 1 && bits <= 32) {
        encoding = Encoding::pcm;
    } else {
        throw QuenvaleError("当前支持未压缩的 PCM 或浮点 WAV，包括 BWF、RF64 和 BW64。");
    }

    // Samples take whole bytes: 20 bits in stereo give (27 / 8) * 2 = 6 bytes a frame.
    const std::int64_t expectedAlign = static_cast<std::int64_t>((bits + 7) / 8) * channelCount;
    // SampleCodec::write shifts by the container width less the valid bits, so 1 <= valid <= bits
    // must hold from here on.
    if (channelCount == 0 || rate == 0 || valid < 1 || valid > bits || blockAlign != expectedAlign)
        throw QuenvaleError("WAV 的声道数、位深或样本帧大小有误。");

    channels = channelCount;
    sampleRate = rate;
    bitsPerSample = bits;
    validBits = valid;
    bytesPerFrame = blockAlign;
    isAmbisonicBFormat = ambisonic;
}

std::string_view rawValue(WaveFormat::Encoding encoding) {
    return encoding == WaveFormat::Encoding::pcm ? "PCM" : "浮点";
}

// Accepts exactly the texts rawValue gives; anything else is nullopt.
template <>
std::optional<WaveFormat::Encoding> fromRaw<WaveFormat::Encoding>(std::string_view text) {
    if (text == "PCM") return WaveFormat::Encoding::pcm;
    if (text == "浮点") return WaveFormat::Encoding::float_;
    return std::nullopt;
}

}  // namespace quenvale
