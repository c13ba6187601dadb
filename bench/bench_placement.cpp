// The same bulk compression built at several deliberately different
// placements (bench/Placement.S: padding before the body and before a copy
// of the S-boxes), each also called with the stack shifted, so that the
// key-schedule buffer on the stack meets the tables at other 4 KiB offsets.
// Every variant is checked against the portable compression first; then all
// take turns on the same data, median of --reps batches. Prints MB/s, cycles
// a round and each variant's speed against the fastest one: a spread of more
// than a few percent means the hot code depends on where the linker put it.
// The core library, a real binary, takes part with the placement its link
// gave it; the peers hash messages of the same size in the same turns, so
// each placement's ratio to the fastest peer is shown too.
#include <alloca.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "Peers.h"
#include "Tiger.h"
#include "TigerPaths.h"
#include "TigerSBoxes.h"
#include "tiger160.h"

using TCompressFn = void (*)(const uint8_t*, size_t, uint64_t*, uint64_t*, uint64_t*);

#define PLACEMENT(n)                                                                    \
    extern "C" void TigerPlaced##n(const uint8_t*, size_t, uint64_t*, uint64_t*, uint64_t*); \
    extern "C" uint64_t TigerPlacedTable##n[1024];
PLACEMENT(0)
PLACEMENT(1)
PLACEMENT(2)
PLACEMENT(3)

namespace {

struct TVariant {
    std::string Name;
    TCompressFn Fn;
    size_t StackShift;
};

// The linked engine through its usual entry, as every real binary runs it.
void LinkedEngine(const uint8_t* data, size_t blocks, uint64_t* a, uint64_t* b, uint64_t* c) {
    TigerCompressBlocks(data, blocks, *a, *b, *c, 3);
}

__attribute__((noinline)) void CallShifted(const TVariant& v, const uint8_t* data, size_t blocks, uint64_t* s) {
    volatile char* pad = static_cast<char*>(alloca(v.StackShift + 1));
    pad[0] = 0;
    v.Fn(data, blocks, &s[0], &s[1], &s[2]);
}

void Run(const uint8_t* data, size_t size, void* state) {
    uint64_t s[3] = {0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL, 0xF096A5B4C3B2E187ULL};
    CallShifted(*static_cast<const TVariant*>(state), data, size / 64, s);
}

void HashPeer(const uint8_t* data, size_t size, void* state) {
    uint8_t digest[24];
    static_cast<const TImpl*>(state)->Hash(data, size, digest);
}

std::string CoreLibraryDigest(const uint8_t* data, size_t size) {
    TTiger160Hash handle = {};
    char text[TIGER160_TEXT_SIZE] = {};
    if (Tiger160HashInit(&handle, TIGER160_ALG_TIGER192) != TIGER160_OK ||
        Tiger160HashUpdate(&handle, data, size) != TIGER160_OK ||
        Tiger160HashFinal(&handle, text, sizeof text) != TIGER160_OK) {
        std::abort();
    }
    return text;
}

void HashCoreLibrary(const uint8_t* data, size_t size, void*) { CoreLibraryDigest(data, size); }

std::string EngineDigest(const uint8_t* data, size_t size) {
    TTigerContext ctx;
    TigerInit(&ctx);
    TigerUpdate(&ctx, data, size, 3);
    return TigerFinal(&ctx, 192, 3);
}

bool Matches(const TVariant& v) {
    const uint8_t* data = BenchData(64 * 37);
    uint64_t ref[3] = {1, 2, 3}, got[3] = {1, 2, 3};
    for (size_t i = 0; i < 37; ++i) TigerCompress(data + 64 * i, ref[0], ref[1], ref[2], 3);
    CallShifted(v, data, 37, got);
    return std::memcmp(ref, got, sizeof ref) == 0;
}

// The linked assembly body, for its address.
TCompressFn LinkedEntry() {
#if TIGER_HAVE_X64_PATH
    return TigerCompressBlocks_x64;
#elif TIGER_HAVE_X86_PATH
    return TigerCompressBlocks_x86;
#else
    return nullptr;
#endif
}

unsigned Offset(const void* p) { return unsigned(reinterpret_cast<uintptr_t>(p) & 4095); }

}  // namespace

int main(int argc, char** argv) {
    const int reps = std::stoi(ArgValue(argc, argv, "reps", "9"));
    const double batch = std::stod(ArgValue(argc, argv, "batch-ms", "30")) / 1000;
    const size_t size = std::stoul(ArgValue(argc, argv, "size", "1048576"));
    const std::string target = ArgValue(argc, argv, "target", BenchTargetName());
    if (TigerChosenPath() == TIGER_PATH_PORTABLE) {
        std::printf("no optimised path on this CPU: nothing to place\n");
        return 0;
    }

    const TCompressFn placed[] = {TigerPlaced0, TigerPlaced1, TigerPlaced2, TigerPlaced3};
    uint64_t* tables[] = {TigerPlacedTable0, TigerPlacedTable1, TigerPlacedTable2, TigerPlacedTable3};
    for (uint64_t* t : tables) std::memcpy(t, TIGER_SBOXES, sizeof TIGER_SBOXES);

    // Stack shifts in bytes (--shifts=0,16,...): the four 16-byte steps
    // within a cache line, and another 4 KiB offset.
    std::vector<size_t> shifts;
    const std::string shiftText = ArgValue(argc, argv, "shifts", "0,16,32,48,2064");
    for (size_t pos = 0; pos < shiftText.size();) {
        size_t used = 0;
        shifts.push_back(std::stoul(shiftText.substr(pos), &used));
        pos += used + 1;
    }
    std::vector<TVariant> variants;
    char name[128];
    for (size_t k = 0; k <= 4; ++k) {
        const TCompressFn fn = k == 0 ? LinkedEntry() : placed[k - 1];
        const void* table = k == 0 ? static_cast<const void*>(TIGER_SBOXES) : tables[k - 1];
        for (size_t shift : shifts) {
            std::snprintf(name, sizeof name, "%s: code %03x, table %03x, stack -%zu",
                          k == 0 ? "linked" : ("placed " + std::to_string(k)).c_str(),
                          Offset(reinterpret_cast<const void*>(fn)), Offset(table), shift);
            variants.push_back({name, k == 0 ? LinkedEngine : fn, shift});
        }
    }
    for (const TVariant& v : variants) {
        if (!Matches(v)) {
            std::printf("%s: differs from the portable compression\n", v.Name.c_str());
            return 1;
        }
    }
    // The peers hash whole messages of the same size, in the same turns.
    const std::vector<TImpl> impls = Implementations();
    if (!CheckDigests(impls)) return 1;
    std::vector<const TImpl*> peers;
    for (const TImpl& impl : impls) {
        if (!impl.Ours) peers.push_back(&impl);
    }

    // Ours: every placement, then the core library, a real binary with the
    // placement its own link gave it (whole messages, like the peers).
    std::vector<TTimed> items;
    std::vector<std::string> labels;
    for (const TVariant& v : variants) {
        items.push_back({Run, const_cast<TVariant*>(&v)});
        labels.push_back(v.Name);
    }
    if (CoreLibraryDigest(BenchData(1000), 1000) != EngineDigest(BenchData(1000), 1000)) {
        std::printf("the core library's digest differs from the engine's\n");
        return 1;
    }
    items.push_back({HashCoreLibrary, nullptr});
    labels.push_back("core library (libtiger160-core), as linked");
    const size_t oursCount = items.size();
    for (const TImpl* peer : peers) {
        items.push_back({HashPeer, const_cast<TImpl*>(peer)});
        labels.push_back(peer->Name);
    }
    std::vector<double> fastest;
    const std::vector<double> medians = TimeInterleaved(items, size, reps, batch, &fastest);
    const auto ours = medians.begin() + ptrdiff_t(oursCount);
    const double best = *std::min_element(medians.begin(), ours);
    const double worst = *std::max_element(medians.begin(), ours);
    // The same on each item's best batch: load on a shared machine only ever
    // adds time, so a difference that stays here belongs to the placement.
    const auto oursFastest = fastest.begin() + ptrdiff_t(oursCount);
    const double bestOfBest = *std::min_element(fastest.begin(), oursFastest);
    const double worstOfBest = *std::max_element(fastest.begin(), oursFastest);
    const double bestPeer = peers.empty() ? 0 : *std::min_element(ours, medians.end());
    const double ghz = MeasureCoreGHz();

    std::printf("\n%s placements, %s path, %zu bytes a call, median of %d, core clock %.2f GHz\n\n", target.c_str(),
                TigerPathName(TigerChosenPath()), size, reps, ghz);
    std::printf("| placement (addresses mod 4096) | MB/s | cycles/round | vs fastest placement | best batch vs "
                "fastest | vs fastest peer |\n");
    std::printf("|---|---:|---:|---:|---:|---:|\n");
    for (size_t k = 0; k < items.size(); ++k) {
        char vsPeer[32] = "–";
        if (bestPeer > 0) std::snprintf(vsPeer, sizeof vsPeer, "%.2f×", bestPeer / medians[k]);
        char vsBest[32] = "–", vsBestOfBest[32] = "–";
        if (k < oursCount) {
            std::snprintf(vsBest, sizeof vsBest, "%.3f", best / medians[k]);
            std::snprintf(vsBestOfBest, sizeof vsBestOfBest, "%.3f", bestOfBest / fastest[k]);
        }
        std::printf("| %s | %.1f | %.2f | %s | %s | %s |\n", labels[k].c_str(), double(size) / medians[k] / 1e6,
                    medians[k] * ghz * 1e9 / (double(size) / 64 * 24), vsBest, vsBestOfBest, vsPeer);
    }
    std::printf("\nslowest placement / fastest: %.3f; on best batches: %.3f", best / worst, bestOfBest / worstOfBest);
    if (bestPeer > 0) std::printf("; slowest placement / fastest peer: %.2f×", bestPeer / worst);
    std::printf("\n");
    return 0;
}
