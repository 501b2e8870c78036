#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "QuenvaleCore/support/Json.h"
#include "QuenvaleCore/support/RawValue.h"

namespace quenvale {

// The unit the segment length is typed in. The raw value is both its stored form and the label of
// the unit picker.
enum class DurationUnit { minutes, seconds };

inline constexpr std::array<DurationUnit, 2> allDurationUnits{DurationUnit::minutes, DurationUnit::seconds};

// "分钟" or "秒".
std::string_view rawValue(DurationUnit unit);
template <>
std::optional<DurationUnit> fromRaw<DurationUnit>(std::string_view text);

// A single raw-value text; any other text is a decoding error.
void to_json(Json& out, DurationUnit unit);
void from_json(const Json& in, DurationUnit& unit);

}  // namespace quenvale
