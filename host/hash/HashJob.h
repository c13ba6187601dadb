// What one job does: its file read to its end by the core library (with
// --plugin, a regular file given to the plug-in), or why it could not be.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Job.h"
#include "Platform.h"
#include "PluginLoader.h"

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

// Hashes a JOB_HASH or JOB_STREAM job into `outcome`, reusing its buffers;
// clears it for the other kinds. `hashing`: threads hashing at once in the
// run (with fewer than processors, a large file is read ahead on one).
void HashJobInto(const THasher& hasher, const TJob& job, size_t hashing, THashOutcome& outcome);

// A job whose file the core library may hash in a lane, beside others:
// neither a stream (read in turn) nor given to a plug-in.
bool Laneable(const THasher& hasher, const TJob& job);

// Opens a job's file for the core library ("-": standard input, from where
// it stands), the outcome cleared; false with the outcome's error set when
// it cannot be opened or is one the run leaves out (then closed), and
// false with THashOutcome::Unchanged set, unopened, when it matches the
// job's listed stamp.
bool OpenJobFile(const THasher& hasher, const TJob& job, THashOutcome& outcome, TTiger160File& file);

// The file of OpenJobFile has been read with `result` and `text`: its
// outcome set, the file closed (standard input left open). Called while the
// system's error is still that of a failed reading.
void FinishJobFile(const TJob& job, TTiger160File file, int32_t result, const char* text, THashOutcome& outcome);
