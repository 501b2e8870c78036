#include "QuenvaleCore/export/WaveExporter.h"

#include <algorithm>

#include "QuenvaleCore/export/WaveMarkers.h"
#include "QuenvaleCore/recording/IXMLMetadata.h"
#include "QuenvaleCore/recording/WavePCM.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale::WaveExporter {

namespace {

constexpr std::uint64_t sizeMarker = 0xFFFFFFFF;
constexpr std::uint64_t bextTimeReferenceOffset = 338;
constexpr std::uint64_t bextMinimumSize = 346;
constexpr std::size_t freshBextSize = 602;
constexpr std::uint64_t factMinimumSize = 4;
constexpr std::uint64_t listTypeSize = 4;
constexpr std::uint64_t samplerMinimumSize = 36;

// The segment's frames and the block align, checked once so that every later product of a frame
// number and the block align stays inside the data chunk.
struct Cut {
    std::uint64_t lower = 0;
    std::uint64_t upper = 0;
    std::uint64_t bpf = 0;

    std::uint64_t count() const { return upper - lower; }
};

Cut cutOf(const ExportJob& job) {
    const WaveFile& source = job.source;
    if (source.format.bytesPerFrame <= 0) throw QuenvaleError(noFramesMessage);
    const auto bpf = static_cast<std::uint64_t>(source.format.bytesPerFrame);
    const FrameRange frames = job.segment.frames;
    std::uint64_t end = 0;
    if (frames.lower > frames.upper || frames.upper > source.frameCount || mulOverflows(frames.upper, bpf, end) ||
        end > source.audio.size)
        throw QuenvaleError(segmentRangeMessage);
    return Cut{frames.lower, frames.upper, bpf};
}

bool isWholeRecording(const ExportJob& job, const Cut& cut) {
    return cut.lower == 0 && cut.upper == job.source.frameCount;
}

std::uint64_t timeReferenceAt(std::uint64_t lower, std::uint64_t base) {
    std::uint64_t value = 0;
    if (addOverflows(lower, base, value)) throw QuenvaleError(sizeOverflowMessage);
    return value;
}

OutputChunk copied(const WaveChunk& chunk) {
    return OutputChunk::range(chunk.id, chunk.offset, chunk.size, chunk.hasPadding);
}

class ChunkPlanner {
public:
    ChunkPlanner(const ExportJob& job, ReadHandle& reader)
        : job_(job), reader_(reader), cut_(cutOf(job)), partial_(!isWholeRecording(job, cut_)) {
        if (partial_) markers_.emplace(job.source, reader, FrameRange{cut_.lower, cut_.upper});
    }

    std::vector<OutputChunk> plan() {
        std::vector<OutputChunk> chunks;
        chunks.reserve(job_.source.chunks.size() + 1);
        for (const WaveChunk& chunk : job_.source.chunks) chunks.push_back(planned(chunk));
        if (job_.startOverride && !job_.source.timeReference) {
            Bytes bext(freshBextSize, 0);
            replaceLE(bext, timeReferenceAt(cut_.lower, *job_.startOverride), bextTimeReferenceOffset);
            const auto data = std::find_if(chunks.begin(), chunks.end(),
                                           [](const OutputChunk& c) { return c.id == FourCC::audio(); });
            chunks.insert(data, OutputChunk::bytes(FourCC::bext(), std::move(bext)));
        }
        return chunks;
    }

private:
    OutputChunk planned(const WaveChunk& chunk) {
        const std::optional<std::uint64_t>& override = job_.startOverride;
        const FourCC id = chunk.id;
        if (id == FourCC::audio())
            return OutputChunk::range(id, chunk.offset + cut_.lower * cut_.bpf, cut_.count() * cut_.bpf, false);
        if (id == FourCC::bext()) {
            if (override && chunk.size < bextMinimumSize) throw QuenvaleError(shortBextMessage);
            if ((override || cut_.lower != 0) && chunk.size >= bextMinimumSize) {
                Bytes data = editableMetadata(chunk, reader_);
                const std::uint64_t base = override ? *override : loadLE<std::uint64_t>(data, bextTimeReferenceOffset);
                replaceLE(data, timeReferenceAt(cut_.lower, base), bextTimeReferenceOffset);
                return OutputChunk::bytes(id, std::move(data));
            }
        }
        if (id == FourCC::ixml() && (cut_.lower != 0 || override)) {
            const Bytes data = editableMetadata(chunk, reader_);
            Bytes shifted = IXMLMetadata(data).shifted(cut_.lower, job_.source.format.sampleRate, override);
            if (shifted == data) return copied(chunk);
            return OutputChunk::bytes(id, std::move(shifted));
        }
        if (!partial_) return copied(chunk);

        if (id == FourCC::fact() && chunk.size >= factMinimumSize) {
            Bytes data = editableMetadata(chunk, reader_);
            replaceLE(data, static_cast<std::uint32_t>(std::min<std::uint64_t>(cut_.count(), sizeMarker)), 0);
            return OutputChunk::bytes(id, std::move(data));
        }
        if (id == FourCC::cue()) {
            const auto payload = markers_->cuePayloads.find(chunk.offset);
            if (payload != markers_->cuePayloads.end()) return OutputChunk::bytes(id, payload->second);
        }
        if (id == FourCC::list() && chunk.size >= listTypeSize) {
            const FourCC type = FourCC::fromBytes(reader_.readExactly(listTypeSize, chunk.offset));
            if (type == FourCC::wavl()) throw QuenvaleError(waveListMessage);
            if (type == FourCC::adtl() && !markers_->cuePayloads.empty())
                return OutputChunk::bytes(id, markers_->labels(editableMetadata(chunk, reader_)));
        }
        if (id == FourCC::smpl() && chunk.size >= samplerMinimumSize)
            return OutputChunk::bytes(id, markers_->samplerLoops(editableMetadata(chunk, reader_)));
        if (id == FourCC::plst()) throw QuenvaleError(playlistMessage);
        return copied(chunk);
    }

    const ExportJob& job_;
    ReadHandle& reader_;
    Cut cut_;
    bool partial_;
    std::optional<WaveMarkers> markers_;
};

std::uint64_t overlap(std::uint64_t start, std::uint64_t count, const WaveChunk& audio) {
    const std::uint64_t lo = std::max(start, audio.offset);
    const std::uint64_t hi = std::min(start + count, audio.offset + audio.size);
    return hi > lo ? hi - lo : 0;
}

// Streams the output at explicit offsets. Unchanged source bytes go through the kernel's copy
// where the volume allows it, through a buffer otherwise.
class OutputStream {
public:
    OutputStream(FileSystem& fs, FileHandle& out, ReadHandle& source) : fs_(fs), out_(out), source_(source) {}

    void put(ByteView bytes) {
        out_.writeAll(bytes, position_);
        position_ += bytes.size();
    }

    // `count` source bytes from `offset` in blocks of at most 2 MiB, with a cancellation check
    // before each block and `block(sourceOffset, n)` after it.
    template <class Block>
    void copy(std::uint64_t offset, std::uint64_t count, Block&& block) {
        while (count > 0) {
            checkCancellation();
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, blockSize));
            copyBlock(offset, n);
            block(offset, n);
            offset += n;
            count -= n;
        }
    }

    void copyBlock(std::uint64_t offset, std::size_t n) {
        std::size_t done = 0;
        while (kernelCopy_ && done < n) {
            std::size_t k = 0;
            try {
                k = fs_.copyRange(source_.fd(), offset + done, out_.fd(), position_ + done, n - done);
            } catch (const std::system_error& error) {
                if (!isCopyRefusal(error)) throw;
            }
            // A refusal, or nothing copied before the end: the plain read below decides, and reports
            // a source that ends early.
            if (k == 0) kernelCopy_ = false;
            done += k;
        }
        if (done < n) {
            if (buffer_.size() < n - done) buffer_.resize(n - done);
            const std::span<std::uint8_t> rest(buffer_.data(), n - done);
            source_.readExactlyInto(rest, offset + done);
            out_.writeAll(rest, position_ + done);
        }
        position_ += n;
    }

private:
    FileSystem& fs_;
    FileHandle& out_;
    ReadHandle& source_;
    std::uint64_t position_ = 0;
    bool kernelCopy_ = true;
    Bytes buffer_;
};

void writeAudio(const ExportJob& job, const Cut& cut, const OutputChunk::Range& range, ReadHandle& reader,
                OutputStream& stream, const std::function<void(std::uint64_t)>& audioWritten) {
    const std::optional<ClipCrossfade>& crossfade = job.segment.crossfade;
    if (!crossfade) {
        stream.copy(range.offset, range.count, [&](std::uint64_t, std::size_t n) { audioWritten(n); });
        return;
    }
    // Blocks of whole frames; only those that meet the incoming range go through the codec, the
    // others are the source's own bytes and are copied as they are.
    const std::uint64_t frames = std::max<std::uint64_t>(1, blockSize / cut.bpf);
    for (std::uint64_t f = cut.lower; f < cut.upper;) {
        checkCancellation();
        const FrameRange block{f, f + std::min(cut.upper - f, frames)};
        if (crossfade->incoming.overlaps(block)) {
            const Bytes bytes = WavePCM::renderedFrames(job.source, block, crossfade, reader);
            stream.put(bytes);
            audioWritten(bytes.size());
        } else {
            const std::uint64_t n = block.count() * cut.bpf;
            stream.copyBlock(job.source.audio.offset + block.lower * cut.bpf, static_cast<std::size_t>(n));
            audioWritten(n);
        }
        f = block.upper;
    }
}

void writePlanned(const ExportJob& job, ReadHandle& reader, OutputStream& stream,
                  const std::function<void(std::uint64_t)>& audioWritten) {
    const Cut cut = cutOf(job);
    const std::vector<OutputChunk> chunks = outputChunks(job, reader);
    const WaveContainer container = job.source.container;
    stream.put(fileHeader(container, chunks, cut.count()));
    for (const OutputChunk& chunk : chunks) {
        checkCancellation();
        stream.put(chunkHeader(container, chunk));
        std::uint8_t pad = 0;
        if (const auto* data = std::get_if<Bytes>(&chunk.payload)) {
            stream.put(*data);
        } else {
            const auto& range = std::get<OutputChunk::Range>(chunk.payload);
            if (chunk.id == FourCC::audio()) writeAudio(job, cut, range, reader, stream, audioWritten);
            else stream.copy(range.offset, range.count, [](std::uint64_t, std::size_t) {});
            if (range.padFromSource && range.count % 2 == 1) pad = reader.readExactly(1, range.offset + range.count)[0];
        }
        if (chunk.size() % 2 == 1) stream.put(ByteView(&pad, 1));
    }
}

// Removes a file this call created, and only while the name still leads to it.
void discard(FileSystem& fs, FileHandle& out, const std::filesystem::path& path,
             const std::optional<struct stat>& created) noexcept {
    out.close();
    if (!created) return;
    try {
        const struct stat now = fs.lstat(path);
        if (now.st_dev == created->st_dev && now.st_ino == created->st_ino) fs.unlink(path);
    } catch (...) {
        // The name is gone or unreadable; nothing of ours is left to remove there.
    }
}

}  // namespace

std::uint64_t OutputChunk::size() const {
    if (const auto* range = std::get_if<Range>(&payload)) return range->count;
    return std::get<Bytes>(payload).size();
}

Bytes editableMetadata(const WaveChunk& chunk, ReadHandle& reader) {
    if (chunk.size > editableMetadataLimit) throw QuenvaleError(oversizedMetadataMessage(chunk.id));
    return reader.readExactly(static_cast<std::int64_t>(chunk.size), chunk.offset);
}

std::vector<OutputChunk> outputChunks(const ExportJob& job, ReadHandle& reader) {
    return ChunkPlanner(job, reader).plan();
}

Bytes fileHeader(WaveContainer container, const std::vector<OutputChunk>& chunks, std::uint64_t sampleCount) {
    const bool riff = container == WaveContainer::riff;
    std::vector<const OutputChunk*> table;
    std::uint64_t dataSize = 0;
    bool seenData = false;
    for (const OutputChunk& chunk : chunks) {
        if (chunk.id == FourCC::audio()) {
            if (!seenData) dataSize = chunk.size();
            seenData = true;
        } else if (chunk.size() >= sizeMarker) {
            table.push_back(&chunk);
        }
    }
    const std::uint64_t n = table.size();
    std::uint64_t riffSize = riff ? 4 : 40 + 12 * n;
    for (const OutputChunk& chunk : chunks) {
        const std::uint64_t size = chunk.size();
        std::uint64_t stored = 0;
        if (addOverflows(size, 8 + (size & 1), stored) || addOverflows(riffSize, stored, riffSize))
            throw QuenvaleError(sizeOverflowMessage);
    }

    Bytes out;
    if (riff) {
        if (riffSize > sizeMarker) throw QuenvaleError(riffLimitMessage);
        out.reserve(12);
        appendLE(out, FourCC("RIFF").raw);
        appendLE(out, static_cast<std::uint32_t>(riffSize));
        appendLE(out, FourCC::wave().raw);
        return out;
    }
    out.reserve(48 + 12 * n);
    appendLE(out, (container == WaveContainer::rf64 ? FourCC("RF64") : FourCC("BW64")).raw);
    appendLE(out, static_cast<std::uint32_t>(sizeMarker));
    appendLE(out, FourCC::wave().raw);
    appendLE(out, FourCC::size64().raw);
    appendLE(out, static_cast<std::uint32_t>(28 + 12 * n));
    appendLE(out, riffSize);
    appendLE(out, dataSize);
    appendLE(out, sampleCount);
    appendLE(out, static_cast<std::uint32_t>(n));
    for (const OutputChunk* chunk : table) {
        appendLE(out, chunk->id.raw);
        appendLE(out, chunk->size());
    }
    return out;
}

Bytes chunkHeader(WaveContainer container, const OutputChunk& chunk) {
    const std::uint64_t size = chunk.size();
    std::uint32_t field = static_cast<std::uint32_t>(std::min(size, sizeMarker));
    if (container != WaveContainer::riff && chunk.id == FourCC::audio()) field = static_cast<std::uint32_t>(sizeMarker);
    Bytes out;
    out.reserve(8);
    appendLE(out, chunk.id.raw);
    appendLE(out, field);
    return out;
}

void write(const ExportJob& job, const std::filesystem::path& to, const std::function<void(std::uint64_t)>& audioWritten,
           FileSystem& fs) {
    const WaveFile& source = job.source;
    const Cut cut = cutOf(job);
    ReadHandle reader = source.openSource(fs);

    FileHandle out;
    try {
        out = FileHandle::create(fs, to);
    } catch (const std::system_error&) {
        throw QuenvaleError(createFailedMessage);
    }
    std::optional<struct stat> created;
    try {
        created = out.status();
        OutputStream stream(fs, out, reader);
        if (isWholeRecording(job, cut) && !job.startOverride && !job.segment.crossfade) {
            stream.copy(0, source.fingerprint.size, [&](std::uint64_t offset, std::size_t n) {
                if (const std::uint64_t audio = overlap(offset, n, source.audio)) audioWritten(audio);
            });
        } else {
            writePlanned(job, reader, stream, audioWritten);
        }
        source.checkSource(reader);
        out.sync();
    } catch (...) {
        discard(fs, out, to, created);
        throw;
    }
    out.close();
}

}  // namespace quenvale::WaveExporter
