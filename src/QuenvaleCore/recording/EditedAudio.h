#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "QuenvaleCore/recording/Segmentation.h"
#include "QuenvaleCore/support/Bytes.h"
#include "QuenvaleCore/support/FrameRange.h"
#include "QuenvaleCore/support/Json.h"

namespace quenvale {

// The map between the edited timeline (the kept audio only, starting at 0) and source frames.
// Large plans travel between tasks as std::shared_ptr<const AuditionPlan>, never by copy.
struct AuditionPlan {
    // A kept piece of source audio: `segment.frames` are its source frames, `offset` its start on
    // the edited timeline.
    struct Section {
        Segment segment;
        std::uint64_t offset = 0;

        bool operator==(const Section&) const = default;
    };

    std::vector<Section> sections;
    std::uint64_t frameCount = 0;  // the edited timeline's length: the sum of the sections' frames

    AuditionPlan() = default;
    // The parts of `segments` inside the source frames from ..< to. Contiguous pieces without a
    // crossfade merge into one section; a piece with a crossfade always starts its own.
    AuditionPlan(const std::vector<Segment>& segments, std::uint64_t from, std::uint64_t to);
    // The plan of a recording of `sourceFrameCount` frames for its manual list, read where it is, or
    // for one segment over the whole recording when there is none.
    AuditionPlan(std::uint64_t sourceFrameCount, std::optional<std::span<const Segment>> edits);

    // The position of the section containing edited offset `at`: the section count at or after the
    // end, 0 when there are no sections.
    std::int64_t sectionIndex(std::uint64_t at) const;
    // The source frame shown at edited offset `at`; at or after the end, where the kept audio ends.
    std::uint64_t sourceFrame(std::uint64_t at) const;
    // The edited offset of a source frame; a frame in a removed gap maps to the start of the next
    // kept section, one after the last section to frameCount.
    std::uint64_t offset(std::uint64_t forSourceFrame) const;

    // Calls visit(section, sourceFrames) for the pieces that make up the edited offsets `offsets`,
    // section after section from the one containing its start. False when the sections end (or do
    // not follow each other) before the offsets are covered.
    template <class Visit>
    bool forEachPiece(FrameRange offsets, Visit&& visit) const {
        std::uint64_t at = offsets.lower;
        auto index = static_cast<std::size_t>(sectionIndex(at));
        while (at < offsets.upper) {
            if (index >= sections.size()) return false;
            const Section& s = sections[index++];
            std::uint64_t first;
            if (at < s.offset || addOverflows(s.segment.frames.lower, at - s.offset, first)) return false;
            if (first >= s.segment.frames.upper) continue;
            const std::uint64_t count = std::min(s.segment.frames.upper - first, offsets.upper - at);
            visit(s, FrameRange{first, first + count});
            at += count;
        }
        return true;
    }

    bool operator==(const AuditionPlan&) const = default;
};

// How a recording of any channel count is heard on two ears: a pair of channels (possibly the same
// one twice) or all channels folded to stereo.
class Monitor {
public:
    enum class Case { pair, all };

    static Monitor pair(std::int64_t left, std::int64_t right) { return Monitor(Case::pair, left, right); }
    static Monitor all() { return Monitor(Case::all, 0, 0); }

    Case kind() const { return case_; }
    bool isAll() const { return case_ == Case::all; }
    // The channels of a pair, counted from 0; both 0 for `all`.
    std::int64_t left() const { return left_; }
    std::int64_t right() const { return right_; }

    const Monitor& id() const { return *this; }

    // The monitors offered for a recording of `channels` channels, in offering order: `all` from
    // three channels on, then the adjacent pairs, then every single channel.
    static std::vector<Monitor> options(std::int64_t channels);
    // "全部声道", "声道 3" or "声道 1–2" (channels counted from 1).
    std::string label() const;

    bool operator==(const Monitor&) const = default;

private:
    Monitor(Case c, std::int64_t left, std::int64_t right) : case_(c), left_(left), right_(right) {}

    Case case_;
    std::int64_t left_;
    std::int64_t right_;
};

// The description of the decoding error for a stored monitor without exactly one case key.
inline constexpr const char* monitorKeysDescription = "Invalid number of keys found, expected one.";

// {"pair":{"_0":left,"_1":right}} or {"all":{}}. Decoding counts only the two case keys and checks
// no channel numbers (a stored monitor is checked against its recording when it is used).
Json encodeMonitor(const Monitor& monitor);
Monitor decodeMonitor(const Json& in);

}  // namespace quenvale

// A monitor has no default value, so it reaches nlohmann through its own serializer.
template <>
struct nlohmann::adl_serializer<quenvale::Monitor> {
    static void to_json(quenvale::Json& out, const quenvale::Monitor& monitor) { out = quenvale::encodeMonitor(monitor); }
    static quenvale::Monitor from_json(const quenvale::Json& in) { return quenvale::decodeMonitor(in); }
};

template <>
struct std::hash<quenvale::Monitor> {
    std::size_t operator()(const quenvale::Monitor& m) const noexcept {
        if (m.isAll()) return 0x2545F491;
        return std::hash<std::int64_t>{}(m.left()) * 31 + std::hash<std::int64_t>{}(m.right());
    }
};
