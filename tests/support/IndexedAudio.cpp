/*
 * Makes stereo test audio in which each sample carries its own frame number, and turns such audio
 * back into frame numbers. Writing scales by 2^-20 and reading by 2^20, so the two must change
 * together. frameRun gives a plain run of numbers to compare the result with.
 */
#include "support/IndexedAudio.h"

#include <cmath>

#include "support/WavBuilder.h"

namespace quenvale::test {

// Scaling by a power of two changes only the exponent, so no digits are lost: frame 524288 gives
// 0.5.
float indexedLeft(std::uint64_t frame) { return static_cast<float>(std::ldexp(static_cast<double>(frame), -20)); }

std::vector<float> indexedSamples(std::uint64_t firstFrame, std::uint64_t count) {
    std::vector<float> samples;
    samples.reserve(count * 2);
    for (std::uint64_t i = firstFrame; i < firstFrame + count; ++i) {
        samples.push_back(indexedLeft(i));
        samples.push_back(-indexedLeft(i));
    }
    return samples;
}

void writeIndexedRecording(const std::filesystem::path& path, std::uint32_t rate, std::uint64_t frames) {
    WavBuilder().fmt(floatFormat(2, rate, 32)).data(floatSamples(indexedSamples(0, frames))).write(path);
}

std::optional<std::vector<std::uint64_t>> indexedFrames(std::span<const float> interleaved) {
    // An odd count cannot be whole stereo frames. An empty buffer is accepted and gives an empty
    // list.
    if (interleaved.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint64_t> frames;
    frames.reserve(interleaved.size() / 2);
    for (std::size_t i = 0; i < interleaved.size(); i += 2) {
        const double index = std::ldexp(static_cast<double>(interleaved[i]), 20);
        // Swapped channels make the left sample negative and fail here, except for frame 0, where
        // 0 and -0 compare equal. NaN fails the first comparison. The pair 0.5, -0.5 gives 524288.
        if (interleaved[i + 1] != -interleaved[i] || index < 0 || index != std::floor(index)) return std::nullopt;
        frames.push_back(static_cast<std::uint64_t>(index));
    }
    return frames;
}

std::vector<std::uint64_t> frameRun(std::uint64_t first, std::uint64_t count) {
    std::vector<std::uint64_t> out(count);
    for (std::uint64_t i = 0; i < count; ++i) out[i] = first + i;
    return out;
}

}  // namespace quenvale::test
