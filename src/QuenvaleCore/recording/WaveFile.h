#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenvaleCore/recording/WaveFormat.h"
#include "QuenvaleCore/support/Json.h"
#include "QuenvaleCore/support/RawValue.h"
#include "QuenvaleCore/support/ReadHandle.h"

namespace quenvale {

// A chunk identifier: the four stored bytes loaded little-endian, so "data" has 'd' in its low byte.
struct FourCC {
    std::uint32_t raw = 0;

    constexpr FourCC() = default;
    constexpr explicit FourCC(std::uint32_t raw) : raw(raw) {}
    // From a four-character ASCII text, in text order.
    constexpr FourCC(const char (&t)[5])
        : raw(static_cast<std::uint32_t>(static_cast<std::uint8_t>(t[0])) |
              static_cast<std::uint32_t>(static_cast<std::uint8_t>(t[1])) << 8 |
              static_cast<std::uint32_t>(static_cast<std::uint8_t>(t[2])) << 16 |
              static_cast<std::uint32_t>(static_cast<std::uint8_t>(t[3])) << 24) {}
    static FourCC fromBytes(ByteView bytes, std::size_t offset = 0) { return FourCC(loadLE<std::uint32_t>(bytes, offset)); }

    // The four bytes as UTF-8, each ill-formed sequence replaced by U+FFFD; nothing trimmed.
    std::string text() const;
    Bytes bytes() const { return littleEndian(raw); }

    static constexpr FourCC wave() { return FourCC("WAVE"); }
    static constexpr FourCC format() { return FourCC("fmt "); }
    static constexpr FourCC audio() { return FourCC("data"); }
    static constexpr FourCC size64() { return FourCC("ds64"); }
    static constexpr FourCC bext() { return FourCC("bext"); }
    static constexpr FourCC ixml() { return FourCC("iXML"); }
    static constexpr FourCC fact() { return FourCC("fact"); }
    static constexpr FourCC cue() { return FourCC("cue "); }
    static constexpr FourCC list() { return FourCC("LIST"); }
    static constexpr FourCC adtl() { return FourCC("adtl"); }
    static constexpr FourCC plst() { return FourCC("plst"); }
    static constexpr FourCC wavl() { return FourCC("wavl"); }
    static constexpr FourCC smpl() { return FourCC("smpl"); }

    constexpr bool operator==(const FourCC&) const = default;
};

enum class WaveContainer { riff, rf64, bw64 };

std::string_view rawValue(WaveContainer container);
template <>
std::optional<WaveContainer> fromRaw<WaveContainer>(std::string_view text);
// "WAV", "RF64" or "BW64".
std::string_view displayName(WaveContainer container);

// One chunk of a recording, in file order.
struct WaveChunk {
    FourCC id;
    std::uint64_t offset = 0;  // file offset of the chunk's data (header offset + 8)
    std::uint64_t size = 0;    // data size; the ds64 size where the 32-bit field is 0xFFFFFFFF
    bool hasPadding = false;   // odd size with a pad byte inside the file

    bool operator==(const WaveChunk&) const = default;
};

// Every chunk of a recording in file order, as WaveFile::open found them one after another. Immutable
// and shared: the copies of a WaveFile, and so all export jobs of one recording, hold one list. A
// recording may hold millions of chunks, so each takes 8 bytes here, as its header does in the file:
// the identifier and the size (sizes of 4 GiB and more, which only RF64 and BW64 have, are kept
// aside). Offsets and pad bytes follow from the order and the file size, as they do in the file.
class ChunkList {
public:
    class Iterator;
    class Builder;

    ChunkList() = default;

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    // Random access walks at most one block of the list; iteration is the fast way through it.
    WaveChunk operator[](std::size_t index) const;
    // The same; std::out_of_range past the end.
    WaveChunk at(std::size_t index) const;
    WaveChunk back() const { return at(size() - 1); }
    Iterator begin() const;
    Iterator end() const;

    bool operator==(const ChunkList& other) const;

private:
    struct Record {
        std::uint32_t id;
        std::uint32_t size;  // largeSize: the size is kept aside
    };
    static constexpr std::uint32_t largeSize = 0xFFFFFFFF;
    struct Storage;
    explicit ChunkList(std::shared_ptr<const Storage> storage) : storage_(std::move(storage)) {}

    std::shared_ptr<const Storage> storage_;
};

// Gives each chunk as a value: it is made from the list's records as the iterator moves. Stepping
// stays inline and within a block; only the move to the next block and large sizes leave it.
class ChunkList::Iterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = WaveChunk;
    using difference_type = std::ptrdiff_t;
    using reference = WaveChunk;
    struct pointer {
        WaveChunk chunk;
        const WaveChunk* operator->() const { return &chunk; }
    };

    Iterator() = default;
    WaveChunk operator*() const {
        const std::uint64_t size = record_->size == largeSize ? largeSizeHere() : record_->size;
        return WaveChunk{FourCC(record_->id), offset_, size, padded(size)};
    }
    pointer operator->() const { return pointer{**this}; }
    Iterator& operator++() {
        std::uint64_t size = record_->size;
        if (size == largeSize) {
            size = largeSizeHere();
            ++large_;
        }
        offset_ += size + (padded(size) ? 1 : 0) + 8;
        ++index_;
        if (++record_ == runEnd_) enterRun();
        return *this;
    }
    Iterator operator++(int) {
        Iterator before = *this;
        ++*this;
        return before;
    }
    // Iterators of one list.
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

private:
    friend class ChunkList;
    Iterator(const Storage* storage, std::size_t index, std::uint64_t offset, std::size_t large);

    // The reader's rule: an odd chunk has a pad byte unless it ends exactly at the end of the file.
    bool padded(std::uint64_t size) const { return size % 2 == 1 && fileSize_ - offset_ > size; }
    std::uint64_t largeSizeHere() const;
    // Points record_ at chunk index_ and runEnd_ at the end of its block (both null at the end).
    void enterRun();

    const Storage* storage_ = nullptr;
    std::size_t index_ = 0;
    std::uint64_t offset_ = 0;  // of the chunk at index_
    std::size_t large_ = 0;     // the first large size at or after index_
    const Record* record_ = nullptr;
    const Record* runEnd_ = nullptr;
    std::uint64_t fileSize_ = 0;
};

// Collects the chunks of one file as the walk finds them.
class ChunkList::Builder {
public:
    explicit Builder(std::uint64_t fileSize);
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    // The next chunk: it must begin right after the previous one and its pad byte follow the
    // reader's rule for `fileSize` (std::logic_error otherwise).
    void add(const WaveChunk& chunk) {
        // The common case stays inline: the walk of a file of millions of chunks spends its time here.
        if (slot_ == stop_ || chunk.offset != next_ || chunk.size >= largeSize || chunk.size > fileSize_ - chunk.offset ||
            (chunk.size % 2 == 1 && fileSize_ - chunk.offset > chunk.size) != chunk.hasPadding)
            return addSlowly(chunk);
        *slot_++ = Record{chunk.id.raw, static_cast<std::uint32_t>(chunk.size)};
        ++count_;
        next_ = chunk.offset + chunk.size + (chunk.hasPadding ? 1 : 0) + 8;
    }
    ChunkList finish();

private:
    void addSlowly(const WaveChunk& chunk);

    std::unique_ptr<Storage> storage_;
    std::uint64_t fileSize_;
    std::size_t count_ = 0;
    std::uint64_t next_ = 0;  // where the next chunk's data must begin
    Record* slot_ = nullptr;  // the next free record of the last block
    Record* stop_ = nullptr;  // the next stride, where the slow path takes over
    Record* blockEnd_ = nullptr;
};

// A recording's time of day as samples since midnight, counted at `sampleRate`.
struct WaveTimeReference {
    std::uint64_t samples = 0;
    std::uint32_t sampleRate = 0;
    std::string label;  // "BWF" or "iXML"

    bool operator==(const WaveTimeReference&) const = default;
};

// The identity of an opened file, from fstat of its descriptor.
struct FileFingerprint {
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    FileFingerprint() = default;
    FileFingerprint(std::uint64_t size, std::uint64_t device, std::uint64_t inode, std::int64_t modifiedSeconds,
                    std::int64_t modifiedNanoseconds)
        : size(size), device(device), inode(inode), modifiedSeconds(modifiedSeconds),
          modifiedNanoseconds(modifiedNanoseconds) {}
    // fstat of the handle; a non-regular file or a negative size: "请选择一个本地录音文件。".
    explicit FileFingerprint(const ReadHandle& handle);
    // The same fields from a stat result (fstat or lstat), without the regular-file check.
    static FileFingerprint fromStat(const struct stat& st);

    // Whether what `path` names now (a link followed) is not the file of this identity: another
    // file, this one changed, or a folder or device in its place. False when nothing is there or it
    // cannot be looked at: nothing then says it changed, and a later read tells what is wrong.
    bool changedAt(const std::filesystem::path& path) const;

    bool operator==(const FileFingerprint&) const = default;
};

// One imported recording, opened and validated once. A plain value holding no open file.
struct WaveFile {
    std::filesystem::path url;  // absolute and lexically normal; changes only after an in-place rename
    WaveContainer container = WaveContainer::riff;
    WaveFormat format;
    std::uint64_t frameCount = 0;
    std::optional<WaveTimeReference> timeReference;
    ChunkList chunks;               // every chunk in file order except the leading ds64
    WaveChunk audio;                // the data chunk, also in `chunks`
    FileFingerprint fingerprint;    // taken when the file was opened for import

    // Opens, validates and indexes a recording; reads headers and at most one iXML chunk, never audio.
    static WaveFile open(const std::filesystem::path& url, ReadFileSystem& files = ReadFileSystem::posix());

    // Opens `url` for a later read, through `files`, and checks that it is still the imported file.
    // A file that cannot be opened fails with its name before the reason ("「take.wav」…").
    ReadHandle openSource(ReadFileSystem& files = ReadFileSystem::posix()) const;
    // "「name」在导入后发生变化。请重新导入。" when the handle's file is not the imported one; a
    // failing fstat, with the file's name too.
    void checkSource(const ReadHandle& handle) const;
    // Whether what `url` names now is not the imported file as checkSource() sees it
    // (FileFingerprint::changedAt).
    bool changedOnDisk() const { return fingerprint.changedAt(url); }

    // The ids of every chunk except "fmt " and "data", in file order, duplicates kept.
    std::vector<std::string> metadataTags() const;
    double duration() const;
    // The last path component, as UTF-8.
    std::string fileName() const;

    bool operator==(const WaveFile&) const = default;
};

// The identity of a recording as the workspace file stores it.
struct WaveSourceStamp {
    std::uint64_t bytes = 0;
    std::uint64_t frames = 0;
    std::uint32_t rate = 0;
    std::int64_t channels = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    WaveSourceStamp() = default;
    explicit WaveSourceStamp(const WaveFile& wave);

    bool operator==(const WaveSourceStamp&) const = default;
};

void to_json(Json& out, const WaveSourceStamp& stamp);
void from_json(const Json& in, WaveSourceStamp& stamp);

// "「" + name + "」在导入后发生变化。请重新导入。"
std::string changedSinceImportMessage(const std::string& fileName);

}  // namespace quenvale

template <>
struct std::hash<quenvale::FourCC> {
    std::size_t operator()(const quenvale::FourCC& f) const noexcept { return std::hash<std::uint32_t>{}(f.raw); }
};
