#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "QuenvaleCore/export/WaveExporter.h"
#include "QuenvaleCore/recording/WaveFile.h"

namespace quenvale::test {

// Pieces the export benchmarks share: timing, the median of rounds, noise-like audio, even segments.

using BenchClock = std::chrono::steady_clock;

inline double secondsSince(BenchClock::time_point since) {
    return std::chrono::duration<double>(BenchClock::now() - since).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Median over `rounds` of the seconds one call of `f` takes, each round timing `repeat` calls of
// f(0) … f(repeat − 1).
template <class F>
double medianPerCall(int rounds, int repeat, F&& f) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const auto start = BenchClock::now();
        for (int i = 0; i < repeat; ++i) f(i);
        times.push_back(secondsSince(start) / repeat);
    }
    return median(times);
}

// The value below which the share `p` (0 … 1) of the values lie; 0 without values.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Pseudo-random bytes, so that neither the disk nor a picture codec gets an easy ride.
class Noise {
public:
    std::uint8_t next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint8_t>(state_ >> 56);
    }

private:
    std::uint64_t state_ = 0x2545F4914F6CDD1Dull;
};

// Overwrites `count` bytes from `offset` of an existing file with noise, then synchronises it.
void fillWithNoise(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t count);

// Writes a PCM recording of noise: `channels` × `bits` at `rate` for `seconds`.
void writeNoiseRecording(const std::filesystem::path& path, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                         std::uint64_t seconds);

// Reads the whole file once, so that the page cache holds it.
void readWhole(const std::filesystem::path& path);

// The plainest copy: `from` read in 2 MiB blocks, written to the new file `to`, synchronised once at
// the end. Returns its seconds; throws std::system_error on any failure.
double synchronisedCopy(const std::filesystem::path& from, const std::filesystem::path& to);

// `count` back-to-back segments of `frames` frames each from the start of `source`, named by `name(k)`.
template <class Name>
std::vector<ExportJob> evenSegmentJobs(const WaveFile& source, std::uint64_t count, std::uint64_t frames, Name name) {
    std::vector<ExportJob> jobs;
    for (std::uint64_t k = 0; k < count; ++k) {
        Segment segment;
        segment.index = static_cast<std::int64_t>(k);
        segment.frames = {k * frames, (k + 1) * frames};
        segment.namingRange = segment.frames;
        jobs.push_back(ExportJob{source, segment, name(k), std::nullopt});
    }
    return jobs;
}

}  // namespace quenvale::test
