// Reading and rewriting an iXML chunk of arbitrary bytes: only QuenvaleError may escape, and a
// rewrite that succeeds must read back as the clock moved by exactly the requested amount.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>

#include "QuenvaleCore/recording/IXMLMetadata.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/RateConversion.h"

using namespace quenvale;

namespace {

// Traps rather than throws, so a broken promise cannot be swallowed by the handlers below.
void require(bool condition) {
    if (!condition) __builtin_trap();
}

// Remainders 0 to 7 index the table and 8 draws a raw rate: byte 12 gives 3, so 44100, while byte
// 17 gives 8.
std::uint32_t pickRate(FuzzedDataProvider& in) {
    static constexpr std::uint32_t common[] = {0, 1, 8000, 44100, 48000, 96000, 192000, 4294967295u};
    const auto choice = in.ConsumeIntegral<std::uint8_t>() % 9;
    return choice < 8 ? common[choice] : in.ConsumeIntegral<std::uint32_t>();
}

// Each width is equally likely, so small counts turn up as often as ones near the 64-bit limit.
std::uint64_t pickCount(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegral<std::uint8_t>() % 4) {
        case 0: return 0;
        case 1: return in.ConsumeIntegral<std::uint16_t>();
        case 2: return in.ConsumeIntegral<std::uint32_t>();
        default: return in.ConsumeIntegral<std::uint64_t>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::uint32_t fileRate = pickRate(in);
    const std::uint64_t offset = pickCount(in);
    std::optional<std::uint64_t> startOverride;
    if (in.ConsumeBool()) startOverride = pickCount(in);
    // Has to be the last draw, since it empties the provider.
    const Bytes chunk = in.ConsumeRemainingBytes<std::uint8_t>();

    const IXMLMetadata meta(chunk);
    require(meta.original == chunk);

    // Stays empty both when no time is found and when reading throws; `readable` tells the two
    // apart.
    std::optional<WaveTimeReference> before;
    bool readable = true;
    try {
        before = meta.timeReference(fileRate);
    } catch (const QuenvaleError&) {
        readable = false;
    }

    Bytes after;
    try {
        after = meta.shifted(offset, fileRate, startOverride);
    } catch (const QuenvaleError&) {
        return 0;
    }
    // An override of zero still counts as a move, because the test is for presence, not value.
    const bool moved = offset != 0 || startOverride;
    if (!moved || !before) {
        // Nothing to move, or nothing parsed at all.
        require(after == chunk);
        // A chunk left alone may be unreadable, but a requested move may return it unchanged only
        // if reading found no time without throwing.
        require(!moved || readable);
        return 0;
    }
    require(readable);

    const IXMLMetadata again(after);
    require(again.encoding == meta.encoding && again.bom == meta.bom);
    // An override replaces the stored time, so the sum is formed at the file's rate and converted
    // once. Otherwise only the offset is converted, because the stored count is already at the
    // chunk's own rate.
    const std::uint64_t expected =
        startOverride ? convertSampleCount(*startOverride + offset, fileRate, before->sampleRate)
                      : before->samples + convertSampleCount(offset, fileRate, before->sampleRate);
    require(again.timeReference(fileRate) == WaveTimeReference{expected, before->sampleRate, "iXML"});
    return 0;
}
