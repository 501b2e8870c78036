/*
 * Keeps settings in one map whose values are either bytes or text. A read returns a copy, and
 * gives nothing when the key is absent or holds the other kind. Writes consult failingKeys first,
 * so a test can make a key fail and later let it succeed.
 */
#include "support/MemoryDefaultsStore.h"

#include <cerrno>
#include <system_error>

namespace quenvale::test {

std::optional<Bytes> MemoryDefaultsStore::data(std::string_view key) const {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    if (const Bytes* bytes = std::get_if<Bytes>(&it->second)) return *bytes;
    return std::nullopt;
}

std::optional<std::string> MemoryDefaultsStore::text(std::string_view key) const {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    if (const std::string* s = std::get_if<std::string>(&it->second)) return *s;
    return std::nullopt;
}

void MemoryDefaultsStore::setData(std::string_view key, ByteView value) {
    // Thrown before anything changes, so the old value and the write count stay as they were.
    if (failingKeys.contains(key)) throw std::system_error(EROFS, std::generic_category());
    values.insert_or_assign(std::string(key), Bytes(value.begin(), value.end()));
    ++writes;
}

void MemoryDefaultsStore::setText(std::string_view key, std::string_view value) {
    if (failingKeys.contains(key)) throw std::system_error(EROFS, std::generic_category());
    // This replaces a value of either kind: after text is set over bytes, data() finds nothing for
    // the key.
    values.insert_or_assign(std::string(key), std::string(value));
    ++writes;
}

}  // namespace quenvale::test
