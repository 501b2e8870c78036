/*
 * Assembles RIFF, RF64 and BW64 files byte by byte, including ones whose declared sizes disagree
 * with their contents. The chained setters only collect settings; the layout methods then work out
 * sizes and offsets, and pieces() turns everything into byte runs with file positions. build()
 * copies those runs into memory, while write() puts them in a file and leaves gaps for sparse
 * chunks. The free functions make the format, sample and text payloads that go into the chunks.
 */
#include "support/WavBuilder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <system_error>

#include "QuenvaleCore/support/Text.h"

namespace quenvale::test {

namespace {

// In a 32-bit size field this says that the real size stands in the ds64 chunk.
constexpr std::uint32_t marker = 0xFFFFFFFF;

void appendId(Bytes& out, const std::string& id) {
    if (id.size() != 4) throw std::invalid_argument("chunk id must be four bytes: " + id);
    out.insert(out.end(), id.begin(), id.end());
}

// The fixed part is three 64-bit numbers and a 32-bit table length, 28 bytes; each table entry
// adds a four-byte id and a 64-bit size. Two entries without extra bytes make 52.
std::uint64_t ds64PayloadSize(const Ds64& d) { return 28 + 12 * d.table.size() + d.extra.size(); }

}  // namespace

WavBuilder::WavBuilder(std::string container) : container_(std::move(container)) {
    // These containers start with a default ds64 chunk; noDs64() removes it, and ds64() can also
    // add one to a plain RIFF file.
    if (container_ == "RF64" || container_ == "BW64") ds64_ = Ds64{};
}

WavBuilder& WavBuilder::formType(std::string form) {
    form_ = std::move(form);
    return *this;
}
WavBuilder& WavBuilder::riffSize(std::uint32_t declared) {
    riffSize_ = declared;
    return *this;
}
WavBuilder& WavBuilder::ds64(Ds64 ds64) {
    ds64_ = std::move(ds64);
    return *this;
}
WavBuilder& WavBuilder::noDs64() {
    ds64_.reset();
    return *this;
}
// Chunks are laid out in the order they are added, and that position is the index dataOffset()
// takes.
WavBuilder& WavBuilder::chunk(Chunk chunk) {
    chunks_.push_back(std::move(chunk));
    return *this;
}
WavBuilder& WavBuilder::chunk(std::string id, Bytes payload) {
    Chunk c;
    c.id = std::move(id);
    c.payload = std::move(payload);
    return chunk(std::move(c));
}
WavBuilder& WavBuilder::trailing(Bytes bytes) {
    trailing_ = std::move(bytes);
    return *this;
}

// The container id, size and form type take 12 bytes. A ds64 chunk without table or extra bytes
// adds 8 + 28, so the first chunk then starts at 48.
std::uint64_t WavBuilder::headerSize() const {
    std::uint64_t size = 12;
    if (ds64_) {
        const std::uint64_t n = ds64PayloadSize(*ds64_);
        size += 8 + n + (n % 2);
    }
    return size;
}

// Where the payload of chunk `index` starts. In a plain RIFF file with a 16-byte format chunk
// first, the second payload starts at 12 + 24 + 8 = 44. An index equal to the number of chunks is
// allowed, and fileSize() relies on it.
std::uint64_t WavBuilder::dataOffset(std::size_t index) const {
    std::uint64_t offset = headerSize();
    for (std::size_t i = 0; i < index; ++i) {
        const Chunk& c = chunks_[i];
        offset += 8 + c.size() + ((c.size() % 2 == 1 && c.pad == Chunk::Pad::automatic) ? 1 : 0);
    }
    return offset + 8;
}

std::uint64_t WavBuilder::fileSize() const {
    // One past the last chunk gives the payload offset of a chunk that isn't there; taking off its
    // 8 header bytes leaves the end of the real ones.
    return dataOffset(chunks_.size()) - 8 + trailing_.size();
}

std::uint32_t WavBuilder::declaredSize(const Chunk& c) const {
    if (c.declared) return *c.declared;
    // With a ds64 chunk, audio is marked whatever its length, while other chunks are marked only
    // when their size doesn't fit the field.
    if (ds64_ && (c.id == "data" || c.size() >= marker)) return marker;
    return static_cast<std::uint32_t>(c.size());
}

// Lays the file out as runs of bytes in rising offset order. The sizes here must follow the same
// padding rules as headerSize() and dataOffset(), since fileSize() is used before any chunk is
// placed.
std::vector<WavBuilder::Piece> WavBuilder::pieces() const {
    const std::uint64_t total = fileSize();
    std::vector<Piece> out;
    Bytes head;
    appendId(head, container_);
    std::uint32_t riff;
    // Both RIFF sizes leave out the first 8 bytes of the file but count any trailing bytes.
    if (riffSize_) riff = *riffSize_;
    else if (ds64_) riff = marker;
    else riff = static_cast<std::uint32_t>(total - 8);
    appendLE(head, riff);
    appendId(head, form_);
    if (ds64_) {
        const Ds64& d = *ds64_;
        const std::uint64_t n = ds64PayloadSize(d);
        appendId(head, "ds64");
        // An override changes only the number written; the bytes that follow still have length
        // `n`, so the next chunks stay where headerSize() puts them.
        appendLE(head, d.declared ? *d.declared : static_cast<std::uint32_t>(n));
        appendLE(head, d.riffSize ? *d.riffSize : total - 8);
        // Taken from the first data chunk, and zero when there is none.
        std::uint64_t dataSize = 0;
        for (const Chunk& c : chunks_)
            if (c.id == "data") {
                dataSize = c.size();
                break;
            }
        appendLE(head, d.dataSize ? *d.dataSize : dataSize);
        appendLE(head, d.sampleCount);
        appendLE(head, d.tableLength ? *d.tableLength : static_cast<std::uint32_t>(d.table.size()));
        for (const auto& [id, size] : d.table) {
            appendId(head, id);
            appendLE(head, size);
        }
        head.insert(head.end(), d.extra.begin(), d.extra.end());
        if (n % 2) head.push_back(0);
    }
    std::uint64_t offset = 0;
    out.push_back({0, std::move(head)});
    offset = headerSize();
    for (const Chunk& c : chunks_) {
        Bytes bytes;
        appendId(bytes, c.id);
        appendLE(bytes, declaredSize(c));
        // A sparse body gets no bytes of its own beyond the optional head, so a chunk of several
        // gigabytes costs no memory. Its full size still moves the offset on.
        if (c.sparseSize) {
            out.push_back({offset, std::move(bytes)});
            if (!c.sparseHead.empty()) out.push_back({offset + 8, c.sparseHead});
            offset += 8 + c.sparseSize;
            bytes.clear();
            if (c.sparseSize % 2 == 1 && c.pad == Chunk::Pad::automatic) {
                out.push_back({offset, Bytes{c.padByte}});
                offset += 1;
            }
            continue;
        }
        bytes.insert(bytes.end(), c.payload.begin(), c.payload.end());
        // The pad byte keeps the next chunk on an even offset and is not counted in the declared
        // size.
        if (c.payload.size() % 2 == 1 && c.pad == Chunk::Pad::automatic) bytes.push_back(c.padByte);
        const std::uint64_t length = bytes.size();
        out.push_back({offset, std::move(bytes)});
        offset += length;
    }
    if (!trailing_.empty()) out.push_back({offset, trailing_});
    return out;
}

Bytes WavBuilder::build() const {
    // Starting from zeros makes sparse gaps read as zeros, just as they do in a written file. The
    // full size is allocated here, so huge sparse files belong with write().
    Bytes file(static_cast<std::size_t>(fileSize()), 0);
    for (const Piece& p : pieces()) std::memcpy(file.data() + p.offset, p.bytes.data(), p.bytes.size());
    return file;
}

void WavBuilder::write(const std::filesystem::path& path) const {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
    for (const Piece& p : pieces()) {
        std::size_t done = 0;
        while (done < p.bytes.size()) {
            // pwrite may take fewer bytes than asked, so the loop goes on from `done` until the
            // piece is complete.
            ssize_t n = ::pwrite(fd, p.bytes.data() + done, p.bytes.size() - done, static_cast<off_t>(p.offset + done));
            if (n < 0) {
                ::close(fd);
                throw std::system_error(errno, std::generic_category(), path.string());
            }
            done += static_cast<std::size_t>(n);
        }
    }
    // When the file ends in a sparse body, no piece reaches its end; setting the length adds the
    // missing zeros.
    if (::ftruncate(fd, static_cast<off_t>(fileSize())) != 0) {
        ::close(fd);
        throw std::system_error(errno, std::generic_category(), path.string());
    }
    ::close(fd);
}

// Writes the 16 basic bytes, then the extension if asked for. Unset fields are derived: stereo at
// 20 bits gives a block of 3 × 2 = 6 bytes, and at 48000 Hz a byte rate of 288000.
Bytes FormatFields::build() const {
    const std::uint16_t align = blockAlign ? *blockAlign : static_cast<std::uint16_t>((bitsPerSample + 7) / 8 * channels);
    Bytes out;
    appendLE(out, tag);
    appendLE(out, channels);
    appendLE(out, sampleRate);
    // Uses the alignment actually written, so an overridden blockAlign changes the byte rate too
    // unless that is set as well.
    appendLE(out, byteRate ? *byteRate : sampleRate * align);
    appendLE(out, align);
    appendLE(out, bitsPerSample);
    if (extensible) {
        appendLE(out, cbSize);
        appendLE(out, validBits);
        appendLE(out, channelMask);
        // The tag forms the first two bytes of the 16-byte subformat identifier, and the tail
        // supplies the other 14.
        appendLE(out, subformatTag);
        const Bytes tail = subformatTail.empty() ? standardSubformatTail() : subformatTail;
        out.insert(out.end(), tail.begin(), tail.end());
    }
    // Applied last, so it can cut the chunk short in mid-field or extend it with zeros; 18 on a
    // basic format adds an empty extension size.
    if (length) out.resize(*length, 0);
    return out;
}

Bytes standardSubformatTail() {
    return {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
}
Bytes ambisonicSubformatTail() {
    return {0x00, 0x00, 0x21, 0x07, 0xD3, 0x11, 0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
}

FormatFields FormatFields::with(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    FormatFields f;
    f.tag = tag;
    f.channels = channels;
    f.sampleRate = rate;
    f.bitsPerSample = bits;
    return f;
}

Bytes pcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    return FormatFields::with(1, channels, rate, bits).build();
}
Bytes floatFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    return FormatFields::with(3, channels, rate, bits).build();
}
Bytes extensibleFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint16_t validBits,
                       std::uint16_t subformatTag, bool ambisonic) {
    FormatFields f = FormatFields::with(0xFFFE, channels, rate, bits);
    // build() looks at this flag and not at the tag, so both must be set for the extension to be
    // written.
    f.extensible = true;
    f.validBits = validBits;
    f.subformatTag = subformatTag;
    if (ambisonic) f.subformatTail = ambisonicSubformatTail();
    return f.build();
}

Bytes bextPayload(std::uint64_t timeReference, std::size_t size) {
    Bytes out(size, 0);
    // The eight-byte time reference occupies bytes 338 to 345; a shorter payload is left all
    // zeros.
    if (size >= 346) replaceLE(out, timeReference, 338);
    return out;
}

Bytes encodeText(const std::string& utf8, TextEncoding encoding, bool withBom) {
    Bytes out;
    switch (encoding) {
        case TextEncoding::utf8:
            if (withBom) out = {0xEF, 0xBB, 0xBF};
            out.insert(out.end(), utf8.begin(), utf8.end());
            return out;
        case TextEncoding::utf16LittleEndian:
        case TextEncoding::utf16BigEndian: {
            const bool little = encoding == TextEncoding::utf16LittleEndian;
            if (withBom) out = little ? Bytes{0xFF, 0xFE} : Bytes{0xFE, 0xFF};
            for (char16_t u : text::toUtf16(utf8)) {
                // Each UTF-16 unit is split into bytes: 0x20AC becomes AC 20 in little-endian
                // order and 20 AC in big-endian.
                const auto lo = static_cast<std::uint8_t>(u & 0xFF), hi = static_cast<std::uint8_t>(u >> 8);
                if (little) {
                    out.push_back(lo);
                    out.push_back(hi);
                } else {
                    out.push_back(hi);
                    out.push_back(lo);
                }
            }
            return out;
        }
        case TextEncoding::latin1:
            for (char16_t u : text::toUtf16(utf8)) {
                // Latin-1 matches the first 256 Unicode code points, so the unit itself is the
                // byte: é gives E9, while the euro sign throws. `withBom` has no effect here.
                if (u > 0xFF) throw std::invalid_argument("not Latin-1 text");
                out.push_back(static_cast<std::uint8_t>(u));
            }
            return out;
    }
    return out;
}

// Keeps the low bytes of each value in two's complement, lowest first: -2 in three bytes is FE FF
// FF. Higher bits are dropped without a range check.
Bytes pcmSamples(const std::vector<std::int64_t>& values, int bytesPerSample) {
    Bytes out;
    out.reserve(values.size() * static_cast<std::size_t>(bytesPerSample));
    for (std::int64_t v : values)
        for (int i = 0; i < bytesPerSample; ++i)
            out.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i)));
    return out;
}

// Bit patterns are copied unchanged, so negative zero and NaN payloads survive.
Bytes floatSamples(const std::vector<float>& values) {
    Bytes out(values.size() * 4);
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

Bytes doubleSamples(const std::vector<double>& values) {
    Bytes out(values.size() * 8);
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

Bytes manyEmptyChunks(std::uint64_t count, std::uint64_t audioFrames) {
    WavBuilder head;
    head.fmt(pcmFormat(2, 48000, 16)).data(Bytes(static_cast<std::size_t>(audioFrames * 4), 0x11));
    Bytes file = head.build();
    const std::size_t start = file.size();
    // The new bytes are zero, which already gives each 8-byte chunk its size of zero; only the id
    // remains to be filled in.
    file.resize(start + static_cast<std::size_t>(count) * 8, 0);
    for (std::size_t at = start; at < file.size(); at += 8) std::memcpy(&file[at], "junk", 4);
    if (file.size() - 8 > 0xFFFFFFFF) throw std::invalid_argument("too many chunks for a RIFF file");
    // build() wrote the RIFF size before the empty chunks were added, so it is replaced at offset
    // 4.
    replaceLE(file, static_cast<std::uint32_t>(file.size() - 8), 4);
    return file;
}

WavBuilder simpleWav(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint64_t frames,
                     std::string container) {
    const int width = (bits + 7) / 8;
    std::vector<std::int64_t> values;
    values.reserve(frames * channels);
    // Values run from 0 to 250, so they fit one byte at any width. Frame 1 holds 7 and 10 in
    // stereo, and the pattern repeats after 251 frames, which makes shifted frames or swapped
    // channels show up.
    for (std::uint64_t f = 0; f < frames; ++f)
        for (std::uint16_t c = 0; c < channels; ++c) values.push_back(static_cast<std::int64_t>((f * 7 + c * 3) % 251));
    WavBuilder b(std::move(container));
    b.fmt(pcmFormat(channels, rate, bits)).data(pcmSamples(values, width));
    return b;
}

}  // namespace quenvale::test
