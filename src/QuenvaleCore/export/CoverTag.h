#pragma once

// The ID3v2 tag that carries a batch cover inside an exported WAV file: reading an existing tag,
// replacing its front covers, and the two size codings. Private to the export; WaveArtwork::embed
// is the operation the driver calls.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "QuenvaleCore/export/WaveArtwork.h"
#include "QuenvaleCore/support/Bytes.h"

namespace quenvale::coverTag {

inline constexpr const char* severalTagsMessage = "文件含多个 ID3 标签，无法安全替换封面。";
inline constexpr const char* uneditableTagMessage = "原有 ID3 标签的结构无法安全编辑。移除本批封面后可按原标签导出。";
inline constexpr const char* riffLimitMessage = "添加封面将超过 RIFF WAV 的 4 GB 上限。请减小图片或缩短分段。";

// The largest value of a sync-safe size, and the largest existing chunk the cover replaces: a tag of
// that size with its header.
inline constexpr std::uint64_t maximumTagSize = 0x0FFFFFFF;
inline constexpr std::uint64_t maximumChunkSize = maximumTagSize + 10;

// A chunk whose identifier is "id3 " in any letter case.
bool isTagChunk(std::uint32_t rawIdentifier);

// The big-endian value of `bytes`, 7 bits a byte when `syncSafe` (a byte with its top bit set is
// refused), else 8 bits a byte.
std::uint64_t size(ByteView bytes, bool syncSafe);

// `count` big-endian bytes of `value`, 7 or 8 bits each; bits beyond them are dropped.
Bytes encodeSize(std::uint64_t value, std::size_t count, bool syncSafe);

// The data of the new tag chunk: the existing tag (`replacing`, the old chunk's data) with every
// front cover dropped and `cover` appended, never smaller than the old tag, followed by the bytes
// that followed the old tag; or a new version-3 tag holding only the cover.
Bytes pictureTag(const WaveArtwork& cover, const std::optional<Bytes>& replacing);

}  // namespace quenvale::coverTag
