/*
 * Passes file lists on to the workspace model and turns raw command-line arguments into absolute
 * paths.
 */
#include "Quenvale/app/QuenvaleFileOpener.h"


namespace quenvale {

QuenvaleFileOpener::QuenvaleFileOpener(StandardDefaults& defaults, const Platform& platform) : model_(defaults, platform) {}

void QuenvaleFileOpener::open(const std::vector<std::filesystem::path>& files) { model_.importItems(files); }

std::vector<std::filesystem::path> filesFromArguments(const std::vector<std::string>& arguments,
                                                      const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    files.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        // Joined to the folder, an empty argument would name the folder itself.
        if (argument.empty()) continue;
        const std::filesystem::path path(argument);
        // Purely textual: "../b.wav" against "/home/u" gives "/home/b.wav", without resolving
        // symlinks or checking existence.
        files.push_back((path.is_absolute() ? path : folder / path).lexically_normal());
    }
    return files;
}

}  // namespace quenvale
