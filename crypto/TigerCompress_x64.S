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

#if defined(__x86_64__) && !defined(_WIN32)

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
.macro STEP a, c, cl, x, pb, pc, pch, pmul
        EVEN    \c, \cl, \x
.ifnb \pb
        ODD     \pb, \pc, \pch, \pmul
.endif
        subq    %rsi, \a
.endm

// The key schedule, on the SSE2 units so that it takes no integer issue
// slots from the rounds: eight words from memory at src to memory at dst.
// xmm13 = 0x0123456789ABCDEF, xmm14 = 0xA5A5A5A5A5A5A5A5, xmm15 = all ones.
.macro SCHEDULE soff, sbase, doff, dbase
        movq    \soff+0\sbase, %xmm0
        movq    \soff+8\sbase, %xmm1
        movq    \soff+16\sbase, %xmm2
        movq    \soff+24\sbase, %xmm3
        movq    \soff+32\sbase, %xmm4
        movq    \soff+40\sbase, %xmm5
        movq    \soff+48\sbase, %xmm6
        movq    \soff+56\sbase, %xmm7
        movdqa  %xmm7, %xmm8
        pxor    %xmm14, %xmm8
        psubq   %xmm8, %xmm0            // x0 -= x7 ^ A5..
        pxor    %xmm0, %xmm1            // x1 ^= x0
        paddq   %xmm1, %xmm2            // x2 += x1
        movdqa  %xmm1, %xmm8
        pxor    %xmm15, %xmm8
        psllq   $19, %xmm8
        pxor    %xmm2, %xmm8
        psubq   %xmm8, %xmm3            // x3 -= x2 ^ (~x1 << 19)
        pxor    %xmm3, %xmm4            // x4 ^= x3
        paddq   %xmm4, %xmm5            // x5 += x4
        movdqa  %xmm4, %xmm8
        pxor    %xmm15, %xmm8
        psrlq   $23, %xmm8
        pxor    %xmm5, %xmm8
        psubq   %xmm8, %xmm6            // x6 -= x5 ^ (~x4 >> 23)
        pxor    %xmm6, %xmm7            // x7 ^= x6
        paddq   %xmm7, %xmm0            // x0 += x7
        movdqa  %xmm7, %xmm8
        pxor    %xmm15, %xmm8
        psllq   $19, %xmm8
        pxor    %xmm0, %xmm8
        psubq   %xmm8, %xmm1            // x1 -= x0 ^ (~x7 << 19)
        pxor    %xmm1, %xmm2            // x2 ^= x1
        paddq   %xmm2, %xmm3            // x3 += x2
        movdqa  %xmm2, %xmm8
        pxor    %xmm15, %xmm8
        psrlq   $23, %xmm8
        pxor    %xmm3, %xmm8
        psubq   %xmm8, %xmm4            // x4 -= x3 ^ (~x2 >> 23)
        pxor    %xmm4, %xmm5            // x5 ^= x4
        paddq   %xmm5, %xmm6            // x6 += x5
        movdqa  %xmm6, %xmm8
        pxor    %xmm13, %xmm8
        psubq   %xmm8, %xmm7            // x7 -= x6 ^ 0123..
        movq    %xmm0, \doff+0\dbase
        movq    %xmm1, \doff+8\dbase
        movq    %xmm2, \doff+16\dbase
        movq    %xmm3, \doff+24\dbase
        movq    %xmm4, \doff+32\dbase
        movq    %xmm5, \doff+40\dbase
        movq    %xmm6, \doff+48\dbase
        movq    %xmm7, \doff+56\dbase
.endm

// One pass over the words (a, b, c) with key words at koff(kbase)..; the
// schedule of the next pass (from soff(sbase) to doff(dbase)) goes first.
// pb, pc, pch, pmul: the previous pass's last round, whose b update is
// still to do (none for the first pass).
.macro PASS a, b, c, al, ah, bl, bh, cl, ch, koff, kbase, mul, pb, pc, pch, pmul, soff, sbase, doff, dbase
.ifnb \dbase
        SCHEDULE \soff, \sbase, \doff, \dbase
.endif
        STEP    \a, \c, \cl, \koff+0\kbase, \pb, \pc, \pch, \pmul
        STEP    \b, \a, \al, \koff+8\kbase, \b, \c, \ch, \mul
        STEP    \c, \b, \bl, \koff+16\kbase, \c, \a, \ah, \mul
        STEP    \a, \c, \cl, \koff+24\kbase, \a, \b, \bh, \mul
        STEP    \b, \a, \al, \koff+32\kbase, \b, \c, \ch, \mul
        STEP    \c, \b, \bl, \koff+40\kbase, \c, \a, \ah, \mul
        STEP    \a, \c, \cl, \koff+48\kbase, \a, \b, \bh, \mul
        STEP    \b, \a, \al, \koff+56\kbase, \b, \c, \ch, \mul
.endm

        .globl  TigerCompressBlocks_x64
        .hidden TigerCompressBlocks_x64
        .type   TigerCompressBlocks_x64, @function
        .p2align 5
TigerCompressBlocks_x64:
        .cfi_startproc
        testq   %rsi, %rsi
        jz      .Ldone
        pushq   %rbx
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %rbx, 0
        pushq   %rbp
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %rbp, 0
        pushq   %r12
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r12, 0
        pushq   %r13
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r13, 0
        pushq   %r14
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r14, 0
        pushq   %r15
        .cfi_adjust_cfa_offset 8
        .cfi_rel_offset %r15, 0
        subq    $FRAME, %rsp
        .cfi_adjust_cfa_offset FRAME

        movq    %rdx, PA(%rsp)
        movq    %rcx, PB(%rsp)
        movq    %r8, PC(%rsp)
        shlq    $6, %rsi
        addq    %rdi, %rsi
        movq    %rsi, END(%rsp)
        leaq    TIGER_SBOXES(%rip), TBL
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

        addq    $FRAME, %rsp
        .cfi_adjust_cfa_offset -FRAME
        popq    %r15
        .cfi_adjust_cfa_offset -8
        popq    %r14
        .cfi_adjust_cfa_offset -8
        popq    %r13
        .cfi_adjust_cfa_offset -8
        popq    %r12
        .cfi_adjust_cfa_offset -8
        popq    %rbp
        .cfi_adjust_cfa_offset -8
        popq    %rbx
        .cfi_adjust_cfa_offset -8
.Ldone:
        ret
        .cfi_endproc
        .size   TigerCompressBlocks_x64, .-TigerCompressBlocks_x64

        .section .rodata
        .p2align 3
.Lconst0123:
        .quad   0x0123456789ABCDEF
.LconstA5:
        .quad   0xA5A5A5A5A5A5A5A5

#endif

// Marks every ELF object, also the empty one of other targets, as needing no
// executable stack.
#if defined(__ELF__)
        .section .note.GNU-stack,"",@progbits
#endif
