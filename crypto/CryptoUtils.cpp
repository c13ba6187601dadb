/*
 * Turns a number into fixed-width hex text, written in place by WriteHexLower.
 */
#include "CryptoUtils.h"

std::string IntToHexLower(uint64_t value, uint8_t digits) {
    std::string text(digits, '0');
    WriteHexLower(value, digits, text.data());
    return text;
}
