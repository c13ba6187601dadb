#include "Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "NameKey.h"
#include "Platform.h"
#include "Progress.h"

namespace {

// A pipe takes a write of up to PIPE_BUF (4096 on Linux) bytes whole.
constexpr size_t BATCH_BYTES = 4096;

bool outputFailed = false;
bool outputIsTerminal = false;
std::string queued;  // whole lines not yet written
bool crlf = false;        // --eol=crlf
bool anyOutput = false;   // a line was written

// The file of -o.
struct TOutputFile {
    bool Active = false;
    std::string Shown;      // FILE as given, quoted for messages
    std::string Path;       // FILE, a symbolic link followed
    std::string Temporary;  // the new file's name; empty for an unnamed one
    int Fd = -1;            // the new file (or FILE itself when Direct)
    bool Direct = false;    // a device or a pipe, written as it is
    bool Existed = false;   // FILE was there: it is replaced
} target;

// Whether `list` and `output` name one file, also when there is none yet
// (-u makes its list): the same folder, and in it the same name.
bool SameListFile(const std::string& list, const std::string& output) {
    if (SameFile(list, output)) return true;
    std::string error;
    if (PathType(list, error) != std::filesystem::file_type::none ||
        PathType(output, error) != std::filesystem::file_type::none)
        return false;
    const auto split = [](const std::string& path, std::string& folder) {
        const size_t at = path.find_last_of(PATH_SEPARATORS);
        folder = at == std::string::npos ? "." : at == 0 ? "/" : path.substr(0, at);
        return std::string_view(path).substr(at == std::string::npos ? 0 : at + 1);
    };
    std::string listFolder, outputFolder;
    return SameName(split(list, listFolder), split(output, outputFolder), SYSTEM_NAME_RULES) && SameFile(listFolder, outputFolder);
}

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

const char PROGRAM[] = "tiger160sum";

void OutputStart() {
    SetUpStandardStreams();
    static char buffer[4 * BATCH_BYTES];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    outputIsTerminal = StandardOutputIsTerminal();
}

bool WriteOut(TProgress* progress, const std::string& text) {
    if (outputFailed) return false;
    // With --eol=crlf the newline that ends the line gets a carriage return
    // (any other is escaped in the name; a -z line ends in NUL).
    const bool crlfEnd = crlf && !text.empty() && text.back() == '\n';
    if (queued.size() + text.size() + crlfEnd > BATCH_BYTES && !WriteQueued(progress)) return false;
    if (crlfEnd) {
        queued.append(text, 0, text.size() - 1).append("\r\n");
    } else {
        queued += text;
    }
    anyOutput = anyOutput || !text.empty();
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

bool OutputToFile(const std::string& path, const std::vector<std::string>& listsRead, bool& usage, TFileId& replaced,
                  bool& replaces) {
    usage = false;
    replaces = false;
    if (path.empty() || path == "-") return true;
    const std::string shown = QuoteName(path);
    // A list the run reads would be replaced by what the run says of it.
    for (const std::string& list : listsRead) {
        if (!list.empty() && list != "-" && SameListFile(list, path)) {
            Report(nullptr, shown + ": a list the run reads, which -o would replace");
            usage = true;
            return false;
        }
    }
    target.Shown = shown;
    target.Path = LinkTarget(path);
    std::string error;
    const std::filesystem::file_type type = PathType(target.Path, error);
    if (type == std::filesystem::file_type::directory) {
        Report(nullptr, shown + ": Is a directory");
        return false;
    }
    target.Direct = type != std::filesystem::file_type::none && type != std::filesystem::file_type::regular;
    if (target.Direct) {
        target.Fd = OpenForWriting(target.Path);
    } else {
        target.Existed = type == std::filesystem::file_type::regular;
        replaces = target.Existed && PathFileId(target.Path, replaced);
        target.Fd = CreateReplacement(target.Path, target.Temporary);
    }
    if (target.Fd < 0) {
        Report(nullptr, shown + ": " + SystemErrorText());
        return false;
    }
    std::fflush(stdout);
    if (!RedirectStandardOutput(target.Fd)) {
        Report(nullptr, shown + ": " + SystemErrorText());
        if (!target.Direct) RemoveReplacement(target.Temporary);
        return false;
    }
    outputIsTerminal = StandardOutputIsTerminal();
    target.Active = true;
    return true;
}

void OutputCrlf(bool on) { crlf = on; }

int OutputFinish(int status) {
    if (!target.Active) return status;
    const bool written = FlushOut(nullptr);
    target.Active = false;
    if (target.Direct) return written ? status : 1;
    if (!written || (status != 0 && !anyOutput)) {
        RemoveReplacement(target.Temporary);
        Report(nullptr, target.Shown + (target.Existed ? ": left as it was, " : ": not made, ") +
                            (written ? "the run failed before any output" : "the output could not be written"));
        return status != 0 ? status : 1;
    }
    std::string error;
    if (!CommitReplacement(target.Fd, target.Path, target.Temporary, error)) {
        Report(nullptr, target.Shown + ": " + error + (target.Existed ? "; left as it was" : ""));
        return 1;
    }
    return status;
}
