#pragma once

#include <map>
#include <set>
#include <string>
#include <variant>

#include "QuenvaleCore/support/DefaultsStore.h"

namespace quenvale::test {

// A defaults store in memory. Keys in `failingKeys` refuse writes the way a full or read-only
// settings file would, so tests can see that a failed write is reported.
class MemoryDefaultsStore : public DefaultsStore {
public:
    std::optional<Bytes> data(std::string_view key) const override;
    std::optional<std::string> text(std::string_view key) const override;
    void setData(std::string_view key, ByteView value) override;
    void setText(std::string_view key, std::string_view value) override;

    bool contains(std::string_view key) const { return values.find(key) != values.end(); }

    std::map<std::string, std::variant<Bytes, std::string>, std::less<>> values;
    std::set<std::string, std::less<>> failingKeys;
    int writes = 0;  // successful writes, of any key
};

}  // namespace quenvale::test
