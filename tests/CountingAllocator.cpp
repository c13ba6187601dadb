/*
 * Every replaced operator goes through Allocate or Release, which count only between
 * StartAllocCounting and StopAllocCounting on the same thread. The state is thread_local, so what
 * other threads allocate is neither counted nor made to fail.
 */
#include "CountingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool tCounting = false;
thread_local long tAttempts = 0, tFailAt = 0;
thread_local TAllocCounts tCounts = {};

void* Allocate(std::size_t n) noexcept {
    if (tCounting) {
        // The attempt is counted before the comparison: with failAt 2 the second attempt fails and
        // the third succeeds again, and with 0 nothing matches.
        if (++tAttempts == tFailAt) {
            tCounts.Failed = true;
            return nullptr;
        }
        ++tCounts.Allocs;
    }
    // malloc(0) may return null, which AllocateOrThrow would take for a failure.
    return std::malloc(n ? n : 1);
}

void Release(void* p) noexcept {
    // A block allocated before the window still counts when freed inside it, so Frees can exceed
    // Allocs.
    if (p && tCounting) ++tCounts.Frees;
    std::free(p);
}

void* AllocateOrThrow(std::size_t n) {
    void* p = Allocate(n);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void StartAllocCounting(long failAt) {
    tCounts = {};
    tAttempts = 0;
    tFailAt = failAt;
    tCounting = true;
}

TAllocCounts StopAllocCounting() {
    tCounting = false;
    return tCounts;
}

void* operator new(std::size_t n) { return AllocateOrThrow(n); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
