// The calling thread's part of a run: what tells whether threads would pay,
// and the jobs hashed one by one, through the core library's lanes.
#include "Sequential.h"

#include "Output.h"

namespace {

// A run smaller than this gains less from threads than starting them costs:
// jobs of any size, bytes of two files or more, bytes of one file.
constexpr size_t POOL_MIN_FILES_ANY_SIZE = 32;
// ... and of any number of jobs, until it has lasted this long: threads pay
// back their start (with their descriptor tables) only over a longer run,
// so that a list of about 100 small files stays on one thread.
constexpr uint64_t POOL_MIN_NANOS = 2000000;
constexpr uint64_t POOL_MIN_BYTES = 1 << 20;
constexpr uint64_t POOL_MIN_BYTES_ONE_FILE = 16 << 20;
constexpr uint64_t PROGRESS_MIN_BYTES = 64 << 20;
// Hashed one by one, the lines of the first jobs leave at once, and after
// them once this long has passed since the last write, not a write for
// every small file.
constexpr size_t FLUSH_EVERY_JOB = 32;
constexpr auto FLUSH_AFTER = std::chrono::milliseconds(10);

void CountFound(TFound& found, const TJob& job) {
    if (!IsHashed(job)) return;
    ++found.Files;
    found.Bytes += job.Size;
    if (job.Kind == JOB_STREAM) ++found.Streams;
}

// What the jobs hashed one by one so far tell: whether threads would pay
// from here on.
struct TSoFar {
    size_t Jobs = 0;
    uint64_t Bytes = 0;
};

// A long run: one that has lasted POOL_MIN_NANOS, or whose source holds
// jobs already that alone, at the pace so far, would last that long. (The
// pace of the first jobs is slow, each line written at once: a walk of a
// folder of 100 files stays on one thread, as a list of 100 does.)
bool WorthAPool(const TSoFar& soFar, const TJob& next, uint64_t nanos, size_t known) {
    if (soFar.Jobs >= POOL_MIN_FILES_ANY_SIZE) {
        return nanos >= POOL_MIN_NANOS || known * (nanos / soFar.Jobs) >= POOL_MIN_NANOS;
    }
    return soFar.Bytes + next.Size >= POOL_MIN_BYTES && (soFar.Jobs > 0 || next.Size >= POOL_MIN_BYTES_ONE_FILE);
}

// Jobs taken but not yet delivered on the calling thread, while its lanes
// are in use: bounds memory when one large file holds a lane while small
// ones pass through the others.
constexpr size_t SEQUENTIAL_WINDOW = 64;

// HashSequentially's lanes: the source's files go into the core library's
// lanes as they free, and leave in source order as they end.
struct TSequentialLanes {
    struct TPending {
        TJob Job;
        THashOutcome Outcome;
        TTiger160File File{};
        bool Done = false;
    };
    const THasher& Hasher;
    TLookahead& Source;
    bool Counted;
    TProgress& Progress;
    const TDeliver& Deliver;
    size_t Jobs;                  // taken before the last one, as HashSequentially counts them
    TClock::time_point Flushed;   // the last write
    std::vector<TPending> Ring = std::vector<TPending>(SEQUENTIAL_WINDOW);
    TJob* First = nullptr;  // taken, measured and counted by HashSequentially: the first to enter
    size_t Front = 0, Back = 0;  // taken jobs: tags Front..Back-1, at Ring[tag % SEQUENTIAL_WINDOW]
    bool Stopped = false;        // a delivery stopped the run

    TPending& At(size_t tag) { return Ring[tag % SEQUENTIAL_WINDOW]; }

    // Delivers the jobs done at the front, in order.
    void DeliverDone() {
        while (Front < Back && At(Front).Done) {
            TPending& pending = At(Front++);
            if (Stopped) continue;
            if (!Deliver(pending.Job, pending.Outcome)) {
                Stopped = true;
                continue;
            }
            ProgressAdvance(Progress, pending.Job.Size);
        }
    }

    // The next file for a lane: a job that goes into one, opened; a job
    // that does not is left to HashSequentially, once the lanes are done.
    bool Next(TTiger160File& file, size_t& tag) {
        while (!Stopped && Back - Front < SEQUENTIAL_WINDOW) {
            const TClock::time_point now = TClock::now();
            if (Jobs < FLUSH_EVERY_JOB || now - Flushed >= FLUSH_AFTER) {
                FlushOut(&Progress);
                Flushed = now;
            }
            TPending& pending = At(Back);
            if (First) {
                pending.Job = std::move(*First);
                First = nullptr;
            } else {
                if (!Source.Next(pending.Job)) return false;
                if (!Laneable(Hasher, pending.Job)) {
                    Source.PutBack(pending.Job);
                    return false;
                }
                ++Jobs;
                if (Progress.Enabled && !Counted) MeasureJob(pending.Job);
                if (!Counted) CountFound(Progress.Found, pending.Job);
            }
            pending.Done = false;
            tag = Back++;
            if (OpenJobFile(Hasher, pending.Job, pending.Outcome, pending.File)) {
                file = pending.File;
                return true;
            }
            pending.Done = true;
            DeliverDone();
        }
        return false;
    }

    void Done(size_t tag, int32_t result, const char* text) {
        TPending& pending = At(tag);
        FinishJobFile(pending.Job, pending.File, result, text, pending.Outcome);
        pending.Done = true;
        DeliverDone();
    }
};

int32_t SequentialNext(void* context, TTiger160File* file, size_t* tag) {
    return static_cast<TSequentialLanes*>(context)->Next(*file, *tag) ? 1 : 0;
}

void SequentialDone(void* context, size_t tag, int32_t result, const char* text) {
    static_cast<TSequentialLanes*>(context)->Done(tag, result, text);
}

}  // namespace

// With a progress line: takes up to POOL_MIN_FILES_ANY_SIZE jobs ahead, so
// that the line of a short run shows its totals from the start; a run that
// ends within them and is small is hashed without threads. (A long run
// hashes on a worker even with one thread, so that the line keeps moving
// while a large file, or a stream of unknown length, is read.) Its totals go
// to `progress` when it stays on this thread.
bool WorthAPoolWithProgress(unsigned threads, TLookahead& source, TProgress& progress) {
    while (source.Ahead.size() < POOL_MIN_FILES_ANY_SIZE) {
        TJob job;
        if (!source.Source(job)) {
            source.Ended = true;
            break;
        }
        source.Ahead.push_back(std::move(job));
    }
    if (!source.Ended) return true;
    TSoFar soFar;
    bool stream = false;
    for (TJob& job : source.Ahead) {
        MeasureJob(job);
        stream = stream || job.Kind == JOB_STREAM;
        soFar.Bytes += job.Size;
    }
    if (stream || soFar.Bytes >= PROGRESS_MIN_BYTES ||
        (threads >= 2 && source.Ahead.size() >= 2 && soFar.Bytes >= POOL_MIN_BYTES)) {
        return true;
    }
    for (const TJob& job : source.Ahead) CountFound(progress.Found, job);
    progress.Found.All = true;
    return false;
}

bool HashSequentially(const THasher& hasher, TLookahead& source, bool judge, bool counted,
                      TProgress& progress, const TDeliver& deliver, bool& handedOver) {
    handedOver = false;
    TSoFar soFar;
    TJob job;
    THashOutcome outcome;
    const TClock::time_point start = TClock::now();
    TClock::time_point flushed = start;
    for (size_t done = 0;; ++done) {
        // The lines delivered so far leave before the source is asked for
        // more (it may be slow) and before the next file is read (it may be
        // large), while the run is young or the last write is a while ago.
        const TClock::time_point now = TClock::now();
        if (source.MayWait || done < FLUSH_EVERY_JOB || now - flushed >= FLUSH_AFTER) {
            FlushOut(&progress);
            flushed = now;
        }
        if (!source.Next(job)) break;
        // A stream may wait for its writer as long as it likes.
        if (job.Kind == JOB_STREAM) FlushOut(&progress);
        if ((progress.Enabled && !counted) || (judge && soFar.Jobs < POOL_MIN_FILES_ANY_SIZE)) MeasureJob(job);
        const size_t known = judge && source.Known ? source.Known() : 0;
        if (judge && WorthAPool(soFar, job, NanosSince(start), known)) {
            source.PutBack(job);
            handedOver = true;
            return true;
        }
        ++soFar.Jobs;
        soFar.Bytes += job.Size;
        if (!counted) CountFound(progress.Found, job);
        // Files the core library may hash side by side go through its lanes,
        // once the run stays here (and not from a source that may wait: each
        // line leaves before it is asked for more): this one first, then
        // those after it while they may, delivered in order as they end.
        if (!judge && !source.MayWait && Laneable(hasher, job)) {
            TSequentialLanes lanes{hasher, source, counted, progress, deliver, done, flushed};
            lanes.First = &job;
            // With processors to spare, a large file is read ahead on one.
            const uint32_t flags = hasher.Processors > 1 ? TIGER160_READ_AHEAD : 0;
            Tiger160HashLanes(TIGER160_ALG_TIGER160, flags, SequentialNext, SequentialDone, &lanes);
            if (lanes.Stopped) return false;
            done = lanes.Jobs;
            flushed = lanes.Flushed;
            continue;
        }
        HashJobInto(hasher, job, 1, outcome);
        if (!deliver(job, outcome)) return false;
        if (IsHashed(job)) ProgressAdvance(progress, job.Size);
    }
    progress.Found.All = true;
    return true;
}
