// Hashing a list of files through the plug-in, on a pool of threads when the
// run is worth one, with the results handed back in list order.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PluginLoader.h"

struct TProgress;

enum TJobKind {
    JOB_HASH,       // hash Path
    JOB_ERROR,      // report Error for Name, hash nothing
    JOB_MALFORMED,  // check mode: line Line of the list is not a digest line
};

struct TJob {
    TJobKind Kind = JOB_HASH;
    std::string Path;      // what the plug-in opens
    std::string Name;      // what the user sees
    uint64_t Size = 0;     // for progress
    std::string Error;     // JOB_ERROR: the reason
    std::string Expected;  // check mode: the listed digest
    size_t Line = 0;       // check mode: its line number
};

struct THashOutcome {
    bool Ok = false;
    std::string Digest;
};

struct THasher {
    TPlugin Plugin;
    int32_t Length = 0;  // digest characters, as Init reported
};

// "name: reason" for a job that could not be hashed.
std::string FailureMessage(const TJob& job);

THashOutcome HashOne(const THasher& hasher, const std::string& path);

// Called for each job in list order on the calling thread; false stops the
// run (output closed).
using TDeliver = std::function<bool(const TJob& job, const THashOutcome& outcome)>;

// Starts `progress` with the files to hash among `jobs` and their bytes.
void ProgressStartJobs(TProgress& progress, bool enabled, const std::vector<TJob>& jobs);

// Hashes the JOB_HASH jobs with up to `threads` threads, each holding at most
// one file open, and delivers every job in order. Progress advances and ticks
// on the calling thread. False when a delivery stopped the run. `progress` has
// been started for `jobs` (ProgressStartJobs): its totals decide whether a
// pool pays.
bool HashJobs(const THasher& hasher, const std::vector<TJob>& jobs, unsigned threads,
              TProgress& progress, const TDeliver& deliver);
