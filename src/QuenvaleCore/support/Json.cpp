/*
 * Puts a kind check in front of the JSON library's getters and reports a mismatch as a
 * DecodingError that names the label it was given. The require functions chain these steps:
 * requireString() looks the key up through require(), which first insists on an object, and passes
 * the value to string() with the key as its label.
 */
#include "QuenvaleCore/support/Json.h"

namespace quenvale::json {

Json parse(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        throw DecodingError(e.what());
    }
}

Json parse(ByteView data) {
    try {
        return Json::parse(data.begin(), data.end());
    } catch (const nlohmann::json::exception& e) {
        throw DecodingError(e.what());
    }
}

const Json& object(const Json& value, std::string_view what) {
    if (!value.is_object()) throw DecodingError(std::string(what) + ": expected an object");
    return value;
}

const Json& array(const Json& value, std::string_view what) {
    if (!value.is_array()) throw DecodingError(std::string(what) + ": expected an array");
    return value;
}

const Json& require(const Json& value, std::string_view key) {
    // The key serves as the label, so a non-object is reported under the member sought, not the
    // container.
    object(value, key);
    auto it = value.find(key);
    if (it == value.end()) throw DecodingError("missing key " + std::string(key));
    // The reference points into `value`, which must outlive it. A member holding null is returned
    // as it is, unlike in optional().
    return *it;
}

const Json* optional(const Json& value, std::string_view key) {
    object(value, key);
    auto it = value.find(key);
    if (it == value.end() || it->is_null()) return nullptr;
    return &*it;
}

std::string string(const Json& value, std::string_view what) {
    if (!value.is_string()) throw DecodingError(std::string(what) + ": expected a string");
    return value.get<std::string>();
}

std::string requireString(const Json& value, std::string_view key) { return string(require(value, key), key); }

bool boolean(const Json& value, std::string_view what) {
    if (!value.is_boolean()) throw DecodingError(std::string(what) + ": expected a boolean");
    return value.get<bool>();
}

bool requireBool(const Json& value, std::string_view key) { return boolean(require(value, key), key); }

double number(const Json& value, std::string_view what) {
    // Integers pass too, but above 2^53 a double can lose low digits: 9007199254740993 comes back
    // as 9007199254740992.
    if (!value.is_number()) throw DecodingError(std::string(what) + ": expected a number");
    return value.get<double>();
}

}  // namespace quenvale::json
