// Opening many large recordings, against the least any reader must do per file: open, fstat and
// one read of the first 64 KiB. Prints both times and their ratio.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "QuenvaleCore/recording/WaveFile.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

using namespace quenvale;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = 5;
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

    double best[2] = {1e9, 1e9};
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        reference();
        auto t1 = Clock::now();
        opening();
        auto t2 = Clock::now();
        best[0] = std::min(best[0], seconds(t1 - t0));
        best[1] = std::min(best[1], seconds(t2 - t1));
    }
    std::printf("files: %d (about 300 MB each, sparse)\n", files);
    std::printf("open+fstat+pread 64 KiB: %.3f ms for all (%.1f us per file)\n", best[0] * 1e3, best[0] * 1e6 / files);
    std::printf("WaveFile::open:          %.3f ms for all (%.1f us per file)\n", best[1] * 1e3, best[1] * 1e6 / files);
    std::printf("ratio: %.2f\n", best[1] / best[0]);
    return sink == 0;
}
