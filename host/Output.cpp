#include "Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Progress.h"

namespace {

bool outputFailed = false;

bool CheckStdout(TProgress* progress) {
    if (outputFailed) return false;
    if (!std::ferror(stdout)) return true;
    outputFailed = true;
    // A closed pipe ends the run quietly; any other write error is reported.
    if (errno != EPIPE) Report(progress, std::string("write error: ") + std::strerror(errno));
    return false;
}

}  // namespace

bool EscapeName(const std::string& name, std::string& out) {
    out.clear();
    bool escaped = false;
    for (const char ch : name) {
        switch (ch) {
            case '\\': out += "\\\\"; escaped = true; break;
            case '\n': out += "\\n"; escaped = true; break;
            case '\r': out += "\\r"; escaped = true; break;
            default: out += ch;
        }
    }
    return escaped;
}

std::string FormatDigestLine(const TOptions& options, const std::string& digest,
                             const std::string& name) {
    std::string shown = name;
    const bool escaped = !options.Zero && EscapeName(name, shown);
    const std::string lead = escaped ? "\\" : "";
    if (options.Tag) return lead + "TIGER160 (" + shown + ") = " + digest;
    return lead + digest + (options.Binary ? " *" : "  ") + shown;
}

std::string EscapedForMessage(const std::string& name) {
    std::string shown;
    EscapeName(name, shown);
    return shown;
}

std::string DisplayName(const std::string& name) {
    std::string shown;
    return EscapeName(name, shown) ? "\\" + shown : shown;
}

bool WriteOut(TProgress* progress, const std::string& text) {
    if (outputFailed) return false;
    if (progress && progress->SharesTerminal) ProgressClear(*progress);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return CheckStdout(progress);
}

bool FlushOut(TProgress* progress) {
    if (outputFailed) return false;
    std::fflush(stdout);
    return CheckStdout(progress);
}

void Report(TProgress* progress, const std::string& message) {
    if (progress) ProgressClear(*progress);
    // Anything written before must come first when both go to one place.
    if (!outputFailed) std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
}
