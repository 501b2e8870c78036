#include "Quenvale/workspace/WorkspaceDocument.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <functional>
#include <iterator>
#include <system_error>
#include <tuple>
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

// Takes three bytes at a time as one 24-bit number and writes it as four 6-bit digits. "Man" is
// 0x4D616E, digits 19, 22, 5 and 46, so "TWFu".
std::string toBase64(ByteView bytes) {
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        // Needs no mask, because `v` has no more than 24 bits.
        out += base64Alphabet[v >> 18];
        out += base64Alphabet[(v >> 12) & 63];
        out += base64Alphabet[(v >> 6) & 63];
        out += base64Alphabet[v & 63];
    }
    // One byte left over fills two digits and takes "==", two bytes fill three digits and take
    // "=": "M" becomes "TQ==" and "Ma" becomes "TWE=".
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

// The reverse of `toBase64`, and as strict about form: no white space, a length divisible by four,
// padding only at the end. Empty text gives empty bytes. The error names the cover's data because
// that is what is decoded with it here.
Bytes fromBase64(std::string_view text) {
    static const std::array<int, 256> values = [] {
        std::array<int, 256> table{};
        // -1 marks a character outside the alphabet. "=" is one of them, so padding in a wrong
        // place, as in "TQ=A" or "T===", fails as an invalid digit.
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
                // The cast matters where char is signed: a byte from 0x80 up would otherwise index
                // before the table.
                digit = values[static_cast<unsigned char>(text[i + k])];
                if (digit < 0) throw invalid();
            }
            // Padding positions count as zero digits, so `v` is filled to 24 bits and the bytes
            // sit at the same shifts in every group.
            v = v << 6 | static_cast<std::uint32_t>(digit);
        }
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        // Each padding character stands for one byte less: "TQ==" yields one byte and "TWE=" two.
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(v >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

// ----- The file's JSON form

// The pretty-printed text written straight from the document, without building a JSON tree first:
// two spaces a level, one member or element a line, "key": value, empty containers as {} and [],
// "/" and non-ASCII text as they are. Each writer below lists its keys in byte order.
class JsonText {
public:
    // With a `flush`, the text is handed over in pieces of about `pieceSize` bytes as it grows, so
    // that a large file goes to the disk while the rest is still being written.
    static constexpr std::size_t pieceSize = 4 << 20;

    // Without a function the whole text collects in `text`, where the caller takes it; `flush`
    // must not be called on such a writer.
    JsonText() = default;
    explicit JsonText(std::function<void(std::string_view)> flush) : flush_(std::move(flush)) {}

    std::string text;

    void beginObject() { open('{'); }
    void endObject() {
        close('}');
        // The size is looked at only when an object closes. A piece can therefore exceed the limit
        // by whatever lies between two closings, a large cover in Base64 for instance.
        if (flush_ && text.size() >= pieceSize) flush();
    }
    // Hands over what is left.
    void flush() {
        if (!text.empty()) flush_(text);
        text.clear();
    }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    // Must be followed by exactly one value or container, which the flag then places on the same
    // line instead of starting a new one.
    void key(std::string_view name) {
        startElement();
        quoted(name);
        text += ": ";
        afterKey_ = true;
    }
    template <std::integral T>
    void number(T value) {
        startElement();
        // The longest 64-bit integers take 20 characters, sign included. `to_chars` writes no
        // terminating zero, so the end it returns sets the length.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        text.append(digits, end);
    }
    void boolean(bool value) {
        startElement();
        text += value ? "true" : "false";
    }
    void string(std::string_view value) {
        startElement();
        quoted(value);
    }
    void range(const FrameRange& range) {
        beginArray();
        number(range.lower);
        number(range.upper);
        endArray();
    }

private:
    // Places whatever comes next. A value after its key needs nothing, and neither does the
    // outermost value; other items get a comma unless they are the first in their container, then
    // a new line at the current depth.
    void startElement() {
        if (afterKey_) {
            afterKey_ = false;
            return;
        }
        if (levels_.empty()) return;
        if (!levels_.back()) text += ',';
        levels_.back() = false;
        newLine(levels_.size());
    }
    void open(char bracket) {
        // Runs before the new level is pushed, so that the comma and the line break are those of
        // the enclosing container.
        startElement();
        text += bracket;
        levels_.push_back(true);
    }
    void close(char bracket) {
        const bool empty = levels_.back();
        levels_.pop_back();
        // The level has been popped already, which lines the bracket up with the line that opened
        // it. A range of 5 and 9 one level deep has its numbers indented by four spaces and its
        // closing bracket by two. An empty container skips the break and stays "{}" or "[]".
        if (!empty) newLine(levels_.size());
        text += bracket;
    }
    void newLine(std::size_t depth) {
        text += '\n';
        text.append(2 * depth, ' ');
    }
    // The escapes JSON requires and no others; the text is valid UTF-8.
    void quoted(std::string_view value) {
        text += '"';
        // Plain stretches are copied in one append rather than byte by byte; only a character that
        // needs an escape ends a run.
        std::size_t run = 0;  // start of the bytes not yet copied
        for (std::size_t i = 0; i < value.size(); ++i) {
            const auto c = static_cast<unsigned char>(value[i]);
            // Compared as unsigned, so the bytes of multi-byte UTF-8 characters, all 0x80 or
            // above, pass through unchanged.
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            text.append(value.data() + run, i - run);
            run = i + 1;
            switch (c) {
                case '"': text += "\\\""; break;
                case '\\': text += "\\\\"; break;
                case '\b': text += "\\b"; break;
                case '\f': text += "\\f"; break;
                case '\n': text += "\\n"; break;
                case '\r': text += "\\r"; break;
                case '\t': text += "\\t"; break;
                default: {
                    static constexpr char hex[] = "0123456789abcdef";
                    text += "\\u00";
                    text += hex[c >> 4];
                    text += hex[c & 0xF];
                }
            }
        }
        // Copies what follows the last escape, or the whole value when there was none.
        text.append(value.data() + run, value.size() - run);
        text += '"';
    }

    std::function<void(std::string_view)> flush_;
    std::vector<bool> levels_;  // per open container: nothing written in it yet
    bool afterKey_ = false;
};

// The crossfade is left out when the segment has none, not written as null. A new key has to go in
// at its place in byte order.
void writeSegment(JsonText& j, const Segment& segment) {
    j.beginObject();
    if (segment.crossfade) {
        j.key("crossfade");
        j.beginObject();
        j.key("incoming");
        j.range(segment.crossfade->incoming);
        j.key("outgoingStart");
        j.number(segment.crossfade->outgoingStart);
        j.endObject();
    }
    j.key("frames");
    j.range(segment.frames);
    j.key("index");
    j.number(segment.index);
    j.key("namingRange");
    j.range(segment.namingRange);
    j.endObject();
}

// The stamp is what `restoredRecording` compares with the file found on loading, so the values are
// written as exact integers, with the modification time split into seconds and nanoseconds.
void writeStamp(JsonText& j, const WaveSourceStamp& stamp) {
    j.beginObject();
    j.key("bytes");
    j.number(stamp.bytes);
    j.key("channels");
    j.number(stamp.channels);
    j.key("frames");
    j.number(stamp.frames);
    j.key("modifiedNanoseconds");
    j.number(stamp.modifiedNanoseconds);
    j.key("modifiedSeconds");
    j.number(stamp.modifiedSeconds);
    j.key("rate");
    j.number(stamp.rate);
    j.endObject();
}

void writeNaming(JsonText& j, const UCSNaming& naming) {
    j.beginObject();
    j.key("categoryID");
    j.string(naming.categoryID);
    j.key("creatorID");
    j.string(naming.creatorID);
    j.key("fxName");
    j.string(naming.fxName);
    j.key("sourceID");
    j.string(naming.sourceID);
    j.key("userCategory");
    j.string(naming.userCategory);
    j.key("userData");
    j.string(naming.userData);
    j.key("vendorCategory");
    j.string(naming.vendorCategory);
    j.endObject();
}

// An object with one key that names the case: {"all": {}} for all channels, or {"pair": {"_0": 0,
// "_1": 1}} for channel 0 on the left and 1 on the right. `decoded` hands this value to
// `decodeMonitor`.
void writeMonitor(JsonText& j, const Monitor& monitor) {
    j.beginObject();
    if (monitor.isAll()) {
        j.key("all");
        j.beginObject();
        j.endObject();
    } else {
        j.key("pair");
        j.beginObject();
        j.key("_0");
        j.number(monitor.left());
        j.key("_1");
        j.number(monitor.right());
        j.endObject();
    }
    j.endObject();
}

void writeSource(JsonText& j, const WorkspaceDocument::Source& source) {
    j.beginObject();
    // Absent and empty are different here: no key means that there is no manual list, while [] is
    // a manual list without segments.
    if (source.manualSegments) {
        j.key("manualSegments");
        j.beginArray();
        for (const Segment& segment : *source.manualSegments) writeSegment(j, segment);
        j.endArray();
    }
    j.key("mode");
    j.string(rawValue(source.mode));
    if (source.nameChanges) {
        j.key("nameChanges");
        j.beginObject();
        // The map iterates in byte order of its keys, so these follow the order of the other
        // writers without sorting.
        for (const auto& [field, value] : *source.nameChanges) {
            j.key(field);
            j.string(value);
        }
        j.endObject();
    }
    j.key("names");
    j.beginArray();
    for (const SegmentNames::Entry& entry : source.names) {
        j.beginObject();
        j.key("frames");
        j.range(entry.frames);
        j.key("name");
        j.string(entry.name);
        j.endObject();
    }
    j.endArray();
    j.key("naming");
    writeNaming(j, source.naming);
    j.key("path");
    j.string(source.path);
    j.key("stamp");
    writeStamp(j, source.stamp);
    if (source.startOverride) {
        j.key("startOverride");
        j.number(*source.startOverride);
    }
    j.endObject();
}

// Optional members are left out when unset, which `decoded` reads back as unset. `write` and
// `encoded` both go through here, so they produce the same text.
void writeDocument(JsonText& j, const WorkspaceDocument& d) {
    j.beginObject();
    j.key("appearance");
    j.string(rawValue(d.appearance));
    if (d.cover) {
        j.key("cover");
        j.beginObject();
        j.key("data");
        // The picture is encoded as one string in memory before it is added, so a save briefly
        // holds it in Base64 as well, a third larger than the data.
        j.string(toBase64(d.cover->data));
        j.key("name");
        j.string(d.cover->name);
        j.endObject();
    }
    j.key("cursor");
    j.number(d.cursor);
    j.key("expandedNaming");
    j.boolean(d.expandedNaming);
    if (d.fileRenamer) {
        j.key("fileRenamer");
        j.boolean(*d.fileRenamer);
    }
    j.key("monitor");
    writeMonitor(j, d.monitor);
    if (d.outputFolder) {
        j.key("outputFolder");
        j.string(*d.outputFolder);
    }
    j.key("recordings");
    j.beginArray();
    for (const WorkspaceDocument::Source& source : d.recordings) writeSource(j, source);
    j.endArray();
    if (d.renameSelection) {
        j.key("renameSelection");
        j.beginArray();
        for (const std::string& path : *d.renameSelection) j.string(path);
        j.endArray();
    }
    if (d.selectedPath) {
        j.key("selectedPath");
        j.string(*d.selectedPath);
    }
    if (d.selectedSegment) {
        j.key("selectedSegment");
        j.number(*d.selectedSegment);
    }
    j.key("tail");
    j.string(d.tail);
    j.key("target");
    j.string(d.target);
    j.key("unit");
    j.string(rawValue(d.unit));
    j.key("version");
    j.number(d.version);
    j.endObject();
}

template <class T, class Decode>
std::vector<T> decodeArray(const Json& value, std::string_view what, Decode&& decode) {
    // Checked before the loop because iterating over a JSON object would walk its values as if
    // they were elements. `what` names the value for the error.
    json::array(value, what);
    std::vector<T> out;
    out.reserve(value.size());
    for (const Json& item : value) out.push_back(decode(item));
    return out;
}

// Checks shape and types only. Whether the path is usable, the stamp matches and the name fields
// exist is decided later, in `read` and `restoredRecording`.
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
        // The keys stay plain text here; `restoredRecording` turns them into fields and refuses
        // unknown ones.
        for (const auto& [key, value] : changes->items()) pending.emplace(key, json::string(value, "nameChanges"));
        source.nameChanges = std::move(pending);
    }
    return source;
}

// Makes readable text out of arbitrary bytes, for error messages and for a cover name that could
// not be stored as it is.
std::string lossyText(const std::string& bytes) {
    return text::decodeUtf8Lossy(ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Separate from `requireUtf8Text` for the sake of the message, which for a path tells the user to
// rename the folders in it.
void requireUtf8Path(const std::string& path) {
    if (!text::isValidUtf8(path)) throw QuenvaleError(unsavablePathMessage(path));
}

void requireUtf8Text(const std::string& value) {
    if (!text::isValidUtf8(value)) throw QuenvaleError(unsavableTextMessage(value));
}

// ----- Reading the file as it is parsed

// The workspace file in blocks, so that the parser sees the text as it is read: a file that is not
// JSON fails at its first bad byte without being read further. Runs of white space between tokens
// are handed on as one character, which means the same to JSON: the parser keeps the white space
// before each token, so a file of blanks would otherwise cost its whole size again.
class BlockReader {
public:
    static constexpr std::size_t blockSize = 1 << 20;

    explicit BlockReader(const ReadHandle& handle) : handle_(handle), buffer_(blockSize) {}

    // The next block's bytes; an empty range at the end of the file.
    std::pair<const char*, const char*> next() {
        char* first = reinterpret_cast<char*>(buffer_.data());
        for (;;) {
            const std::size_t count = handle_.readAvailable(buffer_, offset_);
            offset_ += count;
            const std::size_t kept = squeezed(first, count);
            if (kept > 0 || count == 0) return {first, first + kept};
        }
    }

private:
    // Drops every blank that follows a blank outside a string; the kept bytes move to the front.
    std::size_t squeezed(char* bytes, std::size_t count) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const char c = bytes[i];
            if (inString_) {
                if (escaped_) escaped_ = false;
                else if (c == '\\') escaped_ = true;
                else if (c == '"') inString_ = false;
            } else if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
                if (blank_) continue;
                blank_ = true;
            } else {
                blank_ = false;
                inString_ = c == '"';
            }
            bytes[kept++] = c;
        }
        return kept;
    }

    const ReadHandle& handle_;
    Bytes buffer_;
    std::uint64_t offset_ = 0;
    bool inString_ = false;
    bool escaped_ = false;
    bool blank_ = false;
};

// An input iterator over a BlockReader, as the JSON parser takes one; the default one is the end.
// It keeps its place in the block itself, so a step costs what a pointer's does but once a block.
class BlockIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    BlockIterator() = default;
    // Loads the first block at once, so the iterator can be read straight away, or equals the end
    // if the file is empty.
    explicit BlockIterator(BlockReader& reader) : reader_(&reader) { refill(); }

    reference operator*() const { return *at_; }
    BlockIterator& operator++() {
        if (++at_ == end_) refill();
        return *this;
    }
    // As with input iterators in general, the copy is good only until the original moves on: at
    // the end of a block the buffer it points into is filled anew.
    BlockIterator operator++(int) {
        BlockIterator before = *this;
        ++*this;
        return before;
    }
    // Compares only the readers, which is enough to tell an iterator still reading from one at the
    // end; it does not compare positions.
    bool operator==(const BlockIterator& other) const { return reader_ == other.reader_; }

private:
    void refill() {
        std::tie(at_, end_) = reader_->next();
        // An empty block means the end of the file. Dropping the reader makes this iterator equal
        // to the default one, where the parser stops.
        if (at_ == end_) reader_ = nullptr;
    }

    BlockReader* reader_ = nullptr;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
};

// The recordings of the file's top-level "recordings" array, decoded as they were read, or the
// error of the first one that did not decode.
struct StreamedRecordings {
    std::vector<WorkspaceDocument::Source> sources;
    std::exception_ptr error;
};

// The parsed file as the decoder takes it, built from the parser's events. The elements of the
// top-level "recordings" array are decoded one by one as each is complete, and their JSON dropped:
// a tree of the whole file costs about ten times its size, most of it in the recordings. What the
// decoder makes of it is what it makes of the whole tree, errors included.
class WorkspaceEvents {
public:
    Json top;
    // None when the file's "recordings" is not an array: the decoder then refuses it from `top`.
    std::optional<StreamedRecordings> recordings;

    bool null() { return value(Json(nullptr)); }
    bool boolean(bool v) { return value(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return value(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return value(Json(v)); }
    bool string(Json::string_t& v) { return value(Json(std::move(v))); }
    bool binary(Json::binary_t& v) { return value(Json(std::move(v))); }
    bool key(Json::string_t& name) {
        key_ = std::move(name);
        return true;
    }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) {
        if (atTopLevel("recordings")) {
            // The same key twice: the later value counts, as it does in a tree.
            top.erase("recordings");
            recordings.emplace();
            streaming_ = true;
            return true;
        }
        return open(Json::array());
    }
    bool end_object() { return close(); }
    bool end_array() {
        if (streaming_ && stack_.size() == 1) {
            streaming_ = false;
            return true;
        }
        return close();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        throw DecodingError(error.what());
    }

private:
    bool atTopLevel(std::string_view name) const {
        return !streaming_ && stack_.size() == 1 && stack_.front()->is_object() && key_ == name;
    }
    // Where a new value goes: the recording being read, the top, an array's end or an object's key.
    Json* place(Json v) {
        if (streaming_ && stack_.size() == 1) {
            element_ = std::move(v);
            return &element_;
        }
        if (stack_.empty()) {
            top = std::move(v);
            return &top;
        }
        Json& parent = *stack_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return &parent.back();
        }
        if (atTopLevel("recordings")) recordings.reset();
        Json& slot = parent[key_];
        slot = std::move(v);
        return &slot;
    }
    bool value(Json v) {
        place(std::move(v));
        finishRecording();
        return true;
    }
    bool open(Json container) {
        stack_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        finishRecording();
        return true;
    }
    void finishRecording() {
        if (!streaming_ || stack_.size() != 1) return;
        // Kept until the decoder reaches the recordings, so that an earlier member's error comes
        // first, and forgotten when a later "recordings" replaces these.
        if (!recordings->error) {
            try {
                recordings->sources.push_back(decodeSource(element_));
            } catch (const std::exception&) {
                recordings->error = std::current_exception();
                recordings->sources.clear();
            }
        }
        element_ = Json();
    }

    std::vector<Json*> stack_;  // the open objects and arrays, the outermost first
    std::string key_;
    bool streaming_ = false;    // inside the top-level "recordings" array
    Json element_;              // the recording being read
};

// The file's top-level value and its decoded recordings. The size is checked before anything is
// read: a file that large was not written by this program and is not worth the memory.
WorkspaceEvents readWorkspaceJson(const std::filesystem::path& url) {
    ReadHandle handle;
    struct stat status {};
    try {
        // Never blocks: a FIFO or a device in the file's place is refused before anything is read.
        handle = ReadHandle::open(url, &status);
    } catch (const QuenvaleError&) {
        throw QuenvaleError(notWorkspaceFileMessage);
    }
    if (static_cast<std::uint64_t>(status.st_size) > WorkspaceDocument::maximumFileSize)
        throw QuenvaleError(workspaceTooLargeMessage);
    BlockReader reader(handle);
    WorkspaceEvents events;
    Json::sax_parse(BlockIterator(reader), BlockIterator(), &events);
    return events;
}

// The recording a stored selection names: the one with exactly that path, else the first whose
// path is the same text in another normal form. Two distinct files may have such names here, so
// an exact match comes first.
std::optional<std::size_t> selectionIn(const std::vector<Recording>& recordings, const std::string& selectedPath) {
    // Two full passes, not one with both tests. If the list holds a decomposed "é.wav" before a
    // composed one and the composed name was stored, a single pass would stop at the first; this
    // one returns the second.
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        if (workspacePathText(recordings[i].id()) == selectedPath) return i;
    }
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        if (text::canonicallyEqual(workspacePathText(recordings[i].id()), selectedPath)) return i;
    }
    return std::nullopt;
}

// Required of paths from the file before they are used. A relative path would depend on the
// directory the process happens to run in.
bool isStoredAbsolutePath(const std::string& path) {
    // A NUL would end the path where the system reads it, and another file would be opened.
    return path.starts_with('/') && path.find('\0') == std::string::npos;
}

// Opens the file again and lays the stored decisions over it. `url` is the standardized path that
// is opened; the message for an unreadable file shows the path as it was stored.
Recording restoredRecording(const WorkspaceDocument::Source& source, const std::filesystem::path& url) {
    // The lambda lets `wave` be initialized directly from `open` while errors are still caught and
    // reworded with the stored path.
    WaveFile wave = [&] {
        try {
            return WaveFile::open(url);
        } catch (const std::exception& error) {
            throw QuenvaleError(unreadableSourceMessage(source.path, describe(error)));
        }
    }();
    // Comes before the names and the edits are rebuilt: they refer to frame numbers, which mean
    // nothing in a file whose content has changed.
    if (WaveSourceStamp(wave) != source.stamp) throw QuenvaleError(changedSourceMessage(url.filename().string()));
    SegmentNames names(source.names, wave);
    RecordingEdits edits(source.manualSegments, source.startOverride, wave);
    // Reads `wave.url`, so it has to be done before the wave is moved into the recording below;
    // the same goes for the names and edits above.
    UCSFileName existingName(wave.url);
    Recording recording{std::move(wave), std::move(existingName), source.naming, source.mode, std::move(names),
                        std::move(edits)};
    if (source.nameChanges) {
        for (const auto& [key, value] : *source.nameChanges) {
            const std::optional<UCSFileField> field = fromRaw<UCSFileField>(key);
            // An unknown field fails the load instead of being skipped, which would silently lose
            // a pending rename.
            if (!field) throw QuenvaleError(badNameChangeMessage);
            recording.existingName.set(*field, value);
        }
    }
    return recording;
}

// Where a save to `url` goes: the file there, or the file a symbolic link there leads to, so that
// the link stays a link; with the permission bits of the file it replaces, when there is one.
struct SaveTarget {
    std::filesystem::path file;
    std::optional<mode_t> mode;
};

SaveTarget saveTarget(const std::filesystem::path& url, FileSystem& fs) {
    SaveTarget target{url, std::nullopt};
    // As many links as the system follows in one path before it gives up.
    for (int links = 0;; ++links) {
        struct stat status {};
        try {
            status = fs.lstat(target.file);
        } catch (const std::system_error&) {
            return target;  // nothing there yet, or out of reach: creating the file says which
        }
        if (S_ISREG(status.st_mode)) target.mode = status.st_mode & 0777;
        if (!S_ISLNK(status.st_mode)) return target;
        if (links == 40) throw std::system_error(ELOOP, std::generic_category());
        const std::filesystem::path next = std::filesystem::read_symlink(target.file);
        // Not made lexically normal: ".." after a folder that is itself a link is the system's to resolve.
        target.file = next.is_absolute() ? next : target.file.parent_path() / next;
    }
}

// The document from the file's top-level value; `recordings`, when given, were decoded from it
// already and stand for its "recordings" member.
WorkspaceDocument decodedDocument(const Json& in, std::optional<StreamedRecordings> recordings) {
    using Cover = WorkspaceDocument::Cover;
    json::object(in, "workspace");
    WorkspaceDocument document;
    document.version = json::requireInteger<std::int64_t>(in, "version");
    if (!recordings) {
        document.recordings = decodeArray<WorkspaceDocument::Source>(json::require(in, "recordings"), "recordings", decodeSource);
    } else if (recordings->error) {
        std::rethrow_exception(recordings->error);
    } else {
        document.recordings = std::move(recordings->sources);
    }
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
        if (const SegmentList& manual = recording.edits.manualSegments()) source.manualSegments = *manual;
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
        if (const std::optional<std::int64_t> position = model.segmentIndex()) {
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
    if (const std::optional<WaveArtwork>& artwork = model.batchArtwork()) {
        // The name is only shown beside the picture: a file name that is not UTF-8 is kept as it
        // reads rather than refusing the whole save.
        const std::string name = model.artworkName().value_or(unnamedCover);
        cover = Cover{text::isValidUtf8(name) ? name : lossyText(name), artwork->imageData()};
    }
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

// JSON text is Unicode: bytes that are not UTF-8 cannot be stored without changing them.
void WorkspaceDocument::checkTexts() const {
    // Has to cover each free text that `writeDocument` puts out, because `quoted` copies bytes
    // from 0x80 up without looking at them. A new text member needs a line here. The names of
    // modes, units and appearance come from fixed values, and Base64 is plain ASCII.
    for (const Source& source : recordings) {
        requireUtf8Path(source.path);
        for (const std::string* text : {&source.naming.categoryID, &source.naming.fxName, &source.naming.creatorID,
                                        &source.naming.sourceID, &source.naming.userCategory,
                                        &source.naming.vendorCategory, &source.naming.userData})
            requireUtf8Text(*text);
        for (const SegmentNames::Entry& entry : source.names) requireUtf8Text(entry.name);
        if (source.nameChanges) {
            for (const auto& [field, value] : *source.nameChanges) {
                requireUtf8Text(field);
                requireUtf8Text(value);
            }
        }
    }
    if (selectedPath) requireUtf8Path(*selectedPath);
    if (outputFolder) requireUtf8Path(*outputFolder);
    if (renameSelection) {
        for (const std::string& path : *renameSelection) requireUtf8Path(path);
    }
    requireUtf8Text(target);
    requireUtf8Text(tail);
    if (cover) requireUtf8Text(cover->name);
}

// The same text that `write` puts on the disk, built in memory in one piece, with the same checks
// before it and the same line break at the end.
std::string WorkspaceDocument::encoded() const {
    checkTexts();
    JsonText json;
    writeDocument(json, *this);
    json.text += '\n';
    // `json.text` is a member of a local object, so without the move the whole text would be
    // copied.
    return std::move(json.text);
}

WorkspaceDocument WorkspaceDocument::decoded(const Json& in) { return decodedDocument(in, std::nullopt); }


void WorkspaceDocument::write(const std::filesystem::path& url, FileSystem& fs, const StateFolder& state) const {
    // Every check of the texts comes before the first byte.
    checkTexts();
    const SaveTarget target = saveTarget(url, fs);
    const std::filesystem::path& file = target.file;
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const std::filesystem::path temporary = folder / (".Quenvale-" + makeUUID());
    // Named in the state folder from before it exists until it is gone, so that a crash part way
    // does not leave it for ever.
    TemporaryFileRecord record(fs, state, temporary);
    FileHandle out;
    try {
        // Created with no more access than the file it replaces has, whatever the umask leaves.
        out = FileHandle::create(fs, temporary, target.mode.value_or(0666));
    } catch (...) {
        record.gone();
        throw;
    }
    record.made(out);
    try {
        if (target.mode) {
            // Where the file system keeps no such bits, the new file has what it gives every file.
            (void)::fchmod(out.fd(), *target.mode);
        }
        std::uint64_t written = 0;
        JsonText json([&](std::string_view piece) {
            // A file the reader would refuse is never written: the save would look done and the
            // work be lost.
            if (written + piece.size() > maximumFileSize) throw QuenvaleError(workspaceTooLargeToSaveMessage);
            out.writeAll(ByteView(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()), written);
            try {
                // Advice only, so that the fsync below finds little left to wait for; the fsync
                // reports what fails.
                out.startWriteback(written, piece.size());
            } catch (const std::system_error&) {
            }
            written += piece.size();
        });
        writeDocument(json, *this);
        json.text += '\n';
        json.flush();
        out.sync();
        out.close();
        // Replacing the file is the point here: it is the user's own save.
        fs.renameReplacing(temporary, file);
    } catch (...) {
        out.close();
        try {
            fs.unlink(temporary);
            record.gone();
        } catch (const std::exception&) {
            // The save has failed already; the next start removes the temporary left behind.
        }
        throw;
    }
    record.gone();
    // The new name is only durable once the folder is: until then a power cut may bring the old
    // file back, so the save is not reported as done.
    fs.syncFolder(folder);
}

WorkspaceDocument::Loaded WorkspaceDocument::read(const std::filesystem::path& url) {
    WorkspaceEvents events = readWorkspaceJson(url);
    WorkspaceDocument document = decodedDocument(events.top, std::move(events.recordings));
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

// Built at the first call and kept for the life of the program, so the returned reference can be
// held.
const FileTypeFilter& quenvaleWorkspace() {
    static const FileTypeFilter filter{"Quenvale 工作台", {workspaceExtension}, {}};
    return filter;
}

// The form in which paths are stored and compared: trailing slashes dropped, the root left alone.
// "/a/b//" becomes "/a/b", while "/" stays.
std::string workspacePathText(const std::filesystem::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::filesystem::path standardizedWorkspacePath(std::string_view text) {
    // Works on the text alone and does not look at the disk, so symbolic links are not followed.
    // "/a/../b/" is normalized to "/b/" and then loses its slash, giving "/b".
    return std::filesystem::path(workspacePathText(std::filesystem::path(std::string(text)).lexically_normal()));
}

std::string unreadableSourceMessage(const std::string& storedPath, const std::string& description) {
    return "无法读取 " + storedPath + "。" + description;
}

std::string changedSourceMessage(const std::string& fileName) {
    return "「" + fileName + "」与保存工作台时的原录音不符。请检查所在磁盘及文件版本。";
}

std::string unsavableTextMessage(const std::string& value) {
    // The value is known to be invalid UTF-8 here, so it is shown in its lossy form to keep the
    // message itself valid text.
    return "「" + lossyText(value) + "」不是有效的 UTF-8 文本，无法存入工作台。";
}

std::string unsavablePathMessage(const std::string& path) {
    return "「" + lossyText(path) + "」的路径不是有效的 UTF-8 文本，无法存入工作台。请重命名路径中的文件夹后再保存。";
}

}  // namespace quenvale
