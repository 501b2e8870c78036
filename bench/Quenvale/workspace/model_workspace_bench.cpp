// Saving and reopening a workspace of 1,000 recordings with 100,000 segments in all, each step against
// the JSON library alone on the same document, in the same process, medians and ranges of 9 rounds:
//   encode   the document built from the model and written as text in memory, against the
//            library's dump of the same document;
//   save     the same into a new file that replaces the old one, once on a file system whose fsyncs
//            do nothing (the work itself) against the library's dump and a plain write of its bytes,
//            and once as the program saves (atomic and durable: two fsyncs), beside it;
//   decode   the text parsed and the document checked and decoded, against the library's parse;
//   read     the file read and decoded, every recording opened and checked against the disk,
//            against the library's parse; opening the 1,000 recordings alone is printed beside it,
//            as the part of the read that is not JSON;
//   reopen   the read in the background and the model's one-step apply, against the read alone.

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

    const std::string text(bytes.begin(), bytes.end());

    // Every round times each step once, so that the machine's moods fall on both sides alike.
    std::vector<double> encode, dump, save, saveWithoutSync, plainWrite, decode, parse, read, open, reopen;
    const auto timed = [](std::vector<double>& into, const auto& step) {
        const auto start = BenchClock::now();
        step();
        into.push_back(secondsSince(start));
    };
    for (int round = 0; round < rounds; ++round) {
        timed(encode, [&] { sink += WorkspaceDocument(model).encoded().size(); });
        std::string dumped;
        timed(dump, [&] { dumped = document.dump(2); });
        timed(save, [&] { WorkspaceDocument(model).write(file); });
        timed(saveWithoutSync, [&] { WorkspaceDocument(model).write(file, noSync); });
        timed(plainWrite, [&] {
            const std::string again = document.dump(2);
            test::writeFile(plain, ByteView(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()));
        });
        timed(decode, [&] { sink += WorkspaceDocument::decoded(Json::parse(text)).recordings.size(); });
        timed(parse, [&] { sink += Json::parse(text).size(); });
        timed(read, [&] { sink += WorkspaceDocument::read(file).recordings.size(); });
        timed(open, [&] {
            for (const auto& path : paths) sink += WaveFile::open(path).frameCount;
        });
        // Reopening through the model: the read in the background, then the one-step apply.
        timed(reopen, [&] {
            reopened.openWorkspace(file);
            other.queue.drain();
            other.tasks.run(other.tasks.unfinished().back());  // the read, not an earlier overview
            other.queue.drain();
        });
        sink += dumped.size();
    }
    if (reopened.recordings().size() != recordingCount || reopened.alert())
        std::printf("the reopened workspace differs: %s\n", reopened.alert().value_or("").c_str());
    std::size_t segments = 0;
    for (const Recording& r : reopened.recordings()) segments += r.edits.manualSegments()->size();

    const auto compare = [](const test::Measured& subject, const test::Measured& reference, const char* ratio) {
        test::printComparison(subject, reference, ratio, 1e3, 2, "ms");
    };
    std::printf("workspace of %d recordings, %zu segments, %.1f MB of JSON (the library's dump: %.1f MB); medians (ranges) of %d rounds\n",
                recordingCount, segments, bytes.size() / 1e6, document.dump(2).size() / 1e6, rounds);
    compare({"encode", encode}, {"JSON library: dump", dump}, "ratio encode / dump");
    compare({"save without fsync", saveWithoutSync}, {"JSON library: dump + plain write", plainWrite},
            "ratio save without fsync / dump + write");
    test::printRounds("save (atomic, 2 fsyncs)", save, 1e3, 2, "ms");
    test::printRounds("ratio save / save without fsync", test::ratios(save, saveWithoutSync), 1, 2);
    compare({"decode (parse, checks)", decode}, {"JSON library: parse", parse}, "ratio decode / parse");
    test::printRounds("read (file, checks, 1,000 opens)", read, 1e3, 2, "ms");
    test::printRounds("ratio read / parse", test::ratios(read, parse), 1, 2);
    test::printRounds("  of it not JSON: 1,000 WaveFile::open", open, 1e3, 2, "ms");
    compare({"reopen through the model", reopen}, {"read alone", read}, "ratio reopen / read");
    if (sink == 0) std::printf("(sink)\n");
    return 0;
}
