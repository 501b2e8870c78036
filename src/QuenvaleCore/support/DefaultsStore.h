#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "QuenvaleCore/support/Bytes.h"

namespace quenvale {

// The user's small settings that live outside any workspace file (the theme, the naming presets),
// under string keys. The program implements it on its settings file, tests in memory.
class DefaultsStore {
public:
    virtual ~DefaultsStore() = default;

    // The value stored under `key` as bytes or as text; none when the key has no value of that kind.
    // Read-only fallback values the store offers are included.
    virtual std::optional<Bytes> data(std::string_view key) const = 0;
    virtual std::optional<std::string> text(std::string_view key) const = 0;

    // Replace the value under `key`. A value that cannot be stored throws (std::system_error or
    // QuenvaleError); it is never reported as stored.
    virtual void setData(std::string_view key, ByteView value) = 0;
    virtual void setText(std::string_view key, std::string_view value) = 0;
};

}  // namespace quenvale
