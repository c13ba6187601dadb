// Replaces the global operator new and delete (link into one test binary):
// counts the calling thread's allocations inside a window, and can make the
// n-th one fail, as an exhausted heap would.
#pragma once

struct TAllocCounts {
    long Allocs;  // allocations that succeeded
    long Frees;
    bool Failed;  // the allocation chosen to fail was reached
};

// Starts counting on this thread; failAt > 0 fails the failAt-th allocation.
void StartAllocCounting(long failAt = 0);
TAllocCounts StopAllocCounting();
