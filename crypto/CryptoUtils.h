// Text and byte-order helpers for the digest.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Exactly `digits` lowercase hex characters of `value`, zero-filled on the
// left; nibbles above the width are dropped.
std::string IntToHexLower(uint64_t value, uint8_t digits);

// The same `digits` characters written to `out`, without a NUL.
inline void WriteHexLower(uint64_t value, uint8_t digits, char* out) {
    constexpr char HEX[] = "0123456789abcdef";
    for (size_t i = digits; i > 0; --i) {
        out[i - 1] = HEX[value & 15];
        value >>= 4;
    }
}

// The eight bytes of `value` in reverse order.
constexpr uint64_t ByteSwap64(uint64_t value) {
    value = ((value & 0x00FF00FF00FF00FFULL) << 8) | ((value >> 8) & 0x00FF00FF00FF00FFULL);
    value = ((value & 0x0000FFFF0000FFFFULL) << 16) | ((value >> 16) & 0x0000FFFF0000FFFFULL);
    return (value << 32) | (value >> 32);
}
