#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "QuenvaleCore/export/WaveExporter.h"
#include "QuenvaleCore/recording/WaveFile.h"
#include "support/TempDir.h"
#include "support/ThrownMessage.h"
#include "support/WavBuilder.h"

namespace quenvale::WaveExporter {

// Readable plans in failure messages.
inline void PrintTo(const OutputChunk& chunk, std::ostream* out) {
    *out << '"' << chunk.id.text() << "\" ";
    if (const auto* range = std::get_if<OutputChunk::Range>(&chunk.payload)) {
        *out << "range(" << range->offset << ", " << range->count << (range->padFromSource ? ", pad)" : ")");
    } else {
        const Bytes& bytes = std::get<Bytes>(chunk.payload);
        *out << "bytes[" << bytes.size() << "]";
        for (std::size_t i = 0; i < bytes.size() && i < 48; ++i) *out << ' ' << static_cast<int>(bytes[i]);
    }
}

}  // namespace quenvale::WaveExporter

namespace quenvale::test {

// A recording written from a builder and imported, with the builder kept for its chunk offsets.
struct Recording {
    WavBuilder builder;
    std::filesystem::path path;
    WaveFile wave;

    Recording(const TempDir& dir, WavBuilder b, const std::string& name = "source.wav")
        : builder(std::move(b)), path(dir / name) {
        builder.write(path);
        wave = WaveFile::open(path);
    }

    // The data offset of the chunk at position `index` of the builder's chunk list.
    std::uint64_t offset(std::size_t index) const { return builder.dataOffset(index); }
};

// A chunk of the builder with the pad byte it writes after an odd payload.
inline Chunk chunk(std::string id, Bytes payload, std::uint8_t padByte = 0) {
    Chunk c;
    c.id = std::move(id);
    c.payload = std::move(payload);
    c.padByte = padByte;
    return c;
}

inline ExportJob jobFor(const WaveFile& wave, FrameRange frames, std::optional<std::uint64_t> startOverride = std::nullopt,
                        std::optional<ClipCrossfade> crossfade = std::nullopt) {
    Segment segment;
    segment.frames = frames;
    segment.crossfade = crossfade;
    segment.namingRange = frames;
    return ExportJob{wave, segment, "out.wav", startOverride};
}

}  // namespace quenvale::test
