/*
 * Rescales a sample count between two rates in integers only, checking the range before narrowing
 * and again before rounding up.
 */
#include "QuenvaleCore/support/RateConversion.h"

#include <limits>

#include "QuenvaleCore/support/Bytes.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

std::uint64_t convertSampleCount(std::uint64_t count, std::uint32_t from, std::uint32_t to) {
    if (from == 0 || to == 0) throw QuenvaleError(invalidRateMessage);
    const UInt128 product = static_cast<UInt128>(count) * to;
    const UInt128 quotient = product / from;
    if (quotient > std::numeric_limits<std::uint64_t>::max()) throw QuenvaleError(sampleRangeMessage);
    const UInt128 remainder = product - quotient * from;
    std::uint64_t q = static_cast<std::uint64_t>(quotient);
    // Doubling the remainder tests for half without a fraction: 3 samples from 48000 to 8000 leave
    // 24000, and 48000 >= 48000 rounds 0 up to 1.
    if (2 * remainder >= from) {
        if (q == std::numeric_limits<std::uint64_t>::max()) throw QuenvaleError(sampleRangeMessage);
        ++q;
    }
    return q;
}

}  // namespace quenvale
