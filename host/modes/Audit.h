// --audit: compares the files of the run with a list.
#pragma once
#include "Options.h"
#include "Pool.h"

// Returns the exit status: 0 only when every file is OK.
int AuditList(const TOptions& options, const THasher& hasher, unsigned threads, bool showProgress);
