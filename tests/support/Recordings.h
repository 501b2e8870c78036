#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "QuenvaleCore/recording/RecordingEdits.h"
#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/support/Bytes.h"

namespace quenvale::test {

// Writes a plain RIFF recording of one format chunk and one data chunk at `path` and imports it.
WaveFile writeRecording(const std::filesystem::path& path, Bytes format, Bytes data);

// The file bytes of source frames [lower, upper) of an imported recording, read directly.
Bytes sourceBytes(const WaveFile& wave, std::uint64_t lower, std::uint64_t upper);

// A recording described without a file behind it (PCM at `bits`), for code that reads only its
// format and its length.
WaveFile describedRecording(const std::filesystem::path& url, std::uint16_t channels, std::uint32_t rate,
                            std::uint16_t bits, std::uint64_t frames);

// The manual list of `edits` as a value, to compare; none while the automatic plan applies.
std::optional<std::vector<Segment>> manualList(const RecordingEdits& edits);

// Gives the file a modification time it cannot have had at import, leaving its bytes alone.
void touchFile(const std::filesystem::path& path);

}  // namespace quenvale::test
