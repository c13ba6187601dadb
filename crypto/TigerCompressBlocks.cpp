// The one place where the bulk compression path is chosen.
#include "Tiger.h"
#include "TigerPaths.h"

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

// Runs `path`, which this CPU is known to support.
void RunPath([[maybe_unused]] TTigerPath path, const uint8_t* data, size_t blocks, uint64_t& a, uint64_t& b,
             uint64_t& c, uint32_t passes) {
    if (passes == 3) {
#if TIGER_HAVE_X64_PATH
        if (path == TIGER_PATH_X64_BMI1) return TigerCompressBlocks_x64(data, blocks, &a, &b, &c);
#endif
#if TIGER_HAVE_X86_PATH
        if (path == TIGER_PATH_X86_SSE2) return TigerCompressBlocks_x86(data, blocks, &a, &b, &c);
#endif
    }
    for (size_t i = 0; i < blocks; ++i) TigerCompress(data + 64 * i, a, b, c, passes);
}

}  // namespace

void TigerCompressBlocksWith(TTigerPath path, const uint8_t* data, size_t blocks, uint64_t& a,
                             uint64_t& b, uint64_t& c, uint32_t passes) {
    RunPath(TigerPathSupported(path) ? path : TIGER_PATH_PORTABLE, data, blocks, a, b, c, passes);
}

namespace {

// The path TigerCompressBlocks runs: chosen once, changed only by TigerForcePath.
TTigerPath& ActivePath() {
    static TTigerPath path = TigerChosenPath();
    return path;
}

}  // namespace

bool TigerForcePath(TTigerPath path) {
    if (!TigerPathSupported(path)) return false;
    ActivePath() = path;
    return true;
}

// Every call goes straight to the active path, without checking the CPU again.
void TigerCompressBlocks(const uint8_t* data, size_t blocks, uint64_t& a, uint64_t& b, uint64_t& c,
                         uint32_t passes) {
    RunPath(ActivePath(), data, blocks, a, b, c, passes);
}
