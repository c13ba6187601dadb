/*
 * Supplies the measuring side of the benchmarks: shared input bytes, a clock estimate, a timer
 * that runs competing functions in turn, and output as a table or tab-separated lines. Seconds per
 * call links them: TimeInterleaved returns it, callers store it in TBenchResult, and PrintTable
 * converts it to rates and, with the clock from MeasureCoreGHz, to cycles.
 */
#include "BenchCommon.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdlib>
#include <cstring>
#include <random>

#include "Tiger.h"

// Ascending order matters: callers take front() as the smallest size and back() as the largest.
const std::vector<size_t>& BenchSizes() {
    static const std::vector<size_t> sizes = {64, 1024, 64 * 1024, 16 * 1024 * 1024};
    return sizes;
}

// Growing refills the whole buffer from a restarted generator, so its first bytes do not depend on
// earlier requests. It may also move the storage, so older pointers are dead once a larger size is
// requested.
const uint8_t* BenchData(size_t size) {
    static std::vector<uint8_t> data;
    if (data.size() < size) {
        data.resize(size);
        std::mt19937 rng(160);
        for (auto& b : data) b = uint8_t(rng());
    }
    return data.data();
}

void HashWithEngine(const uint8_t* data, size_t size, void* digest) {
    TTigerContext ctx;
    TigerInit(&ctx);
    TigerUpdate(&ctx, data, size, 3);
    TigerFinalBytes(&ctx, 3, static_cast<uint8_t*>(digest));
}

const char* BenchTargetName() {
#if defined(__x86_64__)
    return "x86-64";
#elif defined(__i386__)
    return "i386";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__s390x__)
    return "s390x";
#else
    return "unknown target";
#endif
}

double MeasureCoreGHz() {
    // Must be a multiple of 4: the loop subtracts 4 until it hits exactly 0, and an unsigned count
    // would wrap past it.
    constexpr unsigned long adds = 200000000;
    double best = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        unsigned long acc = 0;
        const auto start = std::chrono::steady_clock::now();
        for (unsigned long n = adds; n != 0; n -= 4) {
            // The empty statements keep acc in a register between the
            // additions, so the compiler can neither merge nor reorder them.
            acc += 1;
            __asm__ volatile("" : "+r"(acc));
            acc += 1;
            __asm__ volatile("" : "+r"(acc));
            acc += 1;
            __asm__ volatile("" : "+r"(acc));
            acc += 1;
            __asm__ volatile("" : "+r"(acc));
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Interruptions can only lower the rate, so the highest of three attempts is kept;
        // 200,000,000 additions in 0.05 s give 4 GHz.
        best = std::max(best, double(adds) / s / 1e9);
    }
    return best;
}

std::vector<double> TimeInterleaved(const std::vector<TTimed>& items, size_t size, int repetitions,
                                    double batchSeconds, std::vector<double>* fastest) {
    using Clock = std::chrono::steady_clock;
    const uint8_t* data = BenchData(size);
    auto batch = [&](const TTimed& item, size_t calls) {
        const auto start = Clock::now();
        for (size_t i = 0; i < calls; ++i) item.Hash(data, size, item.State);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::vector<size_t> calls(items.size(), 1);
    for (size_t k = 0; k < items.size(); ++k) {
        for (;;) {
            const double s = batch(items[k], calls[k]);
            if (s >= batchSeconds || calls[k] >= (size_t(1) << 30)) break;
            // Aims 20 % past the target: 1 call in 1 ms against a 100 ms target gives about 120
            // calls. A zero time cannot be scaled, so the count grows 16-fold; the + 1 guarantees
            // progress when the product rounds down.
            calls[k] = s <= 0 ? calls[k] * 16
                              : std::max(calls[k] + 1, size_t(double(calls[k]) * batchSeconds * 1.2 / s));
        }
    }
    std::vector<std::vector<double>> times(items.size());
    for (int r = 0; r < repetitions; ++r) {
        for (size_t k = 0; k < items.size(); ++k) times[k].push_back(batch(items[k], calls[k]) / double(calls[k]));
    }
    std::vector<double> medians;
    if (fastest) fastest->clear();
    for (auto& t : times) {
        std::sort(t.begin(), t.end());
        // The upper middle for an even count: of 4 times, the third smallest. At least one
        // repetition is needed, as an empty list has no element here.
        medians.push_back(t[t.size() / 2]);
        if (fastest) fastest->push_back(t.front());
    }
    return medians;
}

namespace {

std::string SizeText(size_t size) {
    if (size >= 1024 * 1024) return std::to_string(size / (1024 * 1024)) + " MiB";
    if (size >= 1024) return std::to_string(size / 1024) + " KiB";
    return std::to_string(size) + " B";
}

}  // namespace

void PrintTable(std::FILE* out, const std::string& title, const std::vector<TBenchResult>& results,
                double ghz) {
    std::fprintf(out, "\n%s\n\n", title.c_str());
    // Cycles a round: the cycles of 64 bytes over the 24 rounds of their block.
    std::fprintf(out, "| size | implementation | MB/s | cycles/B | cycles/round | vs fastest peer |\n");
    std::fprintf(out, "|---:|---|---:|---:|---:|---:|\n");
    // The map yields sizes in ascending order. Our own rows compare equal, so the stable sort
    // below keeps them in the caller's order.
    std::map<size_t, std::vector<const TBenchResult*>> bySize;
    for (const auto& r : results) bySize[r.Size].push_back(&r);
    for (auto& [size, rows] : bySize) {
        // Ours first, then the peers by name.
        std::stable_sort(rows.begin(), rows.end(), [](const TBenchResult* x, const TBenchResult* y) {
            return x->Ours != y->Ours ? x->Ours : !x->Ours && x->Impl < y->Impl;
        });
        double fastestPeer = 0;
        for (const auto* r : rows) {
            if (!r->Ours) fastestPeer = std::max(fastestPeer, double(size) / r->Seconds);
        }
        for (const auto* r : rows) {
            const double rate = double(size) / r->Seconds;
            char ratio[32] = "–";
            if (fastestPeer > 0) std::snprintf(ratio, sizeof ratio, "%.2f×", rate / fastestPeer);
            const std::string name = r->Ours ? "**" + r->Impl + "**" : r->Impl;
            // At 3 GHz, 1024 bytes in 2.048 µs are 500 MB/s, 6 cycles a byte and 16 cycles a
            // round.
            const double cyclesPerByte = ghz * 1e9 * r->Seconds / double(size);
            std::fprintf(out, "| %s | %s | %.1f | %.2f | %.2f | %s |\n", SizeText(size).c_str(), name.c_str(),
                         rate / 1e6, cyclesPerByte, cyclesPerByte * 64 / 24, ratio);
        }
    }
    std::fflush(out);
}

// Replaces an existing file; one that cannot be opened is only reported on stderr.
void WriteDataLines(const std::string& path, const std::string& target,
                    const std::vector<TBenchResult>& results) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return;
    }
    for (const auto& r : results) {
        std::fprintf(f, "%s\t%s\t%d\t%zu\t%.9g\n", target.c_str(), r.Impl.c_str(), r.Ours ? 1 : 0, r.Size,
                     r.Seconds);
    }
    std::fclose(f);
}

std::vector<TBenchResult> ReadDataLines(const std::string& path) {
    std::vector<TBenchResult> rows;
    std::FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return rows;
    char target[128], impl[256];
    int ours = 0;
    size_t size = 0;
    double seconds = 0;
    // Widths are one below the buffer sizes to leave room for the terminator. Reading stops at the
    // first line that does not yield all five fields, keeping the rows before it; target is parsed
    // but not returned.
    while (std::fscanf(f, "%127[^\t]\t%255[^\t]\t%d\t%zu\t%lg\n", target, impl, &ours, &size, &seconds) == 5) {
        rows.push_back({impl, ours != 0, size, seconds});
    }
    std::fclose(f);
    return rows;
}

// The first match wins, and "--reps=" yields an empty string rather than the fallback.
std::string ArgValue(int argc, char** argv, const std::string& name, const std::string& fallback) {
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
    }
    return fallback;
}
