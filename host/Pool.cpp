#include "Pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "CryptoAPI.h"
#include "Output.h"
#include "Platform.h"
#include "Progress.h"

namespace {

// A run smaller than this gains less from threads than starting them costs.
constexpr size_t POOL_MIN_FILES = 2;
constexpr size_t POOL_MIN_FILES_ANY_SIZE = 32;
constexpr uint64_t POOL_MIN_BYTES = 1 << 20;
constexpr uint64_t PROGRESS_MIN_BYTES = 64 << 20;
// Jobs in flight (found, hashed or waiting for the writer), per thread:
// bounds memory however many jobs the source yields and while the writer is
// slow (a terminal, a full pipe).
constexpr size_t WINDOW_PER_THREAD = 64;
// The producer resumes once this share of the window is free again, rather
// than for every job the writer takes.
constexpr size_t REFILL_PART = 4;
// Jobs a worker takes at once at most, while the queue is long.
constexpr size_t WORKER_BATCH = 8;
// Finished jobs the writer takes at once, to hold the lock less often.
constexpr size_t WRITER_BATCH = 64;
constexpr auto TICK = std::chrono::milliseconds(100);

bool IsHashed(const TJob& job) { return job.Kind == JOB_HASH || job.Kind == JOB_STREAM; }

void Count(TFound& found, const TJob& job) {
    if (!IsHashed(job)) return;
    ++found.Files;
    found.Bytes += job.Size;
    if (job.Kind == JOB_STREAM) ++found.Streams;
}

// The source with the jobs already taken from it for a look ahead in front.
struct TLookahead {
    const TJobSource& Source;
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
};

// Sizes are only needed for the progress line's totals (and to judge a short
// run), so a run without one makes no extra system call per file.
void Measure(TJob& job) {
    if (job.Kind != JOB_HASH) return;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(job.Path, ec);
    job.Size = ec ? 0 : uint64_t(size);
}

// Takes up to POOL_MIN_FILES_ANY_SIZE jobs ahead: a run that ends within them
// and is small is hashed without threads.
bool WorthAPool(unsigned threads, bool progressShown, TLookahead& source) {
    while (source.Ahead.size() < POOL_MIN_FILES_ANY_SIZE) {
        TJob job;
        if (!source.Source(job)) {
            source.Ended = true;
            break;
        }
        source.Ahead.push_back(std::move(job));
    }
    // A long run with a progress line hashes on a worker even with one
    // thread, so that the line keeps moving while a large file (or a stream,
    // of unknown length) is read.
    if (!source.Ended) return threads >= 2 || progressShown;
    uint64_t files = 0, bytes = 0;
    bool stream = false;
    for (TJob& job : source.Ahead) {
        if (!IsHashed(job)) continue;
        Measure(job);
        ++files;
        bytes += job.Size;
        stream = stream || job.Kind == JOB_STREAM;
    }
    if (progressShown && (stream || (files > 0 && bytes >= PROGRESS_MIN_BYTES))) return true;
    return threads >= 2 && files >= POOL_MIN_FILES && bytes >= POOL_MIN_BYTES;
}

THashOutcome HashFile(const THasher& hasher, const std::string& path) {
    THashOutcome outcome;
    std::string digest(size_t(hasher.Length) + 1, '\0');
    if (hasher.Plugin.GetHash(path.c_str(), digest.data(), hasher.Length) == hasher.Length) {
        digest.resize(size_t(hasher.Length));
        outcome.Ok = true;
        outcome.Digest = std::move(digest);
    }
    return outcome;
}

// A stream cannot be read twice, so it goes through the engine as it
// arrives, without the plug-in (which reads only regular files).
THashOutcome HashStream(const THasher& hasher, const std::string& path) {
    THashOutcome outcome;
    if (!hasher.Tiger160) {
        outcome.Error = "the plug-in's algorithm is not Tiger/160, so streams cannot be hashed";
        return outcome;
    }
    THashHandle handle = {};
    if (HashInit(&handle, ALG_TIGER160) != HASH_OK) {
        outcome.Error = "out of memory";
        return outcome;
    }
    std::unique_ptr<TTigerContext> owner(handle.Context);  // until HashFinal takes it, also if anything throws
    const bool read = ReadStream(
        path, [&handle](const void* data, size_t size) { HashUpdate(&handle, data, size); }, outcome.Error);
    owner.release();
    std::string digest;
    if (HashFinal(&handle, digest) == HASH_OK && read) {
        outcome.Ok = true;
        outcome.Digest = std::move(digest);
    }
    return outcome;
}

bool HashSequentially(const THasher& hasher, TLookahead& source, TProgress& progress,
                      const TDeliver& deliver) {
    // The jobs looked ahead are known now: count them before the first line.
    const size_t ahead = source.Ahead.size() - source.Taken;
    for (size_t i = source.Taken; i < source.Ahead.size(); ++i) {
        if (progress.Enabled) Measure(source.Ahead[i]);
        Count(progress.Found, source.Ahead[i]);
    }
    progress.Found.All = source.Ended;
    TJob job;
    for (size_t taken = 0; source.Next(job); ++taken) {
        if (taken >= ahead) {
            if (progress.Enabled) Measure(job);
            Count(progress.Found, job);
        }
        FlushOut(&progress);  // the lines delivered so far leave before the file is read
        const THashOutcome outcome = HashJob(hasher, job);
        if (!deliver(job, outcome)) return false;
        if (IsHashed(job)) ProgressAdvance(progress, job.Size);
    }
    progress.Found.All = true;
    return true;
}

struct TSlot {
    TJob Job;
    THashOutcome Outcome;
    bool Ready = false;
    size_t StreamTicket = 0;  // JOB_STREAM: its place among the streams
};

// Jobs 0, 1, ... pass through Slots[i % size]: the producer fills a slot, a
// worker hashes it, the writer empties it. Produced - Delivered <= size.
// The producer publishes jobs without the lock (Produced, the counts of what
// it found, SourceEnded), so that the workers and the writer meet it on the
// lock only to sleep or to be woken.
struct TPoolState {
    std::mutex Mutex;
    std::condition_variable Finished;  // writer: its job is ready, or the source ended
    std::condition_variable Queued;    // workers: a job was queued, or the run ends
    std::condition_variable Room;      // producer: the writer freed slots
    std::condition_variable StreamTurn;  // a stream was read to its end
    std::vector<TSlot> Slots;
    size_t Threads = 1;                     // workers
    std::atomic<size_t> Produced{0};        // jobs the producer put in
    size_t Next = 0;                        // next job a worker takes
    std::atomic<size_t> Delivered{0};       // jobs the writer took
    std::atomic<uint64_t> FilesFound{0}, BytesFound{0}, StreamsFound{0};
    std::atomic<bool> SourceEnded{false};
    // Streams are read one at a time, in order: standard input named twice
    // is read to its end by the first and found at its end by the second.
    size_t StreamsQueued = 0;  // the producer's
    size_t StreamsRead = 0;
    std::atomic<bool> Stop{false};
    // Waiters, so that nobody is woken who does not wait for that event.
    std::atomic<size_t> IdleWorkers{0};
    std::atomic<bool> WakePending{false};  // a waiting worker was woken and has not run yet
    bool WriterWaiting = false;
    bool ProducerWaiting = false;

    size_t Free() const { return Delivered + Slots.size() - Produced; }
    TFound Found() const { return {FilesFound, BytesFound, StreamsFound, SourceEnded}; }
};

void Producer(TLookahead& source, bool measure, TPoolState& state) {
    const size_t refill = state.Slots.size() / REFILL_PART + 1;
    for (;;) {
        TJob job;
        const bool more = source.Next(job);
        if (more && measure) Measure(job);
        if (!more) {
            std::lock_guard<std::mutex> lock(state.Mutex);
            state.SourceEnded = true;
            state.Queued.notify_all();
            if (state.WriterWaiting) state.Finished.notify_one();
            return;
        }
        if (state.Free() == 0) {
            std::unique_lock<std::mutex> lock(state.Mutex);
            state.ProducerWaiting = true;
            state.Room.wait(lock, [&] { return state.Stop || state.Free() >= refill; });
            state.ProducerWaiting = false;
        }
        if (state.Stop) return;
        const size_t index = state.Produced.load(std::memory_order_relaxed);  // written here only
        TSlot& slot = state.Slots[index % state.Slots.size()];
        if (IsHashed(job)) {
            state.FilesFound.fetch_add(1, std::memory_order_relaxed);
            state.BytesFound.fetch_add(job.Size, std::memory_order_relaxed);
        }
        if (job.Kind == JOB_STREAM) {
            state.StreamsFound.fetch_add(1, std::memory_order_relaxed);
            slot.StreamTicket = state.StreamsQueued++;
        }
        slot.Job = std::move(job);
        state.Produced = index + 1;  // publishes the slot
        // A worker that waits has counted itself idle before it last looked
        // at Produced, and looks again under the lock: taking the lock here
        // before the wake-up means it cannot miss this job. Each worker that
        // takes a job wakes the next while jobs are left.
        if (state.IdleWorkers > 0 && !state.WakePending.exchange(true)) {
            std::lock_guard<std::mutex> lock(state.Mutex);
            if (state.IdleWorkers > 0) {
                state.Queued.notify_one();
            } else {
                state.WakePending = false;
            }
        }
    }
}

void Worker(const THasher& hasher, TPoolState& state) {
    WorkWithOwnDescriptors();
    std::unique_lock<std::mutex> lock(state.Mutex);
    THashOutcome outcomes[WORKER_BATCH];
    for (;;) {
        ++state.IdleWorkers;
        state.Queued.wait(lock, [&] {
            // Every wake-up ends the pending one, also when this worker
            // sleeps on because another took the job: else the flag stays
            // set, and no later job wakes anybody.
            state.WakePending = false;
            return state.Stop || state.Next < state.Produced || state.SourceEnded;
        });
        --state.IdleWorkers;
        if (state.Stop || state.Next >= state.Produced) return;
        // While the queue is long, a few jobs at once (the lock is taken less
        // often); a stream always alone. Near the end one at a time, so that
        // no thread is left with several large files while others idle.
        const size_t first = state.Next;
        const size_t queued = state.Produced - first;
        size_t take = std::min(WORKER_BATCH, std::max<size_t>(1, queued / (2 * state.Threads)));
        for (size_t k = 0; k < take; ++k) {
            if (state.Slots[(first + k) % state.Slots.size()].Job.Kind == JOB_STREAM) take = k == 0 ? 1 : k;
        }
        state.Next += take;
        if (state.IdleWorkers > 0 && state.Next < state.Produced && !state.WakePending.exchange(true)) {
            state.Queued.notify_one();
        }
        TSlot& head = state.Slots[first % state.Slots.size()];
        const bool stream = head.Job.Kind == JOB_STREAM;
        if (stream) {
            state.StreamTurn.wait(lock, [&] { return state.Stop || state.StreamsRead == head.StreamTicket; });
            if (state.Stop) return;
        }
        // The slots' jobs stay put until the writer takes them, after this.
        lock.unlock();
        for (size_t k = 0; k < take; ++k) {
            outcomes[k] = HashJob(hasher, state.Slots[(first + k) % state.Slots.size()].Job);
        }
        lock.lock();
        if (stream) {
            ++state.StreamsRead;
            state.StreamTurn.notify_all();
        }
        for (size_t k = 0; k < take; ++k) {
            TSlot& slot = state.Slots[(first + k) % state.Slots.size()];
            slot.Outcome = std::move(outcomes[k]);
            slot.Ready = true;
        }
        // Wake the writer only for the job it waits for: fewer context switches.
        if (state.WriterWaiting && state.Delivered - first < take) state.Finished.notify_one();
    }
}

// The calling thread's part: delivers the jobs in order and keeps the
// progress line. False when a delivery stopped the run.
bool Write(TPoolState& state, TProgress& progress, const TDeliver& deliver) {
    const size_t refill = state.Slots.size() / REFILL_PART + 1;
    std::vector<TSlot> batch;  // taken in one hold of the lock, delivered outside it
    batch.reserve(WRITER_BATCH);
    for (size_t index = 0;;) {
        {
            std::unique_lock<std::mutex> lock(state.Mutex);
            bool flushed = false;
            for (;;) {
                ProgressSetFound(progress, state.Found());
                // SourceEnded before Produced: once it is set, Produced is final.
                const bool ended = state.SourceEnded;
                if (index < state.Produced ? state.Slots[index % state.Slots.size()].Ready : ended) break;
                if (!flushed) {  // the lines delivered so far leave before the wait
                    flushed = true;
                    lock.unlock();
                    FlushOut(&progress);
                    lock.lock();
                    continue;
                }
                state.WriterWaiting = true;
                const bool timedOut = state.Finished.wait_for(lock, TICK) == std::cv_status::timeout;
                state.WriterWaiting = false;
                if (timedOut) {
                    lock.unlock();
                    ProgressTick(progress);
                    lock.lock();
                }
            }
            if (index >= state.Produced) return true;
            // Every finished job in order from here, not only the one waited for.
            while (index < state.Produced && batch.size() < WRITER_BATCH) {
                TSlot& slot = state.Slots[index % state.Slots.size()];
                if (!slot.Ready) break;
                batch.push_back(std::move(slot));
                slot = {};
                ++index;
            }
            state.Delivered = index;
            if (state.ProducerWaiting && state.Free() >= refill) state.Room.notify_one();
        }
        for (const TSlot& done : batch) {
            if (!deliver(done.Job, done.Outcome)) return false;
            if (IsHashed(done.Job)) ProgressAdvance(progress, done.Job.Size);
        }
        batch.clear();
    }
}

void StopAll(TPoolState& state, std::vector<std::thread>& threads) {
    {
        std::lock_guard<std::mutex> lock(state.Mutex);
        state.Stop = true;
    }
    state.Queued.notify_all();
    state.Room.notify_all();
    state.StreamTurn.notify_all();
    for (std::thread& thread : threads) thread.join();
}

}  // namespace

std::string FailureMessage(const TJob& job, const THashOutcome& outcome) {
    const std::string& reason = job.Kind == JOB_ERROR || job.Kind == JOB_SKIPPED ? job.Error
                                : !outcome.Error.empty()                         ? outcome.Error
                                                                                 : DescribeFailure(job.Path);
    return QuoteName(job.Name) + ": " + reason;
}

THashOutcome HashJob(const THasher& hasher, const TJob& job) {
    switch (job.Kind) {
        case JOB_HASH: return HashFile(hasher, job.Path);
        case JOB_STREAM: return HashStream(hasher, job.Path);
        default: return {};
    }
}

bool HashJobs(const THasher& hasher, const TJobSource& source, unsigned threads,
              TProgress& progress, const TDeliver& deliver) {
    TLookahead lookahead{source, {}, 0, false};
    if (threads == 0) threads = 1;
    if (!WorthAPool(threads, progress.Enabled, lookahead)) {
        return HashSequentially(hasher, lookahead, progress, deliver);
    }

    TPoolState state;
    state.Slots.resize(size_t(threads) * WINDOW_PER_THREAD);
    state.Threads = threads;
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        try {
            workers.emplace_back(Worker, std::cref(hasher), std::ref(state));
        } catch (const std::system_error&) {  // out of threads: go on with those there are
            break;
        }
    }
    bool started = !workers.empty();
    if (started) {
        try {
            workers.emplace_back(Producer, std::ref(lookahead), progress.Enabled, std::ref(state));
        } catch (const std::system_error&) {
            started = false;
        }
    }
    if (!started) {  // the source is untouched: hash it all here
        StopAll(state, workers);
        return HashSequentially(hasher, lookahead, progress, deliver);
    }
    const bool completed = Write(state, progress, deliver);
    StopAll(state, workers);
    return completed;
}
