#pragma once

#include <filesystem>

#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/support/Bytes.h"

namespace quenvale::test {

// Writes a plain RIFF recording of one format chunk and one data chunk at `path` and imports it.
WaveFile writeRecording(const std::filesystem::path& path, Bytes format, Bytes data);

// The file bytes of source frames [lower, upper) of an imported recording, read directly.
Bytes sourceBytes(const WaveFile& wave, std::uint64_t lower, std::uint64_t upper);

// Gives the file a modification time it cannot have had at import, leaving its bytes alone.
void touchFile(const std::filesystem::path& path);

}  // namespace quenvale::test
