// One placement of the bulk compression body for bench_placement: the body
// CODE_PAD bytes past a 4 KiB boundary, under the name PLACE_ENTRY, reading
// its tables from PLACE_TABLE, TABLE_PAD bytes past a 4 KiB boundary (the
// benchmark copies the S-boxes there before it starts).
#define TIGER_X64_ENTRY PLACE_ENTRY
#define TIGER_X86_ENTRY PLACE_ENTRY
#define TIGER_TABLE PLACE_TABLE

#if defined(_WIN32)
#define PSYM_(x) _##x
#else
#define PSYM_(x) x
#endif
#define PSYM(x) PSYM_(x)

        .text
        .p2align 12
        .skip   CODE_PAD, 0xcc

#include "TigerCompress_x64.S"
#include "TigerCompress_x86.S"

        .bss
        .globl  PSYM(PLACE_TABLE)
#if !defined(_WIN32)
        .hidden PLACE_TABLE
#endif
        .p2align 12
        .skip   TABLE_PAD
PSYM(PLACE_TABLE):
        .skip   8192
