// A small timing harness for targets without Google Benchmark (the 32-bit
// build): our engine and every peer, same buffers, median of --reps batches
// of about --batch-ms each (the implementations take turns); prints the results table and optionally writes
// data lines (--data=PATH, --target=NAME).
#include <cstdio>
#include <string>

#include "BenchCommon.h"
#include "Peers.h"

int main(int argc, char** argv) {
    const int reps = std::stoi(ArgValue(argc, argv, "reps", "7"));
    const double batch = std::stod(ArgValue(argc, argv, "batch-ms", "100")) / 1000;
    const std::string target = ArgValue(argc, argv, "target", BenchTargetName());
    const std::string dataPath = ArgValue(argc, argv, "data", "");

    const std::vector<TImpl> impls = Implementations();
    if (!CheckDigests(impls)) return 1;
    auto hash = [](const uint8_t* data, size_t n, void* state) {
        uint8_t digest[24];
        static_cast<const TImpl*>(state)->Hash(data, n, digest);
    };
    std::vector<TTimed> items;
    for (const TImpl& impl : impls) items.push_back({hash, const_cast<TImpl*>(&impl)});
    std::vector<TBenchResult> results;
    for (size_t size : BenchSizes()) {
        const std::vector<double> medians = TimeInterleaved(items, size, reps, batch);
        for (size_t k = 0; k < impls.size(); ++k) {
            results.push_back({impls[k].Name, impls[k].Ours, size, medians[k]});
            std::printf("%-16s %10zu B  %9.1f MB/s\n", impls[k].Name.c_str(), size, double(size) / medians[k] / 1e6);
        }
    }
    const double ghz = MeasureCoreGHz();
    char title[160];
    std::snprintf(title, sizeof title, "%s, own harness, median of %d, core clock %.2f GHz", target.c_str(), reps, ghz);
    PrintTable(stdout, title, results, ghz);
    if (!dataPath.empty()) WriteDataLines(dataPath, target, results);
    return 0;
}
