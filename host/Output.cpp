#include "Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

#include "Platform.h"
#include "Progress.h"

namespace {

// A pipe takes a write of up to PIPE_BUF (4096 on Linux) bytes whole.
constexpr size_t BATCH_BYTES = 4096;

bool outputFailed = false;
bool outputIsTerminal = false;
std::string queued;  // whole lines not yet written

bool CheckStdout(TProgress* progress) {
    if (outputFailed) return false;
    if (!std::ferror(stdout)) return true;
    outputFailed = true;
    // A closed pipe ends the run quietly; any other write error is reported.
    const int error = errno;
    if (!WriteMetClosedPipe(error)) Report(progress, std::string("write error: ") + std::strerror(error));
    return false;
}

// One write for the queued lines.
bool WriteQueued(TProgress* progress) {
    if (outputFailed) return false;
    if (queued.empty()) return true;
    if (progress && progress->SharesTerminal) ProgressClear(*progress);
    if (!outputIsTerminal || !WriteToConsole(false, queued)) std::fwrite(queued.data(), 1, queued.size(), stdout);
    queued.clear();
    std::fflush(stdout);
    return CheckStdout(progress);
}

}  // namespace

void OutputStart() {
#ifdef _WIN32
    // Lines end in LF as on Linux, and lists are read as they are.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    // The progress line's escapes (erase to the end of the line) understood
    // by the console, where it can.
    DWORD mode = 0;
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    if (GetConsoleMode(console, &mode)) SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#endif
    static char buffer[4 * BATCH_BYTES];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    outputIsTerminal = StandardOutputIsTerminal();
}

bool WriteOut(TProgress* progress, const std::string& text) {
    if (outputFailed) return false;
    if (queued.size() + text.size() > BATCH_BYTES && !WriteQueued(progress)) return false;
    queued += text;
    return outputIsTerminal || queued.size() >= BATCH_BYTES ? WriteQueued(progress) : true;
}

bool FlushOut(TProgress* progress) {
    if (!WriteQueued(progress)) return false;
    std::fflush(stdout);
    return CheckStdout(progress);
}

void Report(TProgress* progress, const std::string& message) {
    if (progress) ProgressClear(*progress);
    // Anything written before must come first when both go to one place.
    if (!outputFailed) FlushOut(progress);
    const std::string line = std::string(PROGRAM) + ": " + message + "\n";
    if (!WriteToConsole(true, line)) std::fputs(line.c_str(), stderr);
}

bool CloseStandardInput() {
    if (std::fclose(stdin) == 0) return true;
    Report(nullptr, std::string("standard input: ") + std::strerror(errno));
    return false;
}
