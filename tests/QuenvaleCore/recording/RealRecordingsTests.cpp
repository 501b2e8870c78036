/*
 * Opens sample WAV recordings from the test data folder and checks what WaveFile::open makes of
 * their headers. One test walks a table of accepted files and compares each parsed field with the
 * expected row; the other walks files that must be refused and compares the whole error text. The
 * tests share only the path helper, and each file is opened afresh inside its loop.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/support/QuenvaleError.h"

using namespace quenvale;

// Recordings written by other programs (see tests/data/wav/ORIGINS.md), with what an independent
// look at their headers says they hold.
namespace {

std::filesystem::path realFile(const std::string& name) {
    return std::filesystem::path(QUENVALE_SOURCE_DIR) / "tests" / "data" / "wav" / name;
}

// Rows fill this struct by position, so moving or inserting a field shifts the meaning of the
// values in the table.
struct Real {
    const char* file;
    WaveContainer container;
    WaveFormat::Encoding encoding;
    std::int64_t channels;
    std::uint32_t rate;
    std::int64_t bits;
    // Differs from bits when samples are padded to a wider slot: the 27-bit file expects 32 and
    // 27, the 12-bit one 16 and 12.
    std::int64_t validBits;
    std::uint64_t frames;
    // Compared as a whole vector, so order, letter case and the padding space in "cue " or "id3 "
    // all count.
    std::vector<std::string> tags;
    // Empty means no reference is expected, which is not the same as a reference of 0 samples, as
    // the bext rows have.
    std::optional<WaveTimeReference> reference;
};

}  // namespace

TEST(RealRecordings, OpenWithTheirContainerFormatAndChunks) {
    using C = WaveContainer;
    using E = WaveFormat::Encoding;
    // Expected values do not follow the file names: the one named 9khz is expected at 8000 Hz.
    const std::vector<Real> files = {
        {"16-bit-8kHz-noBext-mono.wav", C::riff, E::pcm, 1, 8000, 16, 16, 48000, {"junk"}, {}},
        {"16bit-8kHz-1c-reaper-utf8cue.wav", C::riff, E::pcm, 1, 8000, 16, 16, 9178, {"cue ", "LIST"}, {}},
        {"16bit-9khz-1c-1region-reaper.wav", C::riff, E::pcm, 1, 8000, 16, 16, 18043, {"cue ", "smpl", "LIST"}, {}},
        {"16bit-8khz-bext-mono.wav", C::riff, E::pcm, 1, 8000, 16, 16, 117715, {"bext"},
         WaveTimeReference{0, 8000, "BWF"}},
        {"24bit-16kHz-bext-mono.wav", C::riff, E::pcm, 1, 16000, 24, 24, 219429, {"bext", "junk"},
         WaveTimeReference{0, 16000, "BWF"}},
        {"27bit-8kHz-noBext-mono.wav", C::riff, E::pcm, 1, 8000, 32, 27, 48000, {}, {}},
        {"32IEEE-meta.wav", C::riff, E::float_, 1, 44100, 32, 32, 88200, {"acid", "junk"}, {}},
        {"32bit-48kHz-noBext-mono.wav", C::riff, E::pcm, 1, 48000, 32, 32, 48000, {}, {}},
        {"64bit-48kHz-noBext-mono-overflow.wav", C::riff, E::float_, 1, 48000, 64, 64, 61714, {"junk"}, {}},
        {"8bit-16kHz-bext-mono.wav", C::riff, E::pcm, 1, 16000, 8, 8, 219429, {"bext", "junk"},
         WaveTimeReference{0, 16000, "BWF"}},
        {"M1F1-int12WE-AFsp.wav", C::riff, E::pcm, 2, 8000, 16, 12, 23493, {"afsp", "LIST"}, {}},
        {"RF64-16bit-8kHz-stereo-reaper.wav", C::rf64, E::pcm, 2, 8000, 16, 16, 77499, {}, {}},
        {"RF64-64-bit-8kHz--mono-bext.wav", C::rf64, E::float_, 1, 8000, 64, 64, 48000, {"bext"},
         WaveTimeReference{0, 8000, "BWF"}},
        {"M1F1-int12WE-AFsp-2-MARKERS-LIST.wav", C::rf64, E::pcm, 2, 44100, 24, 24, 173605, {"cue ", "LIST", "r64m"}, {}},
        {"Audacity-16bit.wav", C::riff, E::pcm, 2, 8000, 16, 16, 31493, {"LIST", "id3 "}, {}},
        {"test-cue-reaper.wav", C::riff, E::pcm, 1, 8000, 16, 16, 16000, {"junk", "cue ", "LIST"}, {}},
    };
    for (const Real& r : files) {
        SCOPED_TRACE(r.file);
        // An exception here leaves the test, so the remaining rows are not checked, whereas a
        // failed EXPECT below lets the loop go on.
        const WaveFile w = WaveFile::open(realFile(r.file));
        EXPECT_EQ(w.container, r.container);
        EXPECT_EQ(w.format.encoding, r.encoding);
        EXPECT_EQ(w.format.channels, r.channels);
        EXPECT_EQ(w.format.sampleRate, r.rate);
        EXPECT_EQ(w.format.bitsPerSample, r.bits);
        EXPECT_EQ(w.format.validBits, r.validBits);
        EXPECT_EQ(w.frameCount, r.frames);
        EXPECT_EQ(w.metadataTags(), r.tags);
        EXPECT_EQ(w.timeReference, r.reference);
    }
}

TEST(RealRecordings, RefuseEncodingsThatCannotBeCutBySamples) {
    const std::vector<std::pair<const char*, std::string>> files = {
        {"4bit-imaadpcm-8kHz-noBext-mono.wav", "当前支持未压缩的 PCM 或浮点 WAV，包括 BWF、RF64 和 BW64。"},
        {"8bit-alaw-8kHz-noBext-mono-encoded.wav", "当前支持未压缩的 PCM 或浮点 WAV，包括 BWF、RF64 和 BW64。"},
        {"RIFX-16bit-mono.wav", "请选择 PCM WAV、BWF、RF64 或 BW64 录音。"},
        {"8bit-mulaw-8kHz-noBext-mono-encoded.wav", "WAV 文件头的长度与实际文件不符。请确认录音已经关闭并完整拷贝。"},
    };
    // The last row expects the length message rather than the encoding one.
    for (const auto& [file, message] : files) {
        SCOPED_TRACE(file);
        try {
            WaveFile::open(realFile(file));
            // Reached only if open returns normally; without it an accepted file would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const QuenvaleError& e) {
            EXPECT_EQ(e.message, message);
        }
    }
}
