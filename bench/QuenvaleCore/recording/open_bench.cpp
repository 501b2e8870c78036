// Opening many large recordings, against the least any reader must do per file: open, fstat and
// one read of the first 64 KiB, page cache warm. Prints both times and their ratio, medians and
// ranges over 7 rounds, the two interleaved in each round.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "QuenvaleCore/recording/WaveFile.h"
#include "support/BenchSupport.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

using namespace quenvale;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = test::minimumRounds;
    test::TempDir dir;
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < files; ++i) {
        // A field recording's shape: fmt, bext, a few hundred MB of audio (a hole), markers after it.
        test::Chunk data;
        data.id = "data";
        data.sparseSize = 6ULL * (50'000'000 + static_cast<std::uint64_t>(i));
        test::WavBuilder b;
        b.fmt(test::pcmFormat(2, 48000, 24)).chunk("bext", test::bextPayload(1000u * i)).chunk(data);
        b.chunk("cue ", Bytes(28, 0)).chunk("LIST", Bytes(40, 0));
        paths.push_back(dir / ("take" + std::to_string(i) + ".wav"));
        b.write(paths.back());
    }

    std::vector<std::uint8_t> buffer(64 * 1024);
    auto reference = [&] {
        for (const auto& p : paths) {
            int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            ::fstat(fd, &st);
            if (::pread(fd, buffer.data(), buffer.size(), 0) < 0) std::abort();
            ::close(fd);
        }
    };
    std::uint64_t sink = 0;
    auto opening = [&] {
        for (const auto& p : paths) sink += WaveFile::open(p).frameCount;
    };

    reference();  // warm-up: the page cache holds every header from here on
    opening();
    std::vector<double> plain, opened;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        reference();
        auto t1 = Clock::now();
        opening();
        auto t2 = Clock::now();
        plain.push_back(seconds(t1 - t0));
        opened.push_back(seconds(t2 - t1));
    }
    std::printf("files: %d (about 300 MB each, sparse); medians (ranges) of %d rounds\n", files, rounds);
    std::printf("open+fstat+pread 64 KiB: %s ms for all\n", test::spreadText(plain, 1e3).c_str());
    std::printf("WaveFile::open:          %s ms for all\n", test::spreadText(opened, 1e3).c_str());
    std::printf("ratio: %s\n", test::spreadText(test::ratios(opened, plain), 1, 2).c_str());
    return sink == 0;
}
