// The scheduler: a stream of jobs hashed (hash/) on a pool of threads when
// the run is worth one, else on the calling thread, with the results handed
// back in the order of the jobs.
#pragma once
#include <cstddef>
#include <functional>

#include "HashJob.h"
#include "Job.h"

struct TProgress;

// Sets `job` to the next job of the run and returns true, or returns false
// once there are no more. Called from one thread at a time, not necessarily
// the caller's, and never again after it returned false.
using TJobSource = std::function<bool(TJob& job)>;

// How many jobs the source holds already, found and not yet yielded (a
// walk: the entries of the folder it is in); it may be called between any
// two calls of the source. Without it, none are taken to be known.
using TJobsAhead = std::function<size_t()>;

// Called for each job in source order on the calling thread; false stops the
// run (output closed).
using TDeliver = std::function<bool(const TJob& job, const THashOutcome& outcome)>;

// Takes jobs from `source` as it yields them and hashes the JOB_HASH ones
// with up to `threads` threads, each holding at most as many files open as
// the core library hashes side by side (Tiger160LaneCount); delivers
// every job in order. At most a bounded window of jobs is held at once, so
// memory does not grow with the number of jobs. `progress` has been started
// (ProgressStart); its totals grow as jobs are found, and it advances and
// ticks on the calling thread. `sourceMayWait`: the source can block (a list
// read from a pipe), so the lines delivered so far always leave before it is
// asked for more. `ahead`, when given, lets a run that is known to be long
// go to threads sooner. False when a delivery stopped the run.
bool HashJobs(const THasher& hasher, const TJobSource& source, unsigned threads,
              TProgress& progress, const TDeliver& deliver, bool sourceMayWait = false,
              const TJobsAhead& ahead = {});
