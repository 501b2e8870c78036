#include "Quenvale/workspace/WorkspaceModel.h"

#include <algorithm>

#include "Quenvale/workspace/SegmentLookup.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

// Hearing a cut plays at most this much of each side.
constexpr std::uint64_t cutSideSeconds = 3;

}  // namespace

void WorkspaceModel::togglePlayback(const WaveFile& wave) {
    assertMainThread(platform_.queue);
    const Recording* recording = selectedFor(wave);
    if (!recording) return;
    if (player_.playing() || player_.loading()) {
        player_.stop();
        return;
    }
    const SegmentList shared = segmentsOrEmpty(*recording);
    const std::vector<Segment>& list = *shared;
    if (list.empty()) return;
    // A cursor at or past the end of the kept audio would play nothing: start again from the top.
    const std::uint64_t start = player_.frame() < list.back().frames.upper ? player_.frame() : 0;
    player_.play(wave, list, start, wave.frameCount, monitor_);
}

void WorkspaceModel::hearCut(std::uint64_t frame, const WaveFile& in) {
    assertMainThread(platform_.queue);
    const Recording* recording = selectedFor(in);
    if (!recording) return;
    const SegmentList shared = segmentsOrEmpty(*recording);
    const std::vector<Segment>& list = *shared;
    const Segment* later = segmentStartingFrom(list, frame);
    if (!later || later == &list.front()) return;
    const Segment& earlier = *(later - 1);

    const std::uint64_t side = cutSideSeconds * in.format.sampleRate;
    const std::uint64_t from = earlier.frames.upper - std::min(side, earlier.frameCount());
    const std::uint64_t to = later->frames.lower + std::min(side, later->frameCount());
    // Only the two segments: deleted audio between them is skipped and a crossfade into the later
    // one is heard mixed, as it will be written.
    player_.play(in, {earlier, *later}, from, to, monitor_);
}

void WorkspaceModel::changeMonitor(const Monitor& monitor, const WaveFile& in) {
    assertMainThread(platform_.queue);
    const Recording* recording = selectedFor(in);
    if (!recording) return;
    changes_.assign(monitor_, monitor, Property::monitor);
    if (!player_.playing() && !player_.loading()) return;
    SegmentList list;
    try {
        list = segments(*recording);
    } catch (const QuenvaleError&) {
        return;  // the running audition goes on as it is
    }
    player_.play(in, *list, player_.frame(), player_.endFrame(), monitor_);
}

void WorkspaceModel::seek(std::uint64_t to, const WaveFile& in, const std::vector<Segment>& segments) {
    assertMainThread(platform_.queue);
    // A field being edited gives up its focus, so that its edit ends before the cursor moves.
    platform_.windows.endTextEditing();
    const std::uint64_t target = std::min(to, in.frameCount);
    const Segment* current = segmentContaining(segments, target);
    if (!current) current = segmentEndingAt(segments, target);
    setCurrentSegment(current);

    if ((player_.playing() || player_.loading()) && to < in.frameCount) {
        const std::uint64_t end = target < player_.endFrame() ? player_.endFrame() : in.frameCount;
        player_.play(in, segments, target, end, monitor_);
    } else {
        player_.stop(target);
    }
}

const Recording* WorkspaceModel::selectedFor(const WaveFile& wave) const {
    const Recording* recording = selected();
    if (!recording || !sameFile(recording->id(), wave.url) || !(recording->wave.fingerprint == wave.fingerprint)) {
        return nullptr;
    }
    return recording;
}

}  // namespace quenvale
