#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "QuenvaleCore/support/Bytes.h"

namespace quenvale::test {

// Builds WAV files for tests byte by byte: any container and form type, any chunk list in any order,
// any declared size (right or wrong), pad-byte variants, ds64 tables written field by field, and
// sparse chunks whose payload is a hole of the file (for the paths above 4 GiB).

struct Chunk {
    enum class Pad { automatic, none };  // automatic: one pad byte after an odd payload

    std::string id;                        // four bytes, written as given
    Bytes payload;                         // the stored payload
    std::optional<std::uint32_t> declared; // the 32-bit size field; default: the payload's size (or the
                                           // RF64 marker for a data chunk / a sparse chunk over 4 GiB)
    std::uint64_t sparseSize = 0;          // when non-zero: the payload is this many zero bytes, left as a hole
    Bytes sparseHead;                      // with sparseSize: bytes written at the start of that payload
    Pad pad = Pad::automatic;
    std::uint8_t padByte = 0;

    std::uint64_t size() const { return sparseSize ? sparseSize : payload.size(); }
};

struct Ds64 {
    std::optional<std::uint64_t> riffSize;  // default: the file size - 8
    std::optional<std::uint64_t> dataSize;  // default: the size of the first data chunk
    std::uint64_t sampleCount = 0;
    std::vector<std::pair<std::string, std::uint64_t>> table;
    std::optional<std::uint32_t> tableLength;  // default: table.size()
    std::optional<std::uint32_t> declared;     // default: 28 + 12 × entries + extra
    Bytes extra;                               // bytes after the table inside the chunk
};

class WavBuilder {
public:
    // "RIFF", "RF64", "BW64" or any other four bytes. RF64 and BW64 get a ds64 chunk unless noDs64().
    explicit WavBuilder(std::string container = "RIFF");

    WavBuilder& formType(std::string form);
    WavBuilder& riffSize(std::uint32_t declared);  // the 32-bit size at offset 4 (default: size - 8, or the marker)
    WavBuilder& ds64(Ds64 ds64);
    WavBuilder& noDs64();
    WavBuilder& chunk(Chunk chunk);
    WavBuilder& chunk(std::string id, Bytes payload);
    WavBuilder& fmt(Bytes payload) { return chunk("fmt ", std::move(payload)); }
    WavBuilder& data(Bytes payload) { return chunk("data", std::move(payload)); }
    WavBuilder& trailing(Bytes bytes);  // stray bytes after the last chunk

    std::uint64_t fileSize() const;
    // The file's bytes; sparse chunks are expanded to zeros (keep them small when calling this).
    Bytes build() const;
    // Writes the file; sparse payloads stay holes, so files of many GiB cost nothing on disk.
    void write(const std::filesystem::path& path) const;

    // The data offset the chunk at position `index` of the chunk list will have in the file.
    std::uint64_t dataOffset(std::size_t index) const;

private:
    struct Piece {
        std::uint64_t offset;
        Bytes bytes;
    };
    std::vector<Piece> pieces() const;
    std::uint64_t headerSize() const;
    std::uint32_t declaredSize(const Chunk& chunk) const;

    std::string container_;
    std::string form_ = "WAVE";
    std::optional<std::uint32_t> riffSize_;
    std::optional<Ds64> ds64_;
    std::vector<Chunk> chunks_;
    Bytes trailing_;
};

// The fields of a format chunk, written little-endian in their fixed places.
struct FormatFields {
    std::uint16_t tag = 1;
    std::uint16_t channels = 2;
    std::uint32_t sampleRate = 48000;
    std::optional<std::uint32_t> byteRate;     // default: rate × block align
    std::optional<std::uint16_t> blockAlign;   // default: ceil(bits / 8) × channels
    std::uint16_t bitsPerSample = 16;
    // Extensible part (written when `extensible`): cbSize, valid bits, mask, sub-format GUID.
    bool extensible = false;
    std::uint16_t cbSize = 22;
    std::uint16_t validBits = 0;
    std::uint32_t channelMask = 0;
    std::uint16_t subformatTag = 1;
    Bytes subformatTail;  // 14 bytes; default: the standard audio sub-format
    std::optional<std::size_t> length;  // truncate or extend (with zeros) to this many bytes

    // The four leading fields set, everything else at its default.
    static FormatFields with(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits);
    Bytes build() const;
};

Bytes pcmFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits);
Bytes floatFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits);
Bytes extensibleFormat(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits, std::uint16_t validBits,
                       std::uint16_t subformatTag = 1, bool ambisonic = false);
Bytes standardSubformatTail();
Bytes ambisonicSubformatTail();

// A bext payload of `size` bytes (602 is the version-1 size) carrying the time reference at 338.
Bytes bextPayload(std::uint64_t timeReference, std::size_t size = 602);

enum class TextEncoding { utf8, utf16LittleEndian, utf16BigEndian, latin1 };
// `utf8` text in the given encoding, optionally with its byte-order mark. Latin-1 takes the code
// points below 256 and fails on others.
Bytes encodeText(const std::string& utf8, TextEncoding encoding, bool withBom = false);

// Interleaved samples, each value's low `bytesPerSample` bytes little-endian.
Bytes pcmSamples(const std::vector<std::int64_t>& values, int bytesPerSample);
Bytes floatSamples(const std::vector<float>& values);
Bytes doubleSamples(const std::vector<double>& values);

// The bytes of a RIFF recording of 16-bit stereo `audioFrames` frames followed by `count` empty
// "junk" chunks: the shape of a hostile chunk-heavy file. Built directly, since a builder holding
// millions of chunk descriptions would take far more memory than the file.
Bytes manyEmptyChunks(std::uint64_t count, std::uint64_t audioFrames = 10);

// A ready 16-bit PCM file of `frames` frames (a ramp), for tests that only need some valid audio.
WavBuilder simpleWav(std::uint16_t channels = 2, std::uint32_t rate = 48000, std::uint16_t bits = 16,
                     std::uint64_t frames = 100, std::string container = "RIFF");

}  // namespace quenvale::test
