/*
 * Turns the timings of rounds into printed medians and ranges, and prepares the files that
 * benchmarks work on. Figures pass from spread through spreadText to printRounds, which
 * printComparison calls three times. For files, writeNoiseRecording lays out the recording and
 * leaves its samples to fillWithNoise, whose final sync lets dropFromCache evict the pages
 * afterwards.
 */
#include "support/BenchSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <system_error>

#include "QuenvaleCore/export/FileSystem.h"
#include "support/WavBuilder.h"

namespace quenvale::test {

Spread spread(const std::vector<double>& values) {
    // Without values minmax_element returns the end iterator twice, which must not be
    // dereferenced; the result is all zeros instead.
    if (values.empty()) return {};
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return Spread{median(values), *low, *high};
}

std::string spreadText(const std::vector<double>& values, double scale, int decimals) {
    const Spread s = spread(values);
    char text[96];
    // The scale is applied only here, on printing: 0.002, 0.001 and 0.004 with scale 1000 and one
    // decimal give "2.0 (1.0-4.0)".
    std::snprintf(text, sizeof text, "%.*f (%.*f-%.*f)", decimals, s.median * scale, decimals, s.low * scale, decimals,
                  s.high * scale);
    return text;
}

void printRounds(const std::string& label, const std::vector<double>& values, double scale, int decimals, const char* unit) {
    std::printf("  %-44s %s%s%s\n", label.c_str(), spreadText(values, scale, decimals).c_str(), *unit ? " " : "", unit);
}

void printComparison(const Measured& subject, const Measured& reference, const std::string& ratioLabel, double scale,
                     int decimals, const char* unit) {
    printRounds(subject.label, subject.values, scale, decimals, unit);
    printRounds(reference.label, reference.values, scale, decimals, unit);
    // The quotient is formed per round before the median is taken, so this line can differ from
    // the quotient of the two medians above it.
    printRounds(ratioLabel, ratios(subject.values, reference.values), 1, 2);
}

std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> out;
    // Surplus rounds of the longer list are ignored. A divisor of zero yields 0.0, which keeps
    // each result at its round's index.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) out.push_back(b[i] > 0 ? a[i] / b[i] : 0.0);
    return out;
}

int roundsArgument(int argc, char** argv, int index, int fallback) {
    // Text that is no number reads as 0 and so becomes 1. A count given explicitly may be below
    // minimumRounds; only the fallback is raised to it.
    if (argc > index) return std::max(1, std::atoi(argv[index]));
    return std::max(fallback, minimumRounds);
}

// Walks from the longest stall down until the time filled exceeds the allowed share. With stalls
// 4, 3 and 1, a wall time of 10 and p 0.5, 5 seconds are allowed: 4 fits, 4 + 3 does not, so the
// answer is 3.
double timeWeightedPercentile(std::vector<double> stalls, double wallSeconds, double p) {
    std::sort(stalls.begin(), stalls.end(), std::greater<>());
    const double allowed = (1 - p) * wallSeconds;
    double longer = 0;  // the time filled by the stalls longer than the one looked at
    for (const double stall : stalls) {
        if (longer + stall > allowed) return stall;
        longer += stall;
    }
    return 0;
}

void fillWithNoise(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t count) {
    FileSystem& files = FileSystem::posix();
    FileHandle out = FileHandle::openReadWrite(files, path);
    Noise noise;
    Bytes block(WaveExporter::blockSize);
    for (std::uint64_t done = 0; done < count; done += block.size()) {
        // Only the last block shrinks, and the loop then advances by the shrunken size, so done
        // lands exactly on count.
        block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), count - done)));
        for (std::uint8_t& byte : block) byte = noise.next();
        out.writeAll(block, offset + done);
    }
    out.sync();
}

void readWhole(const std::filesystem::path& path) {
    FileHandle in = FileHandle::openRead(FileSystem::posix(), path);
    Bytes block(WaveExporter::blockSize);
    // The bytes are discarded, since reading them is what fills the cache. An empty file ends the
    // loop at once.
    for (std::uint64_t at = 0; in.readAvailable(block, at) > 0; at += block.size()) {
    }
}

namespace {

void check(bool ok, const char* what) {
    // Takes the reason from errno, so it must directly follow the call it judges, before another
    // call can change errno.
    if (!ok) throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

void dropFromCache(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    check(fd >= 0, "open to drop from the cache");
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

void plainCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    check(in >= 0, "open for copying");
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    check(out >= 0, "create the copy");
    Bytes buffer(WaveExporter::blockSize);
    for (off_t at = 0;;) {
        // Reads and writes both use the explicit offset `at`, and a read of 0 bytes marks the end
        // of the source.
        const ssize_t n = ::pread(in, buffer.data(), buffer.size(), at);
        check(n >= 0, "read");
        if (n == 0) break;
        check(::pwrite(out, buffer.data(), static_cast<std::size_t>(n), at) == n, "write");
        at += n;
    }
    ::close(in);
    // Some file systems report a failed write only on close, so the result for the copy is checked
    // too.
    check(::close(out) == 0, "close the copy");
}

void writeNoiseRecording(const std::filesystem::path& path, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                         std::uint64_t seconds) {
    // The 64-bit seconds come first, so the whole product is computed in 64 bits: ten hours of
    // 48000 Hz stereo at 24 bits are 10,368,000,000 bytes, more than 32 bits hold.
    const std::uint64_t bytes = seconds * rate * channels * (bits / 8);
    Chunk data;
    data.id = "data";
    data.sparseSize = bytes;
    WavBuilder file;
    file.fmt(pcmFormat(channels, rate, bits)).chunk(data);
    file.write(path);
    // The data chunk was added after fmt, hence index 1. The file must already be written, because
    // fillWithNoise opens an existing one.
    fillWithNoise(path, file.dataOffset(1), bytes);
}

}  // namespace quenvale::test
