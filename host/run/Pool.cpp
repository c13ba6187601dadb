// The pool: the producer that fills the window from the source, the crew of
// workers it grows as the backlog asks, and the writer that delivers the jobs
// in order on the calling thread.
#include "Pool.h"

#include <algorithm>
#include <bit>
#include <system_error>
#include <thread>
#include <vector>

#include "Output.h"
#include "PoolState.h"
#include "Sequential.h"

namespace {

// Jobs in flight (found, hashed or waiting for the writer), per thread:
// bounds memory however many jobs the source yields and while the writer is
// slow (a terminal, a full pipe).
constexpr size_t WINDOW_PER_THREAD = 256;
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
// Finished jobs the writer takes at once, to hold the lock less often.
constexpr size_t WRITER_BATCH = 64;
constexpr size_t WAKE_AHEAD = 32;
constexpr auto TICK = std::chrono::milliseconds(100);

// Adds to a counter that only one thread writes: no locked instruction.
void Bump(std::atomic<uint64_t>& counter, uint64_t amount) {
    counter.store(counter.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
}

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
        if (measure) MeasureJob(job);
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
