// The one writer: digest lines on stdout, messages on stderr, both clearing
// the progress line first.
#pragma once
#include <string>

#include "Options.h"

struct TProgress;

// Copies `name` with backslash, newline and carriage return escaped as \\, \n
// and \r. True when anything was escaped: the line then starts with a backslash.
bool EscapeName(const std::string& name, std::string& out);

// A digest line without its terminator: "digest  name", "digest *name" or
// "TIGER160 (name) = digest", escaped unless -z.
std::string FormatDigestLine(const TOptions& options, const std::string& digest,
                             const std::string& name);

// The name inside a one-line message: escaped, without the leading backslash.
std::string EscapedForMessage(const std::string& name);

// The name as check mode shows it: escaped, with a leading backslash if needed.
std::string DisplayName(const std::string& name);

// Writes to stdout. False once the output is gone; a closed pipe ends the run
// quietly, any other write error has been reported.
bool WriteOut(TProgress* progress, const std::string& text);
// Flushes stdout at the end of the run; false as WriteOut.
bool FlushOut(TProgress* progress);

// "tiger160sum: message" on stderr.
void Report(TProgress* progress, const std::string& message);
