#include "QuenvaleCore/export/WaveExporter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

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

OutputChunk audioRange(const WaveChunk& chunk, const Cut& cut) {
    return OutputChunk::range(chunk.id, chunk.offset + cut.lower * cut.bpf, cut.count() * cut.bpf, false);
}

// The sizes the header of an output file states, summed over its planned chunks.
class HeaderTally {
public:
    explicit HeaderTally(WaveContainer container) : container_(container), riff_(container == WaveContainer::riff) {}

    void add(const OutputChunk& chunk) {
        const std::uint64_t size = chunk.size();
        if (chunk.id == FourCC::audio()) {
            if (!seenData_) dataSize_ = size;
            seenData_ = true;
        } else if (size >= sizeMarker) {
            table_.emplace_back(chunk.id, size);
        }
        std::uint64_t stored = 0;
        if (addOverflows(size, 8 + (size & 1), stored) || addOverflows(chunkBytes_, stored, chunkBytes_))
            overflow_ = true;
    }

    // The bytes in front of the first chunk (see fileHeader).
    Bytes header(std::uint64_t sampleCount) const {
        const std::uint64_t n = table_.size();
        std::uint64_t riffSize = 0;
        if (overflow_ || addOverflows(riff_ ? 4 : 40 + 12 * n, chunkBytes_, riffSize))
            throw QuenvaleError(sizeOverflowMessage);
        Bytes out;
        if (riff_) {
            if (riffSize > sizeMarker) throw QuenvaleError(riffLimitMessage);
            out.reserve(12);
            appendLE(out, FourCC("RIFF").raw);
            appendLE(out, static_cast<std::uint32_t>(riffSize));
            appendLE(out, FourCC::wave().raw);
            return out;
        }
        out.reserve(48 + 12 * n);
        appendLE(out, (container_ == WaveContainer::rf64 ? FourCC("RF64") : FourCC("BW64")).raw);
        appendLE(out, static_cast<std::uint32_t>(sizeMarker));
        appendLE(out, FourCC::wave().raw);
        appendLE(out, FourCC::size64().raw);
        appendLE(out, static_cast<std::uint32_t>(28 + 12 * n));
        appendLE(out, riffSize);
        appendLE(out, dataSize_);
        appendLE(out, sampleCount);
        appendLE(out, static_cast<std::uint32_t>(n));
        for (const auto& [id, size] : table_) {
            appendLE(out, id.raw);
            appendLE(out, size);
        }
        return out;
    }

private:
    WaveContainer container_;
    bool riff_;
    bool seenData_ = false;
    bool overflow_ = false;
    std::uint64_t dataSize_ = 0;
    std::uint64_t chunkBytes_ = 0;                         // 8 + size + pad of every chunk
    std::vector<std::pair<FourCC, std::uint64_t>> table_;  // the ds64 table: other chunks of 4 GiB and more
};

// The plan of one output file, held as what differs from the source: the chunks it rewrites, by
// their position in the source, and a fresh bext chunk. Every other chunk is planned again from the
// source's list whenever the plan is walked, so that a recording of millions of chunks costs a plan
// no memory for the chunks it merely copies.
class Plan {
public:
    // Plans every chunk, in file order (the first failing chunk decides the error), and sums the
    // sizes for the header on the way.
    Plan(const ExportJob& job, ReadHandle& reader)
        : job_(job), nearby_(reader, job.source.fingerprint.size), reader_(reader), cut_(cutOf(job)),
          partial_(!isWholeRecording(job, cut_)), tally_(job.source.container) {
        if (partial_) markers_.emplace(job.source, reader, FrameRange{cut_.lower, cut_.upper});
        std::size_t position = 0;
        for (const WaveChunk& chunk : job_.source.chunks) {
            if (std::optional<OutputChunk> chunkPlan = rewritten(chunk)) {
                tally_.add(*chunkPlan);
                rewritten_.emplace_back(position, std::move(*chunkPlan));
            } else {
                tally_.add(chunk.id == FourCC::audio() ? audioRange(chunk, cut_) : copied(chunk));
            }
            ++position;
        }
        if (job_.startOverride && !job_.source.timeReference) {
            Bytes bext(freshBextSize, 0);
            replaceLE(bext, timeReferenceAt(cut_.lower, *job_.startOverride), bextTimeReferenceOffset);
            freshBext_ = OutputChunk::bytes(FourCC::bext(), std::move(bext));
            tally_.add(*freshBext_);  // never large, so where it stands does not change the ds64 table
        }
    }

    const Cut& cut() const { return cut_; }
    // The file header for these chunks (see fileHeader).
    Bytes header() const { return tally_.header(cut_.count()); }

    // Calls `visit` with every planned chunk, in output order.
    template <class Visit>
    void forEach(Visit&& visit) const {
        bool bextPlaced = !freshBext_;
        auto next = rewritten_.begin();
        std::size_t position = 0;
        for (const WaveChunk& chunk : job_.source.chunks) {
            if (!bextPlaced && chunk.id == FourCC::audio()) {
                visit(*freshBext_);
                bextPlaced = true;
            }
            if (next != rewritten_.end() && next->first == position) visit((next++)->second);
            else if (chunk.id == FourCC::audio()) visit(audioRange(chunk, cut_));
            else visit(copied(chunk));
            ++position;
        }
        if (!bextPlaced) visit(*freshBext_);
    }

private:
    // The chunk's plan when it is not a plain copy of the source chunk (nor, for "data", the cut).
    std::optional<OutputChunk> rewritten(const WaveChunk& chunk) {
        const std::optional<std::uint64_t>& override = job_.startOverride;
        const FourCC id = chunk.id;
        if (id == FourCC::audio()) return std::nullopt;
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
            if (shifted == data) return std::nullopt;
            return OutputChunk::bytes(id, std::move(shifted));
        }
        if (!partial_) return std::nullopt;

        if (id == FourCC::fact() && chunk.size >= factMinimumSize) {
            Bytes data = editableMetadata(chunk, reader_);
            replaceLE(data, static_cast<std::uint32_t>(std::min<std::uint64_t>(cut_.count(), sizeMarker)), 0);
            return OutputChunk::bytes(id, std::move(data));
        }
        if (id == FourCC::cue()) {
            // Each payload is planned once; the entry stays, since only whether there are any is asked later.
            const auto payload = markers_->cuePayloads.find(chunk.offset);
            if (payload != markers_->cuePayloads.end()) return OutputChunk::bytes(id, std::move(payload->second));
        }
        if (id == FourCC::list() && chunk.size >= listTypeSize) {
            const FourCC type = FourCC::fromBytes(nearby_.read(chunk.offset, listTypeSize));
            if (type == FourCC::wavl()) throw QuenvaleError(waveListMessage);
            if (type == FourCC::adtl() && !markers_->cuePayloads.empty())
                return OutputChunk::bytes(id, markers_->labels(editableMetadata(chunk, reader_)));
        }
        if (id == FourCC::smpl() && chunk.size >= samplerMinimumSize)
            return OutputChunk::bytes(id, markers_->samplerLoops(editableMetadata(chunk, reader_)));
        if (id == FourCC::plst()) throw QuenvaleError(playlistMessage);
        return std::nullopt;
    }

    const ExportJob& job_;
    ReadAhead nearby_;  // list types, read for every LIST chunk of a partial segment
    ReadHandle& reader_;
    Cut cut_;
    bool partial_;
    HeaderTally tally_;
    std::optional<WaveMarkers> markers_;
    std::vector<std::pair<std::size_t, OutputChunk>> rewritten_;  // by source position, in order
    std::optional<OutputChunk> freshBext_;  // goes right before the first "data" chunk
};

using ChunkHeader = std::array<std::uint8_t, 8>;

ChunkHeader chunkHeaderBytes(WaveContainer container, const OutputChunk& chunk) {
    const std::uint64_t size = chunk.size();
    std::uint32_t field = static_cast<std::uint32_t>(std::min(size, sizeMarker));
    if (container != WaveContainer::riff && chunk.id == FourCC::audio()) field = static_cast<std::uint32_t>(sizeMarker);
    ChunkHeader out;
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(chunk.id.raw >> (8 * i));
        out[4 + i] = static_cast<std::uint8_t>(field >> (8 * i));
    }
    return out;
}

std::uint64_t overlap(std::uint64_t start, std::uint64_t count, const WaveChunk& audio) {
    const std::uint64_t lo = std::max(start, audio.offset);
    const std::uint64_t hi = std::min(start + count, audio.offset + audio.size);
    return hi > lo ? hi - lo : 0;
}

// Streams the output at explicit offsets. Headers and small payloads gather in a buffer that goes
// out in one write when it is full or before anything is written past it, so that a file of
// millions of chunks costs a few hundred writes instead of one per header. Unchanged source bytes
// go through the kernel's copy where the volume allows it, through a buffer otherwise.
class OutputStream {
public:
    // Source payloads up to this size are read through the read-ahead block and gathered.
    static constexpr std::uint64_t nearbyLimit = 64 * 1024;

    OutputStream(FileSystem& fs, FileHandle& out, ReadHandle& source, std::uint64_t sourceSize)
        : fs_(fs), out_(out), source_(source), nearby_(source, sourceSize) {}

    // Bytes to follow everything put before them.
    void put(ByteView bytes) {
        if (bytes.size() > pending_.size() - used_) flush();
        if (bytes.size() >= pending_.size()) {
            out_.writeAll(bytes, position_);
            position_ += bytes.size();
            startWriteback(position_ - bytes.size());
            return;
        }
        std::memcpy(pending_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }

    // `count` (at most nearbyLimit) source bytes from `offset`, gathered like the headers.
    void putSource(std::uint64_t offset, std::size_t count) {
        if (count > 0) put(nearby_.read(offset, count));
    }

    // Writes what has gathered.
    void flush() {
        if (used_ == 0) return;
        out_.writeAll(ByteView(pending_.data(), used_), position_);
        position_ += used_;
        if (used_ >= writebackMinimum) startWriteback(position_ - used_);
        used_ = 0;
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
        flush();
        const std::uint64_t start = position_;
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
        startWriteback(start);
    }

private:
    // Blocks go to the disk while the next ones are written, so that the final fsync, or the
    // batch's, finds little left to wait for. Advice only: the fsync reports what fails.
    static constexpr std::size_t writebackMinimum = 64 * 1024;

    void startWriteback(std::uint64_t from) noexcept {
        try {
            out_.startWriteback(from, position_ - from);
        } catch (...) {
        }
    }

    FileSystem& fs_;
    FileHandle& out_;
    ReadHandle& source_;
    ReadAhead nearby_;
    std::uint64_t position_ = 0;  // where the gathered bytes go
    std::unique_ptr<std::uint8_t[]> pendingMemory_ = std::make_unique_for_overwrite<std::uint8_t[]>(blockSize);
    std::span<std::uint8_t> pending_{pendingMemory_.get(), blockSize};
    std::size_t used_ = 0;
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
    const Plan plan(job, reader);
    const WaveContainer container = job.source.container;
    stream.put(plan.header());
    plan.forEach([&](const OutputChunk& chunk) {
        checkCancellation();
        stream.put(chunkHeaderBytes(container, chunk));
        const auto* range = std::get_if<OutputChunk::Range>(&chunk.payload);
        if (!range) stream.put(std::get<Bytes>(chunk.payload));
        else if (chunk.id == FourCC::audio()) writeAudio(job, plan.cut(), *range, reader, stream, audioWritten);
        else if (range->count <= OutputStream::nearbyLimit) stream.putSource(range->offset, static_cast<std::size_t>(range->count));
        else stream.copy(range->offset, range->count, [](std::uint64_t, std::size_t) {});
        if (chunk.size() % 2 == 0) return;
        if (range && range->padFromSource) {
            stream.putSource(range->offset + range->count, 1);
        } else {
            const std::uint8_t zero = 0;
            stream.put(ByteView(&zero, 1));
        }
    });
    stream.flush();
}

// Removes a file this call created, and only while the name still leads to it. The comparison
// runs while the file is still open, so that its inode cannot have been given to another file.
void discard(FileSystem& fs, FileHandle& out, const std::filesystem::path& path,
             const std::optional<struct stat>& created) noexcept {
    if (created) {
        try {
            const struct stat now = fs.lstat(path);
            if (now.st_dev == created->st_dev && now.st_ino == created->st_ino) fs.unlink(path);
        } catch (...) {
            // The name is gone or unreadable; nothing of ours is left to remove there.
        }
    }
    out.close();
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
    const Plan plan(job, reader);
    std::vector<OutputChunk> chunks;
    plan.forEach([&](const OutputChunk& chunk) { chunks.push_back(chunk); });
    return chunks;
}

Bytes fileHeader(WaveContainer container, const std::vector<OutputChunk>& chunks, std::uint64_t sampleCount) {
    HeaderTally tally(container);
    for (const OutputChunk& chunk : chunks) tally.add(chunk);
    return tally.header(sampleCount);
}

Bytes chunkHeader(WaveContainer container, const OutputChunk& chunk) {
    const ChunkHeader header = chunkHeaderBytes(container, chunk);
    return Bytes(header.begin(), header.end());
}

void write(const ExportJob& job, const std::filesystem::path& to, const std::function<void(std::uint64_t)>& audioWritten,
           FileSystem& fs, Flush flush) {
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
        OutputStream stream(fs, out, reader, source.fingerprint.size);
        if (isWholeRecording(job, cut) && !job.startOverride && !job.segment.crossfade) {
            stream.copy(0, source.fingerprint.size, [&](std::uint64_t offset, std::size_t n) {
                if (const std::uint64_t audio = overlap(offset, n, source.audio)) audioWritten(audio);
            });
        } else {
            writePlanned(job, reader, stream, audioWritten);
        }
        source.checkSource(reader);
        if (flush == Flush::now) out.sync();
    } catch (...) {
        discard(fs, out, to, created);
        throw;
    }
    out.close();
}

}  // namespace quenvale::WaveExporter
