// The progress line: one updating line on stderr while a long run goes on,
// only when stderr is a terminal.
#pragma once
#include <chrono>
#include <cstdint>

struct TProgress {
    bool Enabled = false;
    double Delay = 1.0;  // seconds before the line first appears
    std::chrono::steady_clock::time_point Start, LastDraw;
    uint64_t TotalFiles = 0, TotalBytes = 0;
    uint64_t FilesDone = 0, BytesDone = 0;
    bool AllFound = false;  // the totals are final: every job has been found
    bool Shown = false;  // the line stands on the terminal now
    bool SharesTerminal = false;  // stdout goes to the terminal too
};

// `enabled`: stderr is a terminal and --no-progress was not given. The delay
// can be changed with TIGER160SUM_PROGRESS_DELAY (seconds). The totals start
// at 0 and grow as files are found.
void ProgressStart(TProgress& progress, bool enabled);
// One more file to hash, of `bytes`.
void ProgressFound(TProgress& progress, uint64_t bytes);
// The totals found so far; `all`: no more will be found.
void ProgressSetFound(TProgress& progress, uint64_t files, uint64_t bytes, bool all);
void ProgressAllFound(TProgress& progress);
// One more file done; redraws when due.
void ProgressAdvance(TProgress& progress, uint64_t bytes);
// Redraws when due (time passes also while no file finishes).
void ProgressTick(TProgress& progress);
// Erases the line, before other output and at the end.
void ProgressClear(TProgress& progress);
