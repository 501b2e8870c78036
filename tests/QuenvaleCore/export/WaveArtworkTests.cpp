#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "QuenvaleCore/export/WaveArtwork.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/ChildProcess.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"

namespace quenvale {
namespace {

using namespace quenvale::test;

const std::string unreadable = "请选择可读取的 HEIC、HEIF、JPEG 或 PNG 图片。";
const std::string noThumbnail = "无法读取封面图片。";

// The message a picture is refused with, or "" when it is accepted.
std::string refusal(Bytes bytes) {
    try {
        WaveArtwork artwork(std::move(bytes));
        return "";
    } catch (const QuenvaleError& error) {
        return error.message;
    }
}

std::string describeColour(RGBA c) {
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ", " +
           std::to_string(c[3]) + ")";
}

void expectCorners(const RGBAImage& image, RGBA topLeft, RGBA topRight, const std::string& name) {
    const RGBA tl = pixelAt(image, 0, 0), tr = pixelAt(image, image.width - 1, 0);
    EXPECT_TRUE(near(tl, topLeft)) << name << ": top left " << describeColour(tl);
    EXPECT_TRUE(near(tr, topRight)) << name << ": top right " << describeColour(tr);
}

// The first `keep` bytes, for the completeness checks.
Bytes cut(Bytes bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// The position just after the first start-of-scan segment of a JPEG.
std::size_t scanStart(const Bytes& jpeg) {
    for (std::size_t pos = 2; pos + 4 < jpeg.size();) {
        const std::size_t length = (std::size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3];
        if (jpeg[pos + 1] == 0xDA) return pos + 2 + length;
        pos += 2 + length;
    }
    throw std::invalid_argument("no scan");
}

TEST(WaveArtworkAccepts, LooksAtTheNameExtensionInAnyCase) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/photos/cover.jpg", true},     {"/photos/COVER.JPG", true},   {"/photos/cover.Jpeg", true},
        {"/photos/cover.jpe", true},     {"/photos/cover.png", true},   {"/photos/cover.heic", true},
        {"/photos/cover.HEIF", true},    {"/photos/cover.hif", true},   {"/photos/封面.PNG", true},
        {"/photos/archive.zip.png", true}, {"/photos/cover.png.zip", false}, {"/photos/cover.gif", false},
        {"/photos/cover.tiff", false},   {"/photos/cover", false},      {"/photos/cover.", false},
        {"/photos/cover.jpg ", false},   {"/photos.jpg/cover", false},  {"/photos/cover.avif", false},
    };
    for (const auto& [name, accepted] : cases) EXPECT_EQ(WaveArtwork::accepts(name), accepted) << name;
}

TEST(WaveArtworkAccepts, SupportedTypesInTheirOrder) {
    EXPECT_EQ(WaveArtwork::supportedTypes(),
              (std::vector<std::string>{"image/jpeg", "image/png", "image/heic", "image/heif"}));
}

// Kept formats: the file's own bytes, the MIME type from the contents, and a thumbnail that shows
// the picture whatever its colour model or coding.
TEST(WaveArtworkKept, BytesUnchangedAndThumbnailFromEveryColourModel) {
    const RGBAImage picture = quarters(240, 160, red, green, blue, white);
    const auto grey = [](RGBA c) {
        const auto y = static_cast<std::uint8_t>((299 * c[0] + 587 * c[1] + 114 * c[2] + 500) / 1000);
        return RGBA{y, y, y, 255};
    };
    struct Case {
        std::string name;
        Bytes bytes;
        std::string mimeType;
        RGBA topLeft, topRight;
    };
    using JC = JpegOptions::Colour;
    using PC = PngOptions::Colour;
    const std::vector<Case> cases = {
        {"baseline JPEG", makeJpeg(picture), "image/jpeg", red, green},
        {"grey JPEG", makeJpeg(picture, {.colour = JC::grey}), "image/jpeg", grey(red), grey(green)},
        {"CMYK JPEG with the Adobe marker", makeJpeg(picture, {.colour = JC::cmyk}), "image/jpeg", red, green},
        {"CMYK JPEG without it", makeJpeg(picture, {.colour = JC::cmyk, .adobeMarker = false}), "image/jpeg", red,
         green},
        {"progressive JPEG", makeJpeg(picture, {.progressive = true}), "image/jpeg", red, green},
        {"JPEG with restart markers", makeJpeg(picture, {.restartInterval = 1}), "image/jpeg", red, green},
        {"RGBA PNG", makePng(picture), "image/png", red, green},
        {"RGB PNG", makePng(picture, {.colour = PC::rgb}), "image/png", red, green},
        {"grey PNG", makePng(picture, {.colour = PC::grey}), "image/png", grey(red), grey(green)},
        {"palette PNG", makePng(picture, {.colour = PC::palette}), "image/png", red, green},
        {"16-bit PNG", makePng(picture, {.bitDepth = 16}), "image/png", red, green},
        {"interlaced PNG", makePng(picture, {.interlaced = true}), "image/png", red, green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveArtwork artwork(c.bytes);
        EXPECT_EQ(artwork.imageData(), c.bytes);
        EXPECT_EQ(artwork.mimeType(), c.mimeType);
        EXPECT_EQ(artwork.thumbnail().width, 120u);
        EXPECT_EQ(artwork.thumbnail().height, 80u);
        expectCorners(artwork.thumbnail(), c.topLeft, c.topRight, c.name);
    }
}

TEST(WaveArtworkKept, PngNamedJpgIsTakenAsPng) {
    const Bytes png = makePng(quarters(64, 64, red, green, blue, white));
    ASSERT_TRUE(WaveArtwork::accepts("/covers/cover.jpg"));
    const WaveArtwork artwork(png);
    EXPECT_EQ(artwork.mimeType(), "image/png");
    EXPECT_EQ(artwork.imageData(), png);
}

TEST(WaveArtworkKept, CopiesShareTheBytes) {
    const WaveArtwork artwork(makePng(filled(8, 8, red)));
    const WaveArtwork copy = artwork;
    EXPECT_EQ(&copy.imageData(), &artwork.imageData());
    EXPECT_EQ(&copy.thumbnail(), &artwork.thumbnail());
}

// Stored quarters red, green / blue, white, 200 × 100; each EXIF orientation shows a different pair of
// corners on top and turns the picture upright.
TEST(WaveArtworkOrientation, EveryExifOrientationIsApplied) {
    const RGBAImage stored = quarters(200, 100, red, green, blue, white);
    struct Case {
        std::string name;
        Bytes bytes;
        std::uint32_t width, height;
        RGBA topLeft, topRight;
    };
    std::vector<Case> cases;
    const RGBA tops[8][2] = {{red, green}, {green, red},  {white, blue}, {blue, white},
                             {red, blue},  {blue, red},   {white, green}, {green, white}};
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const bool turned = orientation >= 5;
        cases.push_back({"JPEG orientation " + std::to_string(orientation),
                         makeJpeg(stored, {.exifOrientation = orientation}), turned ? 60u : 120u, turned ? 120u : 60u,
                         tops[orientation - 1][0], tops[orientation - 1][1]});
    }
    cases.push_back({"big-endian EXIF", makeJpeg(stored, {.exifOrientation = 6, .exifBigEndian = true}), 60, 120,
                     blue, red});
    cases.push_back({"out-of-range orientation", makeJpeg(stored, {.exifOrientation = 9}), 120, 60, red, green});
    cases.push_back({"PNG eXIf chunk", makePng(stored, {.exifOrientation = 8}), 60, 120, green, white});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WaveArtwork artwork(c.bytes);
        EXPECT_EQ(artwork.imageData(), c.bytes);  // the tag stays in the unchanged bytes
        EXPECT_EQ(artwork.thumbnail().width, c.width);
        EXPECT_EQ(artwork.thumbnail().height, c.height);
        expectCorners(artwork.thumbnail(), c.topLeft, c.topRight, c.name);
    }
}

TEST(WaveArtworkThumbnail, LongerSideAtMost120AndNeverUpscaled) {
    struct Case {
        std::uint32_t width, height, thumbWidth, thumbHeight;
    };
    const std::vector<Case> cases = {
        {1, 1, 1, 1},       {40, 30, 40, 30},   {120, 120, 120, 120}, {121, 60, 120, 60},
        {240, 160, 120, 80}, {160, 240, 80, 120}, {1000, 3, 120, 1},    {7, 500, 2, 120},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.width) + " × " + std::to_string(c.height);
        const WaveArtwork png(makePng(filled(c.width, c.height, blue)));
        EXPECT_EQ(png.thumbnail().width, c.thumbWidth) << name;
        EXPECT_EQ(png.thumbnail().height, c.thumbHeight) << name;
        EXPECT_EQ(png.thumbnail().bytes.size(), std::size_t{c.thumbWidth} * c.thumbHeight * 4) << name;
        EXPECT_TRUE(near(pixelAt(png.thumbnail(), c.thumbWidth - 1, c.thumbHeight - 1), blue)) << name;
    }
}

// A picture whose pixels are not square is shown with square ones: the longer pixel side is
// squeezed, never the other stretched.
TEST(WaveArtworkThumbnail, PixelAspectRatioIsApplied) {
    const RGBAImage picture = filled(100, 100, green);
    struct Case {
        std::string name;
        Bytes bytes;
        std::uint32_t width, height;
    };
    const std::vector<Case> cases = {
        {"JPEG, pixels half as wide as high", makeJpeg(picture, {.density = std::array<std::uint16_t, 2>{2, 1}}), 50, 100},
        {"JPEG, square pixels at 300 dpi", makeJpeg(picture, {.density = std::array<std::uint16_t, 2>{300, 300}}), 100, 100},
        {"PNG, pixels twice as wide as high", makePng(picture, {.density = std::array<std::uint32_t, 2>{1, 2}}), 100, 50},
    };
    for (const Case& c : cases) {
        const WaveArtwork artwork(c.bytes);
        EXPECT_EQ(artwork.thumbnail().width, c.width) << c.name;
        EXPECT_EQ(artwork.thumbnail().height, c.height) << c.name;
    }
}

// Reduction averages the area a thumbnail pixel covers, colours weighted by their opacity.
TEST(WaveArtworkThumbnail, AveragesTheCoveredArea) {
    const auto stripes = [](RGBA even, RGBA odd) {
        RGBAImage image{240, 2, Bytes(240 * 2 * 4)};
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 240; ++x)
                std::copy_n((x % 2 ? odd : even).begin(), 4, &image.bytes[(y * 240 + x) * 4]);
        return image;
    };
    struct Case {
        std::string name;
        RGBAImage picture;
        RGBA expected;
    };
    const std::vector<Case> cases = {
        {"black and white columns", stripes({0, 0, 0, 255}, white), {128, 128, 128, 255}},
        {"opaque red and clear green", stripes(red, {0, 255, 0, 0}), {255, 0, 0, 128}},
    };
    for (const Case& c : cases) {
        const WaveArtwork artwork(makePng(c.picture));
        ASSERT_EQ(artwork.thumbnail().width, 120u) << c.name;
        ASSERT_EQ(artwork.thumbnail().height, 1u) << c.name;
        for (std::uint32_t x = 0; x < 120; ++x)
            ASSERT_TRUE(near(pixelAt(artwork.thumbnail(), x, 0), c.expected, 1))
                << c.name << " at " << x << ": " << describeColour(pixelAt(artwork.thumbnail(), x, 0));
    }
}

// A HEIC or HEIF picture becomes a JPEG of its full size, already upright, with its colour profile
// and no other metadata. The container's rotation is applied once: an EXIF orientation inside
// the picture is not applied on top of it.
TEST(WaveArtworkConverted, RotatedHeicBecomesAnUprightJpeg) {
    const RGBAImage stored = quarters(200, 100, red, green, blue, white);
    const Bytes icc = sampleIccProfile();
    Bytes heic = makeHeif(stored, {.orientation = 6, .exifOrientation = 6, .iccProfile = icc});
    Bytes heif = heic;
    std::copy_n("mif1", 4, heif.begin() + 8);  // the generic brand: the same picture as HEIF
    ASSERT_EQ(std::string(heic.begin() + 8, heic.begin() + 12), "heic");

    for (const auto& [name, bytes] : {std::pair{"HEIC", heic}, std::pair{"HEIF", heif}}) {
        SCOPED_TRACE(name);
        const WaveArtwork artwork(bytes);
        EXPECT_EQ(artwork.mimeType(), "image/jpeg");
        const DecodedJpeg jpeg = decodeJpeg(artwork.imageData());
        EXPECT_EQ(jpeg.image.width, 100u);
        EXPECT_EQ(jpeg.image.height, 200u);
        expectCorners(jpeg.image, blue, red, "converted JPEG");
        EXPECT_TRUE(near(pixelAt(jpeg.image, 0, 199), white)) << "bottom left";
        EXPECT_FALSE(jpeg.hasExif);
        EXPECT_EQ(jpeg.iccProfile, icc);
        EXPECT_EQ(artwork.thumbnail().width, 60u);
        EXPECT_EQ(artwork.thumbnail().height, 120u);
        expectCorners(artwork.thumbnail(), blue, red, "thumbnail");
    }
}

TEST(WaveArtworkConverted, AlphaStaysInTheThumbnailAndLeavesTheJpeg) {
    const RGBA clearRed{255, 0, 0, 0};
    const WaveArtwork artwork(makeHeif(quarters(64, 64, clearRed, green, blue, white), {.alpha = true}));
    EXPECT_EQ(pixelAt(artwork.thumbnail(), 0, 0)[3], 0);
    EXPECT_TRUE(near(pixelAt(artwork.thumbnail(), 63, 0), green));
    const DecodedJpeg jpeg = decodeJpeg(artwork.imageData());
    EXPECT_EQ(jpeg.image.width, 64u);
    EXPECT_TRUE(near(pixelAt(jpeg.image, 63, 63), white));
    EXPECT_TRUE(jpeg.iccProfile.empty());
}

TEST(WaveArtworkRefusal, UnreadableIncompleteAndUnsupportedPictures) {
    const RGBAImage picture = quarters(64, 48, red, green, blue, white);
    const Bytes jpeg = makeJpeg(picture);
    const Bytes progressive = makeJpeg(picture, {.progressive = true});
    const Bytes png = makePng(picture);
    const Bytes heic = makeHeif(picture);
    Bytes avif = makeHeif(picture, {.codec = HeifOptions::Codec::av1});
    ASSERT_EQ(std::string(avif.begin() + 8, avif.begin() + 12), "avif");
    Bytes avifAsMif1 = avif;
    std::copy_n("mif1", 4, avifAsMif1.begin() + 8);

    // A scan cut short and closed with an end-of-image marker: whole in structure, short of data.
    Bytes shortScan = cut(jpeg, scanStart(jpeg) + 20);
    shortScan.insert(shortScan.end(), {0xFF, 0xD9});
    // Image data that fails its checksum.
    Bytes damaged = png;
    damaged[png.size() - 12 - 10] ^= 0x55;  // inside the last IDAT, before IEND's 12 bytes
    const Bytes onePixel = makePng(filled(1, 1, red));
    const Bytes tinyJpeg = makeJpeg(filled(16, 16, red));

    struct Case {
        std::string name;
        Bytes bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no bytes", {}, unreadable},
        {"GIF", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}, unreadable},
        {"TIFF", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, unreadable},
        {"BMP", {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0}, unreadable},
        {"JPEG cut in half", cut(jpeg, jpeg.size() / 2), unreadable},
        {"JPEG without its end marker", cut(jpeg, jpeg.size() - 2), unreadable},
        {"JPEG with a short scan", shortScan, unreadable},
        {"progressive JPEG cut short", cut(progressive, progressive.size() * 2 / 3), unreadable},
        {"JPEG header only", cut(jpeg, scanStart(jpeg) - 20), unreadable},
        {"PNG cut in half", cut(png, png.size() / 2), unreadable},
        {"PNG without IEND", cut(png, png.size() - 12), unreadable},
        {"PNG signature only", cut(png, 8), unreadable},
        {"PNG with damaged image data", damaged, noThumbnail},
        {"HEIC cut short", cut(heic, heic.size() - 100), unreadable},
        {"AVIF", avif, unreadable},
        {"AVIF under the generic brand", avifAsMif1, unreadable},
        {"PNG over 100 megapixels", withPngSize(onePixel, 10001, 10000), unreadable},
        {"PNG over 100 megapixels, the other way", withPngSize(onePixel, 1, 100'000'001), unreadable},
        {"JPEG over 100 megapixels", withJpegSize(tinyJpeg, 10001, 10000), unreadable},
        // Exactly at the cap the header passes, and only then does the missing data show.
        {"PNG of exactly 100 megapixels", withPngSize(onePixel, 10000, 10000), noThumbnail},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.bytes), c.message) << c.name;
}

TEST(WaveArtworkRefusal, HeicOverTheCapIsRefusedFromItsHeader) {
    // A size the coder needs no padding for, so that no crop box stands between header and size.
    Bytes heic = makeHeif(quarters(64, 64, red, green, blue, white));
    // The spatial extent property holds the size the decoder would allocate for.
    const std::string ispe = "ispe";
    const auto at = std::search(heic.begin(), heic.end(), ispe.begin(), ispe.end());
    ASSERT_NE(at, heic.end());
    ASSERT_EQ(std::search(at + 1, heic.end(), ispe.begin(), ispe.end()), heic.end());
    const auto write = [](Bytes::iterator p, std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) *p++ = static_cast<std::uint8_t>(v >> shift);
    };
    write(at + 8, 20000);   // after the name, version and flags: width, then height
    write(at + 12, 5001);
    EXPECT_EQ(refusal(heic), unreadable);
}

TEST(WaveArtworkRefusal, GridCanvasOverTheCapIsRefusedBeforeDecoding) {
    const Bytes grid = readFile(std::string(QUENVALE_SOURCE_DIR) + "/tests/data/pictures/grid-canvas-beyond-its-extent.heic");
    EXPECT_EQ(refusal(grid), unreadable);
}

TEST(WaveArtworkRefusal, ByteLimitIsCheckedBeforeDecoding) {
    constexpr std::size_t limit = 268'435'391;
    // Bytes after IEND belong to no chunk and change nothing; one picture of each length at a time,
    // moved in, so the test holds no more than one such buffer.
    const auto padded = [](std::size_t size) {
        Bytes png = makePng(filled(4, 4, red));
        png.resize(size);
        return png;
    };
    {
        const WaveArtwork accepted(padded(limit - 1));
        EXPECT_EQ(accepted.imageData().size(), limit - 1);
        EXPECT_EQ(accepted.mimeType(), "image/png");
    }
    EXPECT_EQ(refusal(padded(limit)), unreadable);
}

}  // namespace
}  // namespace quenvale

namespace quenvale {
namespace {

using namespace quenvale::test;

// Scans in a JPEG: start-of-scan markers, which entropy-coded data never holds (an 0xFF there is
// followed by a stuffed zero).
int scanCount(const Bytes& jpeg) {
    int scans = 0;
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) scans += jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA;
    return scans;
}

// What a picture costs to take as a cover, measured in a child process of its own.
ChildRun takeAsCover(const Bytes& bytes) {
    return runInChild([&] {
        const WaveArtwork artwork(bytes);
        return "accepted as " + artwork.mimeType();
    });
}

constexpr std::uint64_t MiB = 1 << 20;
const std::uint64_t decoderLimit = std::uint64_t{1} << 30;

// Pictures made to take time or memory: every one ends well within seconds and the decoder's memory
// limit, refused with the cover's message or accepted. Before the bounds, the scan bombs took from
// 4.7 s (100 scans) to over a minute (four components) each, and were accepted.
TEST(WaveArtworkHostile, BombsEndQuicklyWithinTheMemoryLimit) {
    struct Case {
        std::string name;
        Bytes bytes;
        std::string result;
        double seconds;  // far above what the case takes, far below what it took unbounded
        std::uint64_t peak;
    };
    const std::string jpegAccepted = "accepted as image/jpeg";
    const std::vector<Case> cases = {
        {"100 empty scans over 100 megapixels", jpegScanBomb(10000, 10000, 1, 100), unreadable, 2, 64 * MiB},
        {"1,000 empty scans over 100 megapixels", jpegScanBomb(10000, 10000, 1, 1000), unreadable, 2, 64 * MiB},
        {"1,000 empty scans of four components", jpegScanBomb(10000, 10000, 4, 1000), unreadable, 2, 64 * MiB},
        {"13 scans of one component", jpegScanBomb(2000, 2000, 1, 13), unreadable, 2, 64 * MiB},
        {"12 scans of one component, the most allowed", jpegScanBomb(2000, 2000, 1, 12), jpegAccepted, 10, 64 * MiB},
        // 111 bytes asking for the coefficients of four components at the pixel cap: 800 MB, legitimately.
        {"one empty scan of four components", jpegScanBomb(10000, 10000, 4, 1), jpegAccepted, 15, decoderLimit + 64 * MiB},
        {"a header claiming 65500 × 65500", jpegScanBomb(65500, 65500, 3, 1), unreadable, 2, 64 * MiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun run = takeAsCover(c.bytes);
        EXPECT_EQ(run.result, c.result);
        EXPECT_LT(run.seconds, c.seconds);
        EXPECT_LT(run.peakBytes, c.peak);
    }
}

// Large pictures within the pixel cap that encoders really write stay accepted, within the limit; a
// plain PNG is read row by row and needs next to nothing.
TEST(WaveArtworkHostile, LargePicturesWithinTheCapAreStillAccepted) {
    const RGBAImage photo = quarters(3000, 2000, red, green, blue, white);
    const Bytes progressive = makeJpeg(photo, {.progressive = true});
    const Bytes progressiveCmyk = makeJpeg(photo, {.colour = JpegOptions::Colour::cmyk, .progressive = true});
    ASSERT_EQ(scanCount(progressive), 10);
    ASSERT_EQ(scanCount(progressiveCmyk), 18);  // six for each of its four components
    struct Case {
        std::string name;
        Bytes bytes;
        std::string result;
        std::uint64_t peak;
    };
    const std::vector<Case> cases = {
        {"a progressive JPEG of 10 scans", progressive, "accepted as image/jpeg", 256 * MiB},
        {"a progressive CMYK JPEG of 18 scans", progressiveCmyk, "accepted as image/jpeg", 256 * MiB},
        {"a 10000 × 10000 PNG", flatPng(10000, 10000, false), "accepted as image/png", 64 * MiB},
        {"a 10000 × 10000 interlaced PNG", flatPng(10000, 10000, true), "accepted as image/png", decoderLimit},
        {"an 8000 × 8000 HEIC", makeHeif(filled(8000, 8000, blue)), "accepted as image/jpeg", decoderLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun run = takeAsCover(c.bytes);
        EXPECT_EQ(run.result, c.result);
        EXPECT_LT(run.peakBytes, c.peak);
    }
}

// A long decode stops at the checkpoint where its job is cancelled, in the middle of the picture.
TEST(WaveArtworkHostile, ASlowDecodeStopsWhenCancelled) {
    struct Case {
        std::string name;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"JPEG coefficients of 100 megapixels", jpegScanBomb(10000, 10000, 4, 1)},
        {"a 10000 × 10000 PNG", flatPng(10000, 10000, false)},
        {"a 10000 × 10000 interlaced PNG", flatPng(10000, 10000, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun run = runInChild([&] {
            std::stop_source stop;
            const CancellationScope scope(stop.get_token());
            int polls = 0;
            const CancellationProbe probe([&] {
                if (++polls == 500) stop.request_stop();
            });
            try {
                WaveArtwork artwork(c.bytes);
            } catch (const CancellationError&) {
                return "cancelled after " + std::to_string(polls) + " checks";
            }
            return std::string("not cancelled");
        });
        EXPECT_EQ(run.result, "cancelled after 500 checks");
    }
}

}  // namespace
}  // namespace quenvale
