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
};

std::vector<TImpl> Implementations();

// Each peer's digest of some test data, checked against ours in either
// byte order; prints and returns false if any disagrees.
bool CheckDigests(const std::vector<TImpl>& impls);
