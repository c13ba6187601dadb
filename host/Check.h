// Check mode: reads lists of digests and verifies the files they name.
#pragma once
#include <string>

#include "Options.h"
#include "Pool.h"

enum TLineKind { LINE_DIGEST, LINE_SKIP, LINE_MALFORMED };

// One line of a list, without its line end: "digest  name", "digest *name"
// or "TIGER160 (name) = digest", a leading backslash marking an escaped name.
// Blank lines and # comments are LINE_SKIP.
TLineKind ParseCheckLine(const std::string& line, size_t digestLength, std::string& name,
                         std::string& digest);

// Verifies every list in options.Files; returns the exit status.
int CheckLists(const TOptions& options, const THasher& hasher, unsigned threads,
               bool showProgress);
