/*
 * Checks how a cover picture is written into the ID3 tag of a WAV file, in place and through the
 * exporter. The helpers build tags, frames and covers byte by byte, and the embedding tests
 * compare the whole resulting file with one built from the same parts. That way a wrong size, a
 * lost pad byte or a misplaced audio block shows up as a difference. Further tests cover tags that
 * must be refused with the file untouched, errors passed on from the reader and the file system,
 * and cancellation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include "ExportTestKit.h"
#include "QuenvaleCore/export/CoverTag.h"
#include "QuenvaleCore/export/WaveArtwork.h"
#include "QuenvaleCore/export/WaveExporter.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "support/FaultyFileSystem.h"
#include "support/PictureFixtures.h"
#include "support/ThrownMessage.h"

namespace quenvale {
namespace {

namespace fs = std::filesystem;
using test::chunk;
using test::FaultyFileSystem;
using Op = FileSystem::Operation;

// Expected word for word in most of the refusal cases below, so a change to the message must be
// made here too.
const std::string uneditable = "原有 ID3 标签的结构无法安全编辑。移除本批封面后可按原标签导出。";

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Sizes as ID3 stores them, written out here independently of the code under test.
Bytes bigEndian(std::uint64_t value, int count) {
    Bytes out;
    // The highest byte goes first: 300 with a count of 3 gives 0x00, 0x01, 0x2C. Bytes of the
    // value above the count are left out.
    for (int k = count - 1; k >= 0; --k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    return out;
}
// Each byte carries seven bits and keeps its top bit clear, so four bytes hold 28 bits. 300 is 2 *
// 128 + 44 and becomes 0x00, 0x00, 0x02, 0x2C.
Bytes syncSafe(std::uint64_t value) {
    return {static_cast<std::uint8_t>((value >> 21) & 0x7F), static_cast<std::uint8_t>((value >> 14) & 0x7F),
            static_cast<std::uint8_t>((value >> 7) & 0x7F), static_cast<std::uint8_t>(value & 0x7F)};
}

// A frame of a version-3 or version-4 tag, and one of a version-2 tag.
Bytes frame(int version, const std::string& id, const Bytes& body, std::uint8_t formatFlags = 0) {
    // Version 4 stores the frame size sync-safe and version 3 as a plain number; the two agree
    // only below 128. The size counts the body without the ten header bytes, and formatFlags is
    // the second of the two flag bytes.
    return concat({text(id), version == 4 ? syncSafe(body.size()) : bigEndian(body.size(), 4), Bytes{0, formatFlags}, body});
}
// Version 2 has three-letter identifiers, three-byte sizes and no flags, so its frame header is
// six bytes long.
Bytes frame2(const std::string& id, const Bytes& body) { return concat({text(id), bigEndian(body.size(), 3), body}); }

// The order is text encoding, MIME type with its closing zero, picture type, description with its
// closing zero, then the picture. The non-empty description makes a reader find that second zero
// instead of assuming its place.
Bytes apicBody(const std::string& mime, std::uint8_t type, const Bytes& picture) {
    return concat({Bytes{0}, text(mime), Bytes{0, type}, text("desc"), Bytes{0}, picture});
}

// The size in the header counts the frames and the zero padding but not the ten header bytes: a
// 15-byte frame with 4000 bytes of padding gives 4015.
Bytes tag(int version, const std::vector<Bytes>& frames, std::size_t padding = 0, std::uint8_t flags = 0) {
    Bytes area;
    for (const Bytes& f : frames) area.insert(area.end(), f.begin(), f.end());
    area.resize(area.size() + padding, 0);
    return concat({text("ID3"), Bytes{static_cast<std::uint8_t>(version), 0, flags}, syncSafe(area.size()), area});
}

// The frame the cover becomes in a tag of `version`.
Bytes coverFrame(const WaveArtwork& cover, int version) {
    // Picture type 3 is the front cover, and the zero after it ends an empty description. Version
    // 2 names the format by three letters, where the later versions store the MIME type.
    if (version == 2)
        return frame2("PIC", concat({Bytes{0}, text(cover.mimeType() == "image/png" ? "PNG" : "JPG"), Bytes{3, 0},
                                     cover.imageData()}));
    return frame(version, "APIC", concat({Bytes{0}, text(cover.mimeType()), Bytes{0, 3, 0}, cover.imageData()}));
}

WaveArtwork jpegCover(int quality = 90) {
    test::JpegOptions options;
    options.quality = quality;
    return WaveArtwork(test::makeJpeg(test::quarters(16, 16, test::red, test::green, test::blue, test::white), options));
}

// A cover whose version-3 tag has an odd or an even length.
WaveArtwork coverOfParity(bool odd) {
    // A RIFF chunk with an odd length is followed by a pad byte, so both parities are needed. The
    // quality changes the length of the encoded picture; the first one that gives the wanted
    // parity is used, and if none does the test fails loudly.
    for (int quality = 50; quality <= 99; ++quality) {
        WaveArtwork cover = jpegCover(quality);
        if ((tag(3, {coverFrame(cover, 3)}).size() % 2 == 1) == odd) return cover;
    }
    throw std::runtime_error("no cover of that parity");
}

// Stereo 16-bit samples that differ from frame to frame, so that a misplaced block shows.
Bytes audio(std::uint64_t frames) {
    std::vector<std::int64_t> values(frames * 2);
    // 7919 is odd, so the products modulo 65536 repeat only after 65536 values. Subtracting 32768
    // moves them into the signed 16-bit range: the first two are -32768 and -24849.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int64_t>(i * 7919 % 65536) - 32768;
    return test::pcmSamples(values, 2);
}

TEST(CoverTagSizes, EncodeAndReadBothCodings) {
    struct Case {
        std::uint64_t value;
        std::size_t count;
        bool syncSafe;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {300, 4, true, {0x00, 0x00, 0x02, 0x2C}},
        {300, 3, false, {0x00, 0x01, 0x2C}},
        {0x0FFFFFFF, 4, true, {0x7F, 0x7F, 0x7F, 0x7F}},
        {0xFFFFFF, 3, false, {0xFF, 0xFF, 0xFF}},
        {0, 0, false, {}},
        // Wider than the value: leading zeros, and no shift past 64 bits.
        {258, 10, false, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2}},
    };
    // Each case runs in both directions, so the bytes written for a value must also read back as
    // that value, including no bytes at all for 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(coverTag::encodeSize(c.value, c.count, c.syncSafe), c.bytes);
        EXPECT_EQ(coverTag::size(c.bytes, c.syncSafe), c.value);
    }
    // Bits above the width are dropped.
    EXPECT_EQ(coverTag::encodeSize(0x1FF, 1, false), Bytes{0xFF});
    // 0x10000000 sets only bit 28, the first that no longer fits into four sync-safe bytes, so
    // zeros remain.
    EXPECT_EQ(coverTag::encodeSize(0x10000000, 4, true), (Bytes{0, 0, 0, 0}));
    // A byte with its top bit set cannot occur in a sync-safe size and is refused; as a plain
    // number the same four bytes are valid.
    EXPECT_EQ(test::thrownMessage([] { coverTag::size(Bytes{0x00, 0x80, 0x00, 0x00}, true); }), uneditable);
    EXPECT_EQ(coverTag::size(Bytes{0x00, 0x80, 0x00, 0x00}, false), 0x800000u);
}

TEST(CoverTagEmbed, WritesTheCoverIntoTheFile) {
    struct Case {
        // before builds the file to edit, and after builds the complete file expected once this
        // cover is in it. Both are functions, so each case creates its files only when its turn
        // comes.
        std::string name;
        std::function<test::WavBuilder()> before;
        std::function<test::WavBuilder(const WaveArtwork&)> after;
        WaveArtwork cover;
    };
    const auto base = [](const std::string& container = "RIFF") {
        test::WavBuilder b(container);
        b.fmt(test::pcmFormat(2, 48000, 16)).data(audio(50));
        return b;
    };
    const WaveArtwork even = coverOfParity(false);
    const WaveArtwork odd = coverOfParity(true);
    const Bytes title = frame(4, "TIT2", concat({Bytes{3}, text("Rain")}));
    // Type 4 is the back cover and type 3 the front cover. Embedding replaces the front cover and
    // has to leave the back cover in place.
    const Bytes backCover = frame(4, "APIC", apicBody("image/png", 4, Bytes{9, 9, 9}));
    const Bytes frontCover = frame(4, "APIC", apicBody("image/png", 3, Bytes{8, 8}));
    const Bytes compressedText = frame(3, "TIT2", concat({Bytes{0}, text("zz")}), 0x80);
    const Bytes big = audio(600000);  // a tail of several 2 MiB blocks behind the tag
    const std::vector<Case> cases = {
        {"no tag, even file: appended", [&] { return base(); },
         [&](const WaveArtwork& c) { return base().chunk("id3 ", tag(3, {coverFrame(c, 3)})); }, even},
        {"no tag, odd tag length: a zero pad after it", [&] { return base(); },
         [&](const WaveArtwork& c) { return base().chunk("id3 ", tag(3, {coverFrame(c, 3)})); }, odd},
        {"no tag, odd file: the missing pad first",
         [&] {
             // Three bytes without a pad leave the file with an odd length. The expected file has
             // the pad, so embedding must add it before the new chunk, or the tag would start at
             // an odd offset.
             test::Chunk last = chunk("junk", {1, 2, 3});
             last.pad = test::Chunk::Pad::none;
             return base().chunk(last);
         },
         [&](const WaveArtwork& c) { return base().chunk("junk", {1, 2, 3}).chunk("id3 ", tag(3, {coverFrame(c, 3)})); },
         even},
        {"a version-4 tag keeps its other frames in order",
         [&] { return base().chunk("id3 ", tag(4, {title, frontCover, backCover})); },
         [&](const WaveArtwork& c) { return base().chunk("id3 ", tag(4, {title, backCover, coverFrame(c, 4)})); }, even},
        {"a version-2 tag: PIC frames",
         [&] {
             // The first picture has type 3 and is replaced. The second has type 0 and must
             // survive, although both frames are called PIC.
             return base().chunk("id3 ", tag(2, {frame2("TT2", text("x")), frame2("PIC", concat({Bytes{0}, text("PNG"), Bytes{3, 0}, Bytes{1}})),
                                                 frame2("PIC", concat({Bytes{0}, text("JPG"), Bytes{0, 0}, Bytes{2}}))}));
         },
         [&](const WaveArtwork& c) {
             return base().chunk("id3 ", tag(2, {frame2("TT2", text("x")), frame2("PIC", concat({Bytes{0}, text("JPG"), Bytes{0, 0}, Bytes{2}})),
                                                 coverFrame(c, 2)}));
         },
         even},
        {"a compressed frame that is not a picture is copied",
         [&] { return base().chunk("id3 ", tag(3, {compressedText})); },
         [&](const WaveArtwork& c) { return base().chunk("id3 ", tag(3, {compressedText, coverFrame(c, 3)})); }, even},
        {"padding absorbs the cover: the chunk keeps its length",
         [&] { return base().chunk("id3 ", tag(3, {title}, 4000)).chunk("LIST", text("INFOtail")); },
         [&](const WaveArtwork& c) {
             // The padding shrinks by exactly the size of the cover's frame, so the tag stays as
             // long as before and the LIST chunk does not move. The cover's frame must fit into
             // the 4000 bytes, or this unsigned subtraction would wrap round.
             const Bytes frames = concat({title, coverFrame(c, 3)});
             return base().chunk("id3 ", tag(3, {frames}, 4000 + title.size() - frames.size())).chunk("LIST", text("INFOtail"));
         },
         even},
        {"bytes after the old tag are carried over",
         [&] { return base().chunk("id3 ", concat({tag(3, {title}), text("after")})); },
         [&](const WaveArtwork& c) { return base().chunk("id3 ", concat({tag(3, {title, coverFrame(c, 3)}), text("after")})); },
         even},
        {"an upper-case chunk keeps its identifier",
         [&] { return base().chunk("ID3 ", tag(3, {title})); },
         [&](const WaveArtwork& c) { return base().chunk("ID3 ", tag(3, {title, coverFrame(c, 3)})); }, even},
        {"a grown tag before the audio moves a tail of several blocks",
         [&] {
             // The tag stands before the audio here, so growing it means shifting the data chunk.
             // 600000 frames of 4 bytes are 2,400,000 bytes, a little more than one 2 MiB block,
             // so the move needs more than one step.
             test::WavBuilder b;
             b.fmt(test::pcmFormat(2, 48000, 16)).chunk("id3 ", tag(3, {title})).data(big);
             return b;
         },
         [&](const WaveArtwork& c) {
             test::WavBuilder b;
             b.fmt(test::pcmFormat(2, 48000, 16)).chunk("id3 ", tag(3, {title, coverFrame(c, 3)})).data(big);
             return b;
         },
         odd},
        {"RF64 without a tag: the 64-bit RIFF size", [&] { return base("RF64"); },
         [&](const WaveArtwork& c) { return base("RF64").chunk("id3 ", tag(3, {coverFrame(c, 3)})); }, odd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        c.before().write(dir / "out.wav");
        c.cover.embed(dir / "out.wav");
        // Comparing the whole file also checks the RIFF size, the pad bytes and every chunk that
        // was not to change.
        EXPECT_EQ(test::readFile(dir / "out.wav"), c.after(c.cover).build());
        EXPECT_NO_THROW(WaveFile::open(dir / "out.wav"));
    }
}

TEST(CoverTagEmbed, AnRF64TagSizedInTheTableKeepsItsMarker) {
    const WaveArtwork cover = jpegCover();
    const Bytes old = tag(3, {frame(3, "TIT2", text("\x03Rain"))});
    const auto file = [](const Bytes& data) {
        test::Chunk id3 = chunk("id3 ", data);
        // 0xFFFFFFFF in the chunk header says that the real size is in the ds64 table. After
        // embedding, the header must still hold the marker and the table entry the new size.
        id3.declared = 0xFFFFFFFF;
        test::Ds64 ds64;
        ds64.table = {{"id3 ", data.size()}};
        test::WavBuilder b("RF64");
        b.ds64(ds64).fmt(test::pcmFormat(2, 48000, 16)).chunk(id3).data(audio(30));
        return b;
    };
    test::TempDir dir;
    file(old).write(dir / "out.wav");
    cover.embed(dir / "out.wav");
    const Bytes expected = tag(3, {frame(3, "TIT2", text("\x03Rain")), coverFrame(cover, 3)});
    EXPECT_EQ(test::readFile(dir / "out.wav"), file(expected).build());
    const WaveFile out = WaveFile::open(dir / "out.wav");
    // The reader lists fmt as chunk 0 and the tag as chunk 1. The size it reports has to come from
    // the table, since the chunk header holds only the marker.
    EXPECT_EQ(out.chunks[1].size, expected.size());
}

// Some recorders write the real size − 8 into bytes 4 to 7 of an RF64 or BW64 file instead of the
// marker. A whole-file copy keeps those bytes; once the cover grows the file they are stale, and a
// reader that trusts them would stop before the cover. Every output with a cover therefore carries the
// marker there and its true size at byte 20; without a cover a whole-file copy stays the source.
TEST(CoverTagEmbed, AnRF64OrBW64OutputNeverKeepsAStaleRiffSize) {
    const WaveArtwork cover = jpegCover();
    struct Source {
        std::string name;
        fs::path path;  // a real recording; else one made here
        std::string container;
        bool realSize;  // bytes 4 to 7 hold the file size − 8 instead of the marker
    };
    const fs::path reaper = fs::path(QUENVALE_SOURCE_DIR) / "tests" / "data" / "wav" / "RF64-16bit-8kHz-stereo-reaper.wav";
    const std::vector<Source> sources = {
        {"RF64 with the marker", {}, "RF64", false},
        {"RF64 with its real size", {}, "RF64", true},
        {"BW64 with the marker", {}, "BW64", false},
        {"BW64 with its real size", {}, "BW64", true},
        {"a recorder's RF64 with its real size", reaper, "RF64", true},
    };
    for (const Source& source : sources) {
        // Every source is exported whole and in part, with and without a cover, which makes four
        // exports each.
        for (const bool whole : {true, false}) {
            for (const bool withCover : {false, true}) {
                SCOPED_TRACE(source.name + (whole ? ", whole" : ", partial") + (withCover ? ", with a cover" : ""));
                test::TempDir dir;
                fs::path path = source.path;
                if (path.empty()) {
                    path = dir / "source.wav";
                    test::WavBuilder b(source.container);
                    b.fmt(test::pcmFormat(2, 48000, 16)).chunk("bext", test::bextPayload(5)).data(audio(3001));
                    if (source.realSize) b.riffSize(static_cast<std::uint32_t>(b.fileSize() - 8));
                    b.write(path);
                }
                const Bytes original = test::readFile(path);
                // Makes sure that the source really is of the kind its name claims; otherwise the
                // later checks could pass without testing anything.
                ASSERT_EQ(loadLE<std::uint32_t>(original, 4) == 0xFFFFFFFF, !source.realSize);
                const WaveFile wave = WaveFile::open(path);
                // The partial range leaves out the first frame, so the exporter cannot copy the
                // whole file.
                const FrameRange frames = whole ? FrameRange{0, wave.frameCount} : FrameRange{1, wave.frameCount - 1};
                fs::create_directory(dir / "out");
                const std::optional<WaveArtwork> artwork = withCover ? std::optional(cover) : std::nullopt;
                const std::vector<fs::path> published =
                    WaveExporter::export_({test::jobFor(wave, frames)}, dir / "out", artwork, nullptr);
                ASSERT_EQ(published.size(), 1u);
                const Bytes out = test::readFile(published[0]);
                // A whole export without a cover must equal its source byte for byte, real size in
                // bytes 4 to 7 included, so the marker checks below do not apply to it.
                if (whole && !withCover) {
                    EXPECT_EQ(out, original);
                    continue;
                }
                EXPECT_EQ(loadLE<std::uint32_t>(out, 4), 0xFFFFFFFFu);
                // The RIFF header takes 12 bytes and the header of the ds64 chunk 8 more, so the
                // 64-bit RIFF size begins at byte 20. It leaves out the first 8 bytes of the file.
                EXPECT_EQ(loadLE<std::uint64_t>(out, 20), out.size() - 8);
                const WaveFile reread = WaveFile::open(published[0]);
                EXPECT_EQ(reread.frameCount, frames.count());
                const bool hasTag = std::any_of(reread.chunks.begin(), reread.chunks.end(),
                                                [](const WaveChunk& c) { return c.id == FourCC("id3 "); });
                EXPECT_EQ(hasTag, withCover);
            }
        }
    }
}

TEST(CoverTagEmbed, RefusesATagItCannotEditBeforeChangingAByte) {
    struct Case {
        std::string name;
        std::function<test::WavBuilder()> file;
        std::string message;
    };
    const Bytes title = frame(3, "TIT2", text("\x03Rain"));
    const auto with = [](const std::string& id, const Bytes& data) {
        // The inner lambda captures by value because it runs long after the arguments of this call
        // are gone.
        return [id, data] {
            test::WavBuilder b;
            b.fmt(test::pcmFormat(2, 48000, 16)).chunk(id, data).data(audio(20));
            return b;
        };
    };
    // Takes the data by value, so the cases below can each alter their own copy of v3.
    const auto corrupt = [&](Bytes data, std::size_t at, std::uint8_t value) {
        data[at] = value;
        return data;
    };
    // Byte 3 is the version, byte 4 the revision and bytes 6 to 9 the size. The frames take 15 and
    // 29 bytes, so byte 9 holds 44; raising it to 45 claims one byte more than the chunk has.
    const Bytes v3 = tag(3, {title, frame(3, "APIC", apicBody("image/jpeg", 4, Bytes{1}))});
    const std::vector<Case> cases = {
        {"two tag chunks",
         [] {
             test::WavBuilder b;
             // The two identifiers differ only in case, and both count as tag chunks, so it is
             // unclear which one to edit.
             b.fmt(test::pcmFormat(2, 48000, 16)).chunk("id3 ", tag(3, {})).chunk("ID3 ", tag(3, {})).data(audio(20));
             return b;
         },
         "文件含多个 ID3 标签，无法安全替换封面。"},
        {"shorter than a tag header", with("id3 ", text("ID3\x03")), uneditable},
        {"not a tag", with("id3 ", text("TAG\x03\x00\x00\x00\x00\x00\x00")), uneditable},
        {"version 5", with("id3 ", corrupt(v3, 3, 5)), uneditable},
        {"version 1", with("id3 ", corrupt(v3, 3, 1)), uneditable},
        {"a revision", with("id3 ", corrupt(v3, 4, 1)), uneditable},
        {"unsynchronisation", with("id3 ", tag(3, {title}, 0, 0x80)), uneditable},
        {"an extended header", with("id3 ", tag(3, {title}, 0, 0x40)), uneditable},
        {"a size byte with its top bit", with("id3 ", corrupt(v3, 7, 0x80)), uneditable},
        {"a tag larger than its chunk", with("id3 ", corrupt(v3, 9, static_cast<std::uint8_t>(v3[9] + 1))), uneditable},
        {"a lower-case frame identifier", with("id3 ", tag(3, {frame(3, "TiT2", text("x"))})), uneditable},
        {"a frame header past the tag", with("id3 ", tag(3, {Bytes{'T', 'I', 'T', '2', 0, 0}})), uneditable},
        {"a frame body past the tag", with("id3 ", tag(3, {concat({text("TIT2"), bigEndian(50, 4), Bytes{0, 0, 1}})})), uneditable},
        {"a version-4 frame size not sync-safe", with("id3 ", tag(4, {concat({text("TIT2"), Bytes{0, 0, 0, 0x81, 0, 0}, Bytes(0x81, 1)})})),
         uneditable},
        {"bytes after the padding", with("id3 ", tag(3, {title, Bytes{0, 0, 7}})), uneditable},
        {"a compressed front cover", with("id3 ", tag(3, {frame(3, "APIC", apicBody("image/jpeg", 3, Bytes{1}), 0x08)})), uneditable},
        {"a compressed back cover", with("id3 ", tag(3, {frame(3, "APIC", apicBody("image/jpeg", 4, Bytes{1}), 0x80)})), uneditable},
        {"a picture frame of four bytes", with("id3 ", tag(3, {frame(3, "APIC", Bytes{0, 'a', 0, 3})})), uneditable},
        {"a picture frame without the end of its type", with("id3 ", tag(3, {frame(3, "APIC", Bytes{0, 'i', 'm', 'g', 'x'})})),
         uneditable},
        {"a picture frame ending at its type's zero", with("id3 ", tag(3, {frame(3, "APIC", Bytes{0, 'i', 'm', 'g', 0})})),
         uneditable},
        {"a version-2 picture of four bytes", with("id3 ", tag(2, {frame2("PIC", Bytes{0, 'J', 'P', 'G'})})), uneditable},
        // The reader refuses such a file first; its message passes unchanged.
        {"RF64 with the size marker but no table entry",
         [] {
             test::Chunk id3 = chunk("id3 ", tag(3, {}));
             id3.declared = 0xFFFFFFFF;
             test::Ds64 ds64;
             // The table does have an entry of the right size, but under "ID3 ". The lookup
             // distinguishes case, so the "id3 " chunk remains without a size.
             ds64.table = {{"junk", id3.payload.size()}, {"ID3 ", id3.payload.size()}};
             test::WavBuilder b("RF64");
             b.ds64(ds64).fmt(test::pcmFormat(2, 48000, 16)).chunk(id3).data(audio(20));
             return b;
         },
         "RF64/BW64 找不到 id3  块的 64 位尺寸。"},
        {"an old chunk beyond the largest tag",
         [] {
             test::Chunk id3;
             id3.id = "id3 ";
             // One byte past the limit. The chunk begins with a valid empty tag, so its size is
             // what the refusal rests on.
             id3.sparseSize = coverTag::maximumChunkSize + 1;
             id3.sparseHead = tag(3, {});
             test::WavBuilder b;
             b.fmt(test::pcmFormat(2, 48000, 16)).data(audio(20)).chunk(id3);
             return b;
         },
         uneditable},
        {"a RIFF file that would pass 4 GiB",
         [] {
             test::Chunk data;
             data.id = "data";
             // The RIFF size counts 36 bytes besides the samples: 4 for the form type, 24 for fmt
             // and 8 for the data header. The sum is 0xFFFFFFFF - 399, so a tag chunk of more than
             // 399 bytes, header included, passes the limit.
             data.sparseSize = 0xFFFFFFFFull - 36 - 399;  // whole frames, a RIFF size 399 below the limit
             test::WavBuilder b;
             b.fmt(test::pcmFormat(2, 48000, 16)).chunk(data);
             return b;
         },
         "添加封面将超过 RIFF WAV 的 4 GB 上限。请减小图片或缩短分段。"},
    };
    const WaveArtwork cover = jpegCover();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const test::WavBuilder b = c.file();
        b.write(dir / "out.wav");
        const std::uint64_t size = fs::file_size(dir / "out.wav");
        FaultyFileSystem files;
        EXPECT_EQ(test::thrownMessage([&] { cover.embed(dir / "out.wav", files); }), c.message);
        // No write and no truncate may have been attempted: the refusal has to come before the
        // first change, since the file is edited in place.
        EXPECT_EQ(files.calls(Op::write) + files.calls(Op::truncate), 0);
        EXPECT_EQ(fs::file_size(dir / "out.wav"), size);
        // The descriptor must be closed on the way out through an exception as well.
        EXPECT_EQ(files.openDescriptors(), 0);
    }
}

TEST(CoverTagEmbed, PassesTheReadersAndTheFileSystemsErrors) {
    const WaveArtwork cover = jpegCover();
    test::TempDir dir;
    test::writeFile(dir / "not.wav", text("hello"));
    EXPECT_EQ(test::thrownMessage([&] { cover.embed(dir / "not.wav"); }), "录音文件太短，缺少 WAV 文件头。");

    for (const Op operation : {Op::openReadWrite, Op::write, Op::truncate, Op::sync}) {
        SCOPED_TRACE(static_cast<int>(operation));
        // The file is built anew for each operation, because a failure at a later step may leave
        // the previous one partly changed.
        test::WavBuilder b;
        b.fmt(test::pcmFormat(2, 48000, 16)).data(audio(20));
        b.write(dir / "out.wav");
        FaultyFileSystem files;
        // The first call of this operation fails with EIO. The same code must reach the caller,
        // neither swallowed nor turned into a tag message.
        files.fail(operation, 1, EIO);
        try {
            cover.embed(dir / "out.wav", files);
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::error_code(EIO, std::generic_category()));
        }
        EXPECT_EQ(files.openDescriptors(), 0);
    }
}

TEST(CoverTagEmbed, ChecksCancellationFirstAndBeforeEachBlockOfTheTail) {
    const WaveArtwork cover = jpegCover();
    test::TempDir dir;
    test::WavBuilder b;
    // The empty tag has no padding, so the cover makes it grow and all the audio behind it has to
    // move.
    b.fmt(test::pcmFormat(2, 48000, 16)).chunk("id3 ", tag(3, {})).data(audio(1200000));  // 4.8 MB of tail
    int checkpoints = 0;
    b.write(dir / "out.wav");
    {
        // The probe calls its lambda at each cancellation check. It lives only in this block, so
        // the count covers this one embed call.
        const CancellationProbe probe([&] { ++checkpoints; });
        cover.embed(dir / "out.wav");
    }
    // One check comes at the start, then one before each block: 4.8 MB is a little more than two
    // blocks of 2 MiB, so there are three.
    EXPECT_EQ(checkpoints, 1 + 3);

    b.write(dir / "out.wav");
    const Bytes before = test::readFile(dir / "out.wav");
    std::stop_source stop;
    // Stopping before the call means that the very first check throws, which is why the file must
    // come out identical.
    stop.request_stop();
    const CancellationScope scope(stop.get_token());
    EXPECT_THROW(cover.embed(dir / "out.wav"), CancellationError);
    EXPECT_EQ(test::readFile(dir / "out.wav"), before);
}

}  // namespace
}  // namespace quenvale
