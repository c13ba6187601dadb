// The engine in memory, several 1 MiB messages side by side against one
// stream: for each lanes path this build and CPU run, as many messages as
// its width, timed in turn with the single-stream path over the same bytes
// (the one TigerCompressBlocks chose), repetition by repetition. Prints per
// path the time stamp counter ticks per round per message (x86; on other
// targets nanoseconds), its median, minimum and maximum, and the median and
// spread of the throughput ratio to the single stream.
//   bench_lanes [--reps=N] [--mib=N]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "Tiger.h"
#include "TigerPaths.h"

namespace {

uint64_t Ticks() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
#endif
}

int Arg(int argc, char** argv, const char* name, int fallback) {
    const size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=') return std::atoi(argv[i] + n + 1);
    }
    return fallback;
}

struct TSpread {
    double Median, Min, Max;
};

TSpread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

}  // namespace

int main(int argc, char** argv) {
    const int reps = std::max(1, Arg(argc, argv, "--reps", 9));
    const size_t blocks = size_t(std::max(1, Arg(argc, argv, "--mib", 1))) << 14;  // 64-byte blocks
    constexpr size_t MAX_LANES = 4;
    std::vector<uint8_t> data(MAX_LANES * 64 * blocks);
    std::mt19937_64 rng(160);
    for (auto& b : data) b = uint8_t(rng());

    // One stream over `lanes` messages, one after the other; the ticks.
    auto single = [&](size_t lanes) {
        uint64_t a = 1, b = 2, c = 3;
        const uint64_t start = Ticks();
        for (size_t l = 0; l < lanes; ++l) TigerCompressBlocks(data.data() + l * 64 * blocks, blocks, a, b, c, 3);
        const uint64_t ticks = Ticks() - start;
        if (a == 0 && b == 0 && c == 0) std::printf(" ");  // keeps the work
        return double(ticks);
    };
    auto side = [&](TTigerLanePath path, size_t lanes) {
        TTigerLane lane[MAX_LANES];
        for (size_t l = 0; l < lanes; ++l) lane[l] = {data.data() + l * 64 * blocks, blocks, {1, 2, 3}};
        const uint64_t start = Ticks();
        while (TigerCompressLanesWith(path, lane, lanes) > 0) {
        }
        const uint64_t ticks = Ticks() - start;
        if (lane[0].Words[0] == 0) std::printf(" ");
        return double(ticks);
    };

    const double rounds = double(blocks) * 24;
    std::printf("single path %s, %zu MiB a message, %d repetitions; %s per round per message\n",
                TigerPathName(TigerChosenPath()), blocks >> 14, reps,
#if defined(__x86_64__) || defined(__i386__)
                "time stamp counter ticks"
#else
                "nanoseconds"
#endif
    );
    std::printf("%-10s %5s %22s %24s\n", "path", "lanes", "per round (med min-max)", "vs single (med min-max)");
    TSpread chosen = {0, 0, 0};
    for (int p = 0; p < TIGER_LANE_PATHS; ++p) {
        const TTigerLanePath path = TTigerLanePath(p);
        if (!TigerLanePathSupported(path)) continue;
        const size_t lanes = TigerLanePathWidth(path);
        std::vector<double> perRound, ratio;
        single(lanes);  // warm-up
        side(path, lanes);
        for (int r = 0; r < reps; ++r) {
            const bool sideFirst = r % 2 == 1;
            const double s0 = sideFirst ? 0 : single(lanes);
            const double t = side(path, lanes);
            const double s = sideFirst ? single(lanes) : s0;
            perRound.push_back(t / (rounds * double(lanes)));
            ratio.push_back(s / t);
        }
        const TSpread a = SpreadOf(perRound), b = SpreadOf(ratio);
        std::printf("%-10s %5zu %8.2f (%.2f-%.2f) %12.2fx (%.2f-%.2f)\n", TigerLanePathName(path), lanes, a.Median,
                    a.Min, a.Max, b.Median, b.Min, b.Max);
        if (path == TigerChosenLanePath()) chosen = b;
    }
    std::printf("chosen %s %zu lanes %.2fx (%.2f-%.2f) the single stream\n", TigerLanePathName(TigerChosenLanePath()),
                TigerLanePathWidth(TigerChosenLanePath()), chosen.Median, chosen.Min, chosen.Max);
    return 0;
}
