// The implementations the benchmarks compare: our engine first, then every
// peer library found at build time (libgcrypt is loaded at run time, so the
// 32-bit build can use the i386 runtime package without its -dev package).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TImpl {
    std::string Name;
    bool Ours;
    // Hashes `size` bytes in full (init, update, final); writes 24 digest
    // bytes to `digest`, in the library's own byte order.
    void (*Hash)(const uint8_t* data, size_t size, void* digest);
    // That order: each word most significant byte first (ours), or least
    // significant first (the NESSIE order).
    bool WordsReversed = false;
};

// Our engine first, through the path it chooses; then, as rows of their own,
// through each other path this CPU can run ("tiger160 engine, portable
// path"), so the tables show them side by side; then the peers.
std::vector<TImpl> Implementations();

// Each digest of some test data, checked against the first implementation's
// (ours, chosen path) in that implementation's own byte order; prints and
// returns false if any disagrees.
bool CheckDigests(const std::vector<TImpl>& impls);
