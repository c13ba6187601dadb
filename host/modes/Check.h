// Check mode: reads lists of digests and verifies the files they name.
#pragma once
#include <string>

#include "ListFormat.h"
#include "Options.h"
#include "Pool.h"

// Verifies every list in options.Files; returns the exit status.
int CheckLists(const TOptions& options, const THasher& hasher, unsigned threads,
               bool showProgress);
