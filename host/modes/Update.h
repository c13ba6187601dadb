// --update: hashes the files of the run that a list does not name yet and
// appends their lines to it.
#pragma once
#include "Options.h"
#include "Pool.h"

// Returns the exit status.
int UpdateList(const TOptions& options, const THasher& hasher, unsigned threads, bool showProgress);
