// The calling thread's part of a run: the source with the jobs taken ahead,
// the judging of whether threads would pay, and the jobs hashed one by one.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Platform.h"
#include "Pool.h"
#include "Progress.h"

using TClock = std::chrono::steady_clock;

inline uint64_t NanosSince(TClock::time_point start) {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now() - start).count());
}

inline bool IsHashed(const TJob& job) { return job.Kind == JOB_HASH || job.Kind == JOB_STREAM; }

// Sizes are only needed for the progress line's totals (and to judge a short
// run), so a run without one makes no extra system call per file. A job with
// a listed stamp is left at 0: its worker looks at the file, which is mostly
// not read.
inline void MeasureJob(TJob& job) {
    if (job.Kind != JOB_HASH || job.ListedSize != NO_SIZE) return;
    if (!FileSize(job.Path, job.Size)) job.Size = 0;
}

// The source with the jobs already taken from it ahead (to decide on a
// pool) in front.
struct TLookahead {
    const TJobSource& Source;
    bool MayWait = false;  // the source may block: the lines so far leave before it is asked
    const TJobsAhead& Known;  // may be empty
    std::vector<TJob> Ahead;
    size_t Taken = 0;
    bool Ended = false;

    bool Next(TJob& job) {
        if (Taken < Ahead.size()) {
            job = std::move(Ahead[Taken++]);
            return true;
        }
        if (Ended) return false;
        Ended = !Source(job);
        return !Ended;
    }
    // Makes `job`, the last one taken, the next to be taken.
    void PutBack(TJob& job) {
        if (Taken == 0) {
            Ahead.assign(1, std::move(job));
        } else {
            Ahead[--Taken] = std::move(job);  // its own place, or that of the last one ahead, taken before it
        }
    }
};

// With a progress line: takes jobs ahead, so that the line of a short run
// shows its totals from the start; true when the run is worth a pool, else
// its totals are in `progress` and it is hashed on this thread.
bool WorthAPoolWithProgress(unsigned threads, TLookahead& source, TProgress& progress);

// Hashes the jobs one by one on the calling thread, each delivered before
// the next is taken, so that the first results of a slow source come out at
// once. With `judge`, stops at the first job from which threads would pay
// and leaves it in `source`; `handedOver` then tells the caller to go on with
// a pool. `counted`: the totals are in `progress` already. False when a
// delivery stopped the run.
bool HashSequentially(const THasher& hasher, TLookahead& source, bool judge, bool counted,
                      TProgress& progress, const TDeliver& deliver, bool& handedOver);
