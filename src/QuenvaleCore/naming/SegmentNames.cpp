/*
 * Maps a segment's naming range to the file name the user typed for it. set() is the single place
 * where a name is normalised and checked; the restoring constructor sends saved names through it
 * too, so both routes give the same final form. resolved() prefers such a name and otherwise
 * builds one from the UCS fields.
 */
#include "QuenvaleCore/naming/SegmentNames.h"


#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/Text.h"

namespace quenvale {

SegmentNames::SegmentNames(const std::vector<Entry>& restoring, const WaveFile& wave) {
    SegmentNames names;
    for (const Entry& entry : restoring) {
        const FrameRange& range = entry.frames;
        // Looking in the names gathered so far is how a range given twice is found.
        if (range.isEmpty() || range.upper > wave.frameCount || names.fileNames_.contains(range))
            throw QuenvaleError(invalidNamingRangeMessage);
        // set() reads only namingRange from the segment, so a bare one is enough here.
        Segment segment;
        segment.frames = range;
        segment.namingRange = range;
        names.set(entry.name, segment, wave.url);
        // set() would quietly repair the name, so its result is compared with the saved one. With
        // the suffix ".wav", a saved "Boom" becomes "Boom.wav" and is refused; a difference in
        // Unicode composition alone passes.
        if (!text::canonicallyEqual(names.fileNames_.at(range), entry.name)) throw QuenvaleError(unsavedNameFormMessage);
    }
    fileNames_ = std::move(names.fileNames_);
}

std::vector<SegmentNames::Entry> SegmentNames::entries() const {
    std::vector<Entry> out;
    out.reserve(fileNames_.size());
    for (const auto& [range, name] : fileNames_) out.push_back(Entry{range, name});
    return out;
}

void SegmentNames::set(std::string_view name, const Segment& segment, const std::filesystem::path& source) {
    const std::string suffix = "." + UCSNaming::fileExtension(source);
    // With the suffix ".wav", " Boom.WAV " is trimmed, loses its ending and is stored as
    // "Boom.wav", while "Boom.mp3" becomes "Boom.mp3.wav". Trimming comes first because trailing
    // spaces would hide the typed extension.
    std::string stem = text::trimmed(name);
    // The user may type the extension or leave it out; another extension stays part of the stem.
    if (auto without = text::droppingSuffixIgnoringCase(stem, suffix)) stem = std::move(*without);
    stem = text::composed(stem);
    std::string full = stem + suffix;
    // The empty stem needs its own test, since ".wav" typed alone leaves just the suffix. The
    // safety check takes the full name because the length limit includes the extension.
    if (stem.empty() || !UCSNaming::isSafeFileName(full)) throw QuenvaleError(invalidSegmentNameMessage);
    fileNames_[segment.namingRange] = std::move(full);
}

// Does nothing when the segment has no custom name.
void SegmentNames::reset(const Segment& segment) { fileNames_.erase(segment.namingRange); }

std::optional<std::string> SegmentNames::customName(const Segment& segment) const {
    auto it = fileNames_.find(segment.namingRange);
    if (it == fileNames_.end()) return std::nullopt;
    return it->second;
}

std::string SegmentNames::resolved(const Segment& segment, std::int64_t count, const std::filesystem::path& source,
                                   const UCSNaming& naming, const UCSCatalogue& catalogue) const {
    if (auto custom = customName(segment)) return *custom;
    return naming.fileName(source, segment, count, catalogue);
}

void to_json(Json& out, const SegmentNames::Entry& entry) {
    out = Json::object();
    out["frames"] = entry.frames;
    out["name"] = entry.name;
}

void from_json(const Json& in, SegmentNames::Entry& entry) {
    json::object(in, "segment name");
    entry.frames = json::require(in, "frames").get<FrameRange>();
    entry.name = json::requireString(in, "name");
}

}  // namespace quenvale
