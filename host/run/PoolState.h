// The pool's shared state: the window of slots that jobs pass through, and
// the counters and flags of its hand-overs between the producer, the
// workers and the writer.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Progress.h"
#include "Sequential.h"

// The window is made a part at a time, as the run reaches it: a short run
// does not pay for constructing (and then unmapping) all of it.
constexpr size_t WINDOW_PART = 64;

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
inline void WakeAWorker(TPoolState& state) {
    if (state.IdleWorkers == 0 || state.WakePending.exchange(true)) return;
    std::lock_guard<std::mutex> lock(state.Mutex);
    if (state.IdleWorkers > 0) {
        state.Queued.notify_one();
    } else {
        state.WakePending = false;
    }
}

// A worker's thread: hashes the queued jobs until the run ends.
void Worker(const THasher& hasher, TPoolState& state);
