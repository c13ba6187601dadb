#include "Pool.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "Output.h"
#include "Platform.h"
#include "Progress.h"

namespace {

// A run smaller than this gains less from threads than starting them costs.
constexpr size_t POOL_MIN_FILES = 2;
constexpr size_t POOL_MIN_FILES_ANY_SIZE = 32;
constexpr uint64_t POOL_MIN_BYTES = 1 << 20;
constexpr uint64_t PROGRESS_MIN_BYTES = 64 << 20;
// Jobs finished ahead of the writer, per thread: bounds memory for results
// while the writer is slow (a terminal, a full pipe).
constexpr size_t WINDOW_PER_THREAD = 64;
constexpr auto TICK = std::chrono::milliseconds(100);

bool WorthAPool(unsigned threads, const TProgress& progress) {
    const uint64_t files = progress.TotalFiles, bytes = progress.TotalBytes;
    // With a progress line, a long run hashes on a worker even with one
    // thread, so that the line keeps moving while a large file is read.
    if (progress.Enabled && files > 0 && bytes >= PROGRESS_MIN_BYTES) return true;
    return threads >= 2 && files >= POOL_MIN_FILES &&
           (files >= POOL_MIN_FILES_ANY_SIZE || bytes >= POOL_MIN_BYTES);
}

THashOutcome Run(const THasher& hasher, const TJob& job) {
    return job.Kind == JOB_HASH ? HashOne(hasher, job.Path) : THashOutcome{};
}

bool HashSequentially(const THasher& hasher, const std::vector<TJob>& jobs, TProgress& progress,
                      const TDeliver& deliver) {
    for (const TJob& job : jobs) {
        const THashOutcome outcome = Run(hasher, job);
        if (!deliver(job, outcome)) return false;
        if (job.Kind == JOB_HASH) ProgressAdvance(progress, job.Size);
    }
    return true;
}

struct TSlot {
    bool Ready = false;
    THashOutcome Outcome;
};

struct TPoolState {
    std::mutex Mutex;
    std::condition_variable Finished;  // a slot became ready
    std::condition_variable Room;      // the writer took a slot
    std::vector<TSlot> Slots;          // job i lives in Slots[i % size]
    size_t Next = 0;                   // next job to take
    size_t Delivered = 0;              // jobs the writer has taken
    size_t WaitingWorkers = 0;         // workers waiting for Room
    bool WriterWaiting = false;        // the writer waits for job Delivered
    bool Stop = false;
};

void Worker(const THasher& hasher, const std::vector<TJob>& jobs, TPoolState& state) {
    std::unique_lock<std::mutex> lock(state.Mutex);
    for (;;) {
        ++state.WaitingWorkers;
        state.Room.wait(lock, [&] {
            return state.Stop || state.Next >= jobs.size() ||
                   state.Next < state.Delivered + state.Slots.size();
        });
        --state.WaitingWorkers;
        if (state.Stop || state.Next >= jobs.size()) return;
        const size_t index = state.Next++;
        lock.unlock();
        THashOutcome outcome = Run(hasher, jobs[index]);
        lock.lock();
        TSlot& slot = state.Slots[index % state.Slots.size()];
        slot.Outcome = std::move(outcome);
        slot.Ready = true;
        // Wake the writer only for the job it waits for: fewer context switches.
        if (state.WriterWaiting && index == state.Delivered) state.Finished.notify_one();
    }
}

}  // namespace

std::string FailureMessage(const TJob& job) {
    return EscapedForMessage(job.Name) + ": " +
           (job.Kind == JOB_ERROR ? job.Error : DescribeFailure(job.Path));
}

THashOutcome HashOne(const THasher& hasher, const std::string& path) {
    THashOutcome outcome;
    std::string digest(size_t(hasher.Length) + 1, '\0');
    if (hasher.Plugin.GetHash(path.c_str(), digest.data(), hasher.Length) == hasher.Length) {
        digest.resize(size_t(hasher.Length));
        outcome.Ok = true;
        outcome.Digest = std::move(digest);
    }
    return outcome;
}

void ProgressStartJobs(TProgress& progress, bool enabled, const std::vector<TJob>& jobs) {
    uint64_t files = 0, bytes = 0;
    for (const TJob& job : jobs) {
        if (job.Kind != JOB_HASH) continue;
        ++files;
        bytes += job.Size;
    }
    ProgressStart(progress, enabled, files, bytes);
}

bool HashJobs(const THasher& hasher, const std::vector<TJob>& jobs, unsigned threads,
              TProgress& progress, const TDeliver& deliver) {
    if (!WorthAPool(threads, progress)) return HashSequentially(hasher, jobs, progress, deliver);

    if (threads > progress.TotalFiles) threads = unsigned(progress.TotalFiles);
    if (threads == 0) threads = 1;

    TPoolState state;
    state.Slots.resize(size_t(threads) * WINDOW_PER_THREAD);
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        try {
            workers.emplace_back(Worker, std::cref(hasher), std::cref(jobs), std::ref(state));
        } catch (const std::system_error&) {  // out of threads: go on with those there are
            break;
        }
    }
    if (workers.empty()) return HashSequentially(hasher, jobs, progress, deliver);

    bool completed = true;
    for (size_t index = 0; index < jobs.size(); ++index) {
        THashOutcome outcome;
        {
            std::unique_lock<std::mutex> lock(state.Mutex);
            TSlot& slot = state.Slots[index % state.Slots.size()];
            while (!slot.Ready) {
                state.WriterWaiting = true;
                const bool timedOut = state.Finished.wait_for(lock, TICK) == std::cv_status::timeout;
                state.WriterWaiting = false;
                if (timedOut) {
                    lock.unlock();
                    ProgressTick(progress);
                    lock.lock();
                }
            }
            outcome = std::move(slot.Outcome);
            slot = {};
            ++state.Delivered;
            if (state.WaitingWorkers > 0) state.Room.notify_all();
        }
        if (!deliver(jobs[index], outcome)) {
            completed = false;
            break;
        }
        if (jobs[index].Kind == JOB_HASH) ProgressAdvance(progress, jobs[index].Size);
    }

    {
        std::lock_guard<std::mutex> lock(state.Mutex);
        state.Stop = true;
    }
    state.Room.notify_all();
    for (std::thread& worker : workers) worker.join();
    return completed;
}
