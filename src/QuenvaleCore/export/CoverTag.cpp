#include "QuenvaleCore/export/CoverTag.h"

#include <algorithm>
#include <string>
#include <vector>

#include "QuenvaleCore/export/WaveExporter.h"
#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace coverTag {

namespace {

constexpr std::uint8_t frontCover = 3;
constexpr std::uint64_t maximumVersion2Frame = 0xFFFFFF;

[[noreturn]] void refuse() { throw QuenvaleError(uneditableTagMessage); }

void append(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
void append(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

bool isIdentifierCharacter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// What is kept of an existing tag.
struct OldTag {
    std::uint8_t version = 3;
    std::uint64_t size = 0;  // after the header
    Bytes frames;            // every frame but the front covers, in order
    ByteView trailing;       // the chunk's bytes after the tag
};

OldTag readTag(ByteView x) {
    if (x.size() < 10 || x[0] != 'I' || x[1] != 'D' || x[2] != '3') refuse();
    OldTag tag;
    tag.version = x[3];
    if (tag.version < 2 || tag.version > 4 || x[4] != 0 || x[5] != 0) refuse();
    tag.size = size(x.subspan(6, 4), true);
    const std::uint64_t end = tag.size + 10;
    if (x.size() < end) refuse();
    tag.trailing = x.subspan(end);

    const bool v2 = tag.version == 2;
    const std::uint64_t headerLength = v2 ? 6 : 10;
    std::uint64_t i = 10;
    while (i < end) {
        if (x[i] == 0) break;
        if (i + headerLength > end) refuse();
        const std::size_t idLength = v2 ? 3 : 4;
        for (std::size_t k = 0; k < idLength; ++k)
            if (!isIdentifierCharacter(x[i + k])) refuse();
        const std::uint64_t length = v2 ? size(x.subspan(i + 3, 3), false) : size(x.subspan(i + 4, 4), tag.version == 4);
        const std::uint64_t body = i + headerLength;
        if (length > end - body) refuse();
        const std::uint64_t frameEnd = body + length;
        const std::string id(x.begin() + static_cast<std::ptrdiff_t>(i), x.begin() + static_cast<std::ptrdiff_t>(i + idLength));
        bool dropped = false;
        if (v2 && id == "PIC") {
            if (length < 5) refuse();
            dropped = x[body + 4] == frontCover;
        } else if (!v2 && id == "APIC") {
            if (x[i + 9] != 0 || length <= 4) refuse();
            const auto first = x.begin() + static_cast<std::ptrdiff_t>(body + 1);
            const auto last = x.begin() + static_cast<std::ptrdiff_t>(frameEnd);
            const auto zero = std::find(first, last, std::uint8_t{0});
            if (zero == last || zero + 1 == last) refuse();
            dropped = *(zero + 1) == frontCover;
        }
        if (!dropped) append(tag.frames, x.subspan(i, frameEnd - i));
        i = frameEnd;
    }
    for (; i < end; ++i)
        if (x[i] != 0) refuse();
    return tag;
}

Bytes coverFrame(const WaveArtwork& cover, std::uint8_t version) {
    const Bytes& image = cover.imageData();
    Bytes body;
    body.push_back(0);  // ISO-8859-1 text
    if (version == 2) {
        append(body, std::string(cover.mimeType() == "image/png" ? "PNG" : "JPG"));
    } else {
        append(body, cover.mimeType());
        body.push_back(0);
    }
    body.push_back(frontCover);
    body.push_back(0);  // empty description
    append(body, image);

    Bytes frame;
    if (version == 2) {
        if (body.size() > maximumVersion2Frame) refuse();
        append(frame, std::string("PIC"));
        append(frame, encodeSize(body.size(), 3, false));
    } else {
        append(frame, std::string("APIC"));
        append(frame, encodeSize(body.size(), 4, version == 4));
        frame.push_back(0);
        frame.push_back(0);
    }
    append(frame, body);
    return frame;
}

}  // namespace

bool isTagChunk(std::uint32_t raw) {
    std::uint32_t lower = raw;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto c = static_cast<std::uint8_t>(raw >> shift);
        if (c >= 'A' && c <= 'Z') lower += static_cast<std::uint32_t>('a' - 'A') << shift;
    }
    return lower == FourCC("id3 ").raw;
}

std::uint64_t size(ByteView bytes, bool syncSafe) {
    std::uint64_t value = 0;
    for (std::uint8_t b : bytes) {
        if (syncSafe && (b & 0x80)) refuse();
        value = (value << (syncSafe ? 7 : 8)) + b;
    }
    return value;
}

Bytes encodeSize(std::uint64_t value, std::size_t count, bool syncSafe) {
    const unsigned bits = syncSafe ? 7 : 8;
    Bytes out(count, 0);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint64_t shift = (count - 1 - k) * bits;
        if (shift < 64) out[k] = static_cast<std::uint8_t>((value >> shift) & ((1u << bits) - 1));
    }
    return out;
}

Bytes pictureTag(const WaveArtwork& cover, const std::optional<Bytes>& replacing) {
    OldTag old;
    if (replacing) old = readTag(*replacing);
    Bytes area = std::move(old.frames);
    append(area, coverFrame(cover, old.version));
    if (area.size() > maximumTagSize) refuse();
    // The tag never shrinks: the old tag's space becomes padding, so a replaced chunk usually keeps
    // its length and nothing behind it moves.
    if (area.size() < old.size) area.resize(static_cast<std::size_t>(old.size), 0);

    Bytes out;
    out.reserve(10 + area.size() + old.trailing.size());
    append(out, std::string("ID3"));
    out.push_back(old.version);
    out.push_back(0);
    out.push_back(0);
    append(out, encodeSize(area.size(), 4, true));
    append(out, area);
    append(out, old.trailing);
    return out;
}

}  // namespace coverTag

namespace {

constexpr std::uint64_t sizeMarker = 0xFFFFFFFF;
constexpr std::uint64_t riffSizeAt = 4;
constexpr std::uint64_t ds64RiffSizeAt = 20;
constexpr std::uint64_t ds64CountAt = 44;
constexpr std::uint64_t ds64TableAt = 48;
constexpr std::uint64_t ds64EntrySize = 12;

// Where the 64-bit size of the ds64 table entry for `id` lies. The table is read in blocks, so a
// wrong count ends at the end of the file rather than in one huge read.
std::uint64_t tableEntrySize(FileHandle& file, FourCC id) {
    Bytes field(4);
    file.readExactly(field, ds64CountAt);
    std::uint64_t remaining = loadLE<std::uint32_t>(field, 0);
    std::uint64_t position = ds64TableAt;
    constexpr std::uint64_t entriesPerBlock = WaveExporter::blockSize / ds64EntrySize;
    Bytes block;
    while (remaining > 0) {
        const std::uint64_t n = std::min(remaining, entriesPerBlock);
        block.resize(static_cast<std::size_t>(n * ds64EntrySize));
        file.readExactly(block, position);
        for (std::uint64_t k = 0; k < n; ++k)
            if (FourCC::fromBytes(block, static_cast<std::size_t>(k * ds64EntrySize)) == id)
                return position + k * ds64EntrySize + 4;
        position += n * ds64EntrySize;
        remaining -= n;
    }
    throw QuenvaleError(coverTag::uneditableTagMessage);
}

// Moves [from, end) of the file by `to - from`, block by block in the order that never overwrites
// bytes still to be moved.
void moveTail(FileHandle& file, std::uint64_t from, std::uint64_t end, std::uint64_t to) {
    if (from == to || from == end) return;
    Bytes block;
    const std::uint64_t length = end - from;
    for (std::uint64_t done = 0; done < length;) {
        checkCancellation();
        const std::uint64_t n = std::min<std::uint64_t>(length - done, WaveExporter::blockSize);
        // Growing: the last block first; shrinking: the first block first.
        const std::uint64_t offset = to > from ? length - done - n : done;
        block.resize(static_cast<std::size_t>(n));
        file.readExactly(block, from + offset);
        file.writeAll(block, to + offset);
        done += n;
    }
}

}  // namespace

void WaveArtwork::embed(const std::filesystem::path& in, FileSystem& fs, Flush flush) const {
    using namespace coverTag;
    checkCancellation();
    const WaveFile wave = WaveFile::open(in, fs);
    const std::uint64_t fileSize = wave.fingerprint.size;

    std::optional<WaveChunk> existing;
    for (const WaveChunk& chunk : wave.chunks) {
        if (!isTagChunk(chunk.id.raw)) continue;
        if (existing) throw QuenvaleError(severalTagsMessage);
        existing = chunk;
    }

    FileHandle file = FileHandle::openReadWrite(fs, in);
    const bool riff = wave.container == WaveContainer::riff;
    std::uint64_t start = fileSize;  // of the chunk's header
    std::uint64_t end = fileSize;    // after its pad byte
    FourCC id("id3 ");
    std::optional<Bytes> old;
    std::optional<std::uint64_t> tableEntry;
    if (existing) {
        if (existing->size > maximumChunkSize) throw QuenvaleError(uneditableTagMessage);
        start = existing->offset - 8;
        end = existing->offset + existing->size + (existing->hasPadding ? 1 : 0);
        id = existing->id;
        old.emplace(static_cast<std::size_t>(existing->size));
        file.readExactly(*old, existing->offset);
        if (!riff) {
            Bytes field(4);
            file.readExactly(field, start + 4);
            if (loadLE<std::uint32_t>(field, 0) == sizeMarker) tableEntry = tableEntrySize(file, id);
        }
    }

    const Bytes data = pictureTag(*this, old);
    Bytes chunk;
    chunk.reserve(data.size() + 10);
    if (!existing && fileSize % 2 == 1) chunk.push_back(0);  // the missing pad of the last chunk
    appendLE(chunk, id.raw);
    appendLE(chunk, tableEntry ? static_cast<std::uint32_t>(sizeMarker) : static_cast<std::uint32_t>(data.size()));
    chunk.insert(chunk.end(), data.begin(), data.end());
    if (data.size() % 2 == 1) chunk.push_back(0);

    const std::uint64_t newSize = start + chunk.size() + (fileSize - end);
    if (riff && newSize - 8 > sizeMarker) throw QuenvaleError(riffLimitMessage);

    moveTail(file, end, fileSize, start + chunk.size());
    file.writeAll(chunk, start);
    file.truncate(newSize);
    if (riff) {
        file.writeAll(littleEndian(static_cast<std::uint32_t>(newSize - 8)), riffSizeAt);
    } else {
        // A whole-file copy keeps the source's bytes 4 to 7, and some recorders write the real size
        // there instead of the marker. Once the file grows that size is stale, and a reader that
        // trusts it stops before the cover; so the marker goes there, as in every file we lay out.
        file.writeAll(littleEndian(static_cast<std::uint32_t>(sizeMarker)), riffSizeAt);
        file.writeAll(littleEndian(newSize - 8), ds64RiffSizeAt);
    }
    if (tableEntry) file.writeAll(littleEndian(static_cast<std::uint64_t>(data.size())), *tableEntry);
    if (flush == Flush::now) file.sync();
}

}  // namespace quenvale
