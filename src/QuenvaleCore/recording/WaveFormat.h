#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "QuenvaleCore/support/Bytes.h"
#include "QuenvaleCore/support/RawValue.h"

namespace quenvale {

// The sample format of a recording, from the data of its "fmt " chunk. Only formats that can be cut
// by whole frames without decoding are accepted: integer PCM of 1 to 32 bits and IEEE float of 32 or
// 64 bits, plain or extensible (the Ambisonic B-format sub-format included).
struct WaveFormat {
    enum class Encoding { pcm, float_ };

    Encoding encoding = Encoding::pcm;
    std::int64_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::int64_t bitsPerSample = 0;
    std::int64_t validBits = 0;
    std::int64_t bytesPerFrame = 0;  // the block align: bytes of one frame of all channels
    bool isAmbisonicBFormat = false;

    WaveFormat() = default;
    // Reads the first min(chunk size, 40) bytes of a format chunk; throws QuenvaleError.
    explicit WaveFormat(ByteView data);

    // Bytes of one sample: ceil(bitsPerSample / 8).
    std::int64_t bytesPerSample() const { return (bitsPerSample + 7) / 8; }

    bool operator==(const WaveFormat&) const = default;
};

std::string_view rawValue(WaveFormat::Encoding encoding);
template <>
std::optional<WaveFormat::Encoding> fromRaw<WaveFormat::Encoding>(std::string_view text);

}  // namespace quenvale
