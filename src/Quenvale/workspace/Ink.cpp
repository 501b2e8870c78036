/*
 * Converts the theme to and from its stored text; fromRaw() searches allInks, so a theme missing
 * there could be written but not read back.
 */
#include "Quenvale/workspace/Ink.h"

#include <string>

#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

std::string_view rawValue(Ink ink) {
    switch (ink) {
        case Ink::live: return "live";
        case Ink::feishu: return "feishu";
        case Ink::wechat: return "wechat";
    }
    // Reached only by a value that is none of the enumerators.
    return "live";
}

template <>
std::optional<Ink> fromRaw<Ink>(std::string_view text) {
    for (Ink ink : allInks) {
        if (rawValue(ink) == text) return ink;
    }
    return std::nullopt;
}

void to_json(Json& out, Ink ink) { out = std::string(rawValue(ink)); }

void from_json(const Json& in, Ink& ink) {
    const std::string text = json::string(in, "appearance");
    auto parsed = fromRaw<Ink>(text);
    if (!parsed) throw DecodingError("unknown theme " + text);
    ink = *parsed;
}

}  // namespace quenvale
