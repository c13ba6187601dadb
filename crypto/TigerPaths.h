// The engine's bulk compression paths: the portable reference and the
// optimised ones beside it. TigerCompressBlocks picks one; tests and
// benchmarks may run each that the CPU supports.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#define TIGER_HAVE_X64_PATH 1
#else
#define TIGER_HAVE_X64_PATH 0
#endif
#if defined(__i386__)
#define TIGER_HAVE_X86_PATH 1
#else
#define TIGER_HAVE_X86_PATH 0
#endif

enum TTigerPath : int {
    TIGER_PATH_PORTABLE = 0,  // TigerCompress block by block: the reference
    TIGER_PATH_X64_BMI1 = 1,  // TigerCompress_x64.S: x86-64 with BMI1
    TIGER_PATH_X86_SSE2 = 2,  // TigerCompress_x86.S: 32-bit x86 with SSE2
};

const char* TigerPathName(TTigerPath path);

// True when this build has the path and this CPU can run it.
bool TigerPathSupported(TTigerPath path);

// The path TigerCompressBlocks uses on this CPU.
TTigerPath TigerChosenPath();

// Makes TigerCompressBlocks, and so the whole engine, run `path` from now on,
// for benchmarks that time one path beside another. Returns false and changes
// nothing if this build or CPU cannot run it. Not while other threads hash.
bool TigerForcePath(TTigerPath path);

// Compresses `blocks` 64-byte blocks through one path. The optimised paths
// do three passes; for other pass counts, and for a path this CPU cannot
// run, the portable one does the work.
void TigerCompressBlocksWith(TTigerPath path, const uint8_t* data, size_t blocks, uint64_t& a,
                             uint64_t& b, uint64_t& c, uint32_t passes);

extern "C" void TigerCompressBlocks_x64(const uint8_t* data, size_t blocks, uint64_t* a, uint64_t* b,
                                        uint64_t* c);
extern "C" void TigerCompressBlocks_x86(const uint8_t* data, size_t blocks, uint64_t* a, uint64_t* b,
                                        uint64_t* c);
