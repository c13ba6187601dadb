#include "Output.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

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
    if (errno != EPIPE) Report(progress, std::string("write error: ") + std::strerror(errno));
    return false;
}

// One write for the queued lines.
bool WriteQueued(TProgress* progress) {
    if (outputFailed) return false;
    if (queued.empty()) return true;
    if (progress && progress->SharesTerminal) ProgressClear(*progress);
    std::fwrite(queued.data(), 1, queued.size(), stdout);
    queued.clear();
    std::fflush(stdout);
    return CheckStdout(progress);
}

}  // namespace

void OutputStart() {
#ifdef _WIN32
    std::setlocale(LC_CTYPE, "");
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
    std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
}

bool CloseStandardInput() {
    if (std::fclose(stdin) == 0) return true;
    Report(nullptr, std::string("standard input: ") + std::strerror(errno));
    return false;
}
