#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace quenvale::test {

// Stereo float audio whose left sample of frame i is i / 2^20 and whose right sample is its
// negative, so that a played or rendered buffer tells which source frames it holds: order,
// channel swaps and off-by-one errors at chunk borders all show. Exact for i below 2^23.
float indexedLeft(std::uint64_t frame);
std::vector<float> indexedSamples(std::uint64_t firstFrame, std::uint64_t count);

// Writes a two-channel 32-bit float WAV file of `frames` such frames at `rate`.
void writeIndexedRecording(const std::filesystem::path& path, std::uint32_t rate, std::uint64_t frames);

// The source frames of interleaved indexed samples, one per frame; none when some frame's right
// sample is not the negative of its left one or a value is no whole frame index.
std::optional<std::vector<std::uint64_t>> indexedFrames(std::span<const float> interleaved);

// first, first + 1, ..., first + count - 1.
std::vector<std::uint64_t> frameRun(std::uint64_t first, std::uint64_t count);

}  // namespace quenvale::test
