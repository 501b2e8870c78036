#include "support/BenchSupport.h"

#include "QuenvaleCore/export/FileSystem.h"

namespace quenvale::test {

void fillWithNoise(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t count) {
    FileSystem& files = FileSystem::posix();
    FileHandle out = FileHandle::openReadWrite(files, path);
    Noise noise;
    Bytes block(WaveExporter::blockSize);
    for (std::uint64_t done = 0; done < count; done += block.size()) {
        block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), count - done)));
        for (std::uint8_t& byte : block) byte = noise.next();
        out.writeAll(block, offset + done);
    }
    out.sync();
}

void readWhole(const std::filesystem::path& path) {
    FileHandle in = FileHandle::openRead(FileSystem::posix(), path);
    Bytes block(WaveExporter::blockSize);
    for (std::uint64_t at = 0; in.readAvailable(block, at) > 0; at += block.size()) {
    }
}

}  // namespace quenvale::test
