#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Quenvale/workspace/Recording.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"
#include "support/platform/WorkspaceModelAccess.h"

namespace quenvale::test {

// A large piece of work as the workspace benchmarks save it: `count` field recordings written into
// `dir` (48 kHz stereo 24-bit, bext, the audio a hole on disk), each cut by hand into `segmentsEach`
// one-minute takes, every fifth cut crossfaded, a custom name on every tenth segment, a start
// override on every third recording and a pending file-name edit on every other one.
inline std::vector<Recording> fieldRecordings(const TempDir& dir, int count, int segmentsEach) {
    constexpr std::uint32_t rate = 48000;
    constexpr std::uint64_t minute = 60ull * rate;
    std::vector<Recording> recordings;
    for (int i = 0; i < count; ++i) {
        Chunk data;
        data.id = "data";
        data.sparseSize = 6 * static_cast<std::uint64_t>(segmentsEach) * minute;
        WavBuilder builder;
        builder.fmt(pcmFormat(2, rate, 24)).chunk("bext", bextPayload(1000ull * i)).chunk(data);
        const auto path = dir / ("AMBForst_Birds Dawn_JD_Park take " + std::to_string(i) + ".wav");
        builder.write(path);
        Recording r = importedRecording(WaveFile::open(path));

        std::vector<Segment> list;
        for (int k = 0; k < segmentsEach; ++k) {
            const std::uint64_t lower = k * minute;
            Segment s{k, FrameRange{lower, lower + minute}, std::nullopt, FrameRange{lower, lower + minute}};
            if (k > 0 && k % 5 == 0) {
                list.back().frames.upper -= 480;
                s.crossfade = ClipCrossfade{FrameRange{lower, lower + 480}, lower - 480};
            }
            list.push_back(s);
        }
        std::optional<std::uint64_t> start;
        if (i % 3 == 0) start = 3600ull * rate + static_cast<std::uint64_t>(i);
        r.edits = RecordingEdits(list, start, r.wave);
        for (int k = 0; k < segmentsEach; k += 10) r.segmentNames.set("鸟鸣 第 " + std::to_string(k) + " 段", list[k], path);
        r.naming = UCSNaming{"AMBForst", "Birds Dawn", "JD", "Park", "", "", "Take " + std::to_string(i)};
        if (i % 2 == 0) r.existingName.set(UCSFileField::fxName, "Birds Morning");
        recordings.push_back(std::move(r));
    }
    return recordings;
}

}  // namespace quenvale::test
