/*
 * Parses a RIFF, RF64 or BW64 recording into a WaveFile and later tells whether the file on disk
 * is still the one that was parsed. WaveFile::open takes a fingerprint, checks the outer sizes,
 * walks the chunks front to back into a ChunkList::Builder, works out frame count and start time,
 * then compares a second fingerprint. The finished ChunkList is shared, constant storage that
 * keeps an id and a size per chunk; offsets are rebuilt by walking from a checkpoint. openSource
 * compares the fingerprint again before it hands out a handle.
 */
#include "QuenvaleCore/recording/WaveFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "QuenvaleCore/recording/IXMLMetadata.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/Text.h"

namespace quenvale {

namespace {

constexpr std::uint64_t ixmlReadLimit = 16 * 1024 * 1024;
constexpr std::uint64_t bextTimeReferenceOffset = 338;
// The 8-byte time reference ends here: 338 + 8 = 346. A shorter bext chunk is still listed but
// gives no start time.
constexpr std::uint64_t bextMinimumSize = 346;
constexpr std::uint32_t sizeMarker = 0xFFFFFFFF;

constexpr const char* headerLengthMessage = "WAV 文件头的长度与实际文件不符。请确认录音已经关闭并完整拷贝。";

// The 64-bit sizes from the ds64 table, queued per chunk id. Several chunks may share an id, so
// the nth marked chunk of an id gets the nth entry for it; none is left once the queue is used up.
struct SizeTable {
    std::unordered_map<FourCC, std::vector<std::uint64_t>> sizes;
    std::unordered_map<FourCC, std::size_t> taken;

    std::optional<std::uint64_t> take(FourCC id) {
        auto it = sizes.find(id);
        if (it == sizes.end()) return std::nullopt;
        std::size_t& next = taken[id];
        if (next >= it->second.size()) return std::nullopt;
        return it->second[next++];
    }
};

}  // namespace

// ---- the chunk list ----

struct ChunkList::Storage {
    // Random access starts from the offset remembered every `stride` chunks.
    static constexpr std::size_t stride = 4096;
    // The first block holds one stride, enough for almost every recording; later ones 2 MiB of
    // records each, so that a list of millions grows in few allocations and is never copied.
    static constexpr std::size_t firstLength = stride;
    // A power of two, so that record() can find block and slot by shift and mask. It must also
    // stay a multiple of `stride`, because the builder looks for a full block only at stride
    // boundaries.
    static constexpr unsigned laterBits = 18;
    static constexpr std::size_t laterLength = std::size_t{1} << laterBits;

    // Blocks come from malloc in allocate(), so they must go back through free, not delete.
    struct Free {
        void operator()(Record* records) const { std::free(records); }
    };
    using Block = std::unique_ptr<Record, Free>;

    std::uint64_t fileSize = 0;
    std::size_t count = 0;
    std::vector<Block> blocks;
    std::vector<std::uint64_t> checkpoints;  // the data offset of chunk k × stride
    // (index, size) of every chunk of largeSize bytes or more, in index order.
    std::vector<std::pair<std::size_t, std::uint64_t>> large;

    // Needs index < count. Index 4,095 is the last slot of block 0, 4,096 is slot 0 of block 1,
    // and 4,096 + 262,144 = 266,240 is slot 0 of block 2.
    const Record& record(std::size_t index) const {
        if (index < firstLength) return blocks[0].get()[index];
        const std::size_t later = index - firstLength;
        return blocks[1 + (later >> laterBits)].get()[later & (laterLength - 1)];
    }

    // The reader's rule: an odd chunk has a pad byte unless it ends exactly at the end of the file.
    bool padded(std::uint64_t offset, std::uint64_t size) const { return size % 2 == 1 && fileSize - offset > size; }

    // The memory is left uninitialised: only slots below `count` are ever written, and no others
    // may be read.
    static Block allocate(std::size_t records) {
        void* memory = std::malloc(records * sizeof(Record));
        if (!memory) throw std::bad_alloc();
        return Block(static_cast<Record*>(memory));
    }
};

std::size_t ChunkList::size() const { return storage_ ? storage_->count : 0; }

ChunkList::Iterator ChunkList::begin() const {
    if (!storage_ || storage_->count == 0) return Iterator();
    return Iterator(storage_.get(), 0, storage_->checkpoints[0], 0);
}

// Also works without storage: the iterator then has a null storage and enterRun leaves it without
// a record.
ChunkList::Iterator ChunkList::end() const { return Iterator(storage_.get(), size(), 0, 0); }

// Needs index < size(); at() is the checked form. Offsets are not stored per chunk, so this walks
// from the checkpoint before it: index 10,000 starts at chunk 8,192 (checkpoint 2) and takes 1,808
// steps.
WaveChunk ChunkList::operator[](std::size_t index) const {
    const Storage& s = *storage_;
    const std::size_t first = index - index % Storage::stride;
    // Size 0 sorts before any real size, so this finds the first large chunk at or after `first`,
    // the one the walk will meet next.
    const auto large = std::lower_bound(s.large.begin(), s.large.end(), std::pair<std::size_t, std::uint64_t>(first, 0));
    Iterator it(&s, first, s.checkpoints[index / Storage::stride], static_cast<std::size_t>(large - s.large.begin()));
    while (it.index_ < index) ++it;
    return *it;
}

WaveChunk ChunkList::at(std::size_t index) const {
    if (index >= size()) throw std::out_of_range("no chunk at that position");
    return (*this)[index];
}

bool ChunkList::operator==(const ChunkList& other) const {
    if (storage_ == other.storage_) return true;
    // Must come before std::equal, which takes no end for the other list and would run past a
    // shorter one.
    if (size() != other.size()) return false;
    return std::equal(begin(), end(), other.begin());
}

ChunkList::Iterator::Iterator(const Storage* storage, std::size_t index, std::uint64_t offset, std::size_t large)
    : storage_(storage), index_(index), offset_(offset), large_(large), fileSize_(storage ? storage->fileSize : 0) {
    enterRun();
}

// Valid only while the iterator stands on a large chunk and `large_` points at that chunk's entry.
std::uint64_t ChunkList::Iterator::largeSizeHere() const { return storage_->large[large_].second; }

// Sets the stretch of records that can be walked by pointer alone, up to the end of the block or
// of the list. With 5,000 chunks, entering at index 4,096 gives a run of 904 records.
void ChunkList::Iterator::enterRun() {
    if (!storage_ || index_ >= storage_->count) {
        record_ = runEnd_ = nullptr;
        return;
    }
    record_ = &storage_->record(index_);
    const std::size_t blockEnd = index_ < Storage::firstLength
                                     ? Storage::firstLength
                                     : index_ + Storage::laterLength - (index_ - Storage::firstLength) % Storage::laterLength;
    // Capping at `count` matters for more than the last block's unused slots: finish() may have
    // cut block 0 down to exactly `count` records.
    runEnd_ = record_ + (std::min(blockEnd, storage_->count) - index_);
}

ChunkList::Builder::Builder(std::uint64_t fileSize) : storage_(std::make_unique<Storage>()), fileSize_(fileSize) {
    storage_->fileSize = fileSize;
}

ChunkList::Builder::~Builder() = default;

// Appends one chunk after checking that its offset and padding are what a walk over ids and sizes
// would give, since the record keeps neither.
void ChunkList::Builder::addSlowly(const WaveChunk& chunk) {
    Storage& s = *storage_;
    // The first chunk may start anywhere in the file. Offset is compared with the file size before
    // the subtraction, which would otherwise wrap, and padded() relies on the same bound.
    if ((count_ > 0 && chunk.offset != next_) || chunk.offset > fileSize_ || chunk.size > fileSize_ - chunk.offset ||
        s.padded(chunk.offset, chunk.size) != chunk.hasPadding)
        throw std::logic_error("chunks must follow one another as the file holds them");
    if (slot_ == stop_) {  // at a stride: remember where it starts, and open a block where one is full
        if (slot_ == blockEnd_) {
            const bool first = s.blocks.empty();
            const std::size_t length = first ? Storage::firstLength : Storage::laterLength;
            s.blocks.push_back(Storage::allocate(length));
            slot_ = s.blocks.back().get();
            blockEnd_ = slot_ + length;
        }
        // One entry per stride, pushed before the record is written, so checkpoints[k] belongs to
        // chunk k × 4,096.
        s.checkpoints.push_back(chunk.offset);
        stop_ = slot_ + Storage::stride;
    }
    std::uint32_t size = static_cast<std::uint32_t>(chunk.size);
    // A record's size field has 32 bits. From `largeSize` up it holds just that marker and the
    // true size goes to `large`; a size of exactly `largeSize` goes there too, so the marker has
    // one meaning.
    if (chunk.size >= largeSize) {
        size = largeSize;
        s.large.emplace_back(count_, chunk.size);
    }
    *slot_++ = Record{chunk.id.raw, size};
    ++count_;
    // The next data offset, past the pad byte and the next 8-byte header: data at 20 with size 5
    // gives 20 + 5 + 1 + 8 = 34.
    next_ = chunk.offset + chunk.size + (chunk.hasPadding ? 1 : 0) + 8;
}

// Ends the building: the storage moves into the list, so the builder cannot take chunks
// afterwards.
ChunkList ChunkList::Builder::finish() {
    Storage& s = *storage_;
    s.count = count_;
    // Most recordings have a handful of chunks: keep no more room than they take.
    if (s.blocks.size() == 1 && count_ < Storage::firstLength) {
        if (count_ == 0) {
            s.blocks.clear();
        } else {
            Storage::Block exact = Storage::allocate(count_);
            std::copy_n(s.blocks[0].get(), count_, exact.get());
            s.blocks[0] = std::move(exact);
        }
    }
    slot_ = stop_ = blockEnd_ = nullptr;
    return ChunkList(std::shared_ptr<const Storage>(std::move(storage_)));
}

// Decoding is lossy so that an id with arbitrary bytes can still appear in tags and error
// messages.
std::string FourCC::text() const {
    const Bytes b = bytes();
    return text::decodeUtf8Lossy(b);
}

std::string_view rawValue(WaveContainer container) {
    switch (container) {
        case WaveContainer::riff: return "RIFF";
        case WaveContainer::rf64: return "RF64";
        case WaveContainer::bw64: return "BW64";
    }
    return {};
}

template <>
std::optional<WaveContainer> fromRaw<WaveContainer>(std::string_view text) {
    if (text == "RIFF") return WaveContainer::riff;
    if (text == "RF64") return WaveContainer::rf64;
    if (text == "BW64") return WaveContainer::bw64;
    return std::nullopt;
}

std::string_view displayName(WaveContainer container) {
    return container == WaveContainer::riff ? "WAV" : rawValue(container);
}

FileFingerprint FileFingerprint::fromStat(const struct stat& st) {
    return FileFingerprint(static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_dev),
                           static_cast<std::uint64_t>(st.st_ino), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                           static_cast<std::int64_t>(st.st_mtim.tv_nsec));
}

// Throws QuenvaleError for anything but a regular file, so a folder or FIFO gets no fingerprint.
FileFingerprint::FileFingerprint(const ReadHandle& handle) {
    const struct stat st = handle.status();
    if (!S_ISREG(st.st_mode) || st.st_size < 0) throw QuenvaleError(notLocalRecordingMessage);
    *this = fromStat(st);
}

std::string changedSinceImportMessage(const std::string& fileName) {
    return "「" + fileName + "」在导入后发生变化。请重新导入。";
}

WaveFile WaveFile::open(const std::filesystem::path& given, ReadFileSystem& files) {
    // A relative path is fixed to the current directory now, so that openSource does not depend on
    // a later change of directory.
    const std::filesystem::path url = std::filesystem::absolute(given).lexically_normal();
    if (!text::isValidUtf8(url.filename().native()))
        throw QuenvaleError("文件名不是有效的 UTF-8 文本。请重命名后重新导入。");

    struct stat opened {};
    ReadHandle handle = ReadHandle::open(url, &opened, files);
    const FileFingerprint first = FileFingerprint::fromStat(opened);  // the open's own fstat, regular file
    const std::uint64_t S = first.size;
    // Guarantees the 12 header bytes and keeps S - 8 below from wrapping.
    if (S < 12) throw QuenvaleError("录音文件太短，缺少 WAV 文件头。");

    ReadAhead reader(handle, S);
    ByteView header = reader.read(0, 12);
    const auto container = fromRaw<WaveContainer>(FourCC::fromBytes(header, 0).text());
    if (!container || FourCC::fromBytes(header, 8) != FourCC::wave())
        throw QuenvaleError("请选择 PCM WAV、BWF、RF64 或 BW64 录音。");

    std::uint64_t P = 12;
    std::uint64_t ds64DataSize = 0;
    SizeTable table;
    if (*container == WaveContainer::riff) {
        // The size field counts all bytes after the first 8, so a 1,044-byte file must state
        // 1,036. Being 32 bits wide, it cannot match a longer file whose size needs more.
        if (loadLE<std::uint32_t>(header, 4) != S - 8) throw QuenvaleError(headerLengthMessage);
    } else {
        if (S < 20) throw QuenvaleError("RF64/BW64 缺少 ds64 大文件尺寸块。");
        ByteView ds64Header = reader.read(12, 8);
        // D is the ds64 body size. It needs 28 bytes for three 64-bit sizes and the table count; S
        // - 20 cannot wrap after the check above.
        const std::uint64_t D = loadLE<std::uint32_t>(ds64Header, 4);
        if (FourCC::fromBytes(ds64Header, 0) != FourCC::size64() || D < 28 || D > S - 20)
            throw QuenvaleError("RF64/BW64 缺少有效的 ds64 大文件尺寸块。");
        ByteView fields = reader.read(20, 28);
        const std::uint64_t riffSize = loadLE<std::uint64_t>(fields, 0);
        ds64DataSize = loadLE<std::uint64_t>(fields, 8);
        const std::uint64_t T = loadLE<std::uint32_t>(fields, 24);
        // Entries take 12 bytes, a 4-byte id and a 64-bit size, so D = 52 has room for two.
        // Dividing bounds T before the loop reads anything.
        if (T > (D - 28) / 12) throw QuenvaleError("RF64/BW64 的扩展块索引不完整。");
        for (std::uint64_t i = 0; i < T; ++i) {
            ByteView entry = reader.read(48 + 12 * i, 12);
            table.sizes[FourCC::fromBytes(entry, 0)].push_back(loadLE<std::uint64_t>(entry, 4));
        }
        if (riffSize != S - 8) throw QuenvaleError(headerLengthMessage);
        // The walk starts behind ds64, which therefore does not enter the chunk list. D already
        // fits the file, so P can pass S only through the pad byte of an odd D.
        P = 20 + D + (D % 2);
        if (S < P) throw QuenvaleError(headerLengthMessage);
    }

    WaveFile wave;
    ChunkList::Builder chunks(S);
    std::optional<WaveFormat> format;
    std::optional<WaveChunk> audio;
    std::optional<WaveChunk> firstIXML;
    std::optional<std::uint64_t> bextReference;

    while (P < S) {
        if (S - P < 8) throw QuenvaleError("WAV 文件尾的块头不完整。");
        ByteView chunkHeader = reader.read(P, 8);
        const FourCC id = FourCC::fromBytes(chunkHeader, 0);
        const std::uint32_t declared = loadLE<std::uint32_t>(chunkHeader, 4);
        std::uint64_t Z = declared;
        // In plain RIFF this value is an ordinary size. Elsewhere it means the real size is in
        // ds64: its own field for the audio, the table for other ids.
        if (*container != WaveContainer::riff && declared == sizeMarker) {
            if (id == FourCC::audio()) {
                Z = ds64DataSize;
            } else if (auto size = table.take(id)) {
                Z = *size;
            } else {
                throw QuenvaleError("RF64/BW64 找不到 " + id.text() + " 块的 64 位尺寸。");
            }
        }
        const std::uint64_t O = P + 8;
        // O is at most S here. Adding O + Z instead could wrap, as Z may be any 64-bit value from
        // ds64.
        if (S - O < Z) throw QuenvaleError("WAV 中的 " + id.text() + " 块已截断。");
        // Must agree with Storage::padded, or the builder rejects the chunk with a logic_error.
        const bool padded = (Z % 2 == 1) && (S - O > Z);

        if (id == FourCC::format()) {
            if (format) throw QuenvaleError("WAV 中存在多个 fmt 格式块。");
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(Z, 40));
            format = WaveFormat(reader.read(O, n));
        } else if (id == FourCC::audio()) {
            if (audio) throw QuenvaleError("WAV 中存在多个独立 data 音频块。");
            // A second fmt or data chunk is an error, while of several long enough bext chunks the
            // last one counts, and of several iXML chunks the first.
            audio = WaveChunk{id, O, Z, padded};
        } else if (id == FourCC::bext() && Z >= bextMinimumSize) {
            bextReference = loadLE<std::uint64_t>(reader.read(O + bextTimeReferenceOffset, 8), 0);
        } else if (id == FourCC::ixml() && !firstIXML) {
            firstIXML = WaveChunk{id, O, Z, padded};
        }
        chunks.add(WaveChunk{id, O, Z, padded});
        P = O + Z + (padded ? 1 : 0);
    }

    // The audio must be whole frames: at 6 bytes a frame, 600 bytes make 100 frames and 602 are
    // refused.
    if (!format || !audio || audio->size == 0 ||
        audio->size % static_cast<std::uint64_t>(format->bytesPerFrame) != 0)
        throw QuenvaleError("WAV 缺少完整的 PCM 音频帧。");

    wave.url = url;
    wave.container = *container;
    wave.format = *format;
    wave.frameCount = audio->size / static_cast<std::uint64_t>(format->bytesPerFrame);
    wave.audio = *audio;
    wave.chunks = chunks.finish();
    wave.fingerprint = first;

    // Tests presence, not value: a bext reference of 0 (midnight) still wins over iXML.
    if (bextReference) {
        wave.timeReference = WaveTimeReference{*bextReference, format->sampleRate, "BWF"};
    } else {
        // Larger iXML is passed over without an error, which bounds the memory read here; the
        // recording then keeps its default time reference.
        if (firstIXML && firstIXML->size <= ixmlReadLimit) {
            const Bytes data = handle.readExactly(static_cast<std::int64_t>(firstIXML->size), firstIXML->offset);
            wave.timeReference = IXMLMetadata(data).timeReference(format->sampleRate);
        }
    }

    // Must stay after the last read, iXML included, so that a change during any of them is
    // noticed.
    if (FileFingerprint(handle) != first) throw QuenvaleError("录音仍在写入。请关闭录音后重新导入。");
    return wave;
}

ReadHandle WaveFile::openSource(ReadFileSystem& files) const {
    ReadHandle handle;
    try {
        handle = ReadHandle::open(url, nullptr, files);
    } catch (const std::exception& error) {
        // Deleted, or replaced by a folder or a FIFO, since the import: the user needs to know which
        // of the loaded recordings it is.
        throw fileFailure(url, error);
    }
    checkSource(handle);
    return handle;
}

// Looks at the open handle rather than the path, so the file checked is the one that will be read.
void WaveFile::checkSource(const ReadHandle& handle) const {
    std::optional<FileFingerprint> now;
    try {
        now.emplace(handle);
    } catch (const std::system_error& error) {
        throw fileFailure(url, error);
    }
    if (*now != fingerprint) throw QuenvaleError(changedSinceImportMessage(fileName()));
}

// False also when the path cannot be examined, so a missing file does not count as changed here;
// opening it is what reports that.
bool FileFingerprint::changedAt(const std::filesystem::path& path) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return !S_ISREG(st.st_mode) || fromStat(st) != *this;
}

// Tags come in file order, and an id that occurs twice is listed twice.
std::vector<std::string> WaveFile::metadataTags() const {
    std::vector<std::string> tags;
    for (const WaveChunk& chunk : chunks)
        if (chunk.id != FourCC::format() && chunk.id != FourCC::audio()) tags.push_back(chunk.id.text());
    return tags;
}

// In seconds, with both sides converted first to keep the fraction: 72,000 frames at 48,000 Hz
// give 1.5.
double WaveFile::duration() const {
    return static_cast<double>(frameCount) / static_cast<double>(format.sampleRate);
}

std::string WaveFile::fileName() const { return url.filename().string(); }

// Leaves out path, device and inode, so a copy of the recording that kept its modification time
// can give the same stamp.
WaveSourceStamp::WaveSourceStamp(const WaveFile& wave)
    : bytes(wave.fingerprint.size), frames(wave.frameCount), rate(wave.format.sampleRate),
      channels(wave.format.channels), modifiedSeconds(wave.fingerprint.modifiedSeconds),
      modifiedNanoseconds(wave.fingerprint.modifiedNanoseconds) {}

void to_json(Json& out, const WaveSourceStamp& stamp) {
    out = Json::object();
    out["bytes"] = stamp.bytes;
    out["frames"] = stamp.frames;
    out["rate"] = stamp.rate;
    out["channels"] = stamp.channels;
    out["modifiedSeconds"] = stamp.modifiedSeconds;
    out["modifiedNanoseconds"] = stamp.modifiedNanoseconds;
}

// The keys must match those to_json writes, or stored stamps can no longer be read.
void from_json(const Json& in, WaveSourceStamp& stamp) {
    stamp.bytes = json::requireInteger<std::uint64_t>(in, "bytes");
    stamp.frames = json::requireInteger<std::uint64_t>(in, "frames");
    stamp.rate = json::requireInteger<std::uint32_t>(in, "rate");
    stamp.channels = json::requireInteger<std::int64_t>(in, "channels");
    stamp.modifiedSeconds = json::requireInteger<std::int64_t>(in, "modifiedSeconds");
    stamp.modifiedNanoseconds = json::requireInteger<std::int64_t>(in, "modifiedNanoseconds");
}

}  // namespace quenvale
