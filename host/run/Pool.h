// Hashing a stream of jobs, each file opened once and read to its end by the
// core library (or with --plugin, each regular file given to the plug-in),
// on a pool of threads when the run is worth one, with the results handed
// back in the order of the jobs.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform.h"
#include "PluginLoader.h"

struct TProgress;

enum TJobKind {
    JOB_HASH,       // hash the file Path (with --plugin: through the plug-in)
    JOB_STREAM,     // hash Path ("-": standard input) in turn with the other streams, never the plug-in
    JOB_ERROR,      // report Error for Name, hash nothing
    JOB_SKIPPED,    // report Error for Name as a notice: skipped, not a failure
    JOB_MALFORMED,  // check mode: line Line of the list is not a digest line
    JOB_LISTED,     // --update --json: Name is listed already, hash nothing
};

struct TJob {
    TJobKind Kind = JOB_HASH;
    std::string Path;      // what is opened
    std::string Name;      // what the user sees
    bool Walked = false;   // found by -r: opened not to wait (a file that blocks when read is reported)
    uint64_t Size = 0;     // taken by the pool, only while progress is shown
    std::string Error;     // JOB_ERROR: the reason
    std::string Expected;  // check mode: the listed digest
    size_t Line = 0;       // check mode: its line number; JOB_ERROR: the --files0-from entry, 0 for none
    bool Link = false;     // --audit: a symbolic link the walk met, hashed through it
};

struct THashOutcome {
    bool Ok = false;
    std::string Digest;
    std::string Error;  // why it failed; empty where the plug-in failed
    bool LeftOut = false;  // the file is one the run never hashes (THasher::LeftOut): Error says which
    // THasher::Stamps: the open file's size and time after its read, and
    // how much of that a record may keep (EndReadStamp).
    TStampKind StampKind = STAMP_NONE;
    TRecordStamp Stamp;
};

// A file that a run never hashes, whatever name reaches it, and why.
struct TLeftOutFile {
    TFileId Id;
    std::string Reason;  // "the list itself, not hashed", "the output file, not hashed", ...
};

struct THasher {
    TPlugin Plugin;         // --plugin: loaded, and hashes the JOB_HASH jobs; else none
    int32_t Length = 40;    // digest characters, as Init reported
    bool Tiger160 = true;   // the algorithm is the core library's, which can hash the streams
    unsigned Processors = 1;  // the run may use: fewer hashing threads leave one for reading ahead
    // The run's list and the file its output goes to: each file opened is
    // compared with them before it is read (one fstat more a file), and one
    // of them is closed unread.
    std::vector<TLeftOutFile> LeftOut;
    bool Stamps = false;  // each regular file read gets its stamp (THashOutcome::Stamp)
};

// The --json record of a file hashed, with as much of its stamp as the
// outcome may keep.
inline TJsonRecord StampedRecord(std::string_view name, std::string_view status, const THashOutcome& outcome) {
    TJsonRecord record{name, status, outcome.Digest, {}, nullptr, {}};
    if (outcome.StampKind != STAMP_NONE) record.Stamp = &outcome.Stamp;
    record.StampTime = outcome.StampKind == STAMP_FULL;
    return record;
}

// Why a job could not be hashed.
std::string FailureReason(const TJob& job, const THashOutcome& outcome);
// "name: reason" for a job that could not be hashed.
std::string FailureMessage(const TJob& job, const THashOutcome& outcome);

// Hashes a JOB_HASH or JOB_STREAM job; nothing for the other kinds.
THashOutcome HashJob(const THasher& hasher, const TJob& job);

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
