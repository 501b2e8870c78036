// Type detection and completeness walks of cover pictures: cheap structural checks over the bytes,
// before any codec sees them.

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <vector>
#include <string_view>

#include "QuenvaleCore/export/PictureCodecs.h"

namespace quenvale::picture {

namespace {

// Big-endian read of two bytes with no bounds check, like the wider loads built on the same
// pattern. The caller must already have shown that the bytes are there.
std::uint16_t loadBE16(ByteView data, std::size_t offset) {
    return static_cast<std::uint16_t>((data[offset] << 8) | data[offset + 1]);
}

std::uint32_t loadBE32(ByteView data, std::size_t offset) {
    return (std::uint32_t{data[offset]} << 24) | (std::uint32_t{data[offset + 1]} << 16) |
           (std::uint32_t{data[offset + 2]} << 8) | std::uint32_t{data[offset + 3]};
}

std::uint64_t loadBE64(ByteView data, std::size_t offset) {
    return (std::uint64_t{loadBE32(data, offset)} << 32) | loadBE32(data, offset + 4);
}

// The offset is compared with the size first, so the subtraction cannot wrap; an offset past the
// end simply gives false.
bool startsWith(ByteView data, std::size_t offset, std::string_view text) {
    return offset <= data.size() && data.size() - offset >= text.size() &&
           std::memcmp(data.data() + offset, text.data(), text.size()) == 0;
}

// The view points into the picture's own bytes without copying them, so it lasts only as long as
// they do. Four bytes must be present at the offset.
std::string_view fourCC(ByteView data, std::size_t offset) {
    return {reinterpret_cast<const char*>(data.data() + offset), 4};
}

constexpr std::array<std::uint8_t, 8> pngSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// Brands whose files are HEVC-coded HEIF pictures, and the generic HEIF brands.
constexpr std::array<std::string_view, 6> heicBrands{"heic", "heix", "heim", "heis", "hevc", "hevx"};
constexpr std::array<std::string_view, 2> heifBrands{"mif1", "msf1"};
// AV1 in the same container: a generic brand with one of these among the compatible ones is AVIF.
constexpr std::array<std::string_view, 2> avifBrands{"avif", "avis"};

template <std::size_t N>
bool among(std::string_view brand, const std::array<std::string_view, N>& brands) {
    return std::find(brands.begin(), brands.end(), brand) != brands.end();
}

// Tells the kind from the leading file-type box: length at byte 0, "ftyp" at 4, major brand at 8,
// compatible brands from 16. An HEVC major brand settles it at once, while a generic one needs the
// compatible list searched.
std::optional<Kind> sniffHeif(ByteView data) {
    if (data.size() < 16 || fourCC(data, 4) != "ftyp") return std::nullopt;
    const auto major = fourCC(data, 8);
    if (among(major, heicBrands)) return Kind::heic;
    if (!among(major, heifBrands)) return std::nullopt;
    // The compatible brands run from byte 16 to the end of the box (a box size of 0 or 1 is not
    // a plausible file-type box; then look no further than the bytes at hand).
    std::uint64_t end = loadBE32(data, 0);
    if (end < 16 || end > data.size()) end = data.size();
    // Brands are four bytes each and a partial one at the end is left out. A box of 24 bytes has
    // two of them, at 16 and 20.
    for (std::size_t at = 16; at + 4 <= end; at += 4)
        if (among(fourCC(data, at), avifBrands)) return std::nullopt;
    return Kind::heif;
}

}  // namespace

// Looks only at leading bytes, so a recognised kind says nothing about completeness; the walks
// below establish that. No match gives an empty result.
std::optional<Kind> sniff(ByteView data) {
    if (data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return Kind::jpeg;
    if (data.size() >= pngSignature.size() && std::equal(pngSignature.begin(), pngSignature.end(), data.begin()))
        return Kind::png;
    return sniffHeif(data);
}

// Finds the orientation in a TIFF block, whose offsets count from the block's own first byte.
// Whatever is malformed, absent or out of range gives 1, the upright orientation, so damaged
// metadata never rejects a picture.
int exifOrientation(ByteView tiff) {
    if (tiff.size() < 8) return 1;
    bool little;
    if (startsWith(tiff, 0, "II")) little = true;
    else if (startsWith(tiff, 0, "MM")) little = false;
    else return 1;
    // Both readers follow the byte order named by the first two bytes and leave bounds to the code
    // around them.
    const auto u16 = [&](std::size_t at) {
        return little ? loadLE<std::uint16_t>(tiff, at) : loadBE16(tiff, at);
    };
    const auto u32 = [&](std::size_t at) {
        return little ? loadLE<std::uint32_t>(tiff, at) : loadBE32(tiff, at);
    };
    if (u16(2) != 42) return 1;
    // Held in 64 bits so that adding to an offset near the 32-bit maximum cannot wrap past the
    // size check.
    const std::uint64_t ifd = u32(4);
    if (ifd + 2 > tiff.size()) return 1;
    const std::uint32_t count = u16(static_cast<std::size_t>(ifd));
    for (std::uint64_t i = 0; i < count; ++i) {
        // Entries are 12 bytes each after the two-byte count. With the directory at 8, entry 2
        // starts at 8 + 2 + 24 = 34.
        const std::uint64_t entry = ifd + 2 + 12 * i;
        // A directory cut short ends the search, but entries that lie wholly inside the block have
        // been examined by then.
        if (entry + 12 > tiff.size()) break;
        const auto at = static_cast<std::size_t>(entry);
        constexpr std::uint16_t orientationTag = 0x0112;
        constexpr std::uint16_t shortType = 3;
        if (u16(at) != orientationTag) continue;
        // The first orientation entry decides; one of another type or with no values yields the
        // default rather than a further search.
        if (u16(at + 2) != shortType || u32(at + 4) < 1) return 1;
        // A single 16-bit value sits in the first two bytes of the four-byte value field, in
        // either byte order, so it is read at entry offset 8.
        const int value = u16(at + 8);
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

// Steps from marker to marker and succeeds only on reaching the end marker after at least one
// scan. Along the way it collects pixel density and orientation; the frame's dimensions are not
// read here.
std::optional<Layout> walkJpeg(ByteView data) {
    const std::size_t n = data.size();
    if (n < 4 || data[0] != 0xFF || data[1] != 0xD8) return std::nullopt;
    Layout layout;
    bool sawFrame = false, sawScan = false, sawJfif = false, sawExif = false;
    std::array<int, 256> scansOf{};  // by component identifier, as the scans name them
    std::size_t pos = 2;
    for (;;) {
        // Like the decoder, tolerate stray bytes before a marker and any number of fill bytes.
        while (pos < n && data[pos] != 0xFF) ++pos;
        while (pos < n && data[pos] == 0xFF) ++pos;
        // Running out of bytes before the end marker means the picture is cut off.
        if (pos >= n) return std::nullopt;
        const std::uint8_t marker = data[pos++];
        if (marker == 0xD9) {
            if (!sawScan) return std::nullopt;
            return layout;
        }
        if (marker == 0xD8) return std::nullopt;
        // These markers stand alone with no length field. Reading one would take the following
        // bytes for a length and skip real data.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (n - pos < 2) return std::nullopt;
        // The length counts its own two bytes, so 2 means an empty segment and anything less is
        // invalid. A length of 16 leaves a payload of 14.
        const std::size_t length = loadBE16(data, pos);
        if (length < 2 || n - pos < length) return std::nullopt;
        const ByteView segment = data.subspan(pos + 2, length - 2);
        // The explicit length of 5 keeps the terminating zero in the comparison, which a plain C
        // string would drop.
        if (marker == 0xE0 && !sawJfif && startsWith(segment, 0, std::string_view("JFIF\0", 5)) &&
            segment.size() >= 12) {
            sawJfif = true;
            // The two densities follow the identifier, a two-byte version and a unit byte. The
            // unit is not needed because thumbnailSize uses only their ratio.
            const std::uint16_t x = loadBE16(segment, 8), y = loadBE16(segment, 10);
            if (x > 0 && y > 0) layout.density = {x, y};
        } else if (marker == 0xE1 && !sawExif && startsWith(segment, 0, std::string_view("Exif\0\0", 6))) {
            sawExif = true;
            // The TIFF block begins after the six-byte identifier, and its offsets are relative to
            // that point.
            layout.orientation = exifOrientation(segment.subspan(6));
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Of the range C0 to CF, three markers are not frame headers: C4 holds Huffman tables,
            // C8 is reserved and CC sets arithmetic coding conditions.
            sawFrame = true;
        }
        pos += length;
        if (marker != 0xDA) continue;
        // A scan refers to components that a frame header declares, so one that comes before any
        // frame is refused.
        if (!sawFrame) return std::nullopt;
        sawScan = true;
        // Refused here, before the decoder spends a pass over the picture on every scan.
        const std::size_t components = segment.empty() ? 0 : segment[0];
        // After the count come two-byte pairs of component identifier and table selectors. A
        // three-component scan therefore names its components at bytes 1, 3 and 5; the second
        // condition stops at the segment's end if the count claims more.
        for (std::size_t i = 0; i < components && 1 + 2 * i < segment.size(); ++i)
            if (++scansOf[segment[1 + 2 * i]] > maximumScansPerComponent) return std::nullopt;
        // Entropy-coded data: 0xFF is followed by a stuffed 0, a restart marker or more fill;
        // anything else is the next marker.
        for (;;) {
            // Jumps straight to the next 0xFF, the one byte value that can begin a marker inside
            // coded data.
            const auto* hit = static_cast<const std::uint8_t*>(std::memchr(data.data() + pos, 0xFF, n - pos));
            if (!hit) return std::nullopt;
            pos = static_cast<std::size_t>(hit - data.data());
            if (pos + 1 >= n) return std::nullopt;
            const std::uint8_t next = data[pos + 1];
            // Stuffed zeros and restart markers are stepped over whole. Fill advances by one byte
            // so that the second 0xFF is examined as a possible marker start; on leaving the loop,
            // the position is still on the 0xFF that the outer loop expects.
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) pos += 2;
            else if (next == 0xFF) pos += 1;
            else break;
        }
    }
}

// Follows the chunk chain from the signature to IEND and needs at least one IDAT on the way. It
// returns the declared size, density and orientation, and ignores bytes after IEND.
std::optional<Layout> walkPng(ByteView data) {
    const std::size_t n = data.size();
    if (n < pngSignature.size() || !std::equal(pngSignature.begin(), pngSignature.end(), data.begin()))
        return std::nullopt;
    Layout layout;
    bool sawData = false, sawExif = false;
    std::size_t pos = pngSignature.size();
    for (bool first = true;; first = false) {
        // Each chunk costs 12 bytes besides its body: length, type and checksum, four each. This
        // check also keeps the subtraction of 12 below from wrapping.
        if (n - pos < 12) return std::nullopt;
        const std::uint32_t length = loadBE32(data, pos);
        // Chunk lengths are limited to 31 bits by the format. The body must fit between the header
        // and the checksum, which keeps the position from ever passing the end.
        if (length > 0x7FFFFFFF || n - pos - 12 < length) return std::nullopt;
        const auto type = fourCC(data, pos + 4);
        const ByteView body = data.subspan(pos + 8, length);
        // Rejects both a first chunk that is not IHDR and an IHDR anywhere later, so the size is
        // set exactly once before other chunks are considered.
        if (first != (type == "IHDR")) return std::nullopt;
        if (type == "IHDR") {
            if (length != 13) return std::nullopt;
            layout.width = loadBE32(body, 0);
            layout.height = loadBE32(body, 4);
            if (layout.width == 0 || layout.height == 0 || layout.width > 0x7FFFFFFF || layout.height > 0x7FFFFFFF)
                return std::nullopt;
        } else if (type == "IDAT") {
            sawData = true;
        } else if (type == "pHYs" && length == 9) {
            // Horizontal and vertical pixels per unit; the ninth byte, the unit, is skipped. A
            // zero in either leaves the density as it was, since the ratio would be meaningless.
            const std::uint32_t x = loadBE32(body, 0), y = loadBE32(body, 4);
            if (x > 0 && y > 0) layout.density = {x, y};
        } else if (type == "eXIf" && !sawExif) {
            sawExif = true;
            layout.orientation = exifOrientation(body);
        } else if (type == "IEND") {
            if (!sawData) return std::nullopt;
            return layout;
        }
        pos += 12 + std::size_t{length};
    }
}

namespace {

// One box of an ISO media file: its type and the bytes after its header.
struct Box {
    // Both members view the caller's bytes, so a box must not outlive them.
    std::string_view type;
    ByteView body;
};

// The boxes laid end to end in `data`; none when one runs past the end.
std::optional<std::vector<Box>> boxesIn(ByteView data) {
    std::vector<Box> boxes;
    std::size_t pos = 0;
    while (pos < data.size()) {
        const std::size_t left = data.size() - pos;
        if (left < 8) return std::nullopt;
        // A size of 1 means that a 64-bit size follows the type, making the header 16 bytes. A
        // size of 0 means the box takes all that is left, which also ends the walk.
        std::uint64_t size = loadBE32(data, pos), header = 8;
        if (size == 1) {
            if (left < 16) return std::nullopt;
            size = loadBE64(data, pos + 8);
            header = 16;
        } else if (size == 0) {
            size = left;
        }
        // A size below its own header would stop the walk from advancing properly, and one above
        // the remainder would run past the end.
        if (size < header || size > left) return std::nullopt;
        boxes.push_back({fourCC(data, pos + 4), data.subspan(pos + header, size - header)});
        pos += size;
    }
    // Empty input gives an empty list, which is distinct from the empty optional that marks a
    // broken chain.
    return boxes;
}

// Returns the first match as a pointer into the vector, so the vector must stay alive and
// unchanged while it is used.
const Box* find(const std::vector<Box>& boxes, std::string_view type) {
    for (const Box& box : boxes)
        if (box.type == type) return &box;
    return nullptr;
}

// Reads big-endian fields of 0 to 8 bytes in turn; any read past the end marks it failed.
class FieldReader {
public:
    explicit FieldReader(ByteView data) : data_(data) {}
    std::uint64_t read(std::size_t bytes) {
        // Failure is permanent, so a caller can read a run of fields and test once at the end.
        // Zero bytes read as 0 without moving, which suits item tables that declare absent fields
        // by a width of 0.
        if (failed_ || bytes > 8 || data_.size() - pos_ < bytes) {
            failed_ = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) value = (value << 8) | data_[pos_++];
        return value;
    }
    bool failed() const { return failed_; }

private:
    ByteView data_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

struct ItemLocation {
    std::uint64_t method = 0;  // 0: offset in the file, 1: offset in the idat box
    std::uint64_t offset = 0;
    std::uint64_t length = 0;  // of the first extent; 0: to the end
};

// Maps each item identifier to where its first extent begins. Field widths vary with the box
// version and with size nibbles in its header, so every field must be read in order, even those
// whose value is dropped.
std::optional<std::map<std::uint64_t, ItemLocation>> itemLocations(const Box& iloc) {
    FieldReader r(iloc.body);
    const auto version = r.read(1);
    r.read(3);
    const auto sizes = r.read(1), moreSizes = r.read(1);
    // Each nibble is a width in bytes: 0x44 gives four-byte offsets and four-byte lengths. Widths
    // above 8 make the reader fail.
    const std::size_t offsetSize = sizes >> 4, lengthSize = sizes & 15, baseSize = moreSizes >> 4;
    const std::size_t indexSize = version >= 1 ? (moreSizes & 15) : 0;
    const auto count = r.read(version < 2 ? 2 : 4);
    std::map<std::uint64_t, ItemLocation> locations;
    // The declared count can be huge, so the loop also ends as soon as the data runs out.
    for (std::uint64_t i = 0; i < count && !r.failed(); ++i) {
        const auto id = r.read(version < 2 ? 2 : 4);
        ItemLocation location;
        if (version >= 1) location.method = r.read(2) & 15;
        r.read(2);  // data reference
        const auto base = r.read(baseSize);
        const auto extents = r.read(2);
        for (std::uint64_t e = 0; e < extents && !r.failed(); ++e) {
            r.read(indexSize);
            const auto offset = r.read(offsetSize), length = r.read(lengthSize);
            if (e == 0) {
                // The position is base plus extent offset, such as 4096 + 32 = 4128. A sum that
                // would wrap rejects the whole table.
                if (addOverflows(base, offset, location.offset)) return std::nullopt;
                location.length = length;
            }
        }
        // A repeated identifier replaces the earlier location.
        locations[id] = location;
    }
    if (r.failed()) return std::nullopt;
    return locations;
}

// Width and height of a grid or overlay canvas, from the item's own description.
std::optional<std::uint64_t> canvasPixels(std::string_view type, ByteView description) {
    FieldReader r(description);
    r.read(1);
    // The low flag bit selects 32-bit dimensions instead of 16-bit ones.
    const bool wide = r.read(1) & 1;
    r.read(type == "grid" ? 2 : 8);  // rows and columns, or the fill colour
    const auto width = r.read(wide ? 4 : 2), height = r.read(wide ? 4 : 2);
    if (r.failed()) return std::nullopt;
    // Both factors have at most 32 bits, so the product fits. A grid description 00 00 01 01 0F A0
    // 0B B8 gives 4000 × 3000 = 12,000,000 pixels.
    return width * height;
}

}  // namespace

bool withinDecoderMemory(std::uint64_t width, std::uint64_t height, std::uint64_t bytesPerPixel,
                         std::uint64_t extraBytes) {
    // Each step runs only if the one before did not overflow. For 1000 × 1000 pixels of 4 bytes
    // with 16,002 extra, the total compared is 4,016,002.
    std::uint64_t pixels = 0, bytes = 0, total = 0;
    return !mulOverflows(width, height, pixels) && !mulOverflows(pixels, bytesPerPixel, bytes) &&
           !addOverflows(bytes, extraBytes, total) && total <= maximumDecoderBytes;
}

// Complete means that the top-level boxes fill the data exactly, with the file-type box first;
// nested boxes are not opened here.
bool heifBoxesComplete(ByteView data) {
    const auto boxes = boxesIn(data);
    return boxes && !boxes->empty() && boxes->front().type == "ftyp";
}

// Checks sizes declared in image properties, then canvases of grid and overlay items, whose
// dimensions are stored in item data. False means a size is over the limit or a structure needed
// to find it could not be read.
bool heifDeclaredSizesWithinLimit(ByteView data) {
    const auto top = boxesIn(data);
    if (!top) return false;
    const Box* meta = find(*top, "meta");
    if (!meta) return true;  // nothing declared; the decoder will find no image
    if (meta->body.size() < 4) return false;
    // Four bytes of version and flags precede the child boxes of meta.
    const auto children = boxesIn(meta->body.subspan(4));
    if (!children) return false;

    if (const Box* iprp = find(*children, "iprp")) {
        const auto properties = boxesIn(iprp->body);
        const Box* ipco = properties ? find(*properties, "ipco") : nullptr;
        const auto items = ipco ? boxesIn(ipco->body) : std::nullopt;
        if (ipco && !items) return false;
        // Every size property is checked, whether or not an item uses it.
        for (const Box& property : items ? *items : std::vector<Box>{}) {
            if (property.type != "ispe") continue;
            FieldReader r(property.body);
            r.read(4);
            const auto width = r.read(4), height = r.read(4);
            if (r.failed() || width * height > maximumPixels) return false;
        }
    }

    // Items whose canvas comes from their own data: find them by type, then their bytes.
    std::map<std::uint64_t, std::string_view> canvases;
    if (const Box* iinf = find(*children, "iinf")) {
        if (iinf->body.size() < 1) return false;
        // The entry count takes two bytes in version 0 and four otherwise. Only its width matters,
        // because the entries are found by walking their boxes.
        const std::size_t countBytes = iinf->body[0] == 0 ? 2 : 4;
        if (iinf->body.size() < 4 + countBytes) return false;
        const auto entries = boxesIn(iinf->body.subspan(4 + countBytes));
        if (!entries) return false;
        for (const Box& entry : *entries) {
            if (entry.type != "infe") continue;
            FieldReader r(entry.body);
            const auto version = r.read(1);
            r.read(3);
            if (version < 2) continue;  // item types came with version 2
            const auto id = r.read(version == 2 ? 2 : 4);
            r.read(2);
            // The type must be wholly present before it is viewed: version 2 puts it at bytes 8 to
            // 11, later versions at 10 to 13 because the identifier is two bytes wider.
            if (r.failed() || entry.body.size() < (version == 2 ? 12u : 14u)) return false;
            const auto type = fourCC(entry.body, version == 2 ? 8 : 10);
            if (type == "grid" || type == "iovl") canvases[id] = type;
        }
    }
    if (canvases.empty()) return true;
    const Box* iloc = find(*children, "iloc");
    const auto locations = iloc ? itemLocations(*iloc) : std::nullopt;
    // Once a canvas item exists its location is required, since its size could not be checked
    // otherwise.
    if (!locations) return false;
    const Box* idat = find(*children, "idat");
    for (const auto& [id, type] : canvases) {
        const auto at = locations->find(id);
        if (at == locations->end()) return false;
        const ItemLocation& location = at->second;
        // An unsupported method, or method 1 without an idat box, selects an empty view, which the
        // next check always refuses.
        const ByteView source = location.method == 0 ? data : location.method == 1 && idat ? idat->body : ByteView{};
        if (location.offset >= source.size()) return false;
        ByteView description = source.subspan(static_cast<std::size_t>(location.offset));
        // A length of 0, or one beyond the source, leaves everything from the offset onwards.
        if (location.length && location.length < description.size())
            description = description.first(static_cast<std::size_t>(location.length));
        const auto pixels = canvasPixels(type, description);
        if (!pixels || *pixels > maximumPixels) return false;
    }
    return true;
}

}  // namespace quenvale::picture
