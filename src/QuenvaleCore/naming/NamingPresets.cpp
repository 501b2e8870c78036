/*
 * Keeps the user's naming presets as a JSON document in a DefaultsStore. load() decodes the stored
 * bytes, add() and remove() change only the library in memory, and nothing persists until write()
 * is called. Ids are upper-cased on decoding because lookups compare them as plain strings, while
 * names are compared by Unicode or locale rules.
 */
#include "QuenvaleCore/naming/NamingPresets.h"

#include <algorithm>

#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/Text.h"
#include "QuenvaleCore/support/UUID.h"

namespace quenvale {

namespace {

// A UUID in either case, kept in the upper case the system writes.
std::string decodeUUID(const Json& value, std::string_view what) {
    std::string text = json::string(value, what);
    if (!isUUIDText(text)) throw DecodingError(std::string(what) + ": not a UUID");
    // Without this, a lower-case defaultID in the document would not match the same id written in
    // upper case on its preset.
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

UCSNaming NamingPreset::applying(const UCSNaming& target) const {
    UCSNaming result = fields;
    // fields.fxName is empty in such a preset, so copying it would erase the target's sound name.
    if (!includesFXName) result.fxName = target.fxName;
    return result;
}

bool NamingPreset::operator==(const NamingPreset& o) const {
    // The name compares by canonical equivalence, so "é" as one code point equals "e" with a
    // combining accent.
    return id == o.id && text::canonicallyEqual(name, o.name) && fields == o.fields &&
           includesFXName == o.includesFXName;
}

std::optional<NamingPreset> NamingPresetLibrary::defaultPreset() const {
    if (!defaultID) return std::nullopt;
    for (const NamingPreset& preset : presets)
        if (preset.id == *defaultID) return preset;
    // Decoding doesn't check that defaultID names a preset, so an id without a match ends here and
    // counts as no default.
    return std::nullopt;
}

NamingPresetLibrary NamingPresetLibrary::load(const DefaultsStore& store) {
    const std::optional<Bytes> stored = store.data(defaultsKey);
    if (!stored) return {};
    return decode(*stored);
}

NamingPresetLibrary NamingPresetLibrary::decode(ByteView document) { return json::parse(document).get<NamingPresetLibrary>(); }

Bytes NamingPresetLibrary::encoded() const {
    const std::string text = Json(*this).dump();
    return Bytes(text.begin(), text.end());
}

void NamingPresetLibrary::write(DefaultsStore& store) const {
    // Encoded before the store is touched, so a failure here leaves it as it was.
    const Bytes document = encoded();
    if (const std::optional<Bytes> stored = store.data(defaultsKey)) {
        bool readable = true;
        try {
            // Run only to see whether it throws; the result is discarded. Exceptions other than
            // DecodingError leave write() before anything is stored.
            decode(*stored);
        } catch (const DecodingError&) {
            readable = false;
        }
        // An existing value of either kind, data or text, blocks the copy, so the earliest rescued
        // library is not overwritten by a later one.
        if (!readable && !store.data(unreadableCopyKey) && !store.text(unreadableCopyKey))
            store.setData(unreadableCopyKey, *stored);
    }
    store.setData(defaultsKey, document);
}

void NamingPresetLibrary::add(std::string_view name, const UCSNaming& fields, bool includesFXName, bool asDefault) {
    const std::string trimmed = text::trimmed(name);
    if (trimmed.empty()) throw QuenvaleError(presetNameMissingMessage);
    // Both refusals come before the first change, which is what leaves the library intact when
    // add() throws.
    for (const NamingPreset& preset : presets)
        if (text::localizedCaseInsensitiveEqual(preset.name, trimmed)) throw QuenvaleError(presetNameTakenMessage);
    NamingPreset preset{makeUUID(), trimmed, fields, includesFXName};
    // Upholds the rule that a preset without a sound name carries an empty one, whatever the
    // caller passed.
    if (!includesFXName) preset.fields.fxName.clear();
    presets.push_back(std::move(preset));
    if (asDefault) defaultID = presets.back().id;
}

void NamingPresetLibrary::remove(const NamingPreset& preset) {
    // Copied because `preset` may refer to an element of `presets`, which erase_if moves or
    // destroys while the predicate still needs the id.
    const std::string id = preset.id;
    std::erase_if(presets, [&](const NamingPreset& p) { return p.id == id; });
    if (defaultID == id) defaultID.reset();
}

void to_json(Json& out, const NamingPreset& preset) {
    out = Json::object();
    out["id"] = preset.id;
    out["name"] = preset.name;
    out["fields"] = preset.fields;
    out["includesFXName"] = preset.includesFXName;
}

void from_json(const Json& in, NamingPreset& preset) {
    json::object(in, "preset");
    preset.id = decodeUUID(json::require(in, "id"), "id");
    preset.name = json::requireString(in, "name");
    preset.fields = json::require(in, "fields").get<UCSNaming>();
    preset.includesFXName = json::requireBool(in, "includesFXName");
}

void to_json(Json& out, const NamingPresetLibrary& library) {
    out = Json::object();
    out["presets"] = library.presets;
    // The key is left out when there is no default, and from_json() accepts its absence.
    if (library.defaultID) out["defaultID"] = *library.defaultID;
}

void from_json(const Json& in, NamingPresetLibrary& library) {
    json::object(in, "preset library");
    // Decoded into a local library, so a bad preset halfway through leaves the caller's library
    // unchanged.
    NamingPresetLibrary decoded;
    for (const Json& preset : json::array(json::require(in, "presets"), "presets"))
        decoded.presets.push_back(preset.get<NamingPreset>());
    if (const Json* id = json::optional(in, "defaultID")) decoded.defaultID = decodeUUID(*id, "defaultID");
    library = std::move(decoded);
}

}  // namespace quenvale
