/*
 * Turns a frame range into a JSON array and back; `range` is assigned only after both bounds pass,
 * so a failed read leaves it unchanged.
 */
#include "QuenvaleCore/support/FrameRange.h"

namespace quenvale {

void to_json(Json& out, const FrameRange& range) { out = Json::array({range.lower, range.upper}); }

void from_json(const Json& in, FrameRange& range) {
    json::array(in, "range");
    if (in.size() < 2) throw DecodingError("range: expected two bounds");
    const auto lower = json::integer<std::uint64_t>(in[0], "range lower bound");
    const auto upper = json::integer<std::uint64_t>(in[1], "range upper bound");
    // Equal bounds pass as an empty range; an inverted pair such as [5, 3] would make count()
    // wrap.
    if (lower > upper) throw DecodingError("range: lower bound above upper bound");
    range = FrameRange{lower, upper};
}

}  // namespace quenvale
