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
