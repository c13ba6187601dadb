#include "HashJob.h"

#include "Platform.h"

namespace {

// Whether `id` is a file the run never hashes; sets `outcome` to say so.
bool LeftOutAs(const THasher& hasher, const TFileId& id, THashOutcome& outcome) {
    for (const TLeftOutFile& file : hasher.LeftOut) {
        if (!SameFile(file.Id, id)) continue;
        outcome.LeftOut = true;
        outcome.Error = file.Reason;
        return true;
    }
    return false;
}

// The digest into `outcome`, reusing its buffer: a pool's slots hash one
// file after another without an allocation each.
void HashThroughPlugin(const THasher& hasher, const std::string& path, THashOutcome& outcome) {
    std::string other;
    const std::string& name = PluginFileName(path, other) ? other : path;
    outcome.Digest.resize(size_t(hasher.Length) + 1);
    outcome.Ok = hasher.Plugin.GetHash(name.c_str(), outcome.Digest.data(), hasher.Length) == hasher.Length;
    outcome.Digest.resize(outcome.Ok ? size_t(hasher.Length) : 0);
}

// A job with a listed stamp whose file's status matches it: set in
// `outcome`, and the file is not opened. A record without a time (one made
// too close to its file's last write) never matches.
bool UnchangedSinceListed(const TJob& job, THashOutcome& outcome) {
    if (job.ListedSize == NO_SIZE) return false;
    TRecordStamp found;
    outcome.Unchanged =
        PathStamp(job.Path, found) && MatchStamp(job.ListedSize, job.ListedTime, found) == STAMP_MATCHES;
    return outcome.Unchanged;
}

std::string ReadFailure(int32_t rc, bool walked) {
    switch (rc) {
        case TIGER160_ERR_READ: return walked ? ReadErrorText() : SystemErrorText();
        case TIGER160_ERR_CHANGED: return "file changed while being read";
        case TIGER160_ERR_TRUNCATED: return "file truncated while being read";
        case TIGER160_ERR_HANDLE: return "no standard input";
        default: return "not hashed (result code " + std::to_string(rc) + ")";
    }
}

// Opens the job's file once and has the core library read it to its end:
// regular files, devices and pipes alike.
void HashThroughReader(const THasher& hasher, const TJob& job, size_t hashing, THashOutcome& outcome) {
    if (!hasher.Tiger160) {
        outcome.Digest.clear();
        outcome.Error = "the plug-in's algorithm is not Tiger/160, so streams cannot be hashed";
        return;
    }
    TTiger160File file;
    if (!OpenJobFile(hasher, job, outcome, file)) return;
    char text[TIGER160_TEXT_SIZE];
    int32_t result = TIGER160_OK;
    const uint32_t flags = hashing < hasher.Processors ? TIGER160_READ_AHEAD : 0;
    Tiger160HashOpenFiles(TIGER160_ALG_TIGER160, &file, 1, flags, text, TIGER160_TEXT_SIZE, &result);
    FinishJobFile(job, file, result, text, outcome);
}

}  // namespace

std::string FailureReason(const TJob& job, const THashOutcome& outcome) {
    if (job.Kind == JOB_ERROR && job.Line > 0) return "entry " + std::to_string(job.Line) + ": " + job.Error;
    return job.Kind == JOB_ERROR || job.Kind == JOB_SKIPPED ? job.Error
           : !outcome.Error.empty()                         ? outcome.Error
                                                            : DescribeFailure(job.Path);
}

std::string FailureMessage(const TJob& job, const THashOutcome& outcome) {
    // An entry of --files0-from: the source quoted, its position apart, as coreutils writes it.
    if (job.Kind == JOB_ERROR && job.Line > 0)
        return QuoteName(job.Name) + ":" + std::to_string(job.Line) + ": " + job.Error;
    return QuoteName(job.Name) + ": " + FailureReason(job, outcome);
}

void HashJobInto(const THasher& hasher, const TJob& job, size_t hashing, THashOutcome& outcome) {
    outcome.Ok = false;
    outcome.LeftOut = false;
    outcome.Unchanged = false;
    outcome.Error.clear();
    outcome.StampKind = STAMP_NONE;
    switch (job.Kind) {
        case JOB_HASH:
            if (hasher.Plugin.GetHash) {
                if (UnchangedSinceListed(job, outcome)) {
                    outcome.Digest.clear();
                    break;
                }
                // The plug-in opens the file by name: it is looked at by name first.
                TFileId id;
                if (!hasher.LeftOut.empty() && PathFileId(job.Path, id) && LeftOutAs(hasher, id, outcome)) break;
                HashThroughPlugin(hasher, job.Path, outcome);
            } else {
                HashThroughReader(hasher, job, hashing, outcome);
            }
            break;
        case JOB_STREAM: HashThroughReader(hasher, job, hashing, outcome); break;
        default: outcome.Digest.clear(); break;
    }
}

bool Laneable(const THasher& hasher, const TJob& job) {
    return job.Kind == JOB_HASH && !hasher.Plugin.GetHash && hasher.Tiger160 && job.Path != "-";
}

bool OpenJobFile(const THasher& hasher, const TJob& job, THashOutcome& outcome, TTiger160File& file) {
    outcome.Ok = false;
    outcome.LeftOut = false;
    outcome.Error.clear();
    outcome.Digest.clear();
    outcome.StampKind = STAMP_NONE;
    outcome.Unchanged = false;
    if (UnchangedSinceListed(job, outcome)) return false;
    const bool input = job.Path == "-";
    if (input) {
        file = StandardInputFile();
    } else if (!OpenForReading(job.Path, job.Walked, file, outcome.Error)) {
        return false;
    }
    // One look at the open file gives both what it is and its stamp.
    const bool stamps = hasher.Stamps && !input;
    TFileId id;
    if ((stamps || !hasher.LeftOut.empty()) && OpenFileStatus(file, id, outcome.Stamp)) {
        if (LeftOutAs(hasher, id, outcome)) {
            if (!input) CloseFile(file);
            return false;
        }
        if (stamps) outcome.StampKind = STAMP_FULL;
    }
    return true;
}

void FinishJobFile(const TJob& job, TTiger160File file, int32_t result, const char* text, THashOutcome& outcome) {
    if (result != TIGER160_OK) outcome.Error = ReadFailure(result, job.Walked);
    // The core reader measured the file again after reading it, and a
    // read that saw its size or time change did not end well: the stamp of
    // the open still stands, its time judged by the clock after the read.
    if (result == TIGER160_OK && outcome.StampKind != STAMP_NONE)
        outcome.StampKind = JudgeReadStamp(outcome.Stamp, WallClockNow());
    const bool closed = job.Path == "-" || CloseFile(file);
    if (result != TIGER160_OK) return;
    if (!closed) {
        outcome.Error = SystemErrorText();
        return;
    }
    outcome.Ok = true;
    outcome.Digest.assign(text);
}
