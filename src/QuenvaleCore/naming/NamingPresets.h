#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenvaleCore/naming/UCSNaming.h"
#include "QuenvaleCore/support/Bytes.h"
#include "QuenvaleCore/support/DefaultsStore.h"
#include "QuenvaleCore/support/Json.h"

namespace quenvale {

// A named, saved set of the seven naming fields.
struct NamingPreset {
    std::string id;  // UUID, upper-case text
    std::string name;
    UCSNaming fields;
    // Without it the preset carries no sound name (`fields.fxName` is empty) and applying it leaves
    // the target's sound name alone.
    bool includesFXName = false;

    // The naming a recording gets from this preset: all its fields, the sound name only when the
    // preset includes it.
    UCSNaming applying(const UCSNaming& target) const;

    bool operator==(const NamingPreset& other) const;
};

// The user's presets in the order they were added, and the one that fills new recordings' fields.
struct NamingPresetLibrary {
    std::vector<NamingPreset> presets;
    std::optional<std::string> defaultID;

    // The defaults key of the stored library (the bytes of a UTF-8 JSON document).
    static constexpr const char* defaultsKey = "Quenvale.NamingPresets.v1";
    // Where a stored library that cannot be read is kept before a new library replaces it.
    static constexpr const char* unreadableCopyKey = "Quenvale.NamingPresets.v1.unreadable";

    // The first preset whose id is `defaultID`.
    std::optional<NamingPreset> defaultPreset() const;

    // The stored library, or an empty one when nothing is stored. A stored value that does not decode
    // throws DecodingError and leaves the store untouched.
    static NamingPresetLibrary load(const DefaultsStore& store);
    static NamingPresetLibrary decode(ByteView document);
    Bytes encoded() const;

    // Stores the library, replacing the stored one. Stored bytes that no longer decode are first
    // copied to `unreadableCopyKey` (unless a copy is already there), so that the user's old presets
    // survive to be recovered. A failed write of the store throws; nothing is then replaced.
    void write(DefaultsStore& store) const;

    // Appends a preset with a new id under the trimmed name. Throws QuenvaleError "请输入预设名称。"
    // for a blank name and "已有同名预设，请换一个名称。" when a preset's name equals it ignoring case
    // (current locale); nothing changes then.
    void add(std::string_view name, const UCSNaming& fields, bool includesFXName, bool asDefault);

    // Removes every preset with the preset's id, and the default when it was that one.
    void remove(const NamingPreset& preset);

    bool operator==(const NamingPresetLibrary&) const = default;
};

void to_json(Json& out, const NamingPreset& preset);
void from_json(const Json& in, NamingPreset& preset);
void to_json(Json& out, const NamingPresetLibrary& library);
void from_json(const Json& in, NamingPresetLibrary& library);

inline constexpr const char* presetNameMissingMessage = "请输入预设名称。";
inline constexpr const char* presetNameTakenMessage = "已有同名预设，请换一个名称。";

}  // namespace quenvale
