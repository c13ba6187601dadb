// The engine's bulk compression paths: the portable reference and the
// optimised ones beside it. TigerCompressBlocks picks one; tests and
// benchmarks may run each that the CPU supports.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Tiger.h"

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

// Lane kernels: `blocks` 64-byte blocks of each of N messages, three passes,
// side by side; message l's blocks from data[l], its words (a, b, c) in
// *words[l]. The portable ones are not built for 32-bit x86, whose eight
// registers would spill the chains.
using TTigerLaneKernel = void (*)(const uint8_t* const* data, size_t blocks, uint64_t (*const* words)[3]);
void TigerCompressLanesPortable2(const uint8_t* const* data, size_t blocks, uint64_t (*const* words)[3]);
void TigerCompressLanesPortable3(const uint8_t* const* data, size_t blocks, uint64_t (*const* words)[3]);
void TigerCompressLanesPortable4(const uint8_t* const* data, size_t blocks, uint64_t (*const* words)[3]);
extern "C" void TigerCompressLanes3_x64(const uint8_t* const* data, size_t blocks, uint64_t (*const* words)[3]);

#if defined(__x86_64__) && defined(__ELF__)
#define TIGER_HAVE_X64_LANES 1
#else
#define TIGER_HAVE_X64_LANES 0
#endif
#if defined(__i386__)
#define TIGER_HAVE_PORTABLE_LANES 0
#else
#define TIGER_HAVE_PORTABLE_LANES 1
#endif

// How TigerCompressLanes compresses messages side by side: how many at once
// and by which kernel. Fewer busy lanes than the width go through the
// narrower portable kernels, one lane through TigerCompressBlocks.
enum TTigerLanePath : int {
    TIGER_LANES_ONE = 0,        // one message after another (TigerCompressBlocks)
    TIGER_LANES_PORTABLE2 = 1,  // two side by side, portable C++
    TIGER_LANES_PORTABLE3 = 2,  // three, portable C++
    TIGER_LANES_PORTABLE4 = 3,  // four, portable C++
    TIGER_LANES_X64_3 = 4,      // three, x86-64 with BMI1 (TigerCompressLanes3_x64)
};
constexpr int TIGER_LANE_PATHS = 5;

const char* TigerLanePathName(TTigerLanePath path);
bool TigerLanePathSupported(TTigerLanePath path);
// The lanes path TigerCompressLanes uses on this CPU, and its width.
TTigerLanePath TigerChosenLanePath();
size_t TigerLanePathWidth(TTigerLanePath path);

// Makes TigerCompressLanes use `path` from now on (benchmarks); false, and
// nothing changed, when this build or CPU cannot run it. Not while other
// threads hash.
bool TigerForceLanePath(TTigerLanePath path);

// TigerCompressLanes through one path (the chosen one if this CPU cannot run it).
size_t TigerCompressLanesWith(TTigerLanePath path, TTigerLane* lanes, size_t count);
