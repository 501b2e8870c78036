// Existing ID3 chunks of any shape, given a new front cover: either refused with the tag message, or
// rewritten into a tag of the same version that is never shorter than the old chunk and that a
// second rewrite leaves exactly as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "QuenvaleCore/export/CoverTag.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "support/PictureFixtures.h"

using namespace quenvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const WaveArtwork cover(test::makePng(test::filled(2, 2, test::red)));
    const std::optional<Bytes> old(Bytes(data, data + size));
    Bytes rewritten;
    try {
        rewritten = coverTag::pictureTag(cover, old);
    } catch (const QuenvaleError& error) {
        if (error.message != coverTag::uneditableTagMessage) std::abort();
        return 0;
    }
    if (rewritten.size() < size || rewritten[3] != data[3]) std::abort();
    if (coverTag::pictureTag(cover, rewritten) != rewritten) std::abort();
    return 0;
}
