#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Quenvale/workspace/WorkspaceModel.h"
#include "QuenvaleCore/recording/WavePCM.h"
#include "support/Recordings.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"
#include "support/platform/FakePlatform.h"
#include "support/platform/WorkspaceModelAccess.h"

namespace quenvale {

// Readable failure output for the tables of the editing and audition tests.
static inline void PrintTo(const FrameRange& r, std::ostream* out) { *out << "[" << r.lower << "," << r.upper << ")"; }
static inline void PrintTo(const Segment& s, std::ostream* out) {
    *out << "{" << s.index << " [" << s.frames.lower << "," << s.frames.upper << ")";
    if (s.crossfade) {
        *out << " fade [" << s.crossfade->incoming.lower << "," << s.crossfade->incoming.upper << ") from "
             << s.crossfade->outgoingStart;
    }
    *out << " name [" << s.namingRange.lower << "," << s.namingRange.upper << ")}";
}

}  // namespace quenvale

namespace quenvale::test {

using Deliveries = ModelDeliveries;
using Property = WorkspaceModel::Property;
using List = std::vector<Segment>;

inline Segment cut(std::int64_t index, std::uint64_t lower, std::uint64_t upper,
                   std::optional<ClipCrossfade> crossfade = std::nullopt,
                   std::optional<FrameRange> naming = std::nullopt) {
    return Segment{index, FrameRange{lower, upper}, crossfade, naming.value_or(FrameRange{lower, upper})};
}

// The automatic plan of `count` one-second segments at 1 kHz.
inline std::vector<Segment> seconds(std::int64_t count) {
    std::vector<Segment> out;
    for (std::int64_t i = 0; i < count; ++i) {
        out.push_back(cut(i, static_cast<std::uint64_t>(i) * 1000, static_cast<std::uint64_t>(i + 1) * 1000));
    }
    return out;
}

// Stereo float audio at 1 kHz whose left sample of frame i is i / 2^20 and whose right sample is the
// negative: every buffer the fake output receives tells which source frames it holds, and on which
// ear each channel went.
inline WaveFile indexedRecording(const std::filesystem::path& path, std::uint64_t frames) {
    std::vector<float> samples;
    samples.reserve(frames * 2);
    for (std::uint64_t i = 0; i < frames; ++i) {
        samples.push_back(static_cast<float>(std::ldexp(static_cast<double>(i), -20)));
        samples.push_back(static_cast<float>(-std::ldexp(static_cast<double>(i), -20)));
    }
    WavBuilder().fmt(floatFormat(2, 1000, 32)).data(floatSamples(samples)).write(path);
    return WaveFile::open(path);
}

inline std::uint64_t frameOf(float sample) {
    return static_cast<std::uint64_t>(std::ldexp(std::fabs(static_cast<double>(sample)), 20));
}

// One selected recording of `frames` frames at 1 kHz, cut into one-second segments, its overview
// loaded.
struct EditingWorkspace {
    using Peaks = WorkspaceModel::WavePeaks;

    explicit EditingWorkspace(std::uint64_t frames = 5000) {
        model.setTargetUnit(DurationUnit::seconds);
        model.setTarget("1");
        model.setTail("0");
        wave = indexedRecording(dir / "take.wav", frames);
        WorkspaceModelAccess::append(model, {importedRecording(wave)});
        model.select(wave.url);
        fake.settle();
    }

    const Recording& recording() const { return model.recordings().front(); }
    std::vector<Segment> segments() const { return *model.segments(recording()); }
    std::optional<std::vector<Segment>> manual() const { return manualList(recording().edits); }
    PreviewPlayer& player() { return model.player(); }

    // Gives the recording a manual list, as a workspace file would.
    void setManual(const std::vector<Segment>& list) {
        WorkspaceModelAccess::updateRecording(model, wave.url, [&](Recording& r) {
            r.edits = RecordingEdits(list, std::nullopt, wave);
        });
        fake.queue.drain();
    }
    // The overview of the recording over `list` (the whole file without one).
    Peaks overview(const std::optional<std::vector<Segment>>& list = std::nullopt) const {
        return WavePCM::overview(wave, WorkspaceModel::overviewBins, WorkspaceModel::overviewChannels, list);
    }
    std::size_t loadsStarted() const {
        std::size_t n = 0;
        for (const auto& job : fake.tasks.jobs()) n += job.pool == TaskPool::general ? 1 : 0;
        return n;
    }

    // Renders until the audition that is loading has started its sound.
    void startSound() {
        while (player().loading() && fake.tasks.runNext(TaskPool::audition)) fake.queue.drain();
    }
    // Buffers scheduled so far: what was heard before the next audition is what comes after.
    std::size_t mark() const { return fake.output() ? fake.output()->history.size() : 0; }
    // Plays the running audition to its end; the source frames of the buffers scheduled since
    // `since`, read from the ear `ear` (0 left, 1 right), as runs of consecutive frames.
    std::vector<FrameRange> heard(std::size_t since, int ear = 0) {
        for (;;) {
            if (fake.tasks.runNext(TaskPool::audition)) {
                fake.queue.drain();
            } else if (fake.output() && fake.output()->finishNext()) {
                fake.queue.drain();
            } else {
                break;
            }
        }
        std::vector<FrameRange> runs;
        if (!fake.output()) return runs;
        const auto& history = fake.output()->history;
        for (std::size_t b = since; b < history.size(); ++b) {
            const std::vector<float>& samples = history[b].samples;
            for (std::size_t i = static_cast<std::size_t>(ear); i < samples.size(); i += 2) {
                const std::uint64_t frame = frameOf(samples[i]);
                if (!runs.empty() && runs.back().upper == frame) {
                    ++runs.back().upper;
                } else {
                    runs.push_back(FrameRange{frame, frame + 1});
                }
            }
        }
        return runs;
    }

    TempDir dir;
    FakePlatform fake;
    WorkspaceModel model{fake.defaults, fake.platform()};
    WaveFile wave;
};

}  // namespace quenvale::test
