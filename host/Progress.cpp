/*
 * Keeps the counts of a run in a TProgress and turns them into one stderr line that is redrawn in
 * place. ProgressStart must come first, since it resets the whole struct and sets the clock that
 * the delay and rate are measured from. Advances and ticks both end in DrawIfDue, which decides by
 * time whether Draw runs. Nothing here locks, so calls on one TProgress must not overlap.
 */
#include "Progress.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(200);

std::string Bytes(double bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    // Stops at TiB, the last entry of the table; 1536 becomes "1.5 KiB".
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

std::string Duration(double seconds) {
    // Rounds to the nearest second: 59.6 gives 60, shown as "1:00".
    const long s = long(seconds + 0.5);
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    }
    return text;
}

void Draw(TProgress& progress, Clock::time_point now) {
    const double elapsed = std::chrono::duration<double>(now - progress.Start).count();
    const double rate = elapsed > 0 ? double(progress.BytesDone) / elapsed : 0;
    // While jobs are still being found the totals are lower bounds: "+".
    const char* more = progress.AllFound ? "" : "+";
    std::string line = std::to_string(progress.FilesDone) + "/" + std::to_string(progress.TotalFiles) +
                       more + " files, " + Bytes(double(progress.BytesDone)) + " of " +
                       Bytes(double(progress.TotalBytes)) + more + ", " + Bytes(rate) + "/s";
    // The time left uses the average rate since the start. The last test also keeps the unsigned
    // subtraction from wrapping when more bytes are done than were counted.
    if (progress.AllFound && rate > 0 && progress.BytesDone < progress.TotalBytes) {
        line += ", " + Duration(double(progress.TotalBytes - progress.BytesDone) / rate) + " left";
    }
    const size_t width = size_t(TerminalWidth());
    // One column stays free so that the line cannot wrap: \r returns only to the start of the
    // current row.
    if (line.size() >= width) line.resize(width > 1 ? width - 1 : 0);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    progress.Shown = true;
    progress.LastDraw = now;
}

void DrawIfDue(TProgress& progress) {
    if (!progress.Enabled) return;
    const Clock::time_point now = Clock::now();
    if (std::chrono::duration<double>(now - progress.Start).count() < progress.Delay) return;
    // A LastDraw still at the epoch means nothing has been drawn yet, so the first draw waits for
    // Delay alone.
    if (progress.LastDraw != Clock::time_point{} && now - progress.LastDraw < REDRAW_INTERVAL) return;
    Draw(progress, now);
}

}  // namespace

void ProgressStart(TProgress& progress, bool enabled) {
    progress = {};
    progress.Enabled = enabled;
    progress.SharesTerminal = enabled && StandardOutputIsTerminal();
    if (const char* delay = std::getenv("TIGER160SUM_PROGRESS_DELAY")) {
        char* end = nullptr;
        const double value = std::strtod(delay, &end);
        // Text without a leading number, or a negative value, leaves the default delay.
        if (end != delay && value >= 0) progress.Delay = value;
    }
    progress.Start = Clock::now();
}

void ProgressFound(TProgress& progress, uint64_t bytes) {
    ++progress.TotalFiles;
    progress.TotalBytes += bytes;
}

void ProgressSetFound(TProgress& progress, uint64_t files, uint64_t bytes, bool all) {
    // Replaces the totals, including whatever ProgressFound has added.
    progress.TotalFiles = files;
    progress.TotalBytes = bytes;
    progress.AllFound = all;
}

void ProgressAllFound(TProgress& progress) { progress.AllFound = true; }

void ProgressAdvance(TProgress& progress, uint64_t bytes) {
    ++progress.FilesDone;
    progress.BytesDone += bytes;
    DrawIfDue(progress);
}

void ProgressTick(TProgress& progress) { DrawIfDue(progress); }

void ProgressClear(TProgress& progress) {
    if (!progress.Shown) return;
    std::fputs("\r\033[K", stderr);
    progress.Shown = false;
}
