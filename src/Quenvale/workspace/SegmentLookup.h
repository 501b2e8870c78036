#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "QuenvaleCore/recording/Segmentation.h"

namespace quenvale {

// Lookups in a segment list as the system makes them (automatic plans, manual lists, restored
// lists): in source order, every segment non-empty and none overlapping the next. Both bounds then
// rise strictly along the list, so a bisection finds what a walk in list order would, and an edit
// of a 100,000-segment list does not scan it to find the playhead.

// The segment whose frames hold `frame` (lower <= frame < upper); where one segment ends and the
// next begins, the later one.
inline const Segment* segmentContaining(const std::vector<Segment>& list, std::uint64_t frame) {
    auto it = std::partition_point(list.begin(), list.end(), [&](const Segment& s) { return s.frames.upper <= frame; });
    return it != list.end() && it->frames.lower <= frame ? &*it : nullptr;
}

// The first segment that ends after `frame`.
inline const Segment* segmentEndingAfter(const std::vector<Segment>& list, std::uint64_t frame) {
    auto it = std::partition_point(list.begin(), list.end(), [&](const Segment& s) { return s.frames.upper <= frame; });
    return it != list.end() ? &*it : nullptr;
}

// The segment that ends exactly at `frame`.
inline const Segment* segmentEndingAt(const std::vector<Segment>& list, std::uint64_t frame) {
    auto it = std::partition_point(list.begin(), list.end(), [&](const Segment& s) { return s.frames.upper < frame; });
    return it != list.end() && it->frames.upper == frame ? &*it : nullptr;
}

// The first segment that starts at or after `frame`.
inline const Segment* segmentStartingFrom(const std::vector<Segment>& list, std::uint64_t frame) {
    auto it = std::partition_point(list.begin(), list.end(), [&](const Segment& s) { return s.frames.lower < frame; });
    return it != list.end() ? &*it : nullptr;
}

}  // namespace quenvale
