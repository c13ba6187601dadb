// Turns the names on the command line into the list of files to hash.
#pragma once
#include <string>
#include <vector>

#include "Options.h"
#include "Pool.h"

// Files as given; with -r, the files below each directory in sorted order.
// A name that cannot be hashed (missing, a directory without -r, an
// unreadable directory) becomes a JOB_ERROR in its place.
std::vector<TJob> CollectJobs(const TOptions& options);

// A job for one name: the plug-in's path (standard input for "-") and size.
TJob FileJob(const std::string& name);
