// The four Tiger S-boxes T1..T4 as one flat table: T1 at [0], T2 at [256],
// T3 at [512], T4 at [768]. One base address serves all four lookups.
#pragma once
#include <cstdint>

extern const uint64_t TIGER_SBOXES[4 * 256];
