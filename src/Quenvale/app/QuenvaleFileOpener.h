#pragma once

#include <filesystem>
#include <vector>

#include "Quenvale/workspace/WorkspaceModel.h"

namespace quenvale {

// Owns the process's one workspace model, made at launch before any window from the standard
// settings store, and receives the files the desktop asks the program to open: the command line's,
// and those a second launch hands over.
class QuenvaleFileOpener {
public:
    QuenvaleFileOpener(StandardDefaults& defaults, const Platform& platform);

    WorkspaceModel& model() { return model_; }

    // The whole list, unfiltered and in order, to the model's import: it tells workspace files,
    // cover pictures and recordings apart, and refuses while a workspace opens or a rename runs.
    void open(const std::vector<std::filesystem::path>& files);

private:
    WorkspaceModel model_;
};

// Command-line arguments as files: each made absolute against `folder` and lexically normalised.
std::vector<std::filesystem::path> filesFromArguments(const std::vector<std::string>& arguments,
                                                      const std::filesystem::path& folder);

}  // namespace quenvale
