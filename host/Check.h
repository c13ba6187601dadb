// Check mode: reads lists of digests and verifies the files they name.
#pragma once
#include <string>

#include "Options.h"
#include "Pool.h"

enum TLineKind { LINE_DIGEST, LINE_SKIP, LINE_MALFORMED };

// How a list's untagged lines separate digest and name; its first such
// line decides, as in coreutils: "digest  name" and "digest *name" (a mode
// mark after the blank), or "digest name".
enum TLineForm { FORM_UNDECIDED, FORM_MARKED, FORM_ONE_SPACE };

// One line of a list, without its line end: an untagged line in `form` (which
// the first one decides) or "TIGER160 (name) = digest"; a blank or a tab
// after the digest; a leading backslash marks an escaped name. Blank lines
// and # comments are LINE_SKIP; a line holding a NUL is LINE_MALFORMED.
TLineKind ParseCheckLine(const std::string& line, size_t digestLength, TLineForm& form,
                         std::string& name, std::string& digest);

// Verifies every list in options.Files; returns the exit status.
int CheckLists(const TOptions& options, const THasher& hasher, unsigned threads,
               bool showProgress);
