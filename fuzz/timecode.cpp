// Typed timecodes: the parser must refuse or accept any text without undefined behaviour, and every
// count it accepts must survive the editor's text and the time display.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "QuenvaleCore/recording/RecordingClock.h"
#include "QuenvaleCore/support/Bytes.h"
#include "QuenvaleCore/support/QuenvaleError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quenvale;
    if (size < 4) return 0;
    const auto rate = loadLE<std::uint32_t>(ByteView(data, size), 0);
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
    std::uint64_t samples;
    try {
        samples = RecordingClock::parse(text, rate);
    } catch (const QuenvaleError&) {
        return 0;
    }
    if (rate < 1'000'000'000 && RecordingClock::parse(RecordingClock::editableText(samples, rate), rate) != samples)
        std::abort();
    (void)clockTime(samples, rate, true);
    return 0;
}
