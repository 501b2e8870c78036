#pragma once

// Scaffolding until the model's remaining operations are merged: no-ops with their signatures.
#include <filesystem>
#include <optional>
#include <vector>

#include "Quenvale/workspace/WorkspaceModel.h"

namespace quenvale::pending {

inline void chooseFileRenamer(WorkspaceModel&, bool) {}
inline void chooseRecordings(WorkspaceModel&) {}
inline void importItems(WorkspaceModel&, std::vector<std::filesystem::path>) {}
inline void applyFileNames(WorkspaceModel&) {}
inline bool noPendingRenames(const WorkspaceModel&) { return true; }
inline void undoFileNames(WorkspaceModel&) {}

}  // namespace quenvale::pending
