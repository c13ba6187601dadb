// Google Benchmark: our engine and every installed peer, in one run, over the
// same buffers. After the usual console output, prints the results table and
// optionally writes data lines (--data=PATH). --reps=N sets the repetitions
// whose median is reported (default 5).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "BenchCommon.h"
#include "Peers.h"

namespace {

void HashBench(benchmark::State& state, const TImpl* impl) {
    const size_t size = size_t(state.range(0));
    const uint8_t* data = BenchData(size);
    uint8_t digest[24];
    for (auto _ : state) {
        impl->Hash(data, size, digest);
        benchmark::DoNotOptimize(digest);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// Keeps the console output and collects the medians (or single runs).
class TCollector : public benchmark::ConsoleReporter {
public:
    explicit TCollector(bool medians) : Medians(medians) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool wanted = Medians ? run.run_type == Run::RT_Aggregate && run.aggregate_name == "median"
                                        : run.run_type == Run::RT_Iteration;
            if (!wanted || run.error_occurred) continue;
            const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            Results.push_back({run.run_name.function_name, false, std::stoul(run.run_name.args), seconds});
        }
        ConsoleReporter::ReportRuns(runs);
    }
    bool Medians;
    std::vector<TBenchResult> Results;
};

}  // namespace

int main(int argc, char** argv) {
    const int reps = std::stoi(ArgValue(argc, argv, "reps", "5"));
    const std::string dataPath = ArgValue(argc, argv, "data", "");
    benchmark::Initialize(&argc, argv);  // our own --name=value flags are left alone

    static const std::vector<TImpl> impls = Implementations();
    if (!CheckDigests(impls)) return 1;
    BenchData(BenchSizes().back());
    std::map<std::string, bool> ours;
    for (const TImpl& impl : impls) {
        ours[impl.Name] = impl.Ours;
        auto* b = benchmark::RegisterBenchmark(impl.Name.c_str(), HashBench, &impl);
        for (size_t size : BenchSizes()) b->Arg(int64_t(size));
        b->Unit(benchmark::kMicrosecond);
        if (reps > 1) b->Repetitions(reps)->ReportAggregatesOnly(true);
    }

    TCollector collector(reps > 1);
    benchmark::RunSpecifiedBenchmarks(&collector);
    for (auto& r : collector.Results) r.Ours = ours[r.Impl];

    const double ghz = MeasureCoreGHz();
    char title[160];
    std::snprintf(title, sizeof title, "%s, Google Benchmark, median of %d, core clock %.2f GHz", BenchTargetName(), reps,
                  ghz);
    PrintTable(stdout, title, collector.Results, ghz);
    if (!dataPath.empty()) WriteDataLines(dataPath, BenchTargetName(), collector.Results);
    benchmark::Shutdown();
    return 0;
}
