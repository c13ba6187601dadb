// The one place where the bulk compression path is chosen.
#include "Tiger.h"
#include "TigerPaths.h"

#include <atomic>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

struct TCpuFeatures {
    bool Sse2 = false;
    bool Bmi1 = false;
};

TCpuFeatures DetectCpu() {
    TCpuFeatures f;
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) f.Sse2 = (edx & bit_SSE2) != 0;
    if (__get_cpuid_max(0, nullptr) >= 7 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        f.Bmi1 = (ebx & bit_BMI) != 0;
    }
#endif
    return f;
}

const TCpuFeatures& Cpu() {
    static const TCpuFeatures features = DetectCpu();
    return features;
}

}  // namespace

const char* TigerPathName(TTigerPath path) {
    switch (path) {
        case TIGER_PATH_PORTABLE: return "portable";
        case TIGER_PATH_X64_BMI1: return "x64-bmi1";
        case TIGER_PATH_X86_SSE2: return "x86-sse2";
        default: return "?";
    }
}

bool TigerPathSupported(TTigerPath path) {
    switch (path) {
        case TIGER_PATH_PORTABLE: return true;
        case TIGER_PATH_X64_BMI1: return TIGER_HAVE_X64_PATH && Cpu().Bmi1;
        case TIGER_PATH_X86_SSE2: return TIGER_HAVE_X86_PATH && Cpu().Sse2;
        default: return false;
    }
}

TTigerPath TigerChosenPath() {
    if (TigerPathSupported(TIGER_PATH_X64_BMI1)) return TIGER_PATH_X64_BMI1;
    if (TigerPathSupported(TIGER_PATH_X86_SSE2)) return TIGER_PATH_X86_SSE2;
    return TIGER_PATH_PORTABLE;
}

namespace {

using TBulkFn = void (*)(const uint8_t* data, size_t blocks, uint64_t* a, uint64_t* b, uint64_t* c);

// Any pass count, block by block: the reference.
void CompressBlocksPortable(const uint8_t* data, size_t blocks, uint64_t& a, uint64_t& b, uint64_t& c,
                            uint32_t passes) {
    for (size_t i = 0; i < blocks; ++i) TigerCompress(data + 64 * i, a, b, c, passes);
}

void CompressBlocksPortable3(const uint8_t* data, size_t blocks, uint64_t* a, uint64_t* b, uint64_t* c) {
    CompressBlocksPortable(data, blocks, *a, *b, *c, 3);
}

// The three-pass compression of `path`, which this CPU is known to support.
TBulkFn BulkOf([[maybe_unused]] TTigerPath path) {
#if TIGER_HAVE_X64_PATH
    if (path == TIGER_PATH_X64_BMI1) return TigerCompressBlocks_x64;
#endif
#if TIGER_HAVE_X86_PATH
    if (path == TIGER_PATH_X86_SSE2) return TigerCompressBlocks_x86;
#endif
    return CompressBlocksPortable3;
}

// The three-pass compression TigerCompressBlocks runs: chosen on its first
// call, changed only by TigerForcePath. Constant-initialised, so no call
// pays for a guard; threads that race on the first call store the same.
std::atomic<TBulkFn> activeBulk{nullptr};

// TigerCompressBlocks' rare cases, out of line so that its common one stays
// a load, a test and a jump: the first call, and pass counts other than 3.
__attribute__((noinline)) void CompressBlocksRare(const uint8_t* data, size_t blocks, uint64_t& a, uint64_t& b,
                                                  uint64_t& c, uint32_t passes) {
    if (passes != 3) return CompressBlocksPortable(data, blocks, a, b, c, passes);
    const TBulkFn fn = BulkOf(TigerChosenPath());
    activeBulk.store(fn, std::memory_order_relaxed);
    fn(data, blocks, &a, &b, &c);
}

}  // namespace

void TigerCompressBlocksWith(TTigerPath path, const uint8_t* data, size_t blocks, uint64_t& a,
                             uint64_t& b, uint64_t& c, uint32_t passes) {
    if (passes != 3) return CompressBlocksPortable(data, blocks, a, b, c, passes);
    BulkOf(TigerPathSupported(path) ? path : TIGER_PATH_PORTABLE)(data, blocks, &a, &b, &c);
}

bool TigerForcePath(TTigerPath path) {
    if (!TigerPathSupported(path)) return false;
    activeBulk.store(BulkOf(path), std::memory_order_relaxed);
    return true;
}

// Every call goes straight to the active path, without checking the CPU
// again; a one-block message makes two calls, so this is kept short.
void TigerCompressBlocks(const uint8_t* data, size_t blocks, uint64_t& a, uint64_t& b, uint64_t& c,
                         uint32_t passes) {
    const TBulkFn fn = activeBulk.load(std::memory_order_relaxed);
    if (passes != 3 || fn == nullptr) return CompressBlocksRare(data, blocks, a, b, c, passes);
    fn(data, blocks, &a, &b, &c);
}

namespace {

void CompressLanesOne(const uint8_t* const* data, size_t blocks, uint64_t (*const* words)[3]) {
    uint64_t* w = *words[0];
    TigerCompressBlocks(data[0], blocks, w[0], w[1], w[2], 3);
}

// The kernels of a lanes path by number of busy lanes (index 1 up to its
// width), all known to run on this CPU.
struct TLaneKernels {
    size_t Width = 1;
    TTigerLaneKernel Kernel[5] = {nullptr, CompressLanesOne, nullptr, nullptr, nullptr};
};

TLaneKernels KernelsOf([[maybe_unused]] TTigerLanePath path) {
    TLaneKernels k;
#if TIGER_HAVE_PORTABLE_LANES
    const TTigerLaneKernel portable[5] = {nullptr, CompressLanesOne, TigerCompressLanesPortable2,
                                          TigerCompressLanesPortable3, TigerCompressLanesPortable4};
    k.Width = TigerLanePathWidth(path);
    for (size_t n = 2; n <= k.Width; ++n) k.Kernel[n] = portable[n];
#endif
#if TIGER_HAVE_X64_LANES
    if (path == TIGER_LANES_X64_3) k.Kernel[3] = TigerCompressLanes3_x64;
#endif
    return k;
}

// The kernels TigerCompressLanes runs: chosen on its first call, changed
// only by TigerForceLanePath.
std::atomic<const TLaneKernels*> activeLanes{nullptr};

const TLaneKernels* KernelTable(TTigerLanePath path) {
    static const TLaneKernels tables[TIGER_LANE_PATHS] = {
        KernelsOf(TIGER_LANES_ONE),       KernelsOf(TIGER_LANES_PORTABLE2), KernelsOf(TIGER_LANES_PORTABLE3),
        KernelsOf(TIGER_LANES_PORTABLE4), KernelsOf(TIGER_LANES_X64_3),
    };
    return &tables[TigerLanePathSupported(path) ? path : TIGER_LANES_ONE];
}

const TLaneKernels& ActiveLanes() {
    const TLaneKernels* k = activeLanes.load(std::memory_order_relaxed);
    if (k == nullptr) {
        k = KernelTable(TigerChosenLanePath());
        activeLanes.store(k, std::memory_order_relaxed);
    }
    return *k;
}

// The busy lanes of `lanes` in groups of up to the width, each group
// through the kernel of its size, `blocks` blocks each.
void RunGroups(const TLaneKernels& k, TTigerLane* lanes, size_t count, size_t blocks) {
    const uint8_t* data[4];
    uint64_t(*words[4])[3];
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        TTigerLane& lane = lanes[i];
        if (lane.Blocks == 0) continue;
        data[n] = lane.Data;
        words[n] = &lane.Words;
        lane.Data += 64 * blocks;
        lane.Blocks -= blocks;
        if (++n == k.Width) {
            k.Kernel[n](data, blocks, words);
            n = 0;
        }
    }
    if (n > 0) k.Kernel[n](data, blocks, words);
}

size_t CompressLanesThrough(const TLaneKernels& k, TTigerLane* lanes, size_t count) {
    size_t blocks = 0;
    for (size_t i = 0; i < count; ++i) {
        if (lanes[i].Blocks > 0 && (blocks == 0 || lanes[i].Blocks < blocks)) blocks = lanes[i].Blocks;
    }
    if (blocks > 0) RunGroups(k, lanes, count, blocks);
    return blocks;
}

}  // namespace

const char* TigerLanePathName(TTigerLanePath path) {
    switch (path) {
        case TIGER_LANES_ONE: return "one";
        case TIGER_LANES_PORTABLE2: return "portable2";
        case TIGER_LANES_PORTABLE3: return "portable3";
        case TIGER_LANES_PORTABLE4: return "portable4";
        case TIGER_LANES_X64_3: return "x64-3";
        default: return "?";
    }
}

bool TigerLanePathSupported(TTigerLanePath path) {
    switch (path) {
        case TIGER_LANES_ONE: return true;
        case TIGER_LANES_PORTABLE2:
        case TIGER_LANES_PORTABLE3:
        case TIGER_LANES_PORTABLE4: return TIGER_HAVE_PORTABLE_LANES;
        case TIGER_LANES_X64_3: return TIGER_HAVE_X64_LANES && Cpu().Bmi1;
        default: return false;
    }
}

size_t TigerLanePathWidth(TTigerLanePath path) {
    switch (path) {
        case TIGER_LANES_PORTABLE2: return 2;
        case TIGER_LANES_PORTABLE3:
        case TIGER_LANES_X64_3: return 3;
        case TIGER_LANES_PORTABLE4: return 4;
        default: return 1;
    }
}

// Three chains side by side in assembly where the CPU has it, else three in
// C++ on x86-64 (four spill the chains' words); on other 64-bit processors
// the portable pair; on 32-bit x86 one message at a time.
TTigerLanePath TigerChosenLanePath() {
    if (TigerLanePathSupported(TIGER_LANES_X64_3)) return TIGER_LANES_X64_3;
#if defined(__x86_64__)
    return TIGER_LANES_PORTABLE3;
#endif
    if (TigerLanePathSupported(TIGER_LANES_PORTABLE2)) return TIGER_LANES_PORTABLE2;
    return TIGER_LANES_ONE;
}

bool TigerForceLanePath(TTigerLanePath path) {
    if (!TigerLanePathSupported(path)) return false;
    activeLanes.store(KernelTable(path), std::memory_order_relaxed);
    return true;
}

size_t TigerLaneWidth() { return ActiveLanes().Width; }

size_t TigerCompressLanes(TTigerLane* lanes, size_t count) {
    return CompressLanesThrough(ActiveLanes(), lanes, count);
}

size_t TigerCompressLanesWith(TTigerLanePath path, TTigerLane* lanes, size_t count) {
    return CompressLanesThrough(TigerLanePathSupported(path) ? *KernelTable(path) : ActiveLanes(), lanes, count);
}
