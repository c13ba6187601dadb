#include "CryptoUtils.h"

std::string IntToHexLower(uint64_t value, uint8_t digits) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text(digits, '0');
    for (size_t i = digits; i > 0; --i) {
        text[i - 1] = HEX[value & 15];
        value >>= 4;
    }
    return text;
}
