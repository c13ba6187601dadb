// The job model: what the stages pass along a name's way, from the walk or a
// list to the hashing and back to the modes that write the results. Plain
// records of the standard library and the text stage only, so that every
// stage may include it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "Stamp.h"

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
    // --update with a stamped list: the size and time (compact form) of the
    // file's record. Its status is looked at before it is opened: a file
    // that matches them is not read (THashOutcome::Unchanged).
    uint64_t ListedSize = NO_SIZE;
    int64_t ListedTime = NO_TIME;
};

struct THashOutcome {
    bool Ok = false;
    std::string Digest;
    std::string Error;  // why it failed; empty where the plug-in failed
    bool LeftOut = false;  // the file is one the run never hashes (THasher::LeftOut): Error says which
    bool Unchanged = false;  // its size and time are the job's listed ones: not read, no digest
    // THasher::Stamps: the open file's size and time, the same before and
    // after its read, and how much of that a record may keep (JudgeReadStamp).
    TStampKind StampKind = STAMP_NONE;
    TRecordStamp Stamp;
};
