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

// Pieces the benchmarks share: timing, medians and ranges over rounds, noise-like audio, even segments.

using BenchClock = std::chrono::steady_clock;

inline double secondsSince(BenchClock::time_point since) {
    return std::chrono::duration<double>(BenchClock::now() - since).count();
}

// Every benchmark runs at least this many rounds and prints the median and the range over them: a
// machine shared with other work has moods, and the range shows how far one run can be trusted.
constexpr int minimumRounds = 7;

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A figure over rounds: its median, its lowest and its highest value.
struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

Spread spread(const std::vector<double>& values);

// "median (low-high)" of `values` × `scale`, each with `decimals` decimals.
std::string spreadText(const std::vector<double>& values, double scale = 1, int decimals = 3);

// Prints "  label  median (low-high) unit" for `values` × `scale`, the label padded to one width.
void printRounds(const std::string& label, const std::vector<double>& values, double scale, int decimals,
                 const char* unit = "");

// One figure over rounds with the label it is printed under.
struct Measured {
    std::string label;
    const std::vector<double>& values;
};

// A subject and its reference, each with printRounds, then the ratio of their rounds as `ratioLabel`.
void printComparison(const Measured& subject, const Measured& reference, const std::string& ratioLabel, double scale,
                     int decimals, const char* unit);

// The per-round quotients a[i] / b[i] of two figures measured in the same rounds.
std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b);

// The rounds a benchmark was asked for on its command line (`argv[index]`, at least 1), else
// `fallback` but never fewer than minimumRounds.
int roundsArgument(int argc, char** argv, int index, int fallback = minimumRounds);

// The seconds one call of `f` takes in each of `rounds` rounds, each round timing `repeat` calls of
// f(0) … f(repeat − 1).
template <class F>
std::vector<double> perCallRounds(int rounds, int repeat, F&& f) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const auto start = BenchClock::now();
        for (int i = 0; i < repeat; ++i) f(i);
        times.push_back(secondsSince(start) / repeat);
    }
    return times;
}

// The value below which the share `p` (0 … 1) of the values lie; 0 without values.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// The percentile `p` of stalls weighted by the time they take: the least length x such that the
// stalls longer than x fill at most the share 1 − p of `wallSeconds`. A count of samples would let a
// million short turns hide five long ones; the time they fill does not. 0 when the stalls together
// fill no more than that share.
double timeWeightedPercentile(std::vector<double> stalls, double wallSeconds, double p);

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

// Lets the file's pages leave the page cache (POSIX_FADV_DONTNEED), so that the next read comes from
// the disk. Only pages already written out go: a file written for a benchmark is synchronised first.
// Throws std::system_error when the file cannot be opened.
void dropFromCache(const std::filesystem::path& path);

// The plainest copy: `from` read in 2 MiB blocks, written to the new file `to`, not synchronised.
// Throws std::system_error on any failure.
void plainCopy(const std::filesystem::path& from, const std::filesystem::path& to);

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
