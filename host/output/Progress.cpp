#include "Progress.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Platform.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(200);
// The rate shown is over this much recent time: it follows a change of pace
// and does not decay while a large file is read.
constexpr auto RATE_WINDOW = std::chrono::seconds(5);

constexpr char ERASE[] = "\r\033[K";
// The line stands on the terminal: an interrupted run erases it before it ends.
volatile std::sig_atomic_t lineShown = 0;


std::string Bytes(double bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
    return text;
}

std::string Duration(double seconds) {
    const long s = long(seconds + 0.5);
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    }
    return text;
}

// Bytes done: finished files, or more where the read counter shows files
// in flight further on. The counter also sees other reads (a check list), so
// it is held to the total where the total is known.
uint64_t BytesDone(const TProgress& progress) {
    uint64_t done = progress.BytesDone, read = 0;
    if (progress.Counter && ProcessBytesRead(read) && read > progress.CounterStart) {
        read -= progress.CounterStart;
        if (progress.Found.Streams == 0 && read > progress.Found.Bytes) read = progress.Found.Bytes;
        if (read > done) done = read;
    }
    return done;
}

// Bytes a second over the last RATE_WINDOW, from the samples kept.
double RecentRate(TProgress& progress, Clock::time_point now, uint64_t done) {
    size_t& count = progress.SampleCount;
    const size_t keep = TProgress::SAMPLES;
    // Oldest first; drop those older than the window, and the oldest when full.
    size_t first = 0;
    while (first < count && (now - progress.SampleTime[first] > RATE_WINDOW || count - first >= keep)) ++first;
    for (size_t i = first; i < count; ++i) {
        progress.SampleTime[i - first] = progress.SampleTime[i];
        progress.SampleBytes[i - first] = progress.SampleBytes[i];
    }
    count -= first;
    progress.SampleTime[count] = now;
    progress.SampleBytes[count] = done;
    ++count;
    const double seconds = std::chrono::duration<double>(now - progress.SampleTime[0]).count();
    return seconds > 0 ? double(done - progress.SampleBytes[0]) / seconds : 0;
}

void Draw(TProgress& progress, Clock::time_point now) {
    const TFound& found = progress.Found;
    const uint64_t done = BytesDone(progress);
    const double rate = RecentRate(progress, now, done);
    // While jobs are still being found the totals are lower bounds: "+".
    const char* more = found.All ? "" : "+";
    std::string line = std::to_string(progress.FilesDone) + "/" + std::to_string(found.Files) + more +
                       " files, " + Bytes(double(done));
    // A stream's size is not known: no total then, and no time left.
    if (found.Streams == 0) line += " of " + Bytes(double(found.Bytes)) + more;
    line += ", " + Bytes(rate) + "/s";
    if (found.All && found.Streams == 0 && rate > 0 && done < found.Bytes) {
        line += ", " + Duration(double(found.Bytes - done) / rate) + " left";
    }
    const size_t width = size_t(TerminalWidth());
    if (line.size() >= width) line.resize(width > 1 ? width - 1 : 0);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    progress.Shown = true;
    lineShown = 1;
    progress.LastDraw = now;
}

void DrawIfDue(TProgress& progress) {
    if (!progress.Enabled) return;
    const Clock::time_point now = Clock::now();
    if (std::chrono::duration<double>(now - progress.Start).count() < progress.Delay) return;
    if (progress.LastDraw != Clock::time_point{} && now - progress.LastDraw < REDRAW_INTERVAL) return;
    Draw(progress, now);
}

}  // namespace

void ProgressStart(TProgress& progress, bool enabled) {
    progress = {};
    progress.Enabled = enabled;
    static bool catching = false;
    if (enabled && !catching) {
        EraseOnInterrupts(&lineShown, ERASE, sizeof ERASE - 1);
        catching = true;
    }
    progress.SharesTerminal = enabled && StandardOutputIsTerminal();
    if (const char* delay = std::getenv("TIGER160SUM_PROGRESS_DELAY")) {
        char* end = nullptr;
        const double value = std::strtod(delay, &end);
        if (end != delay && value >= 0) progress.Delay = value;
    }
    progress.Start = Clock::now();
    progress.Counter = enabled && ProcessBytesRead(progress.CounterStart);
    progress.SampleTime[0] = progress.Start;  // the first rate is since the start
    progress.SampleCount = 1;
}

void ProgressSetFound(TProgress& progress, const TFound& found) { progress.Found = found; }

void ProgressAdvance(TProgress& progress, uint64_t bytes) {
    ++progress.FilesDone;
    progress.BytesDone += bytes;
    DrawIfDue(progress);
}

void ProgressTick(TProgress& progress) { DrawIfDue(progress); }

void ProgressClear(TProgress& progress) {
    if (!progress.Shown) return;
    std::fputs(ERASE, stderr);
    progress.Shown = false;
    lineShown = 0;
}
