#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "QuenvaleCore/support/Json.h"
#include "QuenvaleCore/support/RawValue.h"

namespace quenvale {

// The interface theme. The raw value is its stored form, in the settings and in workspace files.
enum class Ink { live, feishu, wechat };

// Every theme, in the order the theme picker offers them.
inline constexpr std::array<Ink, 3> allInks{Ink::live, Ink::feishu, Ink::wechat};

// The theme a missing or unknown stored value falls back to.
inline constexpr Ink defaultInk = Ink::live;

std::string_view rawValue(Ink ink);
template <>
std::optional<Ink> fromRaw<Ink>(std::string_view text);

// A single raw-value text; any other text is a decoding error.
void to_json(Json& out, Ink ink);
void from_json(const Json& in, Ink& ink);

}  // namespace quenvale
