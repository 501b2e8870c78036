// Saving and reopening a workspace of 1,000 recordings with 100,000 segments in all, against the
// least any implementation must do with the same document: the JSON library's own dump and parse
// of it, and opening the same recordings. Each side is timed in the same process, median of rounds.
//
// The save replaces the file atomically and durably (two fsyncs); the reference writes nothing.
// So the save is also timed on a file system whose fsyncs do nothing, which leaves the cost of the
// work itself, and a plain write and read of the dumped text is timed for comparison.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Quenvale/workspace/FieldWorkspace.h"
#include "Quenvale/workspace/WorkspaceDocument.h"
#include "Quenvale/workspace/WorkspaceModel.h"
#include "support/BenchSupport.h"
#include "support/FaultyFileSystem.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"
#include "support/platform/FakePlatform.h"
#include "support/platform/WorkspaceModelAccess.h"

using namespace quenvale;
using test::BenchClock;
using test::median;
using test::secondsSince;

namespace {

constexpr int recordingCount = 1000;
constexpr int segmentsEach = 100;
constexpr int rounds = 9;

// Everything is written, nothing is made durable: the save's own work without the disk's wait.
class NoSyncFileSystem : public test::FaultyFileSystem {
public:
    void sync(int) override {}
    void syncFolder(const std::filesystem::path&) override {}
};

}  // namespace

int main() {
    test::TempDir dir;
    test::FakePlatform fake;
    WorkspaceModel model(fake.defaults, fake.platform());
    test::WorkspaceModelAccess::append(model, test::fieldRecordings(dir, recordingCount, segmentsEach));
    test::WorkspaceModelAccess::setSelectedID(model, model.recordings().front().id());
    fake.queue.drain();
    const std::filesystem::path file = dir / "工作台.quenvale";

    std::size_t sink = 0;
    NoSyncFileSystem noSync;
    test::FakePlatform other;
    WorkspaceModel reopened(other.defaults, other.platform());
    other.windows.mainWindow = false;
    WorkspaceDocument(model).write(file);
    const Bytes bytes = test::readFile(file);
    const Json document = Json::parse(bytes.begin(), bytes.end());
    std::vector<std::filesystem::path> paths;
    for (const Recording& r : model.recordings()) paths.push_back(r.id());
    const std::filesystem::path plain = dir / "plain.json";

    // Every round times each step once, so that the machine's moods fall on both sides alike.
    std::vector<double> save, saveWithoutSync, read, reopen, dump, parse, open, plainFile, ratio, ratioWithoutSync;
    for (int round = 0; round < rounds; ++round) {
        auto start = BenchClock::now();
        WorkspaceDocument(model).write(file);
        save.push_back(secondsSince(start));
        start = BenchClock::now();
        WorkspaceDocument(model).write(file, noSync);
        saveWithoutSync.push_back(secondsSince(start));
        start = BenchClock::now();
        sink += WorkspaceDocument::read(file).recordings.size();
        read.push_back(secondsSince(start));
        // Reopening through the model: the read in the background, then the one-step apply.
        start = BenchClock::now();
        reopened.openWorkspace(file);
        other.queue.drain();
        other.tasks.run(other.tasks.unfinished().back());  // the read, not an earlier overview
        other.queue.drain();
        reopen.push_back(secondsSince(start));

        // The reference: the same document as the JSON library holds it, dumped and parsed, and
        // the recordings opened.
        start = BenchClock::now();
        const std::string dumped = document.dump(2);
        dump.push_back(secondsSince(start));
        start = BenchClock::now();
        sink += Json::parse(dumped).size();
        parse.push_back(secondsSince(start));
        start = BenchClock::now();
        for (const auto& path : paths) sink += WaveFile::open(path).frameCount;
        open.push_back(secondsSince(start));
        start = BenchClock::now();
        test::writeFile(plain, ByteView(reinterpret_cast<const std::uint8_t*>(dumped.data()), dumped.size()));
        sink += test::readFile(plain).size();
        plainFile.push_back(secondsSince(start));

        const double reference = dump.back() + parse.back() + open.back();
        ratio.push_back((save.back() + reopen.back()) / reference);
        ratioWithoutSync.push_back((saveWithoutSync.back() + reopen.back()) / reference);
    }
    if (reopened.recordings().size() != recordingCount || reopened.alert())
        std::printf("the reopened workspace differs: %s\n", reopened.alert().value_or("").c_str());
    std::size_t segments = 0;
    for (const Recording& r : reopened.recordings()) segments += r.edits.manualSegments()->size();

    std::printf("workspace of %d recordings, %zu segments, %.1f MB of JSON; medians of %d rounds\n", recordingCount,
                segments, bytes.size() / 1e6, rounds);
    std::printf("  save (atomic, 2 fsyncs)         %8.2f ms\n", median(save) * 1e3);
    std::printf("  save without fsync              %8.2f ms\n", median(saveWithoutSync) * 1e3);
    std::printf("  read (checks, 1,000 opens)      %8.2f ms\n", median(read) * 1e3);
    std::printf("  reopen through the model        %8.2f ms\n", median(reopen) * 1e3);
    std::printf("  reference: dump                 %8.2f ms\n", median(dump) * 1e3);
    std::printf("  reference: parse                %8.2f ms\n", median(parse) * 1e3);
    std::printf("  reference: 1,000 opens          %8.2f ms\n", median(open) * 1e3);
    std::printf("  plain write + read of the dump  %8.2f ms\n", median(plainFile) * 1e3);
    std::printf("  ratio save + reopen / dump + parse + open   %6.2f (rounds %.2f to %.2f)\n", median(ratio),
                *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()));
    std::printf("  the same with fsync left out                %6.2f\n", median(ratioWithoutSync));
    if (sink == 0) std::printf("(sink)\n");
    return 0;
}
