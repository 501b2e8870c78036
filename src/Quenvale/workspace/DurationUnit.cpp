/*
 * Converts the duration unit to and from its stored text, with rawValue() as the one source of the
 * spelling for both directions.
 */
#include "Quenvale/workspace/DurationUnit.h"

#include <string>

#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

std::string_view rawValue(DurationUnit unit) { return unit == DurationUnit::minutes ? "分钟" : "秒"; }

template <>
std::optional<DurationUnit> fromRaw<DurationUnit>(std::string_view text) {
    for (DurationUnit unit : allDurationUnits) {
        if (rawValue(unit) == text) return unit;
    }
    return std::nullopt;
}

void to_json(Json& out, DurationUnit unit) { out = std::string(rawValue(unit)); }

void from_json(const Json& in, DurationUnit& unit) {
    const std::string text = json::string(in, "unit");
    auto parsed = fromRaw<DurationUnit>(text);
    if (!parsed) throw DecodingError("unknown duration unit " + text);
    // Reached only with a known text, so a failed read leaves the caller's unit as it was.
    unit = *parsed;
}

}  // namespace quenvale
