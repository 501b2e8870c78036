/*
 * Cuts a recording into segments, and converts segments, crossfades and the mode to and from JSON.
 * The mode decides between one segment spanning the whole recording and a planned split. The plan
 * turns seconds into whole frames first and then works on integers alone, so its pieces meet
 * without gap or overlap and the last one ends at the frame count.
 */
#include "QuenvaleCore/recording/Segmentation.h"

#include <cmath>

#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

constexpr const char* invalidPlanMessage = "请输入有效的分段时长和短尾阈值。";
constexpr std::uint64_t maximumPieces = 100'000;
// Exact as a double, unlike the largest 64-bit integer; a value at or above it must be rejected
// before the cast, which would be undefined.
constexpr double twoTo64 = 18446744073709551616.0;

}  // namespace

std::string_view rawValue(RecordingMode mode) { return mode == RecordingMode::split ? "split" : "renameOnly"; }

template <>
std::optional<RecordingMode> fromRaw<RecordingMode>(std::string_view text) {
    if (text == "split") return RecordingMode::split;
    if (text == "renameOnly") return RecordingMode::renameOnly;
    return std::nullopt;
}

std::vector<Segment> segments(RecordingMode mode, const WaveFile& wave, std::optional<double> targetSeconds,
                              std::optional<double> mergeTailBelowSeconds) {
    // An empty recording passes here with an empty range, while a split of it throws.
    if (mode == RecordingMode::renameOnly) {
        const FrameRange whole{0, wave.frameCount};
        return {Segment{0, whole, std::nullopt, whole}};
    }
    if (!targetSeconds || !mergeTailBelowSeconds) throw QuenvaleError("请输入分段时长和短尾秒数。");
    return SegmentPlanner::plan(wave.frameCount, wave.format.sampleRate, *targetSeconds, *mergeTailBelowSeconds);
}

std::vector<Segment> SegmentPlanner::plan(std::uint64_t frameCount, std::uint32_t sampleRate, double targetSeconds,
                                          double mergeTailBelowSeconds) {
    if (frameCount == 0) throw QuenvaleError(invalidPlanMessage);
    const double target = std::round(targetSeconds * static_cast<double>(sampleRate));
    // A target below one frame would make the divisor `T` zero.
    if (!std::isfinite(target) || target < 1 || target >= twoTo64) throw QuenvaleError(invalidPlanMessage);
    // Rounded up so that a fractional threshold stays strict: 2.5 frames becomes 3, so a tail of 2
    // is merged and one of 3 is kept.
    double tail = std::ceil(mergeTailBelowSeconds * static_cast<double>(sampleRate));
    if (!std::isfinite(tail) || tail < 0 || tail >= twoTo64) throw QuenvaleError(invalidPlanMessage);
    // ceil of a value between -1 and 0 is -0.0, which compares equal to 0 and counts as no tail.
    const auto T = static_cast<std::uint64_t>(target);
    const auto L = static_cast<std::uint64_t>(tail == 0 ? 0.0 : tail);

    // With 250 frames and T = 100, q = 2 and r = 50: L = 50 gives three pieces, L = 51 gives two,
    // the last being 100 to 250. A recording shorter than T is one piece whatever the threshold.
    const std::uint64_t q = frameCount / T, r = frameCount % T;
    std::uint64_t n;
    if (frameCount < T) n = 1;
    else if (r == 0) n = q;
    else if (r >= L) n = q + 1;
    else n = q;
    if (n > maximumPieces) throw QuenvaleError("单条录音会产生超过 100,000 段。请增大分段时长。");

    std::vector<Segment> out;
    out.reserve(static_cast<std::size_t>(n));
    for (std::uint64_t i = 0; i < n; ++i) {
        // The last piece takes whatever remains, merged tail included; the earlier ends never pass
        // q * T, so they cannot overflow.
        const FrameRange frames{i * T, i + 1 == n ? frameCount : i * T + T};
        out.push_back(Segment{static_cast<std::int64_t>(i), frames, std::nullopt, frames});
    }
    return out;
}

void to_json(Json& out, const ClipCrossfade& crossfade) {
    out = Json::object();
    out["incoming"] = crossfade.incoming;
    out["outgoingStart"] = crossfade.outgoingStart;
}

void from_json(const Json& in, ClipCrossfade& crossfade) {
    crossfade.incoming = json::require(in, "incoming").get<FrameRange>();
    crossfade.outgoingStart = json::requireInteger<std::uint64_t>(in, "outgoingStart");
}

void to_json(Json& out, const Segment& segment) {
    out = Json::object();
    out["index"] = segment.index;
    out["frames"] = segment.frames;
    if (segment.crossfade) out["crossfade"] = *segment.crossfade;
    out["namingRange"] = segment.namingRange;
}

// Decodes only; the RecordingEdits constructor checks order and bounds against the recording.
void from_json(const Json& in, Segment& segment) {
    segment.index = json::requireInteger<std::int64_t>(in, "index");
    segment.frames = json::require(in, "frames").get<FrameRange>();
    const Json* crossfade = json::optional(in, "crossfade");
    segment.crossfade = crossfade ? std::optional(crossfade->get<ClipCrossfade>()) : std::nullopt;
    segment.namingRange = json::require(in, "namingRange").get<FrameRange>();
}

void to_json(Json& out, RecordingMode mode) { out = std::string(rawValue(mode)); }

void from_json(const Json& in, RecordingMode& mode) {
    const std::string text = json::string(in, "mode");
    auto parsed = fromRaw<RecordingMode>(text);
    // Thrown before the assignment, so `mode` keeps its value on unknown text.
    if (!parsed) throw DecodingError("unknown recording mode " + text);
    mode = *parsed;
}

}  // namespace quenvale
