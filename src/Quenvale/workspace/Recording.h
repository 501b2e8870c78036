#pragma once

#include <filesystem>

#include "QuenvaleCore/naming/SegmentNames.h"
#include "QuenvaleCore/naming/UCSFileName.h"
#include "QuenvaleCore/naming/UCSNaming.h"
#include "QuenvaleCore/recording/RecordingEdits.h"
#include "QuenvaleCore/recording/Segmentation.h"
#include "QuenvaleCore/recording/WaveFile.h"

namespace quenvale {

// One loaded recording of the workspace: the opened file and everything the user decided about it.
// Built with all six fields by the import and by the workspace reader; the workspace file keeps its
// own form of it, so it has neither equality nor a coding.
struct Recording {
    WaveFile wave;             // its `url` follows the file through an in-place rename
    UCSFileName existingName;  // the file's present name with the rename workflow's pending edits
    UCSNaming naming;          // the output files' seven naming fields
    RecordingMode mode = RecordingMode::split;
    SegmentNames segmentNames;  // custom output names by segment
    RecordingEdits edits;       // manual segment list, start override, undo history

    // A recording is identified by its file.
    const std::filesystem::path& id() const { return wave.url; }
};

}  // namespace quenvale
