#pragma once

#include <cstdint>

namespace quenvale {

inline constexpr const char* invalidRateMessage = "时间参考的采样率无效。";
inline constexpr const char* sampleRangeMessage = "时间参考超出 64 位样本范围。";

// `count` samples at rate `from` expressed at rate `to`: an exact 128-bit product, rounded to the
// nearest sample with halves up. Throws QuenvaleError for a rate of 0 or a result beyond 64 bits.
std::uint64_t convertSampleCount(std::uint64_t count, std::uint32_t from, std::uint32_t to);

}  // namespace quenvale
