#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "QuenvaleCore/recording/WaveFile.h"
#include "QuenvaleCore/support/FrameRange.h"
#include "QuenvaleCore/support/Json.h"
#include "QuenvaleCore/support/RawValue.h"

namespace quenvale {

// A crossfade into the head of a segment: over `incoming` the earlier audio, continuing from
// `outgoingStart`, fades out under the segment's own audio.
struct ClipCrossfade {
    FrameRange incoming;
    std::uint64_t outgoingStart = 0;

    bool operator==(const ClipCrossfade&) const = default;
};

// One output piece of a recording, identified within its list by its first frame.
struct Segment {
    std::int64_t index = 0;
    FrameRange frames;
    std::optional<ClipCrossfade> crossfade;
    FrameRange namingRange;  // the key of the segment's custom output name

    std::uint64_t frameCount() const { return frames.count(); }
    std::uint64_t id() const { return frames.lower; }

    // A segment built from parts: the crossfade survives only while its incoming range overlaps
    // `frames`, and is then kept unchanged (never clipped).
    static Segment built(std::int64_t index, FrameRange frames, std::optional<ClipCrossfade> crossfade,
                         FrameRange namingRange) {
        if (crossfade && !crossfade->incoming.overlaps(frames)) crossfade.reset();
        return Segment{index, frames, crossfade, namingRange};
    }

    bool operator==(const Segment&) const = default;
};

// A segment list that is never changed once made: an edit makes a new list, so that the edit model,
// its undo history, the workspace model and the views can all hold the same one, and a holder tells
// a changed list from the one it has by its address alone.
using SegmentList = std::shared_ptr<const std::vector<Segment>>;

// How a recording is delivered: cut into segments, or whole under a new name.
enum class RecordingMode { split, renameOnly };

std::string_view rawValue(RecordingMode mode);
template <>
std::optional<RecordingMode> fromRaw<RecordingMode>(std::string_view text);

// The automatic segment list of a recording for a mode; `split` needs both numbers.
std::vector<Segment> segments(RecordingMode mode, const WaveFile& wave, std::optional<double> targetSeconds,
                              std::optional<double> mergeTailBelowSeconds);

namespace SegmentPlanner {
// Pieces of `targetSeconds` with a remainder shorter than `mergeTailBelowSeconds` merged into the last.
std::vector<Segment> plan(std::uint64_t frameCount, std::uint32_t sampleRate, double targetSeconds,
                          double mergeTailBelowSeconds);
}  // namespace SegmentPlanner

void to_json(Json& out, const ClipCrossfade& crossfade);
void from_json(const Json& in, ClipCrossfade& crossfade);
void to_json(Json& out, const Segment& segment);
void from_json(const Json& in, Segment& segment);
void to_json(Json& out, RecordingMode mode);
void from_json(const Json& in, RecordingMode& mode);

}  // namespace quenvale

template <>
struct std::hash<quenvale::ClipCrossfade> {
    std::size_t operator()(const quenvale::ClipCrossfade& c) const noexcept {
        return std::hash<quenvale::FrameRange>{}(c.incoming) * 31 + std::hash<std::uint64_t>{}(c.outgoingStart);
    }
};

template <>
struct std::hash<quenvale::Segment> {
    std::size_t operator()(const quenvale::Segment& s) const noexcept {
        std::size_t h = std::hash<std::int64_t>{}(s.index);
        h = h * 31 + std::hash<quenvale::FrameRange>{}(s.frames);
        h = h * 31 + (s.crossfade ? std::hash<quenvale::ClipCrossfade>{}(*s.crossfade) : 0x51ed27);
        return h * 31 + std::hash<quenvale::FrameRange>{}(s.namingRange);
    }
};
