// Opens arbitrary bytes as a recording. Every outcome but a QuenvaleError (or a clean open) is a bug.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace {

// One file per process, overwritten by each input; the process ID keeps parallel workers from
// sharing it.
std::string scratchPath() {
    static const std::string path = [] {
        const auto dir = std::filesystem::temp_directory_path() / ("quenvale-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return (dir / "input.wav").string();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = scratchPath();
    // Opening with "wb" truncates, so a short input keeps no tail of a longer one before it.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    // Closing flushes the buffered bytes, which must reach the file before it is opened by path
    // below.
    std::fclose(f);
    try {
        const quenvale::WaveFile wave = quenvale::WaveFile::open(path);
        // What a valid result promises every later reader.
        if (wave.format.bytesPerFrame <= 0 || wave.frameCount == 0) std::abort();
        // The audio must be whole frames: 100 frames of 4 bytes need exactly 400.
        if (wave.audio.size != wave.frameCount * static_cast<std::uint64_t>(wave.format.bytesPerFrame)) std::abort();
        if (wave.audio.offset + wave.audio.size > size) std::abort();
        // Testing the offset first keeps the subtraction from wrapping: in 100 bytes, a chunk at
        // 90 may hold at most 10.
        for (const auto& chunk : wave.chunks)
            if (chunk.offset > size || chunk.size > size - chunk.offset) std::abort();
        (void)wave.metadataTags();
    } catch (const quenvale::QuenvaleError&) {
    }
    return 0;
}
