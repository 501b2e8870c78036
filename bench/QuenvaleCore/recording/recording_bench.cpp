// Waveform overview and audition render, each measured against a reference run in the same process:
//   1. the overview of a 2-hour 48 kHz 24-bit stereo and a 30-minute 8-channel recording, as a ratio
//      to pread of the same 960 windows alone with the same read-ahead hints the overview gives (the
//      next 8 windows asked for with POSIX_FADV_WILLNEED), cold cache for both, and warm; the cold
//      pread without hints is printed beside it, to show what the hints are worth;
//   2. the overview's decode-and-fold loop in GB/s on one core, with a plain read of the same window
//      as the reference;
//   3. one quarter-second audition chunk of 8-channel 24-bit 192 kHz audio through `all` and a
//      pair, as a multiple of real time, with pread of the same bytes as the reference.
// Prints medians and ranges over the rounds (11 of the overview, 7 of the fold, 10 of the audition).
// Usage: recording_bench [folder for the temporary recordings [overview|fold|audition]]; by default
// the system's temporary folder and all three.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "QuenvaleCore/recording/PeakFolder.h"
#include "QuenvaleCore/recording/WavePCM.h"
#include "support/BenchSupport.h"
#include "support/WavBuilder.h"

using namespace quenvale;
using Clock = std::chrono::steady_clock;
using test::median;

namespace {

constexpr std::uint64_t bins = 960;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <class F>
double timed(F&& run) {
    const auto start = Clock::now();
    run();
    return seconds(Clock::now() - start);
}

[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

class Fd {
public:
    Fd(const std::filesystem::path& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {
        if (fd_ < 0) fail(path.string());
    }
    ~Fd() { ::close(fd_); }
    int get() const { return fd_; }

private:
    int fd_;
};

void fillRandom(Bytes& bytes, std::mt19937_64& random) {
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const std::uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
}

// The source byte ranges of the overview's 960 windows over a whole recording.
std::vector<std::pair<std::uint64_t, std::uint64_t>> windowBytes(const WaveFile& wave) {
    const std::uint64_t F = wave.frameCount, p = static_cast<std::uint64_t>(wave.format.bytesPerFrame);
    const std::uint64_t maxWindow = std::min<std::uint64_t>(std::max<std::uint64_t>(1, 262144 / p), 4096);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    std::uint64_t start = 0;
    for (std::uint64_t k = 0; k < bins; ++k) {
        const std::uint64_t n = F / bins + (k < F % bins ? 1 : 0);
        const std::uint64_t w = std::min(n, maxWindow);
        out.emplace_back(wave.audio.offset + (start + (n - w) / 2) * p, w * p);
        start += n;
    }
    return out;
}

// A recording whose data chunk is a hole except for real random audio in every overview window.
WaveFile sparseRecording(const std::filesystem::path& path, std::uint16_t channels, std::uint64_t frames) {
    test::WavBuilder builder;
    builder.fmt(test::pcmFormat(channels, 48000, 24));
    test::Chunk data;
    data.id = "data";
    data.sparseSize = frames * 3 * channels;
    builder.chunk(data);
    builder.write(path);
    WaveFile wave = WaveFile::open(path);
    std::mt19937_64 random(channels);
    {
        Fd fd(path, O_WRONLY);
        for (const auto& [offset, length] : windowBytes(wave)) {
            Bytes bytes(length);
            fillRandom(bytes, random);
            if (::pwrite(fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(length))
                fail("pwrite");
        }
        if (::fsync(fd.get()) != 0) fail("fsync");
    }
    return WaveFile::open(path);  // the writes changed the file's identity
}

// The overview keeps this many windows asked for ahead of the one it reads.
constexpr std::size_t hintedWindows = 8;

// pread of the overview's windows in its order; with `hints`, each window is asked for
// (POSIX_FADV_WILLNEED) 8 windows before it is read, as the overview does.
double preadWindows(const WaveFile& wave, bool hints) {
    const auto windows = windowBytes(wave);
    Bytes buffer(262144);
    const auto hint = [&](int fd, std::size_t k) {
        if (hints && k < windows.size())
            (void)::posix_fadvise(fd, static_cast<off_t>(windows[k].first), static_cast<off_t>(windows[k].second),
                                  POSIX_FADV_WILLNEED);
    };
    return timed([&] {
        Fd fd(wave.url, O_RDONLY);
        for (std::size_t k = 0; k < hintedWindows; ++k) hint(fd.get(), k);
        for (std::size_t k = 0; k < windows.size(); ++k) {
            hint(fd.get(), k + hintedWindows);
            const auto& [offset, length] = windows[k];
            if (::pread(fd.get(), buffer.data(), length, static_cast<off_t>(offset)) != static_cast<ssize_t>(length))
                fail("pread");
        }
    });
}

// Cold rounds alternate which of the overview and its reference goes first.
void overviewFigures(const char* name, const WaveFile& wave) {
    std::vector<double> coldRead, coldOverview, coldPlain, coldRatio, warmRead, warmOverview;
    const auto overview = [&] { return timed([&] { (void)WavePCM::overview(wave, bins, 8, std::nullopt); }); };
    for (int round = 0; round < 11; ++round) {
        double read = 0, view = 0;
        for (int turn = 0; turn < 2; ++turn) {
            test::dropFromCache(wave.url);
            if ((turn == 0) == (round % 2 == 0)) read = preadWindows(wave, true);
            else view = overview();
        }
        coldRead.push_back(read);
        coldOverview.push_back(view);
        coldRatio.push_back(view / read);
        test::dropFromCache(wave.url);
        coldPlain.push_back(preadWindows(wave, false));
        warmRead.push_back(preadWindows(wave, true));
        warmOverview.push_back(overview());
    }
    using test::spreadText;
    std::printf("overview %s\n", name);
    std::printf("  cold: %s ms vs hinted pread %s ms, ratio %s; pread without hints %s ms\n",
                spreadText(coldOverview, 1e3, 2).c_str(), spreadText(coldRead, 1e3, 2).c_str(),
                spreadText(coldRatio, 1, 2).c_str(), spreadText(coldPlain, 1e3, 2).c_str());
    std::printf("  warm: %s ms vs pread %s ms, ratio %s\n", spreadText(warmOverview, 1e3, 2).c_str(),
                spreadText(warmRead, 1e3, 2).c_str(), spreadText(test::ratios(warmOverview, warmRead), 1, 2).c_str());
}

void foldFigures(const char* name, std::uint16_t channels) {
    const WaveFormat format(test::pcmFormat(channels, 48000, 24));
    const std::size_t frames = std::min<std::size_t>(4096, 262144 / static_cast<std::size_t>(format.bytesPerFrame));
    Bytes window(frames * static_cast<std::size_t>(format.bytesPerFrame));
    std::mt19937_64 random(1);
    fillRandom(window, random);
    PeakFolder folder(format, std::min<std::size_t>(channels, 8));
    const int rounds = 20000;
    std::vector<double> fold, reference;
    float sink = 0;
    std::uint64_t sum = 0;
    for (int attempt = 0; attempt < 7; ++attempt) {
        fold.push_back(timed([&] {
            for (int i = 0; i < rounds; ++i) {
                folder.reset();
                folder.fold(window);
                sink += folder.peak(0).high;
            }
        }));
        // The reference only reads the same bytes: 64-bit words summed.
        reference.push_back(timed([&] {
            for (int i = 0; i < rounds; ++i) {
                std::uint64_t s = 0;
                for (std::size_t b = 0; b + 8 <= window.size(); b += 8) {
                    std::uint64_t w;
                    std::memcpy(&w, window.data() + b, 8);
                    s += w;
                }
                sum += s;
                asm volatile("" : : "r"(window.data()) : "memory");
            }
        }));
    }
    const double bytes = static_cast<double>(window.size()) * rounds;
    std::vector<double> foldRate, readRate;
    for (std::size_t i = 0; i < fold.size(); ++i) {
        foldRate.push_back(bytes / fold[i] / 1e9);
        readRate.push_back(bytes / reference[i] / 1e9);
    }
    std::printf("fold     %-32s %s GB/s (reading the window alone %s GB/s, ratio %s)%s\n", name,
                test::spreadText(foldRate, 1, 2).c_str(), test::spreadText(readRate, 1, 2).c_str(),
                test::spreadText(test::ratios(reference, fold), 1, 2).c_str(), sink == 12345 && sum == 1 ? " " : "");
}

void auditionFigures(const std::filesystem::path& folder) {
    const std::uint32_t rate = 192000;
    const std::uint64_t frames = 10 * rate;
    test::WavBuilder builder;
    Bytes audio(frames * 24);
    std::mt19937_64 random(9);
    fillRandom(audio, random);
    builder.fmt(test::pcmFormat(8, rate, 24)).data(std::move(audio));
    const auto path = folder / "audition-8ch-192k.wav";
    builder.write(path);
    const WaveFile wave = WaveFile::open(path);
    const AuditionPlan plan(wave.frameCount, std::nullopt);
    const std::uint64_t chunk = rate / 4;
    const std::uint64_t chunks = frames / chunk;

    // Interleaved chunk by chunk, so that the machine's noise falls on every figure alike; each round's
    // figure is the median over its chunks.
    Bytes buffer(chunk * 24);
    const Monitor monitors[] = {Monitor::all(), Monitor::pair(0, 1)};
    std::vector<double> reference, render[2];
    Fd fd(path, O_RDONLY);
    for (int round = 0; round < 10; ++round) {
        std::vector<double> read, made[2];
        for (std::uint64_t c = 0; c < chunks; ++c) {
            read.push_back(timed([&] {
                if (::pread(fd.get(), buffer.data(), buffer.size(), static_cast<off_t>(wave.audio.offset + c * chunk * 24)) !=
                    static_cast<ssize_t>(buffer.size()))
                    fail("pread");
            }));
            for (int m = 0; m < 2; ++m)
                made[m].push_back(
                    timed([&] { (void)WavePCM::stereoPreview(wave, plan, {c * chunk, (c + 1) * chunk}, monitors[m]); }));
        }
        reference.push_back(median(read));
        for (int m = 0; m < 2; ++m) render[m].push_back(median(made[m]));
    }
    for (int m = 0; m < 2; ++m) {
        std::vector<double> realTime;
        for (const double t : render[m]) realTime.push_back(0.25 / t);
        std::printf("audition 8 ch 24-bit 192 kHz, %-10s %s us a quarter second: %s x real time (pread alone %s us, ratio %s)\n",
                    monitors[m].label().c_str(), test::spreadText(render[m], 1e6, 1).c_str(),
                    test::spreadText(realTime, 1, 0).c_str(), test::spreadText(reference, 1e6, 1).c_str(),
                    test::spreadText(test::ratios(render[m], reference), 1, 2).c_str());
    }
    std::filesystem::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
    const std::filesystem::path folder = base / ("quenvale-bench-" + std::to_string(::getpid()));
    const std::string only = argc > 2 ? argv[2] : "";
    const auto wanted = [&](const char* part) { return only.empty() || only == part; };
    std::filesystem::create_directories(folder);
    try {
        if (wanted("overview")) {
            const WaveFile stereo = sparseRecording(folder / "2h-stereo.wav", 2, 2ull * 3600 * 48000);
            overviewFigures("2 h 48 kHz 24-bit stereo", stereo);
        }
        std::filesystem::remove(folder / "2h-stereo.wav");
        if (wanted("overview")) {
            const WaveFile eight = sparseRecording(folder / "30min-8ch.wav", 8, 30ull * 60 * 48000);
            overviewFigures("30 min 48 kHz 24-bit 8 channels", eight);
        }
        std::filesystem::remove(folder / "30min-8ch.wav");
        if (wanted("fold")) {
            foldFigures("24-bit stereo, 4,096 frames", 2);
            foldFigures("24-bit 8 channels, 4,096 frames", 8);
        }
        if (wanted("audition")) auditionFigures(folder);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "recording_bench: %s\n", e.what());
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::filesystem::remove_all(folder);
    return 0;
}
