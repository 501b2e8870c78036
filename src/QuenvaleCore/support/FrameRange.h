#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "QuenvaleCore/support/Json.h"

namespace quenvale {

// A half-open range lower ..< upper of sample frames, edited-timeline offsets or byte offsets.
struct FrameRange {
    std::uint64_t lower = 0;
    std::uint64_t upper = 0;

    constexpr std::uint64_t count() const { return upper - lower; }
    constexpr bool isEmpty() const { return lower == upper; }
    constexpr bool contains(std::uint64_t value) const { return lower <= value && value < upper; }
    // Both non-empty and sharing at least one element.
    constexpr bool overlaps(const FrameRange& other) const {
        return !isEmpty() && !other.isEmpty() && lower < other.upper && other.lower < upper;
    }
    // The part of this range inside `bounds`; empty (at the nearer bound) when they do not meet.
    constexpr FrameRange clamped(const FrameRange& bounds) const {
        std::uint64_t lo = std::clamp(lower, bounds.lower, bounds.upper);
        std::uint64_t hi = std::clamp(upper, bounds.lower, bounds.upper);
        return {lo, std::max(lo, hi)};
    }

    constexpr bool operator==(const FrameRange&) const = default;
};

// Stored as [lower, upper]. Reading takes an array of at least two unsigned integers (the first two)
// and refuses a lower bound above the upper one; writing always gives exactly two.
void to_json(Json& out, const FrameRange& range);
void from_json(const Json& in, FrameRange& range);

}  // namespace quenvale

template <>
struct std::hash<quenvale::FrameRange> {
    std::size_t operator()(const quenvale::FrameRange& r) const noexcept {
        std::size_t h = std::hash<std::uint64_t>{}(r.lower);
        return h ^ (std::hash<std::uint64_t>{}(r.upper) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
