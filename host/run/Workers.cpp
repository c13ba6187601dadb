// The pool's workers: each claims queued jobs, hashes them (through the
// core library's lanes where it can, a stream in its turn) and hands each to
// the writer as it ends.
#include "PoolState.h"

#include <algorithm>

namespace {

// Jobs a worker takes at once at most, while the queue is long.
constexpr size_t WORKER_BATCH = 8;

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
            if (!OpenJobFile(Hasher, slot.Job, slot.Outcome, slot.File)) {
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
        FinishJobFile(slot.Job, slot.File, result, text, slot.Outcome);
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

}  // namespace

void Worker(const THasher& hasher, TPoolState& state) {
    ++state.Workers;
    WorkerLoop(hasher, state);
    --state.Workers;
}
