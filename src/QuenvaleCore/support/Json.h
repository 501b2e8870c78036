#pragma once

#include <concepts>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "QuenvaleCore/support/Bytes.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

// Default objects keep their keys sorted by byte, the order every stored form is written in.
using Json = nlohmann::json;

// Strict decoding over nlohmann-json, which on its own truncates 1.5 to 1 and wraps -1 into an
// unsigned field. Every failure is a DecodingError; keys a reader does not know are ignored.
namespace json {

// Parses UTF-8 JSON text; a syntax error is a DecodingError.
Json parse(std::string_view text);
Json parse(ByteView data);

// The object's value under `key`; missing key or a non-object: DecodingError.
const Json& require(const Json& object, std::string_view key);
// The value under `key`, or null when the key is missing or holds null.
const Json* optional(const Json& object, std::string_view key);

// An integer JSON number (no fraction, no exponent form) within T's range.
template <std::integral T>
T integer(const Json& value, std::string_view what = "value") {
    static_assert(!std::same_as<T, bool>, "use boolean()");
    if (value.is_number_unsigned()) {
        auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
            throw DecodingError(std::string(what) + ": integer out of range");
        return static_cast<T>(v);
    }
    if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            if (v < 0) throw DecodingError(std::string(what) + ": negative value for an unsigned field");
            if (static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                throw DecodingError(std::string(what) + ": integer out of range");
        } else {
            if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                v > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
                throw DecodingError(std::string(what) + ": integer out of range");
        }
        return static_cast<T>(v);
    }
    throw DecodingError(std::string(what) + ": expected an integer");
}

template <std::integral T>
T requireInteger(const Json& object, std::string_view key) {
    return integer<T>(require(object, key), key);
}

std::string string(const Json& value, std::string_view what = "value");
std::string requireString(const Json& object, std::string_view key);
bool boolean(const Json& value, std::string_view what = "value");
bool requireBool(const Json& object, std::string_view key);
double number(const Json& value, std::string_view what = "value");
const Json& array(const Json& value, std::string_view what = "value");
const Json& object(const Json& value, std::string_view what = "value");

}  // namespace json
}  // namespace quenvale
