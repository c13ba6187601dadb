// Shared by the fuzz targets: a property that fails stops the run, and
// libFuzzer keeps the input that broke it.
#pragma once
#include <cstdio>
#include <cstdlib>

inline void Expect(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}
