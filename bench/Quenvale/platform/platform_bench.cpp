// The Qt platform layer under audition load, each figure against a reference run in the same process:
//   1. main-queue latency, from post() on another thread to the job running on the main thread, at
//      the median and the 99th percentile, and the main loop's stalls meanwhile as the latency probe
//      of the window's benchmarks sees them (time-weighted 99th percentile, longest): with idle
//      pools (the reference), while the audition pool renders chunk after chunk as the player does,
//      and while every general thread is busy as well; each 99th percentile is given as a ratio to
//      the reference's;
//   2. the render of one chunk as a share of the chunk's own duration, for 48 kHz 24-bit stereo and
//      8-channel 24-bit 192 kHz recordings (noise, so that nothing is cheap).
// Each figure is measured in 7 rounds, the three loads of a round one after the other; printed as
// medians and ranges over the rounds.
// Usage: platform_bench [folder for the temporary recordings]; by default the system's temporary folder.

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "Quenvale/platform/qt/QtBackgroundTasks.h"
#include "Quenvale/platform/qt/QtMainQueue.h"
#include "Quenvale/workspace/PreviewPlayer.h"
#include "QuenvaleCore/recording/WavePCM.h"
#include "support/BenchSupport.h"
#include "support/WavBuilder.h"
#include "support/ui/LatencyProbe.h"

using namespace quenvale;
using test::BenchClock;
using test::LatencyProbe;
using test::percentile;

namespace {

constexpr int latencySamples = 1500;

WaveFile noiseRecording(const std::filesystem::path& path, std::uint16_t channels, std::uint32_t rate, double seconds) {
    const auto frames = static_cast<std::uint64_t>(seconds * rate);
    Bytes audio(frames * channels * 3);
    test::Noise noise;
    for (auto& b : audio) b = noise.next();
    test::WavBuilder().fmt(test::pcmFormat(channels, rate, 24)).data(std::move(audio)).write(path);
    return WaveFile::open(path);
}

// Renders chunk after chunk of `wave` on the audition pool, each result handed to the main thread,
// which starts the next: two renders in flight, as many as the pool has threads.
class RenderLoad {
public:
    RenderLoad(BackgroundTasks& tasks, MainQueue& queue, const WaveFile& wave)
        : tasks_(tasks), queue_(queue), wave_(std::make_shared<const WaveFile>(wave)),
          plan_(std::make_shared<const AuditionPlan>(wave.frameCount, std::nullopt)),
          chunk_(PreviewPlayer::chunkLength(wave.format.sampleRate)) {}

    void start() {
        running_ = true;
        next();
        next();
    }
    void stop() { running_ = false; }
    std::uint64_t rendered() const { return rendered_; }

private:
    void next() {
        if (!running_) return;
        const std::uint64_t chunks = plan_->frameCount / chunk_;
        const std::uint64_t c = cursor_++ % chunks;
        startTask<std::size_t>(
            tasks_, queue_, TaskPool::audition,
            [wave = wave_, plan = plan_, c, n = chunk_] {
                return WavePCM::stereoPreview(*wave, *plan, {c * n, (c + 1) * n}, Monitor::pair(0, 1)).size();
            },
            [this](TaskResult<std::size_t>) {
                ++rendered_;
                next();
            });
    }

    BackgroundTasks& tasks_;
    MainQueue& queue_;
    std::shared_ptr<const WaveFile> wave_;
    std::shared_ptr<const AuditionPlan> plan_;
    std::uint64_t chunk_;
    std::uint64_t cursor_ = 0;
    std::uint64_t rendered_ = 0;
    bool running_ = false;
};

// Keeps every general thread busy with renders until stopped.
class GeneralLoad {
public:
    GeneralLoad(QtBackgroundTasks& tasks, const WaveFile& wave) : tasks_(tasks), wave_(wave) {}
    ~GeneralLoad() { stop(); }

    void start() {
        stop_ = false;
        for (int i = 0; i < tasks_.pool(TaskPool::general).maxThreadCount(); ++i) {
            tasks_.submit(TaskPool::general, {}, BackgroundJob{[this] {
                                                              const AuditionPlan plan(wave_.frameCount, std::nullopt);
                                                              for (std::uint64_t c = 0; !stop_; c = (c + 1) % 200) {
                                                                  (void)WavePCM::stereoPreview(wave_, plan, {c * 12000, (c + 1) * 12000},
                                                                                               Monitor::all());
                                                              }
                                                          },
                                                          [](std::exception_ptr) {}});
        }
    }
    void stop() {
        stop_ = true;
        tasks_.pool(TaskPool::general).waitForDone();
    }

private:
    QtBackgroundTasks& tasks_;
    const WaveFile& wave_;
    std::atomic<bool> stop_ = true;
};

struct Watched {
    std::vector<double> waited;  // seconds from each post to its job
    LatencyProbe::Figures loop;
};

// Posts a stamped job every millisecond from another thread and collects how long each waited,
// while the main loop runs under the latency probe.
Watched postLatencies(MainQueue& queue) {
    Watched out;
    out.waited.reserve(latencySamples);
    std::thread poster([&] {
        for (int i = 0; i < latencySamples; ++i) {
            const auto posted = BenchClock::now();
            queue.post([&out, posted] { out.waited.push_back(test::secondsSince(posted)); });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    LatencyProbe probe;
    if (!probe.runUntil([&] { return out.waited.size() == latencySamples; }, 60)) std::printf("  posted jobs did not all run\n");
    out.loop = probe.figures();
    poster.join();
    // Whatever a timed-out run left queued runs before the results it writes into go.
    QCoreApplication::sendPostedEvents();
    return out;
}

void latencyFigures(const WaveFile& stereo, const WaveFile& eight) {
    QtMainQueue queue;
    QtBackgroundTasks tasks;
    RenderLoad renders(tasks, queue, eight);
    GeneralLoad general(tasks, stereo);

    // Of each round: the posts' median and 99th percentile, the loop's 99th percentile and longest stall.
    std::vector<double> idle[4], rendering[4], both[4];
    const auto keep = [](std::vector<double>* into, const Watched& watched) {
        into[0].push_back(percentile(watched.waited, 0.5));
        into[1].push_back(percentile(watched.waited, 0.99));
        into[2].push_back(watched.loop.percentile99);
        into[3].push_back(watched.loop.longest);
    };
    for (int round = 0; round < test::minimumRounds; ++round) {
        keep(idle, postLatencies(queue));
        renders.start();
        keep(rendering, postLatencies(queue));
        general.start();
        keep(both, postLatencies(queue));
        renders.stop();
        general.stop();
        tasks.pool(TaskPool::audition).waitForDone();
    }

    using test::spreadText;
    const auto line = [&](const char* what, const std::vector<double>* w) {
        std::printf("main queue, %-34s median %s us, 99th percentile %s us (ratio %s)\n", what, spreadText(w[0], 1e6, 1).c_str(),
                    spreadText(w[1], 1e6, 1).c_str(), spreadText(test::ratios(w[1], idle[1]), 1, 2).c_str());
        std::printf("  %-44s loop stalls: p99 %s us (ratio %s), longest %s us\n", "", spreadText(w[2], 1e6, 1).c_str(),
                    spreadText(test::ratios(w[2], idle[2]), 1, 2).c_str(), spreadText(w[3], 1e6, 1).c_str());
    };
    std::printf("medians (ranges) of %d rounds\n", test::minimumRounds);
    line("idle pools (reference)", idle);
    line("audition pool rendering", rendering);
    line("audition and general pools busy", both);
    std::printf("  (%llu chunk renders of 8 ch 192 kHz during the loaded runs)\n",
                static_cast<unsigned long long>(renders.rendered()));
}

void renderShareFigures(const char* what, const WaveFile& wave) {
    const AuditionPlan plan(wave.frameCount, std::nullopt);
    const std::uint64_t chunk = PreviewPlayer::chunkLength(wave.format.sampleRate);
    const double duration = static_cast<double>(chunk) / wave.format.sampleRate;
    std::vector<double> rounds;  // each the median over up to 40 chunks
    for (int round = 0; round < test::minimumRounds; ++round) {
        std::vector<double> times;
        for (std::uint64_t c = 0; (c + 1) * chunk <= wave.frameCount && c < 40; ++c) {
            const auto start = BenchClock::now();
            (void)WavePCM::stereoPreview(wave, plan, {c * chunk, (c + 1) * chunk}, Monitor::pair(0, 1));
            times.push_back(test::secondsSince(start));
        }
        rounds.push_back(test::median(times));
    }
    std::printf("render of one %llu-frame chunk, %-26s %s us of its %3.0f ms: share %s\n",
                static_cast<unsigned long long>(chunk), what, test::spreadText(rounds, 1e6, 1).c_str(), 1e3 * duration,
                test::spreadText(rounds, 1 / duration, 5).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
    const std::filesystem::path folder = base / ("quenvale-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    QCoreApplication app(argc, argv);
    {
        const WaveFile stereo = noiseRecording(folder / "stereo-48k.wav", 2, 48000, 60);
        const WaveFile eight = noiseRecording(folder / "8ch-192k.wav", 8, 192000, 10);
        renderShareFigures("48 kHz 24-bit stereo", stereo);
        renderShareFigures("192 kHz 24-bit 8 channels", eight);
        latencyFigures(stereo, eight);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
