#pragma once

#include <optional>
#include <string_view>

namespace quenvale {

// Enumerations with text raw values: `rawValue(e)` gives the stored text, `fromRaw<E>(text)` the
// case whose raw value is exactly `text`, or none. Each enumeration specialises `fromRaw`.
template <class E>
std::optional<E> fromRaw(std::string_view text);

}  // namespace quenvale
