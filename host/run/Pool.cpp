#include "Pool.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "Output.h"
#include "Platform.h"
#include "Progress.h"

namespace {

// A run smaller than this gains less from threads than starting them costs:
// jobs of any size, bytes of two files or more, bytes of one file.
constexpr size_t POOL_MIN_FILES_ANY_SIZE = 32;
// ... and of any number of jobs, until it has lasted this long: threads pay
// back their start (a few hundred microseconds for the first two, with
// their descriptor tables) only over a longer run. Lists of about 100 small
// files stay on one thread: with threads they were slower.
constexpr uint64_t POOL_MIN_NANOS = 2000000;
constexpr uint64_t POOL_MIN_BYTES = 1 << 20;
constexpr uint64_t POOL_MIN_BYTES_ONE_FILE = 16 << 20;
constexpr uint64_t PROGRESS_MIN_BYTES = 64 << 20;
// Jobs in flight (found, hashed or waiting for the writer), per thread:
// bounds memory however many jobs the source yields and while the writer is
// slow (a terminal, a full pipe).
constexpr size_t WINDOW_PER_THREAD = 256;
// The window is made a part at a time, as the run reaches it: a short run
// does not pay for constructing (and then unmapping) all of it.
constexpr size_t WINDOW_PART = 64;
// Workers are started as the backlog grows, not all at once: one more while
// jobs are queued and not taken, and, where the time of a job is known, while
// sharing them among one more worker would end them sooner by more than
// START_MARGIN thread starts.
constexpr uint64_t START_MARGIN = 2;
// A job the writer waits for this many times as long as those measured
// before the pool tells that the jobs got slower (large files after small
// ones), and the backlog then gets the workers it asks for.
constexpr uint64_t SLOW_JOB = 16;
// The producer resumes once this share of the window is free again, rather
// than for every job the writer takes.
constexpr size_t REFILL_PART = 4;
// Jobs a worker takes at once at most, while the queue is long.
constexpr size_t WORKER_BATCH = 8;
// Finished jobs the writer takes at once, to hold the lock less often.
constexpr size_t WRITER_BATCH = 64;
constexpr size_t WAKE_AHEAD = 32;
constexpr auto TICK = std::chrono::milliseconds(100);
// Hashed one by one, the lines of the first jobs leave at once, and after
// them once this long has passed since the last write: a write for every
// small file would cost a third of its time.
constexpr size_t FLUSH_EVERY_JOB = 32;
constexpr auto FLUSH_AFTER = std::chrono::milliseconds(10);

using TClock = std::chrono::steady_clock;

uint64_t NanosSince(TClock::time_point start) {
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now() - start).count());
}

bool IsHashed(const TJob& job) { return job.Kind == JOB_HASH || job.Kind == JOB_STREAM; }

void Count(TFound& found, const TJob& job) {
    if (!IsHashed(job)) return;
    ++found.Files;
    found.Bytes += job.Size;
    if (job.Kind == JOB_STREAM) ++found.Streams;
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

// Sizes are only needed for the progress line's totals (and to judge a short
// run), so a run without one makes no extra system call per file.
void Measure(TJob& job) {
    if (job.Kind != JOB_HASH) return;
    if (!FileSize(job.Path, job.Size)) job.Size = 0;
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
        Measure(job);
        stream = stream || job.Kind == JOB_STREAM;
        soFar.Bytes += job.Size;
    }
    if (stream || soFar.Bytes >= PROGRESS_MIN_BYTES ||
        (threads >= 2 && source.Ahead.size() >= 2 && soFar.Bytes >= POOL_MIN_BYTES)) {
        return true;
    }
    for (const TJob& job : source.Ahead) Count(progress.Found, job);
    progress.Found.All = true;
    return false;
}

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

std::string ReadFailure(int32_t rc, bool walked) {
    switch (rc) {
        case TIGER160_ERR_READ: return walked ? ReadErrorText() : SystemErrorText();
        case TIGER160_ERR_CHANGED: return "file changed while being read";
        case TIGER160_ERR_TRUNCATED: return "file truncated while being read";
        case TIGER160_ERR_HANDLE: return "no standard input";
        default: return "not hashed (result code " + std::to_string(rc) + ")";
    }
}

// Opens the files of `count` jobs (called with one: several files go through
// the lanes; "-": standard input, from where it stands), each once, and has
// the core library read them to their ends: regular files, devices and pipes
// alike. With fewer threads hashing than processors, a large file is read
// ahead on one of those left.
void HashThroughReader(const THasher& hasher, const TJob* const jobs[], THashOutcome* const outcomes[], size_t count,
                       size_t hashing) {
    TTiger160File files[2];
    size_t opened[2];  // which job each file is of
    size_t open = 0;
    for (size_t i = 0; i < count; ++i) {
        THashOutcome& outcome = *outcomes[i];
        outcome.Digest.clear();
        outcome.StampKind = STAMP_NONE;
        if (!hasher.Tiger160) {
            outcome.Error = "the plug-in's algorithm is not Tiger/160, so streams cannot be hashed";
            continue;
        }
        files[open] = StandardInputFile();
        if (jobs[i]->Path != "-" && !OpenForReading(jobs[i]->Path, jobs[i]->Walked, files[open], outcome.Error)) {
            continue;
        }
        TFileId id;
        if (!hasher.LeftOut.empty() && OpenFileId(files[open], id) && LeftOutAs(hasher, id, outcome)) {
            if (jobs[i]->Path != "-") CloseFile(files[open]);
            continue;
        }
        if (hasher.Stamps && jobs[i]->Path != "-" && OpenFileStamp(files[open], outcome.Stamp)) outcome.StampKind = STAMP_FULL;
        opened[open++] = i;
    }
    char texts[2 * TIGER160_TEXT_SIZE];
    int32_t results[2];
    const uint32_t flags = hashing < hasher.Processors ? TIGER160_READ_AHEAD : 0;
    for (size_t done = 0; done < open;) {
        done += Tiger160HashOpenFiles(TIGER160_ALG_TIGER160, files + done, open - done, flags,
                                      texts + done * TIGER160_TEXT_SIZE, TIGER160_TEXT_SIZE, results + done);
        // Only the last file handled can have failed to read, and the system's
        // error is still that file's.
        if (results[done - 1] == TIGER160_ERR_READ) {
            const TJob& job = *jobs[opened[done - 1]];
            outcomes[opened[done - 1]]->Error = ReadFailure(TIGER160_ERR_READ, job.Walked);
        }
    }
    for (size_t k = 0; k < open; ++k) {
        const TJob& job = *jobs[opened[k]];
        THashOutcome& outcome = *outcomes[opened[k]];
        if (results[k] != TIGER160_OK && results[k] != TIGER160_ERR_READ) outcome.Error = ReadFailure(results[k], job.Walked);
        if (results[k] == TIGER160_OK && outcome.StampKind != STAMP_NONE) outcome.StampKind = EndReadStamp(files[k], outcome.Stamp);
        const bool closed = job.Path == "-" || CloseFile(files[k]);
        if (!closed && results[k] == TIGER160_OK) {
            outcome.Error = SystemErrorText();
            continue;
        }
        if (results[k] != TIGER160_OK) continue;
        outcome.Ok = true;
        outcome.Digest.assign(texts + k * TIGER160_TEXT_SIZE);
    }
}

// `hashing`: threads hashing at once in this run.
void HashJobInto(const THasher& hasher, const TJob& job, size_t hashing, THashOutcome& outcome) {
    outcome.Ok = false;
    outcome.LeftOut = false;
    outcome.Error.clear();
    outcome.StampKind = STAMP_NONE;
    const TJob* const jobs[1] = {&job};
    THashOutcome* const outcomes[1] = {&outcome};
    switch (job.Kind) {
        case JOB_HASH:
            if (hasher.Plugin.GetHash) {
                // The plug-in opens the file by name: it is looked at by name first.
                TFileId id;
                if (!hasher.LeftOut.empty() && PathFileId(job.Path, id) && LeftOutAs(hasher, id, outcome)) break;
                HashThroughPlugin(hasher, job.Path, outcome);
            } else {
                HashThroughReader(hasher, jobs, outcomes, 1, hashing);
            }
            break;
        case JOB_STREAM: HashThroughReader(hasher, jobs, outcomes, 1, hashing); break;
        default: outcome.Digest.clear(); break;
    }
}

// A job whose file the core library may hash in a lane, beside others:
// neither a stream (read in turn) nor given to a plug-in.
bool Laneable(const THasher& hasher, const TJob& job) {
    return job.Kind == JOB_HASH && !hasher.Plugin.GetHash && hasher.Tiger160 && job.Path != "-";
}

// Opens a lane's file; false with the outcome's error set when it cannot be
// or is one the run leaves out.
bool OpenForLane(const THasher& hasher, const TJob& job, THashOutcome& outcome, TTiger160File& file) {
    outcome.Ok = false;
    outcome.LeftOut = false;
    outcome.Error.clear();
    outcome.Digest.clear();
    outcome.StampKind = STAMP_NONE;
    if (!OpenForReading(job.Path, job.Walked, file, outcome.Error)) return false;
    TFileId id;
    if (!hasher.LeftOut.empty() && OpenFileId(file, id) && LeftOutAs(hasher, id, outcome)) {
        CloseFile(file);
        return false;
    }
    if (hasher.Stamps && OpenFileStamp(file, outcome.Stamp)) outcome.StampKind = STAMP_FULL;
    return true;
}

// A lane's file is done: its outcome as HashThroughReader gives it, the file
// closed. Called while the system's error is still that of a failed reading.
void EndLane(const TJob& job, TTiger160File file, int32_t result, const char* text, THashOutcome& outcome) {
    if (result != TIGER160_OK) outcome.Error = ReadFailure(result, job.Walked);
    if (result == TIGER160_OK && outcome.StampKind != STAMP_NONE) outcome.StampKind = EndReadStamp(file, outcome.Stamp);
    const bool closed = CloseFile(file);
    if (result != TIGER160_OK) return;
    if (!closed) {
        outcome.Error = SystemErrorText();
        return;
    }
    outcome.Ok = true;
    outcome.Digest.assign(text);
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
    size_t& Jobs;  // taken so far by HashSequentially
    TClock::time_point& Flushed;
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
                if (Progress.Enabled && !Counted) Measure(pending.Job);
                if (!Counted) Count(Progress.Found, pending.Job);
            }
            pending.Done = false;
            tag = Back++;
            if (OpenForLane(Hasher, pending.Job, pending.Outcome, pending.File)) {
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
        EndLane(pending.Job, pending.File, result, text, pending.Outcome);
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

// Hashes the jobs one by one on the calling thread, each delivered before
// the next is taken, so that the first results of a slow source come out at
// once. With `judge`, stops at the first job from which threads would pay
// and leaves it in `source`; `handedOver` then tells the caller to go on with
// a pool. `counted`: the totals are in `progress` already. False when a
// delivery stopped the run.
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
        if ((progress.Enabled && !counted) || (judge && soFar.Jobs < POOL_MIN_FILES_ANY_SIZE)) Measure(job);
        const size_t known = judge && source.Known ? source.Known() : 0;
        if (judge && WorthAPool(soFar, job, NanosSince(start), known)) {
            source.PutBack(job);
            handedOver = true;
            return true;
        }
        ++soFar.Jobs;
        soFar.Bytes += job.Size;
        if (!counted) Count(progress.Found, job);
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
            continue;
        }
        HashJobInto(hasher, job, 1, outcome);
        if (!deliver(job, outcome)) return false;
        if (IsHashed(job)) ProgressAdvance(progress, job.Size);
    }
    progress.Found.All = true;
    return true;
}

// A cache line: what one thread writes often is kept apart from what the
// others write, so that a change costs the readers one miss, and no thread
// waits for a line another keeps writing (the workers' Claimed, the
// producer's counters).
constexpr size_t CACHE_LINE = 64;

// One job on its way through the pool. Ready is the slot's hand-over from
// its worker to the writer; the producer hands it to the workers through
// TPoolState::Produced and gets it back through Delivered. A line of its
// own: neighbouring slots are hashed on other threads.
struct alignas(CACHE_LINE) TSlot {
    TJob Job;
    THashOutcome Outcome;
    size_t StreamTicket = 0;  // JOB_STREAM: its place among the streams
    TTiger160File File{};     // open while the job is in a lane
    std::atomic<bool> Ready{false};
};

// Adds to a counter that only one thread writes: no locked instruction.
void Bump(std::atomic<uint64_t>& counter, uint64_t amount) {
    counter.store(counter.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

// Jobs 0, 1, ... pass through slot i % Size: the producer fills a slot, a
// worker hashes it, the writer delivers it, and the slot is filled again in
// place (its strings keep their buffers). Delivered <= Claimed <= Produced
// <= Delivered + Size. The three hand-overs are atomic counters and flags:
// the lock is taken only to sleep and to wake a sleeper, so that threads do
// not queue on it for every job. Grouped by who writes them, a line each.
struct TPoolState {
    // Set before the threads start, or changed rarely; read for every job.
    // Parts of WINDOW_PART slots, each made by the producer before it fills
    // its first slot (and so before any other thread reads it).
    std::unique_ptr<std::unique_ptr<TSlot[]>[]> Parts;
    size_t Size = 0;                    // a power of two
    size_t Threads = 1;                 // workers at most
    std::atomic<size_t> Workers{0};     // started and not yet returned
    std::atomic<bool> Stop{false};

    // Taken to sleep and to wake.
    alignas(CACHE_LINE) std::mutex Mutex;
    std::condition_variable Finished;  // writer: its job is ready, or the source ended
    std::condition_variable Queued;    // workers: a job was queued, or the run ends
    std::condition_variable Room;      // producer: the writer freed slots
    std::condition_variable StreamTurn;  // a stream was read to its end
    // Streams are read one at a time, in order: standard input named twice
    // is read to its end by the first and found at its end by the second.
    size_t StreamsRead = 0;    // under Mutex

    // The producer's.
    alignas(CACHE_LINE) std::atomic<size_t> Produced{0};  // jobs it put in
    std::atomic<uint64_t> FilesFound{0}, BytesFound{0}, StreamsFound{0};
    std::atomic<bool> SourceEnded{false};
    size_t StreamsQueued = 0;
    std::atomic<bool> ProducerWaiting{false};
    std::atomic<bool> ProducerDone{false};  // it has returned, and left the crew to the writer

    // The workers'.
    alignas(CACHE_LINE) std::atomic<size_t> Claimed{0};  // jobs they took
    // Sleepers, so that nobody is woken who does not wait, and nobody takes
    // the lock to wake when nobody sleeps.
    alignas(CACHE_LINE) std::atomic<size_t> IdleWorkers{0};
    std::atomic<bool> WakePending{false};  // a sleeping worker was woken and has not run yet

    // The writer's.
    alignas(CACHE_LINE) std::atomic<size_t> Delivered{0};  // jobs it is done with
    std::atomic<bool> WriterWaiting{false};
    std::atomic<size_t> WriterAt{0};  // the job it waits for

    TSlot& Slot(size_t index) {
        const size_t at = index & (Size - 1);
        return Parts[at / WINDOW_PART][at % WINDOW_PART];
    }
    size_t Free() const { return Delivered + Size - Produced; }
    TFound Found() const { return {FilesFound, BytesFound, StreamsFound, SourceEnded}; }
};

// Wakes one sleeping worker for jobs queued and not taken, unless one is
// already on its way (it wakes the next in turn while jobs are left).
void WakeAWorker(TPoolState& state) {
    if (state.IdleWorkers == 0 || state.WakePending.exchange(true)) return;
    std::lock_guard<std::mutex> lock(state.Mutex);
    if (state.IdleWorkers > 0) {
        state.Queued.notify_one();
    } else {
        state.WakePending = false;
    }
}

void Worker(const THasher& hasher, TPoolState& state);


// The workers after the first, which the producer starts, and once it is
// done, the writer.
struct TCrew {
    const THasher& Hasher;
    uint64_t JobNanos = 0;    // a job's time on one thread, measured before the pool; 0: not known
    uint64_t StartNanos = 0;  // a thread start's time, the least seen
    std::vector<std::thread> Threads;
    bool OutOfThreads = false;
};

// True when it started one.
bool StartWorkerIfBehind(TPoolState& state, TCrew& crew) {
    const uint64_t running = crew.Threads.size() + 1;
    if (crew.OutOfThreads || running >= state.Threads) return false;
    const uint64_t produced = state.Produced;
    const uint64_t backlog = produced - state.Claimed;  // Claimed never passes Produced
    if (backlog == 0) return false;
    // What one more worker saves, work * JobNanos / running - work *
    // JobNanos / (running + 1), against the starts. The work left is the
    // backlog once the source has ended; before, the source is taken to
    // yield as many jobs again as it has so far, so that a long walk gets
    // its workers early, not once its backlog alone pays for each.
    const uint64_t work = state.SourceEnded ? backlog : backlog + produced;
    if (crew.JobNanos > 0 && work * crew.JobNanos < START_MARGIN * crew.StartNanos * running * (running + 1)) {
        return false;
    }
    const TClock::time_point start = TClock::now();
    try {
        crew.Threads.emplace_back(Worker, std::cref(crew.Hasher), std::ref(state));
    } catch (const std::system_error&) {  // out of threads: go on with those there are
        crew.OutOfThreads = true;
        return false;
    }
    crew.StartNanos = std::min(crew.StartNanos, NanosSince(start));  // the least: the rest is the machine's noise
    return true;
}

// How long the writer waits for a job before it looks at the crew again:
// SLOW_JOB measured jobs while more workers may be started here (the
// producer is done with the crew, and the crew can grow), else a tick.
std::chrono::nanoseconds Patience(TPoolState& state, const TCrew& crew) {
    if (!state.ProducerDone || crew.JobNanos == 0 || crew.OutOfThreads || crew.Threads.size() + 1 >= state.Threads) {
        return TICK;
    }
    return std::min<std::chrono::nanoseconds>(TICK, std::chrono::nanoseconds(SLOW_JOB * crew.JobNanos));
}

// The writer waited that long for one job: from here on the backlog gets the
// workers it asks for.
void StartWorkersForSlowJobs(TPoolState& state, TCrew& crew) {
    if (!state.ProducerDone) return;
    crew.JobNanos = 0;
    while (StartWorkerIfBehind(state, crew)) {
    }
}

void Producer(TLookahead& source, bool measure, TPoolState& state, TCrew& crew) {
    const size_t refill = state.Size / REFILL_PART + 1;
    for (;;) {
        if (state.Free() == 0) {
            // A full window is a backlog: the workers it asks for start
            // now, not only as the producer resumes.
            while (StartWorkerIfBehind(state, crew)) {
            }
            std::unique_lock<std::mutex> lock(state.Mutex);
            state.ProducerWaiting = true;
            state.Room.wait(lock, [&] { return state.Stop || state.Free() >= refill; });
            state.ProducerWaiting = false;
        }
        if (state.Stop) {
            state.ProducerDone = true;
            return;
        }
        const size_t index = state.Produced.load(std::memory_order_relaxed);  // written here only
        std::unique_ptr<TSlot[]>& part = state.Parts[(index & (state.Size - 1)) / WINDOW_PART];
        if (!part) part.reset(new TSlot[WINDOW_PART]);
        TSlot& slot = state.Slot(index);
        if (!source.Next(slot.Job)) {
            std::lock_guard<std::mutex> lock(state.Mutex);
            state.SourceEnded = true;
            state.Queued.notify_all();
            if (state.WriterWaiting) state.Finished.notify_one();
            state.ProducerDone = true;
            return;
        }
        TJob& job = slot.Job;
        if (measure) Measure(job);
        if (IsHashed(job)) {
            Bump(state.FilesFound, 1);
            Bump(state.BytesFound, job.Size);
        }
        if (job.Kind == JOB_STREAM) {
            Bump(state.StreamsFound, 1);
            slot.StreamTicket = state.StreamsQueued++;
        }
        state.Produced = index + 1;  // publishes the slot
        // A worker that sleeps counted itself idle before it last looked at
        // Produced, and looks again under the lock taken here to wake it: it
        // cannot miss this job.
        WakeAWorker(state);
        StartWorkerIfBehind(state, crew);
    }
}

// Sleeps until jobs are queued; false when the run ends instead.
bool WaitForJobs(TPoolState& state) {
    std::unique_lock<std::mutex> lock(state.Mutex);
    ++state.IdleWorkers;
    state.Queued.wait(lock, [&] {
        // Every wake-up ends the pending one, also when this worker sleeps
        // on because another took the job: else the flag stays set, and no
        // later job wakes anybody.
        state.WakePending = false;
        return state.Stop || state.Claimed < state.Produced || state.SourceEnded;
    });
    --state.IdleWorkers;
    return !state.Stop && state.Claimed < state.Produced;
}

// Hashes one slot's job, a stream in its turn among the streams.
bool HashSlot(const THasher& hasher, TPoolState& state, TSlot& slot) {
    if (slot.Job.Kind != JOB_STREAM) {
        HashJobInto(hasher, slot.Job, state.Workers, slot.Outcome);
        return true;
    }
    {
        std::unique_lock<std::mutex> lock(state.Mutex);
        state.StreamTurn.wait(lock, [&] { return state.Stop || state.StreamsRead == slot.StreamTicket; });
        if (state.Stop) return false;
    }
    HashJobInto(hasher, slot.Job, state.Workers, slot.Outcome);
    std::lock_guard<std::mutex> lock(state.Mutex);
    ++state.StreamsRead;
    state.StreamTurn.notify_all();
    return true;
}

// Hands a hashed job to the writer, waking it if it waits for this one.
void MarkReady(TPoolState& state, TSlot& slot, size_t index) {
    // Ready before WriterWaiting is read, as the writer sets that before it
    // reads Ready: one of the two sees the other.
    slot.Ready = true;
    if (state.WriterWaiting && state.WriterAt == index) {
        std::lock_guard<std::mutex> lock(state.Mutex);
        state.Finished.notify_one();
    }
}

void WorkerLoop(const THasher& hasher, TPoolState& state);

void Worker(const THasher& hasher, TPoolState& state) {
    ++state.Workers;
    WorkerLoop(hasher, state);
    --state.Workers;
}

// Takes up to `take` queued jobs (fewer near the end of the queue) into
// [first, first + count); false when none are queued.
bool ClaimJobs(TPoolState& state, size_t& first, size_t& count) {
    for (;;) {
        first = state.Claimed;
        const size_t queued = state.Produced - first;  // Produced read after Claimed: never below it
        if (queued == 0) return false;
        // While the queue is long, a few jobs at once (fewer hand-overs);
        // near the end one at a time, so that no thread is left with several
        // large files while others idle.
        count = std::min(WORKER_BATCH, std::max<size_t>(1, queued / (2 * state.Threads)));
        if (!state.Claimed.compare_exchange_weak(first, first + count)) continue;
        if (state.Claimed < state.Produced) WakeAWorker(state);
        return true;
    }
}

// A worker's lanes: the jobs it claims go into the core library's lanes as
// they free, each handed to the writer as it ends. Jobs that go into no
// lane (streams) are hashed on the way, when their turn comes.
struct TWorkerLanes {
    const THasher& Hasher;
    TPoolState& State;
    size_t At = 0, End = 0;  // claimed jobs not yet given to a lane
    bool Stopped = false;

    bool Next(TTiger160File& file, size_t& tag) {
        for (;;) {
            if (State.Stop) {
                Stopped = true;
                return false;
            }
            if (At == End) {
                size_t first = 0, count = 0;
                if (!ClaimJobs(State, first, count)) return false;
                At = first;
                End = first + count;
            }
            TSlot& slot = State.Slot(At);
            const size_t index = At++;
            if (!Laneable(Hasher, slot.Job)) {
                if (!HashSlot(Hasher, State, slot)) {
                    Stopped = true;
                    return false;
                }
                MarkReady(State, slot, index);
                continue;
            }
            if (!OpenForLane(Hasher, slot.Job, slot.Outcome, slot.File)) {
                MarkReady(State, slot, index);
                continue;
            }
            file = slot.File;
            tag = index;
            return true;
        }
    }

    void Done(size_t tag, int32_t result, const char* text) {
        TSlot& slot = State.Slot(tag);
        EndLane(slot.Job, slot.File, result, text, slot.Outcome);
        MarkReady(State, slot, tag);
    }
};

int32_t WorkerNext(void* context, TTiger160File* file, size_t* tag) {
    return static_cast<TWorkerLanes*>(context)->Next(*file, *tag) ? 1 : 0;
}

void WorkerDone(void* context, size_t tag, int32_t result, const char* text) {
    static_cast<TWorkerLanes*>(context)->Done(tag, result, text);
}

// The worker's loop where the core library hashes the files: lanes kept
// full with the jobs it claims, until none are queued, then a wait.
void WorkerLanesLoop(const THasher& hasher, TPoolState& state) {
    TWorkerLanes lanes{hasher, state};
    for (;;) {
        if (state.Stop) return;
        if (state.Claimed == state.Produced) {
            if (!WaitForJobs(state)) return;
            continue;
        }
        const uint32_t flags = state.Workers < hasher.Processors ? TIGER160_READ_AHEAD : 0;
        Tiger160HashLanes(TIGER160_ALG_TIGER160, flags, WorkerNext, WorkerDone, &lanes);
        if (lanes.Stopped) return;
    }
}

void WorkerLoop(const THasher& hasher, TPoolState& state) {
    WorkWithOwnDescriptors();
    if (!hasher.Plugin.GetHash && hasher.Tiger160) return WorkerLanesLoop(hasher, state);
    for (;;) {
        if (state.Stop) return;
        size_t first = 0, take = 0;
        if (!ClaimJobs(state, first, take)) {
            if (!WaitForJobs(state)) return;
            continue;
        }
        for (size_t k = 0; k < take; ++k) {
            TSlot& slot = state.Slot(first + k);
            if (!HashSlot(hasher, state, slot)) return;
            MarkReady(state, slot, first + k);
        }
    }
}

// The calling thread's part: delivers the jobs in order and keeps the
// progress line. False when a delivery stopped the run.
bool Write(TPoolState& state, TCrew& crew, TProgress& progress, const TDeliver& deliver) {
    const size_t refill = state.Size / REFILL_PART + 1;
    for (size_t index = 0;;) {
        bool flushed = false;
        for (;;) {
            ProgressSetFound(progress, state.Found());
            // SourceEnded before Produced: once it is set, Produced is final.
            const bool ended = state.SourceEnded;
            if (index < state.Produced ? state.Slot(index).Ready.load() : ended) break;
            if (!flushed) {  // the lines delivered so far leave before the wait
                flushed = true;
                FlushOut(&progress);
                continue;
            }
            // Woken for a job some way ahead while the queue is long, so
            // that each wake-up finds a batch to deliver; jobs end about in
            // order, and the patience bounds the wait either way.
            const size_t produced = state.Produced;
            size_t target = index;
            if (produced > index + WAKE_AHEAD && !state.Slot(index + WAKE_AHEAD).Ready) target = index + WAKE_AHEAD;
            std::unique_lock<std::mutex> lock(state.Mutex);
            state.WriterAt = target;
            state.WriterWaiting = true;
            const bool woken = state.Finished.wait_for(lock, Patience(state, crew), [&] {
                return index < state.Produced ? state.Slot(target).Ready.load() : state.SourceEnded.load();
            });
            state.WriterWaiting = false;
            lock.unlock();
            if (!woken) {
                ProgressTick(progress);
                StartWorkersForSlowJobs(state, crew);
            }
        }
        if (index >= state.Produced) return true;
        // Every finished job in order from here, not only the one waited for.
        for (size_t n = 0; n < WRITER_BATCH && index < state.Produced; ++n, ++index) {
            TSlot& slot = state.Slot(index);
            if (!slot.Ready) break;
            if (!deliver(slot.Job, slot.Outcome)) return false;
            if (IsHashed(slot.Job)) ProgressAdvance(progress, slot.Job.Size);
            slot.Ready.store(false, std::memory_order_relaxed);  // published by Delivered
        }
        state.Delivered = index;  // the producer may fill those slots again
        if (state.ProducerWaiting && state.Free() >= refill) {
            std::lock_guard<std::mutex> lock(state.Mutex);
            state.Room.notify_one();
        }
    }
}

// `threads`: the first worker, then the producer, if started. The producer
// is joined before the crew, so that the crew is final.
void StopAll(TPoolState& state, std::vector<std::thread>& threads, TCrew& crew) {
    {
        std::lock_guard<std::mutex> lock(state.Mutex);
        state.Stop = true;
    }
    state.Queued.notify_all();
    state.Room.notify_all();
    state.StreamTurn.notify_all();
    for (auto thread = threads.rbegin(); thread != threads.rend(); ++thread) thread->join();
    for (std::thread& thread : crew.Threads) thread.join();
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

THashOutcome HashJob(const THasher& hasher, const TJob& job) {
    THashOutcome outcome;
    HashJobInto(hasher, job, 1, outcome);
    return outcome;
}

bool HashJobs(const THasher& hasher, const TJobSource& source, unsigned threads,
              TProgress& progress, const TDeliver& deliver, bool sourceMayWait, const TJobsAhead& ahead) {
    TLookahead lookahead{source, sourceMayWait, ahead, {}, 0, false};
    if (threads == 0) threads = 1;
    bool pool = false;
    TCrew crew{hasher, 0, 0, {}, false};
    if (progress.Enabled) {
        pool = WorthAPoolWithProgress(threads, lookahead, progress);
        if (!pool) return HashSequentially(hasher, lookahead, false, true, progress, deliver, pool);
    } else {
        const TClock::time_point start = TClock::now();
        if (!HashSequentially(hasher, lookahead, threads >= 2, false, progress, deliver, pool)) return false;
        // Here every job found has been hashed and delivered.
        if (progress.Found.Files > 0) crew.JobNanos = NanosSince(start) / progress.Found.Files;
    }
    if (!pool) return true;

    TPoolState state;
    state.Size = std::bit_ceil(size_t(threads) * WINDOW_PER_THREAD);
    state.Parts.reset(new std::unique_ptr<TSlot[]>[state.Size / WINDOW_PART]);
    state.Threads = threads;
    // The totals go on from those of the jobs hashed before the pool.
    state.FilesFound = progress.Found.Files;
    state.BytesFound = progress.Found.Bytes;
    state.StreamsFound = progress.Found.Streams;
    crew.Threads.reserve(threads - 1);
    std::vector<std::thread> started;  // the first worker, then the producer
    started.reserve(2);
    try {
        const TClock::time_point start = TClock::now();
        started.emplace_back(Worker, std::cref(hasher), std::ref(state));
        crew.StartNanos = NanosSince(start);
        started.emplace_back(Producer, std::ref(lookahead), progress.Enabled, std::ref(state), std::ref(crew));
    } catch (const std::system_error&) {  // out of threads
    }
    if (started.size() < 2) {  // the source is where it was: hash the rest here
        StopAll(state, started, crew);
        return HashSequentially(hasher, lookahead, false, false, progress, deliver, pool);
    }
    const bool completed = Write(state, crew, progress, deliver);
    StopAll(state, started, crew);
    return completed;
}
