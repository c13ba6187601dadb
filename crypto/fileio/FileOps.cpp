/*
 * Publishes the current file-operations table through one atomic pointer.
 */
#include "FileIO.h"

#include <atomic>

namespace {
std::atomic<const TFileOps*> gFileOps{&PLATFORM_FILE_OPS};
}

const TFileOps& FileOps() { return *gFileOps.load(std::memory_order_acquire); }

void SetFileOpsForTesting(const TFileOps* ops) {
    // Only the pointer is kept, so `ops` must outlive its use.
    gFileOps.store(ops ? ops : &PLATFORM_FILE_OPS, std::memory_order_release);
}
