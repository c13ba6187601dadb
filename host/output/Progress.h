// The progress line: one updating line on stderr while a long run goes on,
// only when stderr is a terminal.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>

// What a run has found to hash so far.
struct TFound {
    uint64_t Files = 0;    // files and streams
    uint64_t Bytes = 0;    // of the files; a stream's size is not known
    uint64_t Streams = 0;
    bool All = false;      // final: every job has been found
};

struct TProgress {
    using TClock = std::chrono::steady_clock;
    bool Enabled = false;
    double Delay = 1.0;  // seconds before the line first appears
    TClock::time_point Start, LastDraw;
    TFound Found;
    uint64_t FilesDone = 0, BytesDone = 0;  // of finished files
    // The process's own read counter at the start; while files are in
    // flight, the bytes read since then tell how far they have got.
    bool Counter = false;
    uint64_t CounterStart = 0;
    // Recent (time, bytes) samples: the rate is taken over these, not since the start.
    static constexpr size_t SAMPLES = 32;
    TClock::time_point SampleTime[SAMPLES];
    uint64_t SampleBytes[SAMPLES] = {};
    size_t SampleCount = 0;
    bool Shown = false;  // the line stands on the terminal now
    bool SharesTerminal = false;  // stdout goes to the terminal too
};

// `enabled`: stderr is a terminal and --no-progress was not given. The delay
// can be changed with TIGER160SUM_PROGRESS_DELAY (seconds). The totals start
// at 0 and grow as files are found.
void ProgressStart(TProgress& progress, bool enabled);
// The totals found so far.
void ProgressSetFound(TProgress& progress, const TFound& found);
// One more file done; redraws when due.
void ProgressAdvance(TProgress& progress, uint64_t bytes);
// Redraws when due (time passes also while no file finishes).
void ProgressTick(TProgress& progress);
// Erases the line, before other output and at the end.
void ProgressClear(TProgress& progress);
