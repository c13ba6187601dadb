// Shared by the benchmark programs: test data, the core clock, timing by
// median of repetitions, and the results table (Markdown) and data lines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The message sizes every benchmark measures.
const std::vector<size_t>& BenchSizes();

// One buffer of pseudo-random bytes, the same in every program and run.
const uint8_t* BenchData(size_t size);

// Our engine on one message (init, update, final), like the peers without
// the text; writes the 24 digest bytes, most significant byte of A first.
void HashWithEngine(const uint8_t* data, size_t size, void* digest);

// The processor this program was built for: "x86-64", "i386", "aarch64", "s390x".
const char* BenchTargetName();

// Core clock in GHz, from a chain of dependent additions (one per cycle).
// Under an emulator, the rate of emulated additions.
double MeasureCoreGHz();

struct TBenchResult {
    std::string Impl;
    bool Ours = false;
    size_t Size = 0;
    double Seconds = 0;  // per message, median of the repetitions
};

// One thing to time: `hash(data, size, state)`.
struct TTimed {
    void (*Hash)(const uint8_t* data, size_t size, void* state);
    void* State;
};

// Times each of `items` on `size` bytes: calibrates a batch of about
// `batchSeconds` per item, then runs `repetitions` rounds, each timing one
// batch of every item in turn (so load changes on a shared machine hit all
// alike), and returns each item's median time per call; `fastest`, when
// given, receives each item's best time per call.
std::vector<double> TimeInterleaved(const std::vector<TTimed>& items, size_t size, int repetitions,
                                    double batchSeconds, std::vector<double>* fastest = nullptr);

// Prints the table: per size, each implementation's MB/s, cycles per byte
// and its ratio to the fastest peer at that size (peers: all rows not Ours).
void PrintTable(std::FILE* out, const std::string& title, const std::vector<TBenchResult>& results,
                double ghz);

// Data lines for the plot and for other programs: target, impl, ours, size,
// seconds. ReadDataLines returns the rows of one file (empty on failure).
void WriteDataLines(const std::string& path, const std::string& target,
                    const std::vector<TBenchResult>& results);
std::vector<TBenchResult> ReadDataLines(const std::string& path);

// "--name=value" from argv, or `fallback`.
std::string ArgValue(int argc, char** argv, const std::string& name, const std::string& fallback);
