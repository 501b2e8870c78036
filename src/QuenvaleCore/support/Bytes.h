#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

namespace quenvale {

using Bytes = std::vector<std::uint8_t>;

// Exact products of two 64-bit values (rate conversions, byte offsets of frame counts).
__extension__ typedef unsigned __int128 UInt128;
using ByteView = std::span<const std::uint8_t>;

// The little-endian bytes of a fixed-width unsigned integer (8 bytes for 64 bits, 4 for 32, ...).
template <std::unsigned_integral T>
Bytes littleEndian(T value) {
    Bytes out(sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    return out;
}

template <std::unsigned_integral T>
void appendLE(Bytes& data, T value) {
    for (std::size_t i = 0; i < sizeof(T); ++i) data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Writes the little-endian bytes of `value` at `offset`; the bytes must already exist.
template <std::unsigned_integral T>
void replaceLE(std::span<std::uint8_t> data, T value, std::size_t offset) {
    if (offset > data.size() || data.size() - offset < sizeof(T))
        throw std::out_of_range("replaceLE outside the data");
    for (std::size_t i = 0; i < sizeof(T); ++i)
        data[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <std::unsigned_integral T>
void replaceLE(Bytes& data, T value, std::size_t offset) {
    replaceLE(std::span<std::uint8_t>(data), value, offset);
}

// Reads a little-endian unsigned integer at `offset`; the caller has checked the bounds.
template <std::unsigned_integral T>
T loadLE(ByteView data, std::size_t offset) {
    T value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // One load; the loop below is not always merged into one, and chunk walks do little else.
        std::memcpy(&value, data.data() + offset, sizeof(T));
    } else {
        for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(data[offset + i]) << (8 * i);
    }
    return value;
}

// Checked unsigned 64-bit arithmetic: false when the result would wrap.
inline bool addOverflows(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
    return __builtin_add_overflow(a, b, &out);
}
inline bool mulOverflows(std::uint64_t a, std::uint64_t b, std::uint64_t& out) {
    return __builtin_mul_overflow(a, b, &out);
}

}  // namespace quenvale
