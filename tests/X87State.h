// The x87 register stack, which the MMX registers share: a path that uses
// MMX must leave it empty (emms), or a host computing in x87 floating point
// afterwards gets a full stack and NaNs.
#pragma once
#include <cstdint>

// True when every x87 register is tagged empty (and where there is no x87).
inline bool X87StackEmpty() {
#if defined(__i386__) || defined(__x86_64__)
    uint32_t env[7];  // control, status and tag words, then the last instruction and operand
    __asm__ volatile("fnstenv %0\n\tfldenv %0" : "+m"(env));
    return (env[2] & 0xFFFF) == 0xFFFF;
#else
    return true;
#endif
}
