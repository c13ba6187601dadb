/*
 * Hands out a run's operands one per call, from the command line or from a NUL-separated list
 * opened on the first call. A bad entry or failed read also comes back as true, with `error` set,
 * so test `error` before using `name`. The message for it depends on ErrorEntry, which the next
 * call resets, so build it first.
 */
#include "Operands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "NameText.h"
#include "Platform.h"

namespace {

std::string SourceName(const TOptions& options) {
    return options.Files0From == "-" ? "standard input" : options.Files0From;
}

}  // namespace

bool NextOperand(TOperands& operands, std::string& name, std::string& error) {
    error.clear();
    operands.ErrorEntry = 0;
    operands.Path.clear();
    const TOptions& options = operands.Options;
    if (options.Files0From.empty()) {
        if (operands.Argument == options.Files.size()) return false;
        // FilePaths can be shorter than Files: ParseOptions adds the implied "-" after
        // ExpandWildcards has filled both.
        if (operands.Argument < options.FilePaths.size()) operands.Path = options.FilePaths[operands.Argument];
        name = options.Files[operands.Argument++];
        return true;
    }
    if (operands.Ended) return false;
    if (!operands.Names) {
        operands.Names = std::make_unique<TListReader>();
        const bool opened = OpenListReader(*operands.Names, options.Files0From);
        if (!opened || HasUtf16Mark(*operands.Names)) {
            // Makes the next call return false, so a source that cannot be used is reported once.
            operands.Ended = true;
            name = SourceName(options);
            error = opened ? UTF16_REFUSED : OpenErrorText(errno);
            return true;
        }
    }
    const TReadOutcome outcome = ReadLine(*operands.Names, LONGEST_NAME, name, '\0');
    // Counted before the outcome is examined, so positions start at 1 and refused entries count:
    // with "a", "", "b" the error names entry 2, and b still follows.
    ++operands.Index;
    switch (outcome) {
        case READ_END: operands.Ended = true; return false;
        case READ_ERROR:
            operands.Ended = true;
            name = SourceName(options);
            error = std::string("read error: ") + std::strerror(operands.Names->Error);
            return true;
        case READ_TOO_LONG:
            name = options.Files0From;
            operands.ErrorEntry = operands.Index;
            error = "file name too long";
            return true;
        case READ_LINE:
            if (name.empty()) {
                name = options.Files0From;
                operands.ErrorEntry = operands.Index;
                error = "invalid zero-length file name";
            } else if (name == "-" && options.Files0From == "-") {
                // Standard input is already supplying the names here; a "-" listed in a file is
                // let through.
                name = options.Files0From;
                operands.ErrorEntry = operands.Index;
                error = "file name '-' not allowed when reading file names from standard input";
            } else {
                operands.Path = ListedPath(name);
            }
            return true;
    }
    return false;
}

std::string OperandErrorMessage(const TOperands& operands, const std::string& name, const std::string& error) {
    // Position 0 means the error concerns the whole source, such as a failed open or read.
    if (operands.ErrorEntry == 0) return QuoteName(name) + ": " + error;
    return QuoteName(name) + ":" + std::to_string(operands.ErrorEntry) + ": " + error;
}

bool OperandsFromStandardInput(const TOptions& options) {
    if (options.Files0From == "-") return true;
    return std::find(options.Files.begin(), options.Files.end(), "-") != options.Files.end();
}
