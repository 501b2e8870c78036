#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Quenvale/platform/Preferences.h"

class QSettings;
class QVariant;

namespace quenvale {

// The settings store of the program, on QSettings INI files in the program's folder of the XDG
// configuration folder ($XDG_CONFIG_HOME, else ~/.config):
//
//   <config>/quenvale/<identifier>.conf   the store itself, read and written
//   <config>/quenvale/<suite>.conf        a fallback suite named <suite>, only ever read
//
// Data values are stored as QSettings byte arrays, texts as strings. A key the store holds (of
// either kind) is answered by the store alone; only a key it lacks is looked up in the suites, in
// the order they were added. Every write is synchronised to disk before it returns and throws when
// the file could not be written; the failed value is then not kept either.
class QtStandardDefaults : public StandardDefaults {
public:
    explicit QtStandardDefaults(std::string_view identifier);
    QtStandardDefaults(std::filesystem::path folder, std::string_view identifier);
    ~QtStandardDefaults() override;
    QtStandardDefaults(const QtStandardDefaults&) = delete;
    QtStandardDefaults& operator=(const QtStandardDefaults&) = delete;

    // <config>/quenvale, from the environment as it is now.
    static std::filesystem::path configurationFolder();

    const std::filesystem::path& file() const { return file_; }

    std::optional<Bytes> data(std::string_view key) const override;
    std::optional<std::string> text(std::string_view key) const override;
    void setData(std::string_view key, ByteView value) override;
    void setText(std::string_view key, std::string_view value) override;
    void addSuite(std::string_view name) override;

private:
    // The value under `key` in the store, else in the first suite that has the key.
    std::optional<QVariant> lookup(std::string_view key) const;
    void write(std::string_view key, const QVariant& value);

    std::filesystem::path folder_;
    std::filesystem::path file_;
    std::unique_ptr<QSettings> own_;
    std::vector<std::unique_ptr<QSettings>> suites_;
};

}  // namespace quenvale
