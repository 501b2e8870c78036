/*
 * Checks where WaveFile::open takes a recording's time reference from when bext and iXML chunks
 * compete, and how large an iXML chunk it will read. Each case appends chunks to a small 48000 Hz
 * wave file in its own temporary directory, opens it, and compares the outcome with an expected
 * reference or an error message. The iXML clock text claims 96000 Hz, so the rate in a result also
 * shows which chunk supplied it. For sizes around 16 MiB the chunk is a hole, and its text is
 * written into the finished file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

namespace quenvale {
namespace {

using test::Chunk;
using test::TextEncoding;

constexpr std::uint64_t sixteenMiB = 16 * 1024 * 1024;

// `lo` goes in unchecked, so "x" gives well-formed XML whose sample count is no number. The HI
// half stays 0, which makes the whole reference equal to `lo`, as in 1234.
std::string clockText(const std::string& lo) {
    return "<BWFXML><SPEED><TIMESTAMP_SAMPLE_RATE>96000</TIMESTAMP_SAMPLE_RATE>"
           "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"
           "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>" +
           lo + "</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO></SPEED></BWFXML>";
}
Chunk chunk(std::string id, Bytes payload) {
    Chunk c;
    c.id = std::move(id);
    c.payload = std::move(payload);
    return c;
}
Chunk ixml(const std::string& lo, TextEncoding encoding = TextEncoding::utf8, bool bom = false) {
    return chunk("iXML", test::encodeText(clockText(lo), encoding, bom));
}
Chunk bext(std::uint64_t reference, std::size_t size) { return chunk("bext", test::bextPayload(reference, size)); }
// A chunk of `size` bytes that is a hole of the file but for `text` at its start.
struct SparseText {
    std::uint64_t size;
    std::string text;
};

// An empty `error` means the open must succeed and `expected` is compared, nullopt included. With
// an error set, `expected` is not looked at.
struct OpenCase {
    std::string name;
    std::vector<Chunk> chunks;
    std::optional<WaveTimeReference> expected;
    std::string error{};
    std::optional<SparseText> sparseFirst{};  // an iXML chunk placed before `chunks`
};

// Writes `bytes` over the file's bytes at `offset`; the file keeps its size and its holes elsewhere.
void overwrite(const std::filesystem::path& path, std::uint64_t offset, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST(WaveFileIXML, TimeReferenceComesFromBextElseTheFirstIXMLChunk) {
    const WaveTimeReference fromIXML{1234, 96000, "iXML"};
    // A bext chunk holds its time reference in bytes 338 to 345, so 346 bytes is the shortest that
    // has it whole and 345 falls back to iXML.
    const std::vector<OpenCase> cases = {
        {"iXML alone", {ixml("1234")}, fromIXML},
        {"iXML in UTF-16BE with a mark", {ixml("1234", TextEncoding::utf16BigEndian, true)}, fromIXML},
        {"bext under 346 bytes consults iXML", {bext(77, 345), ixml("1234")}, fromIXML},
        {"bext of 346 bytes wins, even with 0", {ixml("1234"), bext(0, 346)}, WaveTimeReference{0, 48000, "BWF"}},
        {"a broken iXML chunk is not read when bext has the time", {bext(5, 602), ixml("x")},
         WaveTimeReference{5, 48000, "BWF"}},
        {"a broken iXML time fails the import", {bext(5, 345), ixml("x")}, std::nullopt,
         "iXML 的 TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO 时间参考不是有效的 32 位样本数。"},
        {"only the first iXML chunk counts", {chunk("iXML", test::encodeText("<BWFXML/>", TextEncoding::utf8)), ixml("1234")},
         std::nullopt},
        {"a later broken iXML chunk is ignored", {ixml("1234"), ixml("x")}, fromIXML},
        {"an undecodable iXML chunk gives no time", {chunk("iXML", Bytes{0xFF, 0xFE, '<'})}, std::nullopt},
        {"exactly 16 MiB is read", {}, fromIXML, "", SparseText{sixteenMiB, clockText("1234")}},
        {"one byte more is not read, nor any later chunk", {ixml("1234")}, std::nullopt, "",
         SparseText{sixteenMiB + 1, clockText("1234")}},
        {"one byte more is not read even when broken", {}, std::nullopt, "", SparseText{sixteenMiB + 1, clockText("x")}},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto path = dir / "take.wav";
        test::WavBuilder builder = test::simpleWav(2, 48000, 16, 10);
        if (c.sparseFirst) {
            Chunk hole;
            hole.id = "iXML";
            hole.sparseSize = c.sparseFirst->size;
            builder.chunk(hole);
        }
        for (const Chunk& piece : c.chunks) builder.chunk(piece);
        builder.write(path);
        // This has to follow write(), since it patches the finished file. The sparse chunk is
        // number 2, after the two that simpleWav supplies and before `chunks`. Beyond the text the
        // hole reads as zero bytes, which must not spoil the time.
        if (c.sparseFirst) overwrite(path, builder.dataOffset(2), c.sparseFirst->text);

        if (c.error.empty()) {
            EXPECT_EQ(WaveFile::open(path).timeReference, c.expected);
        } else {
            try {
                (void)WaveFile::open(path);
                ADD_FAILURE() << "opened";
            } catch (const QuenvaleError& e) {
                EXPECT_EQ(e.message, c.error);
            }
        }
    }
}

}  // namespace
}  // namespace quenvale
