/*
 * Shortens paths under a home folder by comparing components of the lexically normalised forms, so
 * the disk is not read and symbolic links stay unresolved.
 */
#include "Quenvale/look/PathText.h"

#include <algorithm>
#include <vector>

#include <QDir>
#include <QFile>

namespace quenvale {

std::string abbreviatedPath(const std::filesystem::path& path, const std::filesystem::path& home) {
    const std::filesystem::path base = home.lexically_normal();
    const std::filesystem::path full = path.lexically_normal();
    // A trailing separator makes an empty last component: "/home/anna/" is the folder "/home/anna".
    auto components = [](const std::filesystem::path& p) {
        std::vector<std::filesystem::path> out(p.begin(), p.end());
        if (!out.empty() && out.back().empty()) out.pop_back();
        return out;
    };
    const auto homeParts = components(base);
    const auto parts = components(full);
    // "/" has a single component and is refused as a home. The length check also keeps std::equal
    // within parts. Paths left whole return as given, not normalised.
    if (!base.is_absolute() || homeParts.size() < 2 || parts.size() < homeParts.size()) return path.string();
    if (!std::equal(homeParts.begin(), homeParts.end(), parts.begin())) return path.string();
    std::string out = "~";
    // With home "/home/anna", "/home/anna/x/../Takes" gives "~/Takes", and the home itself gives
    // "~".
    for (auto it = parts.begin() + std::ptrdiff_t(homeParts.size()); it != parts.end(); ++it) {
        out += '/';
        out += it->string();
    }
    return out;
}

std::string abbreviatedPath(const std::filesystem::path& path) {
    return abbreviatedPath(path, std::filesystem::path(QFile::encodeName(QDir::homePath()).toStdString()));
}

}  // namespace quenvale
