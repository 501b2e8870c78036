// Importing 1,000 recordings in one batch through the workspace model (the main-thread call, the
// background read and the merge, over the platform fakes) against opening the same files with the
// core reader alone, in the same process; and the longest single job the import gives the main
// thread, for that batch and for a second batch of 1,000 into the workspace it filled. The headers
// are in the page cache for both sides (the window's benchmark imports cold files too). Medians
// and ranges over 7 rounds.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Quenvale/workspace/WorkspaceModel.h"
#include "support/BenchSupport.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"
#include "support/platform/FakePlatform.h"
#include "support/platform/WorkspaceModelAccess.h"

using namespace quenvale;
using test::BenchClock;
using test::secondsSince;

namespace {

constexpr int count = 1000;
constexpr int rounds = test::minimumRounds;

// A field recording's shape: fmt, bext, some minutes of audio (a hole), markers after it.
std::vector<std::filesystem::path> writeRecordings(const test::TempDir& dir, const std::string& prefix) {
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < count; ++i) {
        test::Chunk data;
        data.id = "data";
        data.sparseSize = 6ULL * (20'000'000 + static_cast<std::uint64_t>(i));
        test::WavBuilder b;
        b.fmt(test::pcmFormat(2, 48000, 24)).chunk("bext", test::bextPayload(48000ull * i)).chunk(data);
        b.chunk("cue ", Bytes(28, 0)).chunk("LIST", Bytes(40, 0));
        paths.push_back(dir / (prefix + std::to_string(1000 + i) + ".WAV"));
        b.write(paths.back());
    }
    return paths;
}

struct ModelRun {
    double seconds = 0;      // main-thread call, background read and merge, as one thread does them
    double longestJob = 0;   // the longest main-thread job of it
};

// One batch through the model: the call a drop makes, the read, then every main-queue job (the
// merge and the deliveries to a subscribed view) one at a time.
ModelRun importThrough(WorkspaceModel& model, test::FakePlatform& fake, const std::vector<std::filesystem::path>& paths) {
    ModelRun run;
    const std::size_t earlier = fake.tasks.jobs().size();  // the overview of the selection stays unrun
    const auto start = BenchClock::now();
    model.importItems(paths);
    run.longestJob = secondsSince(start);
    if (fake.tasks.jobs().size() != earlier + 1) std::printf("expected one batch\n");
    fake.tasks.run(earlier);
    while (fake.queue.size() > 0) {
        const auto jobStart = BenchClock::now();
        fake.queue.runOne();
        run.longestJob = std::max(run.longestJob, secondsSince(jobStart));
    }
    run.seconds = secondsSince(start);
    return run;
}

}  // namespace

int main() {
    test::TempDir dir;
    const std::vector<std::filesystem::path> first = writeRecordings(dir, "ZOOM");
    const std::vector<std::filesystem::path> second = writeRecordings(dir, "TAKE");

    std::uint64_t sink = 0;
    const auto readAlone = [&] {
        const auto start = BenchClock::now();
        for (const auto& p : first) sink += WaveFile::open(p).frameCount;
        return secondsSince(start);
    };
    readAlone();  // the page cache holds every header from here on

    std::vector<double> reader, model, ratios, longestFirst, longestSecond;
    for (int r = 0; r < rounds; ++r) {
        const double alone = readAlone();
        test::FakePlatform fake;
        WorkspaceModel workspace(fake.defaults, fake.platform());
        test::ModelDeliveries view(workspace);  // a view that hears every change
        const ModelRun once = importThrough(workspace, fake, first);
        if (workspace.recordings().size() != count) std::printf("imported %zu recordings\n", workspace.recordings().size());
        const ModelRun more = importThrough(workspace, fake, second);
        if (workspace.recordings().size() != 2 * count) std::printf("imported %zu in all\n", workspace.recordings().size());
        sink += view.seen.size();
        reader.push_back(alone);
        model.push_back(once.seconds);
        ratios.push_back(once.seconds / alone);
        longestFirst.push_back(once.longestJob);
        longestSecond.push_back(more.longestJob);
    }

    using test::spreadText;
    std::printf("import of %d sparse recordings (fmt, bext, a hole of about 120 MB, cue, LIST), medians (ranges) of %d rounds\n",
                count, rounds);
    std::printf("  core reader alone            %s ms\n", spreadText(reader, 1e3, 2).c_str());
    std::printf("  through the model            %s ms\n", spreadText(model, 1e3, 2).c_str());
    std::printf("  ratio                        %s (target 1.3)\n", spreadText(ratios, 1, 2).c_str());
    std::printf("  longest main-thread job      %s ms (goal under 16)\n", spreadText(longestFirst, 1e3, 2).c_str());
    std::printf("  same, second batch of %d into %d: %s ms\n", count, count, spreadText(longestSecond, 1e3, 2).c_str());
    if (sink == 0) std::printf("(sink)\n");
    return 0;
}
