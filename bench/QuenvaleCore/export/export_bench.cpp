// The export of a batch through the driver, against the floor of what any program must do to leave
// the same bytes in as many durable files, in one process. Two recordings: 30 minutes of 48 kHz
// 24-bit stereo with bext, iXML and cue markers (518 MB), cut into 6 segments of 5 minutes and into
// 600 of 3 seconds; and a generated 3 GB RF64 recording cut into 6 segments. Phases:
//   export N        the driver exporting N segments into an empty folder (written, made durable,
//                   published);
//   split + syncfs  the same bytes as the N files, from the source, read and written into N new
//                   files as `split` does, then one syncfs of the file system: what `split` then
//                   `sync` costs, the least that makes N files durable;
//   split + writeback + syncfs
//                   the same, each block's writeback started as soon as it is written (as the
//                   exporter does), so that the syncfs finds less to wait for: a stricter floor;
//   fsync each      the same N files copied as the exporter copies (copy_file_range, writeback
//                   started), each fsync'd through the exporter's own batch of fsyncs (up to 32 in
//                   flight): the exporter's writing and flushing without its planning and publishing;
//   cp + sync       the same bytes as one file through copy_file_range as `cp` does, fsync'd once:
//                   what `cp` then `sync` of the copy costs; and cp + writeback + sync, its
//                   writeback started as it is written.
// Every round runs every phase once, in an order rotated from round to round, and each phase starts
// from a quiet disk: its files are removed and the removal written out (sync) before the next phase,
// untimed, so that no phase pays for another's discards. The source stays in the page cache. The
// floor's syncfs also writes out whatever else on the machine dirtied the same file system meanwhile.
// Prints each round, then per phase and per ratio the median and the range over the rounds.
// Usage: export_bench [rounds [30min|rf64]]; 11 rounds and both recordings by default.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QuenvaleCore/export/FileSystem.h"
#include "QuenvaleCore/export/WaveExporter.h"
#include "support/BenchSupport.h"
#include "support/MarkerChunks.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

namespace {

namespace fs = std::filesystem;
using namespace quenvale;

constexpr std::uint32_t rate = 48000;
constexpr std::uint64_t bytesPerFrame = 6;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The recording's header from the builder, its audio filled with noise-like samples afterwards.
fs::path makeRecording(const fs::path& path, const char* container, std::uint64_t frames) {
    const std::string ixml =
        "<BWFXML><SPEED><TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE>"
        "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"
        "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>172800000</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO></SPEED></BWFXML>";
    std::vector<test::CuePoint> cues;
    for (std::uint32_t i = 0; i < 12; ++i) cues.push_back({i + 1, 0, static_cast<std::uint32_t>(i * 7000000 + 1000)});
    test::Chunk audio;
    audio.id = "data";
    audio.sparseSize = frames * bytesPerFrame;
    test::WavBuilder b(container);
    b.fmt(test::pcmFormat(2, rate, 24))
        .chunk("bext", test::bextPayload(172800000))
        .chunk("iXML", Bytes(ixml.begin(), ixml.end()))
        .chunk(audio)
        .chunk("cue ", test::cuePayload(cues));
    b.write(path);
    test::fillWithNoise(path, b.dataOffset(3), audio.sparseSize);
    return path;
}

using ByteRanges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;  // offset and size

// How a reference copies: through the kernel's copy_file_range as `cp` does, or read into a buffer
// and written as `split` does; and whether it asks the kernel to start writing each block out as
// soon as it is copied.
enum class Copy { kernel, buffered };
enum class Writeback { later, started };

// The ranges of `from`, one after the other, into the new file `to`, in blocks of the exporter's
// size; the open descriptor of the new file.
int copyBytes(int from, const ByteRanges& ranges, const fs::path& to, Copy copy, Writeback writeback) {
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    check(out >= 0, "create");
    static Bytes buffer(WaveExporter::blockSize);
    loff_t position = 0;
    for (const auto& [offset, count] : ranges) {
        loff_t in = static_cast<loff_t>(offset);
        for (std::uint64_t done = 0; done < count;) {
            const loff_t start = position;
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, WaveExporter::blockSize));
            errno = 0;
            if (copy == Copy::kernel) {
                const ssize_t copied = ::copy_file_range(from, &in, out, &position, n, 0);
                check(copied > 0, "copy_file_range");
                n = static_cast<std::size_t>(copied);
            } else {
                check(::pread(from, buffer.data(), n, in) == static_cast<ssize_t>(n), "read");
                check(::pwrite(out, buffer.data(), n, position) == static_cast<ssize_t>(n), "write");
                in += static_cast<loff_t>(n);
                position += static_cast<loff_t>(n);
            }
            done += n;
            if (writeback == Writeback::started)
                check(::sync_file_range(out, start, static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE) == 0, "sync_file_range");
        }
    }
    return out;
}

// Removes a phase's output and writes the removal out, so that the next phase starts quiet.
void quiet(const fs::path& folder) {
    fs::remove_all(folder);
    ::sync();
}

struct Phase {
    std::string name;
    std::function<void(const fs::path& folder)> run;
    std::vector<double> seconds;
};

struct Ratio {
    std::string name;
    std::size_t of;
    std::size_t to;
    double target;  // 0: none, the ratio only shows where the time goes
};

void measure(const std::string& title, std::vector<Phase>& phases, const std::vector<Ratio>& ratios, int rounds,
             const fs::path& work, const fs::path& source) {
    std::printf("\n%s\n", title.c_str());
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %2d:", round + 1);
        for (std::size_t k = 0; k < phases.size(); ++k) {
            Phase& phase = phases[(k + static_cast<std::size_t>(round)) % phases.size()];
            const fs::path folder = work / "out";
            fs::create_directory(folder);
            test::readWhole(source);
            ::sync();
            const auto start = test::BenchClock::now();
            phase.run(folder);
            phase.seconds.push_back(test::secondsSince(start));
            quiet(folder);
            std::printf("  %s %.3f s", phase.name.c_str(), phase.seconds.back());
        }
        std::printf("\n");
    }
    for (const Phase& phase : phases)
        std::printf("%-32s %s s\n", phase.name.c_str(), test::spreadText(phase.seconds).c_str());
    for (const Ratio& ratio : ratios) {
        const std::vector<double> values = test::ratios(phases[ratio.of].seconds, phases[ratio.to].seconds);
        std::printf("%-42s %s over %d rounds", ratio.name.c_str(), test::spreadText(values, 1, 2).c_str(), rounds);
        if (ratio.target > 0) std::printf("; target %.2f", ratio.target);
        std::printf("\n");
    }
}

// The export of `jobs` into a folder, and the copies of the same bytes: per file the source range
// that holds as many bytes as the exported file, starting at the segment's audio.
struct Batch {
    std::vector<ExportJob> jobs;
    ByteRanges ranges;  // per file
    std::uint64_t bytes = 0;

    Batch(const WaveFile& source, std::uint64_t count, const fs::path& work) {
        const std::uint64_t frames = source.frameCount / count;
        jobs = test::evenSegmentJobs(source, count, frames,
                                     [](std::uint64_t k) { return "segment " + std::to_string(k + 1) + ".wav"; });
        // One untimed export gives the files' sizes.
        const fs::path folder = work / "sizes";
        fs::create_directory(folder);
        const std::vector<fs::path> files = WaveExporter::export_(jobs, folder, std::nullopt, {});
        for (std::size_t k = 0; k < files.size(); ++k) {
            const std::uint64_t size = fs::file_size(files[k]);
            std::uint64_t offset = source.audio.offset + jobs[k].segment.frames.lower * bytesPerFrame;
            offset = std::min(offset, source.fingerprint.size - size);
            ranges.emplace_back(offset, size);
            bytes += size;
        }
        quiet(folder);
    }

    void exportTo(const fs::path& folder) const { (void)WaveExporter::export_(jobs, folder, std::nullopt, {}); }

    std::vector<fs::path> copyFiles(int from, const fs::path& folder, Copy copy, Writeback writeback) const {
        std::vector<fs::path> copies;
        for (std::size_t k = 0; k < ranges.size(); ++k) {
            copies.push_back(folder / ("copy " + std::to_string(k + 1) + ".wav"));
            ::close(copyBytes(from, {ranges[k]}, copies.back(), copy, writeback));
        }
        return copies;
    }

    void splitThenSyncfs(int from, const fs::path& folder, Writeback writeback) const {
        copyFiles(from, folder, Copy::buffered, writeback);
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        check(fd >= 0, "open the folder");
        check(::syncfs(fd) == 0, "syncfs");
        ::close(fd);
    }

    // The files as the exporter copies them, made durable as it makes its files durable.
    void fsyncEach(int from, const fs::path& folder) const {
        FileSystem::posix().syncFiles(copyFiles(from, folder, Copy::kernel, Writeback::started));
    }

    void copyThenSync(int from, const fs::path& folder, Writeback writeback) const {
        const int out = copyBytes(from, ranges, folder / "copy.wav", Copy::kernel, writeback);
        check(::fsync(out) == 0, "fsync");
        ::close(out);
    }
};

class Source {
public:
    explicit Source(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) { check(fd_ >= 0, "open"); }
    ~Source() { ::close(fd_); }
    int fd() const { return fd_; }

private:
    int fd_;
};

void thirtyMinutes(int rounds, const fs::path& work) {
    const fs::path path = makeRecording(work / "30 min.wav", "RIFF", 30ull * 60 * rate);
    const WaveFile source = WaveFile::open(path);
    const Source in(path);
    const Batch six(source, 6, work);
    const Batch many(source, 600, work);
    std::vector<Phase> phases = {
        {"export 6", [&](const fs::path& f) { six.exportTo(f); }, {}},
        {"export 600", [&](const fs::path& f) { many.exportTo(f); }, {}},
        {"split 600 + syncfs", [&](const fs::path& f) { many.splitThenSyncfs(in.fd(), f, Writeback::later); }, {}},
        {"split 600 + writeback + syncfs", [&](const fs::path& f) { many.splitThenSyncfs(in.fd(), f, Writeback::started); }, {}},
        {"fsync each 600", [&](const fs::path& f) { many.fsyncEach(in.fd(), f); }, {}},
        {"cp + sync", [&](const fs::path& f) { six.copyThenSync(in.fd(), f, Writeback::later); }, {}},
        {"cp + writeback + sync", [&](const fs::path& f) { six.copyThenSync(in.fd(), f, Writeback::started); }, {}},
    };
    const std::vector<Ratio> ratios = {
        {"export 600 / split + syncfs", 1, 2, 1.2},
        {"export 6 / cp + sync", 0, 5, 1.1},
        {"export 600 / split + writeback + syncfs", 1, 3, 0},
        {"export 6 / cp + writeback + sync", 0, 6, 0},
        {"export 600 / fsync each 600", 1, 4, 0},
        {"fsync each 600 / split + syncfs", 4, 2, 0},
        {"export 600 / export 6", 1, 0, 0},
    };
    char title[200];
    std::snprintf(title, sizeof title, "30 minutes of 48 kHz 24-bit stereo, %.0f MB: 6 segments of 5 min and 600 of 3 s",
                  static_cast<double>(source.fingerprint.size) / 1e6);
    measure(title, phases, ratios, rounds, work, path);
    fs::remove(path);
}

void largeRF64(int rounds, const fs::path& work) {
    // 3 GB of audio: 2^31 × 1.5 bytes, in whole frames.
    const fs::path path = makeRecording(work / "3 GB.wav", "RF64", 3000000000ull / bytesPerFrame);
    const WaveFile source = WaveFile::open(path);
    const Source in(path);
    const Batch six(source, 6, work);
    std::vector<Phase> phases = {
        {"export 6", [&](const fs::path& f) { six.exportTo(f); }, {}},
        {"cp + sync", [&](const fs::path& f) { six.copyThenSync(in.fd(), f, Writeback::later); }, {}},
        {"cp + writeback + sync", [&](const fs::path& f) { six.copyThenSync(in.fd(), f, Writeback::started); }, {}},
    };
    const std::vector<Ratio> ratios = {{"export 6 / cp + sync", 0, 1, 1.1}, {"export 6 / cp + writeback + sync", 0, 2, 0}};
    char title[200];
    std::snprintf(title, sizeof title, "generated RF64 recording, %.0f MB: 6 segments",
                  static_cast<double>(source.fingerprint.size) / 1e6);
    measure(title, phases, ratios, rounds, work, path);
    fs::remove(path);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = test::roundsArgument(argc, argv, 1, 11);
    const std::string only = argc > 2 ? argv[2] : "";
    try {
        test::TempDir work;
        if (only.empty() || only == "30min") thirtyMinutes(rounds, work.path());
        if (only.empty() || only == "rf64") largeRF64(rounds, work.path());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "export_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
