// Tiger compression, three passes, for x86-64 with BMI1 (System V ABI).
//
//   void TigerCompressBlocks_x64(const uint8_t* data, size_t blocks,
//                                uint64_t* a, uint64_t* b, uint64_t* c);
//
// The round's critical chain is c ^= x, byte extraction, four table loads,
// the xor tree and the subtraction from a. It is kept short: byte 0 comes
// from movzx and bytes 2, 4, 6 from one bextr each (controls held in
// r10..r14), so every even index is ready one cycle after c; the even
// lookups form a two-level xor tree. The b update (odd lookups, multiply)
// is off the chain and is issued after the next round's even lookups, so
// the oldest-first schedulers serve the chain first. The chaining words
// live in rax/rbx/rcx so byte 1 comes from the high-byte register. The key
// schedule of the next pass runs on the SSE2 units at the start of the
// current pass: it does not depend on the chaining words and takes no
// integer issue slots. The first pass reads the key words straight from
// the caller's block.
//
// On Windows the body is the same System V code under a local name, and
// TigerCompressBlocks_x64 is a Win64 entry (at the end of the file) that
// saves what the Win64 convention keeps and the System V one does not.

#if defined(__x86_64__)

// The body's and the table's names; the placement benchmark builds this
// body again under other names, at other addresses.
#if defined(TIGER_X64_ENTRY)
#define BODY TIGER_X64_ENTRY
#elif defined(_WIN32)
#define BODY TigerCompressBlocks_x64_sysv
#else
#define BODY TigerCompressBlocks_x64
#endif
#ifndef TIGER_TABLE
#define TIGER_TABLE TIGER_SBOXES
#endif

// Saves, frame and unwind data: DWARF call frame information on ELF, SEH
// unwind codes on Windows, so debuggers and exception handling can walk out.
.macro FRAME_BEGIN name
#ifdef _WIN32
        .seh_proc \name
#else
        .cfi_startproc
#endif
.endm

.macro FRAME_PUSH reg
        pushq   \reg
#ifdef _WIN32
        .seh_pushreg \reg
#else
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset \reg, 0
#endif
.endm

// Allocates the frame and ends the prologue.
.macro FRAME_ALLOC size
        subq    $\size, %rsp
#ifdef _WIN32
        .seh_stackalloc \size
        .seh_endprologue
#else
        .cfi_adjust_cfa_offset \size
#endif
.endm

.macro FRAME_FREE size
        addq    $\size, %rsp
#ifndef _WIN32
        .cfi_adjust_cfa_offset -\size
#endif
.endm

.macro FRAME_POP reg
        popq    \reg
#ifndef _WIN32
        .cfi_adjust_cfa_offset -8
#endif
.endm

.macro FRAME_END
#ifdef _WIN32
        .seh_endproc
#else
        .cfi_endproc
#endif
.endm

#define TBL %r15
#define DATA %rdx

// Stack frame: two scheduled key blocks, the pointers to the chaining words,
// the block's feed-forward and the end of the data.
#define X1 0
#define X2 64
#define PA 128
#define PB 136
#define PC 144
#define AA 152
#define BB 160
#define CC 168
#define END 176
#define FRAME 184

        .text

.macro MULB b, mul
.if \mul == 5
        leaq    (\b,\b,4), \b
.elseif \mul == 7
        imulq   $7, \b, \b
.else
        leaq    (\b,\b,8), \b
.endif
.endm

// A round is split in three so that rounds overlap in program order:
// EVEN(r) (c ^= x and the even lookups into rsi), then ODD(r-1) (the
// previous round's b update), then SUBA(r). The odd work of a round has a
// round of slack, and placed after the next round's even lookups it no
// longer competes with them for the oldest-first schedulers.
.macro EVEN c, cl, x
        xorq    \x, \c
        movzbl  \cl, %esi
        bextrq  %r10, \c, %r8
        bextrq  %r12, \c, %r9
        bextrq  %r14, \c, %rdi
        movq    (TBL,%rsi,8), %rsi
        xorq    2048(TBL,%r8,8), %rsi
        movq    4096(TBL,%r9,8), %r9
        xorq    6144(TBL,%rdi,8), %r9
        xorq    %r9, %rsi
.endm

.macro ODD b, c, ch, mul
        movzbl  \ch, %ebp
        bextrq  %r11, \c, %r8
        bextrq  %r13, \c, %r9
        movq    \c, %rdi
        shrq    $56, %rdi
        movq    6144(TBL,%rbp,8), %rbp
        xorq    4096(TBL,%r8,8), %rbp
        movq    2048(TBL,%r9,8), %r9
        xorq    (TBL,%rdi,8), %r9
        xorq    %r9, %rbp
        addq    %rbp, \b
        MULB    \b, \mul
.endm

// Round r: EVEN(r), the b update of round r-1 (pb, pc, pch, pmul), SUBA(r).
// Step n of the next pass's schedule (s(sbase) to d(dbase)) goes last,
// unless dbase is blank.
.macro STEP a, c, cl, x, pb, pc, pch, pmul, n, s, sbase, d, dbase
        EVEN    \c, \cl, \x
.ifnb \pb
        ODD     \pb, \pc, \pch, \pmul
.endif
        subq    %rsi, \a
.ifnb \dbase
        SCHED   \n, \s, \sbase, \d, \dbase
.endif
.endm

// The key schedule, on the SSE2 units so that it takes no integer issue
// slots from the rounds, in eight steps, one per round: eight words from
// memory at s to memory at d, in xmm0..xmm7 with xmm8 for the temporaries.
// xmm13 = 0x0123456789ABCDEF, xmm14 = 0xA5A5A5A5A5A5A5A5, xmm15 = all ones.
.macro SCHED step, s, sbase, d, dbase
.if \step == 0
        movq    \s+56\sbase, %xmm7
        movdqa  %xmm7, %xmm8
        pxor    %xmm14, %xmm8
        movq    \s+0\sbase, %xmm0
        psubq   %xmm8, %xmm0            // x0 -= x7 ^ A5..
        movq    \s+8\sbase, %xmm1
        pxor    %xmm0, %xmm1            // x1 ^= x0
.elseif \step == 1
        movq    \s+16\sbase, %xmm2
        paddq   %xmm1, %xmm2            // x2 += x1
        movdqa  %xmm1, %xmm8
        pxor    %xmm15, %xmm8
        psllq   $19, %xmm8
        pxor    %xmm2, %xmm8
        movq    \s+24\sbase, %xmm3
        psubq   %xmm8, %xmm3            // x3 -= x2 ^ (~x1 << 19)
.elseif \step == 2
        movq    \s+32\sbase, %xmm4
        pxor    %xmm3, %xmm4            // x4 ^= x3
        movq    \s+40\sbase, %xmm5
        paddq   %xmm4, %xmm5            // x5 += x4
        movdqa  %xmm4, %xmm8
        pxor    %xmm15, %xmm8
        psrlq   $23, %xmm8
        pxor    %xmm5, %xmm8
.elseif \step == 3
        movq    \s+48\sbase, %xmm6
        psubq   %xmm8, %xmm6            // x6 -= x5 ^ (~x4 >> 23)
        pxor    %xmm6, %xmm7            // x7 ^= x6
        paddq   %xmm7, %xmm0            // x0 += x7
        movq    %xmm0, \d+0\dbase
        movdqa  %xmm7, %xmm8
        pxor    %xmm15, %xmm8
        psllq   $19, %xmm8
.elseif \step == 4
        pxor    %xmm0, %xmm8
        psubq   %xmm8, %xmm1            // x1 -= x0 ^ (~x7 << 19)
        movq    %xmm1, \d+8\dbase
        pxor    %xmm1, %xmm2            // x2 ^= x1
        movq    %xmm2, \d+16\dbase
        paddq   %xmm2, %xmm3            // x3 += x2
        movq    %xmm3, \d+24\dbase
.elseif \step == 5
        movdqa  %xmm2, %xmm8
        pxor    %xmm15, %xmm8
        psrlq   $23, %xmm8
        pxor    %xmm3, %xmm8
        psubq   %xmm8, %xmm4            // x4 -= x3 ^ (~x2 >> 23)
        movq    %xmm4, \d+32\dbase
.elseif \step == 6
        pxor    %xmm4, %xmm5            // x5 ^= x4
        movq    %xmm5, \d+40\dbase
        paddq   %xmm5, %xmm6            // x6 += x5
        movq    %xmm6, \d+48\dbase
.else
        movdqa  %xmm6, %xmm8
        pxor    %xmm13, %xmm8
        psubq   %xmm8, %xmm7            // x7 -= x6 ^ 0123..
        movq    %xmm7, \d+56\dbase
.endif
.endm

// One pass over the words (a, b, c) with key words at koff(kbase)..; the
// schedule of the next pass (from soff(sbase) to doff(dbase)) rides along.
// pb, pc, pch, pmul: the previous pass's last round, whose b update is
// still to do (none for the first pass).
.macro PASS a, b, c, al, ah, bl, bh, cl, ch, koff, kbase, mul, pb, pc, pch, pmul, soff, sbase, doff, dbase
        STEP    \a, \c, \cl, \koff+0\kbase, \pb, \pc, \pch, \pmul, 0, \soff, \sbase, \doff, \dbase
        STEP    \b, \a, \al, \koff+8\kbase, \b, \c, \ch, \mul, 1, \soff, \sbase, \doff, \dbase
        STEP    \c, \b, \bl, \koff+16\kbase, \c, \a, \ah, \mul, 2, \soff, \sbase, \doff, \dbase
        STEP    \a, \c, \cl, \koff+24\kbase, \a, \b, \bh, \mul, 3, \soff, \sbase, \doff, \dbase
        STEP    \b, \a, \al, \koff+32\kbase, \b, \c, \ch, \mul, 4, \soff, \sbase, \doff, \dbase
        STEP    \c, \b, \bl, \koff+40\kbase, \c, \a, \ah, \mul, 5, \soff, \sbase, \doff, \dbase
        STEP    \a, \c, \cl, \koff+48\kbase, \a, \b, \bh, \mul, 6, \soff, \sbase, \doff, \dbase
        STEP    \b, \a, \al, \koff+56\kbase, \b, \c, \ch, \mul, 7, \soff, \sbase, \doff, \dbase
.endm

#ifdef _WIN32
        .def    BODY; .scl 3; .type 32; .endef
#else
        .globl  BODY
        .hidden BODY
        .type   BODY, @function
#endif
        .p2align 5
BODY:
        FRAME_BEGIN BODY
        testq   %rsi, %rsi
        jz      .Ldone
        FRAME_PUSH %rbx
        FRAME_PUSH %rbp
        FRAME_PUSH %r12
        FRAME_PUSH %r13
        FRAME_PUSH %r14
        FRAME_PUSH %r15
        FRAME_ALLOC FRAME

        movq    %rdx, PA(%rsp)
        movq    %rcx, PB(%rsp)
        movq    %r8, PC(%rsp)
        shlq    $6, %rsi
        addq    %rdi, %rsi
        movq    %rsi, END(%rsp)
        leaq    TIGER_TABLE(%rip), TBL
        movq    (%rdx), %rax
        movq    (%rcx), %rbx
        movq    (%r8), %rcx
        movq    %rdi, DATA
        movq    .Lconst0123(%rip), %xmm13
        movq    .LconstA5(%rip), %xmm14
        pcmpeqd %xmm15, %xmm15
        movl    $0x0810, %r10d
        movl    $0x0818, %r11d
        movl    $0x0820, %r12d
        movl    $0x0828, %r13d
        movl    $0x0830, %r14d

        .p2align 4
.Lblock:
        movq    %rax, AA(%rsp)
        movq    %rbx, BB(%rsp)
        movq    %rcx, CC(%rsp)
        PASS    %rax, %rbx, %rcx, %al, %ah, %bl, %bh, %cl, %ch, 0, (DATA), 5, , , , , 0, (DATA), X1, (%rsp)
        PASS    %rcx, %rax, %rbx, %cl, %ch, %al, %ah, %bl, %bh, X1, (%rsp), 7, %rcx, %rax, %ah, 5, X1, (%rsp), X2, (%rsp)
        PASS    %rbx, %rcx, %rax, %bl, %bh, %cl, %ch, %al, %ah, X2, (%rsp), 9, %rbx, %rcx, %ch, 7
        ODD     %rax, %rbx, %bh, 9
        xorq    AA(%rsp), %rax
        subq    BB(%rsp), %rbx
        addq    CC(%rsp), %rcx
        addq    $64, DATA
        cmpq    END(%rsp), DATA
        jne     .Lblock

        movq    PA(%rsp), %rsi
        movq    %rax, (%rsi)
        movq    PB(%rsp), %rsi
        movq    %rbx, (%rsi)
        movq    PC(%rsp), %rsi
        movq    %rcx, (%rsi)

        FRAME_FREE FRAME
        FRAME_POP %r15
        FRAME_POP %r14
        FRAME_POP %r13
        FRAME_POP %r12
        FRAME_POP %rbp
        FRAME_POP %rbx
.Ldone:
        ret
        FRAME_END
#ifndef _WIN32
        .size   BODY, .-BODY
#endif

// Three messages side by side, for x86-64 with BMI1 (ELF only; the
// Windows build uses the portable lanes):
//
//   void TigerCompressLanes3_x64(const uint8_t* const* data, size_t blocks,
//                                uint64_t (*const* words)[3]);
//
// One chain waits on its table loads most of a round; three chains keep
// the ALUs busy instead, which then bound the time: a round is kept to
// twenty ALU operations, six of them shifts (bextr), which only two of
// the four ALUs of the cores it is tuned for run. The nine chaining words stay in
// registers; the even bytes come from bextr with three controls in r10,
// r12, r14, the odd ones likewise from c byte-swapped in place (and back
// after), with movzbl for the byte at the bottom. bswap runs on every ALU,
// where a rotate would be a shift too. (Odd bytes from a copy of c on the
// stack put the store forwarding on the chain and were slower.) rbp and r13
// are the only temporaries. Each lane's odd half is issued just before its
// next even half, which needs its result, so that between them come the
// other lanes' even halves: the oldest-first schedulers then serve the
// chains first. Each lane's key block is copied to the stack at the start
// of a block; the next pass's schedules of the three lanes run on the SSE2
// units, a step after each even half.
#if !defined(TIGER_X64_ENTRY) && !defined(_WIN32)

// Frame: nine key blocks (lane l, pass p at LX(l, p)), the feed-forward
// words, the data pointers, the words' pointer table and blocks left.
#define LX(l,p) (((l)*3+(p))*64)
#define LSAVE 576
#define LDP 648
#define LWP 672
#define LLEFT 680
#define LFRAME 696

// Round i of pass p of lane l, its even half on c (cl: its low byte) into a.
.macro LEVEN l, p, i, a, c, cl
        xorq    LX(\l, \p)+8*\i(%rsp), \c
        movzbl  \cl, %ebp
        movq    (TBL,%rbp,8), %rbp
        bextrq  %r10, \c, %r13
        xorq    2048(TBL,%r13,8), %rbp
        bextrq  %r12, \c, %r13
        xorq    4096(TBL,%r13,8), %rbp
        bextrq  %r14, \c, %r13
        xorq    6144(TBL,%r13,8), %rbp
        subq    %rbp, \a
.endm

// The odd half: into b, times mul.
.macro LODD b, c, cl, mul
        bswapq  \c
        movzbl  \cl, %ebp
        movq    (TBL,%rbp,8), %rbp
        bextrq  %r10, \c, %r13
        xorq    2048(TBL,%r13,8), %rbp
        bextrq  %r12, \c, %r13
        xorq    4096(TBL,%r13,8), %rbp
        bextrq  %r14, \c, %r13
        xorq    6144(TBL,%r13,8), %rbp
        bswapq  \c
        addq    %rbp, \b
        MULB    \b, \mul
.endm

// Step k (0..23) of the schedules of pass p+1: lane k / 8, its step k % 8.
.macro LSCHED k, p
        SCHED   (\k%8), LX(\k/8,\p), (%rsp), LX(\k/8,\p+1), (%rsp)
.endm

// Lane l in round i of pass p: the odd half of its previous round (into
// that round's b, now a, from its c, now b, times pmul; none before the
// first round of a block), its even half, and a schedule step unless this
// is the last pass. Each lane's odd half waits until just before that
// lane's next even half, which needs its result, so that the even halves
// of the other lanes come first.
.macro LLANE l, p, i, pmul, a, b, bl, c, cl
.ifnb \pmul
        LODD    \a, \b, \bl, \pmul
.endif
        LEVEN   \l, \p, \i, \a, \c, \cl
.if \p < 2
        LSCHED  (3*\i+\l), \p
.endif
.endm

// Round i of pass p on the three lanes' words (a, b, c) with the low bytes
// of b and c.
.macro LROUNDS p, i, pmul, a0, b0, bl0, c0, cl0, a1, b1, bl1, c1, cl1, a2, b2, bl2, c2, cl2
        LLANE   0, \p, \i, \pmul, \a0, \b0, \bl0, \c0, \cl0
        LLANE   1, \p, \i, \pmul, \a1, \b1, \bl1, \c1, \cl1
        LLANE   2, \p, \i, \pmul, \a2, \b2, \bl2, \c2, \cl2
.endm

// A pass over the three lanes' words (a, b, c) with their low bytes; pmul:
// the multiplier of the round before the pass (blank for the first).
.macro LPASS p, mul, pmul, a0, al0, b0, bl0, c0, cl0, a1, al1, b1, bl1, c1, cl1, a2, al2, b2, bl2, c2, cl2
        LROUNDS \p, 0, \pmul, \a0, \b0, \bl0, \c0, \cl0, \a1, \b1, \bl1, \c1, \cl1, \a2, \b2, \bl2, \c2, \cl2
        LROUNDS \p, 1, \mul, \b0, \c0, \cl0, \a0, \al0, \b1, \c1, \cl1, \a1, \al1, \b2, \c2, \cl2, \a2, \al2
        LROUNDS \p, 2, \mul, \c0, \a0, \al0, \b0, \bl0, \c1, \a1, \al1, \b1, \bl1, \c2, \a2, \al2, \b2, \bl2
        LROUNDS \p, 3, \mul, \a0, \b0, \bl0, \c0, \cl0, \a1, \b1, \bl1, \c1, \cl1, \a2, \b2, \bl2, \c2, \cl2
        LROUNDS \p, 4, \mul, \b0, \c0, \cl0, \a0, \al0, \b1, \c1, \cl1, \a1, \al1, \b2, \c2, \cl2, \a2, \al2
        LROUNDS \p, 5, \mul, \c0, \a0, \al0, \b0, \bl0, \c1, \a1, \al1, \b1, \bl1, \c2, \a2, \al2, \b2, \bl2
        LROUNDS \p, 6, \mul, \a0, \b0, \bl0, \c0, \cl0, \a1, \b1, \bl1, \c1, \cl1, \a2, \b2, \bl2, \c2, \cl2
        LROUNDS \p, 7, \mul, \b0, \c0, \cl0, \a0, \al0, \b1, \c1, \cl1, \a1, \al1, \b2, \c2, \cl2, \a2, \al2
.endm

// Lane l's words from its pointer (in rbp) into a, b, c, or back.
.macro LLOAD l, a, b, c
        movq    LWP(%rsp), %rbp
        movq    8*\l(%rbp), %rbp
        movq    (%rbp), \a
        movq    8(%rbp), \b
        movq    16(%rbp), \c
.endm

.macro LSTORE l, a, b, c
        movq    LWP(%rsp), %rbp
        movq    8*\l(%rbp), %rbp
        movq    \a, (%rbp)
        movq    \b, 8(%rbp)
        movq    \c, 16(%rbp)
.endm

// Lane l's block to LX(l, 0) and its words to the feed-forward, the data
// pointer moved on.
.macro LBEGIN l, a, b, c
        movq    LDP+8*\l(%rsp), %rbp
        movdqu  (%rbp), %xmm9
        movdqu  16(%rbp), %xmm10
        movdqu  32(%rbp), %xmm11
        movdqu  48(%rbp), %xmm12
        movdqa  %xmm9, LX(\l, 0)(%rsp)
        movdqa  %xmm10, LX(\l, 0)+16(%rsp)
        movdqa  %xmm11, LX(\l, 0)+32(%rsp)
        movdqa  %xmm12, LX(\l, 0)+48(%rsp)
        addq    $64, %rbp
        movq    %rbp, LDP+8*\l(%rsp)
        movq    \a, LSAVE+24*\l(%rsp)
        movq    \b, LSAVE+24*\l+8(%rsp)
        movq    \c, LSAVE+24*\l+16(%rsp)
.endm

.macro LEND l, a, b, c
        xorq    LSAVE+24*\l(%rsp), \a
        subq    LSAVE+24*\l+8(%rsp), \b
        addq    LSAVE+24*\l+16(%rsp), \c
.endm

        .text
        .globl  TigerCompressLanes3_x64
        .hidden TigerCompressLanes3_x64
        .type   TigerCompressLanes3_x64, @function
        .p2align 5
TigerCompressLanes3_x64:
        FRAME_BEGIN TigerCompressLanes3_x64
        testq   %rsi, %rsi
        jz      .Llanes3_done
        FRAME_PUSH %rbx
        FRAME_PUSH %rbp
        FRAME_PUSH %r12
        FRAME_PUSH %r13
        FRAME_PUSH %r14
        FRAME_PUSH %r15
        FRAME_ALLOC LFRAME

        movq    (%rdi), %rax
        movq    %rax, LDP(%rsp)
        movq    8(%rdi), %rax
        movq    %rax, LDP+8(%rsp)
        movq    16(%rdi), %rax
        movq    %rax, LDP+16(%rsp)
        movq    %rsi, LLEFT(%rsp)
        movq    %rdx, LWP(%rsp)
        LLOAD   0, %rax, %rbx, %rcx
        LLOAD   1, %rdx, %rsi, %rdi
        LLOAD   2, %r8, %r9, %r11
        leaq    TIGER_TABLE(%rip), TBL
        movq    .Lconst0123(%rip), %xmm13
        movq    .LconstA5(%rip), %xmm14
        pcmpeqd %xmm15, %xmm15
        movl    $0x0810, %r10d
        movl    $0x0820, %r12d
        movl    $0x0830, %r14d

        .p2align 4
.Llanes3_block:
        LBEGIN  0, %rax, %rbx, %rcx
        LBEGIN  1, %rdx, %rsi, %rdi
        LBEGIN  2, %r8, %r9, %r11
        LPASS   0, 5, , %rax, %al, %rbx, %bl, %rcx, %cl, %rdx, %dl, %rsi, %sil, %rdi, %dil, %r8, %r8b, %r9, %r9b, %r11, %r11b
        LPASS   1, 7, 5, %rcx, %cl, %rax, %al, %rbx, %bl, %rdi, %dil, %rdx, %dl, %rsi, %sil, %r11, %r11b, %r8, %r8b, %r9, %r9b
        LPASS   2, 9, 7, %rbx, %bl, %rcx, %cl, %rax, %al, %rsi, %sil, %rdi, %dil, %rdx, %dl, %r9, %r9b, %r11, %r11b, %r8, %r8b
        LODD    %rax, %rbx, %bl, 9          // the last round's odd halves
        LODD    %rdx, %rsi, %sil, 9
        LODD    %r8, %r9, %r9b, 9
        LEND    0, %rax, %rbx, %rcx
        LEND    1, %rdx, %rsi, %rdi
        LEND    2, %r8, %r9, %r11
        decq    LLEFT(%rsp)
        jnz     .Llanes3_block

        LSTORE  0, %rax, %rbx, %rcx
        LSTORE  1, %rdx, %rsi, %rdi
        LSTORE  2, %r8, %r9, %r11

        FRAME_FREE LFRAME
        FRAME_POP %r15
        FRAME_POP %r14
        FRAME_POP %r13
        FRAME_POP %r12
        FRAME_POP %rbp
        FRAME_POP %rbx
.Llanes3_done:
        ret
        FRAME_END
        .size   TigerCompressLanes3_x64, .-TigerCompressLanes3_x64
#endif

#ifdef _WIN32
        .section .rdata,"dr"
#else
        .section .rodata
#endif
        .p2align 3
.Lconst0123:
        .quad   0x0123456789ABCDEF
.LconstA5:
        .quad   0xA5A5A5A5A5A5A5A5

#ifdef _WIN32
// The Win64 entry. Arguments come in rcx, rdx, r8, r9 and the stack (the
// fifth above the caller's 32-byte home area) and go on in rdi, rsi, rdx,
// rcx, r8. rsi, rdi and xmm6-xmm15 belong to the caller in Win64 and to the
// callee in System V: all of them are saved, whichever the body happens to
// use, so the body may be rescheduled freely (twenty moves per call of at
// least one block). The call leaves the stack 16-byte aligned for the body.
#define ENTRY_FRAME 168             /* ten xmm saves, and 8 to realign */
#define ENTRY_ARG5 (ENTRY_FRAME + 16 + 8 + 32)

        .text
        .globl  TigerCompressBlocks_x64
        .def    TigerCompressBlocks_x64; .scl 2; .type 32; .endef
        .p2align 4
        .seh_proc TigerCompressBlocks_x64
TigerCompressBlocks_x64:
        pushq   %rsi
        .seh_pushreg %rsi
        pushq   %rdi
        .seh_pushreg %rdi
        subq    $ENTRY_FRAME, %rsp
        .seh_stackalloc ENTRY_FRAME
        .irp    n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
        movaps  %xmm\n, 16*(\n-6)(%rsp)
        .seh_savexmm %xmm\n, 16*(\n-6)
        .endr
        .seh_endprologue
        movq    %rcx, %rdi
        movq    %rdx, %rsi
        movq    %r8, %rdx
        movq    %r9, %rcx
        movq    ENTRY_ARG5(%rsp), %r8
        call    BODY
        .irp    n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
        movaps  16*(\n-6)(%rsp), %xmm\n
        .endr
        addq    $ENTRY_FRAME, %rsp
        popq    %rdi
        popq    %rsi
        ret
        .seh_endproc
#endif

#endif

// Marks every ELF object, also the empty one of other targets, as needing no
// executable stack.
#if defined(__ELF__)
        .section .note.GNU-stack,"",@progbits
#endif
