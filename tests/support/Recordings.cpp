#include "support/Recordings.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <system_error>

#include "support/TempDir.h"
#include "support/WavBuilder.h"

namespace quenvale::test {

WaveFile writeRecording(const std::filesystem::path& path, Bytes format, Bytes data) {
    WavBuilder builder;
    builder.fmt(std::move(format)).data(std::move(data));
    builder.write(path);
    return WaveFile::open(path);
}

Bytes sourceBytes(const WaveFile& wave, std::uint64_t lower, std::uint64_t upper) {
    const Bytes file = readFile(wave.url);
    const auto p = static_cast<std::uint64_t>(wave.format.bytesPerFrame);
    // Frames count from the start of the audio: with audio at byte 44 and 6-byte frames, frame 10
    // starts at 104.
    const auto begin = file.begin() + static_cast<std::ptrdiff_t>(wave.audio.offset + lower * p);
    return Bytes(begin, begin + static_cast<std::ptrdiff_t>((upper - lower) * p));
}

WaveFile describedRecording(const std::filesystem::path& url, std::uint16_t channels, std::uint32_t rate,
                            std::uint16_t bits, std::uint64_t frames) {
    WaveFile wave;
    wave.url = url;
    wave.format.channels = channels;
    wave.format.sampleRate = rate;
    wave.format.bitsPerSample = bits;
    wave.format.validBits = bits;
    // Bits round up to whole bytes per sample, so two channels of 20 bits take 2 × 3 = 6 bytes.
    wave.format.bytesPerFrame = static_cast<std::uint16_t>(channels * ((bits + 7) / 8));
    wave.frameCount = frames;
    return wave;
}

void touchFile(const std::filesystem::path& path) {
    const timespec times[2] = {{1000000000, 0}, {1000000000, 123456789}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::system_error(errno, std::generic_category());
}

std::optional<std::vector<Segment>> manualList(const RecordingEdits& edits) {
    if (!edits.manualSegments()) return std::nullopt;
    return *edits.manualSegments();
}

}  // namespace quenvale::test
