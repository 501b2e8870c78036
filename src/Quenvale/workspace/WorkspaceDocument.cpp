#include "Quenvale/workspace/WorkspaceDocument.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <iterator>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "Quenvale/workspace/WorkspaceModel.h"
#include "QuenvaleCore/naming/UCSFileName.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/ReadHandle.h"
#include "QuenvaleCore/support/Text.h"
#include "QuenvaleCore/support/UUID.h"

namespace quenvale {

namespace {

// ----- Base64, standard alphabet with padding and no line breaks

constexpr std::string_view base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string toBase64(ByteView bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        out += base64Alphabet[v >> 18];
        out += base64Alphabet[(v >> 12) & 63];
        out += base64Alphabet[(v >> 6) & 63];
        out += base64Alphabet[v & 63];
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
        out += base64Alphabet[v >> 18];
        out += base64Alphabet[(v >> 12) & 63];
        out += rest == 2 ? base64Alphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

Bytes fromBase64(std::string_view text) {
    static const std::array<int, 256> values = [] {
        std::array<int, 256> table{};
        table.fill(-1);
        for (std::size_t k = 0; k < base64Alphabet.size(); ++k) table[static_cast<unsigned char>(base64Alphabet[k])] = static_cast<int>(k);
        return table;
    }();
    const auto invalid = [] { return DecodingError("cover.data: not valid base64"); };
    if (text.size() % 4 != 0) throw invalid();
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Padding only at the very end: "xx==" or "xxx=".
        const std::size_t padding = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int digit = 0;
            if (k < 4 - padding) {
                digit = values[static_cast<unsigned char>(text[i + k])];
                if (digit < 0) throw invalid();
            }
            v = v << 6 | static_cast<std::uint32_t>(digit);
        }
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// ----- The file's JSON form

Json encodeSource(const WorkspaceDocument::Source& source) {
    Json out = Json::object();
    out["path"] = source.path;
    out["stamp"] = source.stamp;
    out["mode"] = source.mode;
    out["naming"] = source.naming;
    Json names = Json::array();
    for (const SegmentNames::Entry& entry : source.names) names.push_back(entry);
    out["names"] = std::move(names);
    if (source.manualSegments) {
        Json list = Json::array();
        list.get_ref<Json::array_t&>().reserve(source.manualSegments->size());
        for (const Segment& segment : *source.manualSegments) list.push_back(segment);
        out["manualSegments"] = std::move(list);
    }
    if (source.startOverride) out["startOverride"] = *source.startOverride;
    if (source.nameChanges) {
        Json changes = Json::object();
        for (const auto& [field, value] : *source.nameChanges) changes[field] = value;
        out["nameChanges"] = std::move(changes);
    }
    return out;
}

Json encodeDocument(const WorkspaceDocument& document) {
    Json out = Json::object();
    out["version"] = document.version;
    Json recordings = Json::array();
    for (const WorkspaceDocument::Source& source : document.recordings) recordings.push_back(encodeSource(source));
    out["recordings"] = std::move(recordings);
    if (document.selectedPath) out["selectedPath"] = *document.selectedPath;
    if (document.selectedSegment) out["selectedSegment"] = *document.selectedSegment;
    out["cursor"] = document.cursor;
    out["monitor"] = document.monitor;
    out["target"] = document.target;
    out["unit"] = document.unit;
    out["tail"] = document.tail;
    out["appearance"] = document.appearance;
    out["expandedNaming"] = document.expandedNaming;
    if (document.cover) {
        Json cover = Json::object();
        cover["name"] = document.cover->name;
        cover["data"] = toBase64(document.cover->data);
        out["cover"] = std::move(cover);
    }
    if (document.outputFolder) out["outputFolder"] = *document.outputFolder;
    if (document.fileRenamer) out["fileRenamer"] = *document.fileRenamer;
    if (document.renameSelection) out["renameSelection"] = *document.renameSelection;
    return out;
}

template <class T, class Decode>
std::vector<T> decodeArray(const Json& value, std::string_view what, Decode&& decode) {
    json::array(value, what);
    std::vector<T> out;
    out.reserve(value.size());
    for (const Json& item : value) out.push_back(decode(item));
    return out;
}

WorkspaceDocument::Source decodeSource(const Json& in) {
    json::object(in, "recording");
    WorkspaceDocument::Source source;
    source.path = json::requireString(in, "path");
    source.stamp = json::require(in, "stamp").get<WaveSourceStamp>();
    source.mode = json::require(in, "mode").get<RecordingMode>();
    source.naming = json::require(in, "naming").get<UCSNaming>();
    source.names = decodeArray<SegmentNames::Entry>(json::require(in, "names"), "names",
                                                    [](const Json& item) { return item.get<SegmentNames::Entry>(); });
    if (const Json* list = json::optional(in, "manualSegments"))
        source.manualSegments = decodeArray<Segment>(*list, "manualSegments", [](const Json& item) { return item.get<Segment>(); });
    if (const Json* start = json::optional(in, "startOverride"))
        source.startOverride = json::integer<std::uint64_t>(*start, "startOverride");
    if (const Json* changes = json::optional(in, "nameChanges")) {
        json::object(*changes, "nameChanges");
        std::map<std::string, std::string> pending;
        for (const auto& [key, value] : changes->items()) pending.emplace(key, json::string(value, "nameChanges"));
        source.nameChanges = std::move(pending);
    }
    return source;
}

std::string lossyText(const std::string& bytes) {
    return text::decodeUtf8Lossy(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void requireUtf8Path(const std::string& path) {
    if (!text::isValidUtf8(path)) throw QuenvaleError(unsavablePathMessage(path));
}

// ----- Reading the file as it is parsed

// The workspace file in blocks, so that the parser sees the text as it is read: a file of any size
// costs one block of memory besides the document, and a file that is not JSON fails at its first
// bad byte without being read further.
class BlockReader {
public:
    static constexpr std::size_t blockSize = 1 << 20;

    explicit BlockReader(const ReadHandle& handle) : handle_(handle), buffer_(blockSize) {}

    // Reads the next block; false at the end of the file.
    bool refill() {
        const std::size_t count = handle_.readAvailable(buffer_, offset_);
        offset_ += count;
        current_ = reinterpret_cast<const char*>(buffer_.data());
        end_ = current_ + count;
        return count > 0;
    }
    const char& current() const { return *current_; }
    // False once the last byte has been passed.
    bool advance() { return ++current_ != end_ || refill(); }

private:
    const ReadHandle& handle_;
    Bytes buffer_;
    std::uint64_t offset_ = 0;
    const char* current_ = nullptr;
    const char* end_ = nullptr;
};

// An input iterator over a BlockReader, as the JSON parser takes one; the default one is the end.
class BlockIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    BlockIterator() = default;
    explicit BlockIterator(BlockReader& reader) : reader_(reader.refill() ? &reader : nullptr) {}

    reference operator*() const { return reader_->current(); }
    BlockIterator& operator++() {
        if (!reader_->advance()) reader_ = nullptr;
        return *this;
    }
    BlockIterator operator++(int) {
        BlockIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const BlockIterator& other) const { return reader_ == other.reader_; }

private:
    BlockReader* reader_ = nullptr;
};

Json readWorkspaceJson(const std::filesystem::path& url) {
    ReadHandle handle;
    try {
        // Never blocks: a FIFO or a device in the file's place is refused before anything is read.
        handle = ReadHandle::open(url);
    } catch (const QuenvaleError&) {
        throw QuenvaleError(notWorkspaceFileMessage);
    }
    BlockReader reader(handle);
    try {
        return Json::parse(BlockIterator(reader), BlockIterator());
    } catch (const Json::exception& error) {
        throw DecodingError(error.what());
    }
}

// The recording a stored selection names: the one with exactly that path, else the first whose
// path is the same text in another normal form. Two distinct files may have such names here, so
// an exact match comes first.
std::optional<std::size_t> selectionIn(const std::vector<Recording>& recordings, const std::string& selectedPath) {
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        if (workspacePathText(recordings[i].id()) == selectedPath) return i;
    }
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        if (text::canonicallyEqual(workspacePathText(recordings[i].id()), selectedPath)) return i;
    }
    return std::nullopt;
}

bool isStoredAbsolutePath(const std::string& path) {
    // A NUL would end the path where the system reads it, and another file would be opened.
    return path.starts_with('/') && path.find('\0') == std::string::npos;
}

Recording restoredRecording(const WorkspaceDocument::Source& source, const std::filesystem::path& url) {
    WaveFile wave = [&] {
        try {
            return WaveFile::open(url);
        } catch (const std::exception& error) {
            throw QuenvaleError(unreadableSourceMessage(source.path, describe(error)));
        }
    }();
    if (WaveSourceStamp(wave) != source.stamp) throw QuenvaleError(changedSourceMessage(url.filename().string()));
    SegmentNames names(source.names, wave);
    RecordingEdits edits(source.manualSegments, source.startOverride, wave);
    UCSFileName existingName(wave.url);
    Recording recording{std::move(wave), std::move(existingName), source.naming, source.mode, std::move(names),
                        std::move(edits)};
    if (source.nameChanges) {
        for (const auto& [key, value] : *source.nameChanges) {
            const std::optional<UCSFileField> field = fromRaw<UCSFileField>(key);
            if (!field) throw QuenvaleError(badNameChangeMessage);
            recording.existingName.set(*field, value);
        }
    }
    return recording;
}

}  // namespace

WorkspaceDocument::WorkspaceDocument(const WorkspaceModel& model) {
    recordings.reserve(model.recordings().size());
    for (const Recording& recording : model.recordings()) {
        Source source;
        source.path = workspacePathText(recording.wave.url);
        source.stamp = WaveSourceStamp(recording.wave);
        source.mode = recording.mode;
        source.naming = recording.naming;
        source.names = recording.segmentNames.entries();
        source.manualSegments = recording.edits.manualSegments();
        source.startOverride = recording.edits.startOverride();
        if (!recording.existingName.changes().empty()) {
            std::map<std::string, std::string> changes;
            for (const auto& [field, value] : recording.existingName.changes()) changes.emplace(rawValue(field), value);
            source.nameChanges = std::move(changes);
        }
        recordings.push_back(std::move(source));
    }

    if (const Recording* selected = model.selected()) {
        selectedPath = workspacePathText(selected->id());
        std::optional<std::int64_t> position = model.segmentIndex();
        if (position) {
            WorkspaceModel::SegmentList list;
            try {
                list = model.segments(*selected);
            } catch (const QuenvaleError&) {
                // A plan that cannot be made has no current segment.
            }
            if (list && !list->empty()) {
                const auto at = std::min(static_cast<std::size_t>(std::max<std::int64_t>(*position, 0)), list->size() - 1);
                selectedSegment = (*list)[at].index;
            }
        }
    }

    cursor = model.player().frame();
    monitor = model.monitor();
    target = model.target();
    unit = model.targetUnit();
    tail = model.tail();
    appearance = model.appearance();
    expandedNaming = model.expandedNaming();
    if (const std::optional<WaveArtwork>& artwork = model.batchArtwork())
        cover = Cover{model.artworkName().value_or(unnamedCover), artwork->imageData()};
    if (model.outputFolder()) outputFolder = workspacePathText(*model.outputFolder());
    if (model.showsFileRenamer()) fileRenamer = true;
    if (!model.renameSelection().empty()) {
        // Sorted as text: by code point of the composed form, whatever form the names are in.
        std::vector<std::pair<std::string, std::string>> keyed;
        for (const std::filesystem::path& id : model.renameSelection()) {
            std::string path = workspacePathText(id);
            std::string key = text::isValidUtf8(path) ? text::composed(path) : path;
            keyed.emplace_back(std::move(key), std::move(path));
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> paths;
        for (auto& entry : keyed) paths.push_back(std::move(entry.second));
        renameSelection = std::move(paths);
    }
}

std::string WorkspaceDocument::encoded() const {
    for (const Source& source : recordings) requireUtf8Path(source.path);
    if (selectedPath) requireUtf8Path(*selectedPath);
    if (outputFolder) requireUtf8Path(*outputFolder);
    if (renameSelection) {
        for (const std::string& path : *renameSelection) requireUtf8Path(path);
    }
    std::string out = encodeDocument(*this).dump(2);
    out += '\n';
    return out;
}

WorkspaceDocument WorkspaceDocument::decoded(const Json& in) {
    json::object(in, "workspace");
    WorkspaceDocument document;
    document.version = json::requireInteger<std::int64_t>(in, "version");
    document.recordings = decodeArray<Source>(json::require(in, "recordings"), "recordings", decodeSource);
    if (const Json* path = json::optional(in, "selectedPath")) document.selectedPath = json::string(*path, "selectedPath");
    if (const Json* segment = json::optional(in, "selectedSegment"))
        document.selectedSegment = json::integer<std::int64_t>(*segment, "selectedSegment");
    document.cursor = json::requireInteger<std::uint64_t>(in, "cursor");
    document.monitor = decodeMonitor(json::require(in, "monitor"));
    document.target = json::requireString(in, "target");
    document.unit = json::require(in, "unit").get<DurationUnit>();
    document.tail = json::requireString(in, "tail");
    document.appearance = json::require(in, "appearance").get<Ink>();
    document.expandedNaming = json::requireBool(in, "expandedNaming");
    if (const Json* cover = json::optional(in, "cover")) {
        json::object(*cover, "cover");
        document.cover = Cover{json::requireString(*cover, "name"), fromBase64(json::requireString(*cover, "data"))};
    }
    if (const Json* folder = json::optional(in, "outputFolder")) document.outputFolder = json::string(*folder, "outputFolder");
    if (const Json* renamer = json::optional(in, "fileRenamer")) document.fileRenamer = json::boolean(*renamer, "fileRenamer");
    if (const Json* selection = json::optional(in, "renameSelection")) {
        document.renameSelection = decodeArray<std::string>(*selection, "renameSelection",
                                                            [](const Json& item) { return json::string(item, "renameSelection"); });
    }
    return document;
}

void WorkspaceDocument::write(const std::filesystem::path& url, FileSystem& fs) const {
    const std::string bytes = encoded();
    const std::filesystem::path folder = url.has_parent_path() ? url.parent_path() : std::filesystem::path(".");
    const std::filesystem::path temporary = folder / (".Quenvale-" + makeUUID());
    FileHandle file = FileHandle::create(fs, temporary, 0666);
    try {
        file.writeAll(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
        file.sync();
        file.close();
        // Replacing the file at `url` is the point here: it is the user's own save.
        if (::rename(temporary.c_str(), url.c_str()) != 0) throw std::system_error(errno, std::generic_category());
    } catch (...) {
        file.close();
        try {
            fs.unlink(temporary);
        } catch (const std::exception&) {
            // The save has failed already; a temporary file left behind is hidden and harmless.
        }
        throw;
    }
    // The new name is only durable once the folder is: until then a power cut may bring the old
    // file back, so the save is not reported as done.
    fs.syncFolder(folder);
}

WorkspaceDocument::Loaded WorkspaceDocument::read(const std::filesystem::path& url) {
    WorkspaceDocument document = decoded(readWorkspaceJson(url));
    // Only after the whole document has decoded: a file of another version whose keys do not
    // decode fails as undecodable.
    if (document.version != currentVersion) throw QuenvaleError(newerVersionMessage);

    Loaded loaded;
    loaded.recordings.reserve(document.recordings.size());
    std::unordered_set<std::string> seen;
    for (const Source& source : document.recordings) {
        if (!isStoredAbsolutePath(source.path)) throw QuenvaleError(badSourcePathMessage);
        const std::filesystem::path standardized = standardizedWorkspacePath(source.path);
        if (!seen.insert(standardized.native()).second) throw QuenvaleError(duplicateSourceMessage);
        loaded.recordings.push_back(restoredRecording(source, standardized));
    }

    if (loaded.recordings.empty()) {
        if (document.selectedPath) throw QuenvaleError(badSelectionMessage);
    } else {
        if (!document.selectedPath) throw QuenvaleError(badSelectionMessage);
        loaded.selectedAt = selectionIn(loaded.recordings, *document.selectedPath);
        if (!loaded.selectedAt) throw QuenvaleError(badSelectionMessage);
    }
    if (document.outputFolder && !isStoredAbsolutePath(*document.outputFolder)) throw QuenvaleError(badSelectionMessage);

    if (const Recording* selected = loaded.selected()) {
        const WaveFile& wave = selected->wave;
        if (document.cursor > wave.frameCount) throw QuenvaleError(badPlayPositionMessage);
        const std::vector<Monitor> options = Monitor::options(wave.format.channels);
        if (std::find(options.begin(), options.end(), document.monitor) == options.end())
            throw QuenvaleError(badPlayPositionMessage);
    }
    // Checked with or without a selection: the model's segment position is never negative.
    if (document.selectedSegment && *document.selectedSegment < 0) throw QuenvaleError(badPlayPositionMessage);

    if (document.cover) loaded.artwork.emplace(document.cover->data);
    loaded.document = std::move(document);
    return loaded;
}

const FileTypeFilter& quenvaleWorkspace() {
    static const FileTypeFilter filter{"Quenvale 工作台", {workspaceExtension}, {}};
    return filter;
}

std::string workspacePathText(const std::filesystem::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::filesystem::path standardizedWorkspacePath(std::string_view text) {
    return std::filesystem::path(workspacePathText(std::filesystem::path(std::string(text)).lexically_normal()));
}

std::string unreadableSourceMessage(const std::string& storedPath, const std::string& description) {
    return "无法读取 " + storedPath + "。" + description;
}

std::string changedSourceMessage(const std::string& fileName) {
    return "「" + fileName + "」与保存工作台时的原录音不符。请检查所在磁盘及文件版本。";
}

std::string unsavablePathMessage(const std::string& path) {
    return "「" + lossyText(path) + "」的路径不是有效的 UTF-8 文本，无法存入工作台。请重命名路径中的文件夹后再保存。";
}

}  // namespace quenvale
