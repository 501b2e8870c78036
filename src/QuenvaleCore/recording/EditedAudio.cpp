/*
 * Builds the sections of an edited timeline from a list of segments and converts positions between
 * that timeline and the source. Both AuditionPlan constructors hand their list to addSections,
 * which fills `sections` and returns the length kept in `frameCount`; the lookups are then binary
 * searches over the result. They depend on two orders: edited offsets ascend because addSections
 * accumulates them, while source frames ascend only if the given list does, since nothing here
 * sorts it. The rest lists, labels, encodes and decodes Monitor values, which share no state with
 * the plans.
 */
#include "QuenvaleCore/recording/EditedAudio.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <span>

namespace quenvale {

namespace {

// The sections of `segments` inside the source frames from ..< to, appended to `sections`; returns
// the edited timeline's length.
std::uint64_t addSections(std::vector<AuditionPlan::Section>& sections, std::span<const Segment> segments,
                          std::uint64_t from, std::uint64_t to) {
    std::uint64_t running = 0;
    for (const Segment& segment : segments) {
        if (!(from < segment.frames.upper && segment.frames.lower < to)) continue;
        const std::uint64_t lo = std::max(segment.frames.lower, from);
        std::uint64_t hi = std::min(segment.frames.upper, to);
        // An empty segment, or an empty from ..< to window inside a segment, passes the overlap
        // test above and is dropped here.
        if (lo >= hi) continue;
        // Lists the system builds never overlap, so their timeline fits; an arbitrary list that would
        // run past 2^64 - 1 edited frames ends there instead of wrapping the offsets.
        const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - running;
        if (room == 0) break;
        if (hi - lo > room) hi = lo + room;

        std::optional<ClipCrossfade> crossfade;
        const FrameRange piece{lo, hi};
        // A crossfade whose incoming range lies wholly outside the trimmed piece is dropped, so
        // that piece can merge like a plain one.
        if (segment.crossfade && segment.crossfade->incoming.overlaps(piece)) crossfade = segment.crossfade;

        // Merging needs both neighbours free of crossfades and touching in the source: 0..<100
        // then 100..<250 becomes one section 0..<250 that keeps the first segment's index.
        if (!sections.empty() && !sections.back().segment.crossfade && !crossfade &&
            sections.back().segment.frames.upper == lo) {
            Segment& last = sections.back().segment;
            last.frames.upper = hi;
            last.namingRange = last.frames;
        } else {
            sections.push_back(AuditionPlan::Section{Segment{segment.index, piece, crossfade, segment.namingRange}, running});
        }
        running += hi - lo;
    }
    return running;
}

}  // namespace

// `sections` is declared before `frameCount`, so it already exists when this initializer fills it;
// swapping the two members would break that.
AuditionPlan::AuditionPlan(const std::vector<Segment>& segments, std::uint64_t from, std::uint64_t to)
    : frameCount(addSections(sections, segments, from, to)) {}

// An empty list differs from no list: it gives a plan without sections, while nullopt keeps the
// whole recording.
AuditionPlan::AuditionPlan(std::uint64_t sourceFrameCount, std::optional<std::span<const Segment>> edits) {
    const FrameRange whole{0, sourceFrameCount};
    const Segment all{0, whole, std::nullopt, whole};
    // A manual list can hold 100,000 segments: it is read where it is, never copied.
    frameCount = addSections(sections, edits ? *edits : std::span<const Segment>(&all, 1), 0, sourceFrameCount);
}

// With sections of 100 and 50 frames, offset 99 gives 0, 100 gives 1 and 150 gives 2.
std::int64_t AuditionPlan::sectionIndex(std::uint64_t at) const {
    const auto found = std::partition_point(sections.begin(), sections.end(), [at](const Section& s) {
        return s.offset + s.segment.frameCount() <= at;
    });
    return static_cast<std::int64_t>(found - sections.begin());
}

std::uint64_t AuditionPlan::sourceFrame(std::uint64_t at) const {
    if (sections.empty()) return 0;
    if (at >= frameCount) return sections.back().segment.frames.upper;
    const auto index = static_cast<std::size_t>(sectionIndex(at));
    if (index >= sections.size()) return sections.back().segment.frames.upper;
    const Section& s = sections[index];
    return s.segment.frames.lower + (at - s.offset);
}

// With source pieces 100..<200 and 500..<600, frame 300 lies in the gap and is raised to 500,
// giving offset 100; frame 550 gives 150, and 600 gives `frameCount`, 200.
std::uint64_t AuditionPlan::offset(std::uint64_t forSourceFrame) const {
    if (sections.empty()) return frameCount;
    const auto found = std::partition_point(sections.begin(), sections.end(), [forSourceFrame](const Section& s) {
        return s.segment.frames.upper <= forSourceFrame;
    });
    if (found == sections.end()) return frameCount;
    const std::uint64_t lower = found->segment.frames.lower;
    return found->offset + (std::max(forSourceFrame, lower) - lower);
}

std::vector<Monitor> Monitor::options(std::int64_t channels) {
    std::vector<Monitor> out;
    if (channels <= 0) return out;
    if (channels >= 3) out.push_back(all());
    // An odd last channel gets no pair: five channels give all, 0-1, 2-3, then the five singles.
    for (std::int64_t k = 0; k + 1 < channels; k += 2) out.push_back(pair(k, k + 1));
    for (std::int64_t k = 0; k < channels; ++k) out.push_back(pair(k, k));
    return out;
}

namespace {

// A channel number counted from 1; computed unsigned so that the largest stored number cannot overflow.
std::string shownChannel(std::int64_t channel) {
    char buffer[24];
    std::to_chars_result result;
    // Negative numbers can arrive from decodeMonitor; adding 1 to them as signed cannot overflow,
    // and -1 shows as "0".
    if (channel >= 0) result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(channel) + 1);
    else result = std::to_chars(buffer, buffer + sizeof buffer, channel + 1);
    return std::string(buffer, result.ptr);
}

}  // namespace

std::string Monitor::label() const {
    if (isAll()) return "全部声道";
    if (left_ == right_) return "声道 " + shownChannel(left_);
    return "声道 " + shownChannel(left_) + "\u2013" + shownChannel(right_);
}

Json encodeMonitor(const Monitor& monitor) {
    Json out = Json::object();
    if (monitor.isAll()) {
        out["all"] = Json::object();
    } else {
        Json payload = Json::object();
        payload["_0"] = monitor.left();
        payload["_1"] = monitor.right();
        out["pair"] = std::move(payload);
    }
    return out;
}

Monitor decodeMonitor(const Json& in) {
    json::object(in, "monitor");
    const bool hasPair = in.contains("pair"), hasAll = in.contains("all");
    // The two flags are equal when neither key or both are present.
    if (hasPair == hasAll) throw DecodingError(monitorKeysDescription);
    if (hasAll) {
        json::object(*in.find("all"), "all");
        return Monitor::all();
    }
    const Json& payload = *in.find("pair");
    return Monitor::pair(json::requireInteger<std::int64_t>(payload, "_0"),
                         json::requireInteger<std::int64_t>(payload, "_1"));
}

}  // namespace quenvale
