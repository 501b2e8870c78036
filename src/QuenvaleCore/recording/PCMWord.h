#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace quenvale::pcm {

// The loads below copy stored little-endian bytes straight into native words.
static_assert(std::endian::native == std::endian::little, "sample loads assume a little-endian host");

// A stored PCM sample of W container bytes as a signed integer word whose value, divided by
// fullScale<W>, is the sample's double value. Every step is exact, so folding or summing words and
// dividing once gives the same double as dividing every sample. The 1-byte container holds an
// unsigned value offset by 128; a 3-byte sample becomes a 32-bit word with its lowest byte zero.
template <int W>
inline constexpr double fullScale = W == 1 ? 128.0 : W == 2 ? 32768.0 : 2147483648.0;

template <int W>
inline std::int32_t word(const std::uint8_t* p) {
    static_assert(W >= 1 && W <= 4);
    if constexpr (W == 1) {
        return static_cast<std::int32_t>(p[0]) - 128;
    } else if constexpr (W == 2) {
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
    } else if constexpr (W == 3) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 | static_cast<std::uint32_t>(p[1]) << 16 |
                                         static_cast<std::uint32_t>(p[2]) << 24);
    } else {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                         static_cast<std::uint32_t>(p[2]) << 16 |
                                         static_cast<std::uint32_t>(p[3]) << 24);
    }
}

// The same word with one unaligned load; reads one byte past a 3-byte sample, so the caller must
// know that byte exists.
template <int W>
inline std::int32_t wideWord(const std::uint8_t* p) {
    if constexpr (W == 3 || W == 4) {
        std::uint32_t u;
        std::memcpy(&u, p, 4);
        return static_cast<std::int32_t>(W == 3 ? u << 8 : u);
    } else {
        return word<W>(p);
    }
}

inline float loadFloat(const std::uint8_t* p) {
    std::uint32_t u;
    std::memcpy(&u, p, 4);
    return std::bit_cast<float>(u);
}

inline double loadDouble(const std::uint8_t* p) {
    std::uint64_t u;
    std::memcpy(&u, p, 8);
    return std::bit_cast<double>(u);
}

}  // namespace quenvale::pcm
