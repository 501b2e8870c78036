#include <fcntl.h>

#include <algorithm>

#include "QuenvaleCore/recording/PeakFolder.h"
#include "QuenvaleCore/recording/WavePCM.h"
#include "QuenvaleCore/support/Cancellation.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {

constexpr std::uint64_t maxWindowFrames = 4096;
constexpr std::uint64_t maxWindowBytes = 262144;
// Windows lie far apart, so the kernel's own read-ahead never covers the next one; asking for a
// few ahead keeps that many reads in flight while the current window is folded.
constexpr std::uint64_t prefetchWindows = 8;

// Bins of the edited timeline lie back to back, the first F mod B one frame longer; each is read
// only through the window in its middle.
struct BinLayout {
    std::uint64_t base;       // F div B
    std::uint64_t longer;     // F mod B
    std::uint64_t maxWindow;  // frames

    FrameRange window(std::uint64_t k) const {
        const std::uint64_t start = k * base + std::min(k, longer);
        const std::uint64_t length = base + (k < longer ? 1 : 0);
        const std::uint64_t w = std::min(length, maxWindow);
        const std::uint64_t first = start + (length - w) / 2;
        return FrameRange{first, first + w};
    }
};

void prefetch(const WaveFile& wave, const AuditionPlan& plan, FrameRange window, const ReadHandle& handle) {
    const auto p = static_cast<std::uint64_t>(wave.format.bytesPerFrame);
    plan.forEachPiece(window, [&](const AuditionPlan::Section&, FrameRange frames) {
        if (frames.upper > wave.frameCount) return;  // the read itself will report it
        const std::uint64_t offset = wave.audio.offset + frames.lower * p;
        // Advice only: a refusal costs nothing but the head start.
        (void)::posix_fadvise(handle.fd(), static_cast<off_t>(offset), static_cast<off_t>(frames.count() * p),
                              POSIX_FADV_WILLNEED);
    });
}

}  // namespace

std::vector<std::vector<WavePeak>> WavePCM::overview(const WaveFile& wave, std::int64_t bins, std::int64_t channels,
                                                     std::optional<std::span<const Segment>> segments) {
    const AuditionPlan plan(wave.frameCount, segments);
    const std::uint64_t F = plan.frameCount;
    if (bins < 1 || channels < 1 || F == 0) return {};
    if (wave.format.bytesPerFrame <= 0) throw QuenvaleError(readRangeMessage);

    ReadHandle handle = wave.openSource();

    const auto shown = static_cast<std::size_t>(std::min(wave.format.channels, channels));
    const auto p = static_cast<std::uint64_t>(wave.format.bytesPerFrame);
    const std::uint64_t B = std::min(static_cast<std::uint64_t>(bins), F);
    const BinLayout layout{F / B, F % B, std::min(std::max<std::uint64_t>(1, maxWindowBytes / p), maxWindowFrames)};

    std::vector<std::vector<WavePeak>> peaks(shown);
    for (auto& list : peaks) list.reserve(static_cast<std::size_t>(B));
    Bytes buffer(static_cast<std::size_t>(layout.maxWindow * p));
    Bytes outgoing;
    PeakFolder folder(wave.format, shown);

    for (std::uint64_t k = 0; k < std::min(prefetchWindows, B); ++k) prefetch(wave, plan, layout.window(k), handle);
    for (std::uint64_t k = 0; k < B; ++k) {
        checkCancellation();
        if (k + prefetchWindows < B) prefetch(wave, plan, layout.window(k + prefetchWindows), handle);

        const FrameRange window = layout.window(k);
        if (window.upper > F) throw QuenvaleError(editedRangeMessage);
        folder.reset();
        const bool covered = plan.forEachPiece(window, [&](const AuditionPlan::Section& section, FrameRange frames) {
            checkCancellation();
            const std::span<std::uint8_t> piece(buffer.data(), renderedSize(wave, frames));
            renderedFramesInto(wave, frames, section.segment.crossfade, handle, piece, outgoing);
            folder.fold(piece);
        });
        if (!covered) throw QuenvaleError(editedRangeMessage);
        for (std::size_t c = 0; c < shown; ++c) peaks[c].push_back(folder.peak(c));
    }

    wave.checkSource(handle);
    return peaks;
}

}  // namespace quenvale
