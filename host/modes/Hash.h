// The plain mode: prints the digest line (or --json record) of each file of
// the run, in the order of the operands and the walk.
#pragma once
#include "Options.h"
#include "Pool.h"

// Returns the exit status.
int HashFiles(const TOptions& options, const THasher& hasher, unsigned threads, bool showProgress);
