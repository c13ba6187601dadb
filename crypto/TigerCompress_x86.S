// Tiger compression, three passes, for 32-bit x86 with SSE2 (cdecl; ELF or
// COFF, so the same file serves Linux i386 and the Windows DLL).
//
//   void TigerCompressBlocks_x86(const uint8_t* data, size_t blocks,
//                                uint64_t* a, uint64_t* b, uint64_t* c);
//
// Moving a word between an SSE register and the integer registers, and an
// SSE load, each cost several cycles, so the round's critical chain stays
// in the integer unit: the word whose bytes index the tables (the c role)
// and the even lookups live in 32-bit register pairs, and the subtraction
// is sub/sbb. The other two words wait in SSE registers: the b role takes
// the odd lookups (gathered with movq/pxor) and the multiply there, and a
// word moves between the units only where it has a round of slack. Each
// round hands c' to SSE (it is the next round's b role) and takes the a
// role from SSE into the integer pair, so the three SSE registers rotate.
// The key schedule runs on SSE between passes.

#if defined(__i386__)

#ifdef _WIN32
#define SYM(x) _##x
#else
#define SYM(x) x
#endif

// Stack frame below the saved registers.
#define X 0          // the eight key words
#define AA 64        // feed-forward
#define BB 72
#define CC 80
#define KA5 88       // 0xA5A5A5A5A5A5A5A5
#define K0123 96     // 0x0123456789ABCDEF
#define DATA 104
#define END 108
#define FRAME 112
#define ARGS (FRAME + 20)

        .text

// One round. eax:edx = c (low:high), \xa = a, \xb = b, \xc free.
// Leaves a' in eax:edx, c' in \xc and the new b in \xb.
.macro ROUND xa, xb, xc, koff, mul
        xorl    X+\koff(%esp), %eax
        xorl    X+\koff+4(%esp), %edx
        movd    %eax, \xc
        movd    %edx, %xmm3
        punpckldq %xmm3, \xc
        movzbl  %al, %esi               // byte 0
        movzbl  %dl, %edi               // byte 4
        movl    (%ebx,%esi,8), %ecx
        movl    4(%ebx,%esi,8), %ebp
        xorl    4096(%ebx,%edi,8), %ecx
        xorl    4100(%ebx,%edi,8), %ebp
        movzbl  %ah, %esi               // byte 1
        movzbl  %dh, %edi               // byte 5
        movq    6144(%ebx,%esi,8), %xmm4
        movq    2048(%ebx,%edi,8), %xmm5
        pxor    %xmm5, %xmm4
        shrl    $16, %eax
        shrl    $16, %edx
        movzbl  %al, %esi               // byte 2
        movzbl  %dl, %edi               // byte 6
        xorl    2048(%ebx,%esi,8), %ecx
        xorl    2052(%ebx,%esi,8), %ebp
        xorl    6144(%ebx,%edi,8), %ecx
        xorl    6148(%ebx,%edi,8), %ebp
        movzbl  %ah, %esi               // byte 3
        movzbl  %dh, %edi               // byte 7
        movq    4096(%ebx,%esi,8), %xmm5
        pxor    %xmm5, %xmm4
        movq    (%ebx,%edi,8), %xmm5
        pxor    %xmm5, %xmm4
        movd    \xa, %eax
        pshufd  $1, \xa, %xmm3
        movd    %xmm3, %edx
        subl    %ecx, %eax
        sbbl    %ebp, %edx
        paddq   %xmm4, \xb
        movdqa  \xb, %xmm6
.if \mul == 5
        psllq   $2, %xmm6
        paddq   %xmm6, \xb
.elseif \mul == 7
        psllq   $3, %xmm6
        psubq   \xb, %xmm6
        movdqa  %xmm6, \xb
.else
        psllq   $3, %xmm6
        paddq   %xmm6, \xb
.endif
.endm

// The whole schedule, in place on X, with xmm3/xmm4 rolling and xmm7 = ~0.
.macro SCHEDULE
        movq    X+56(%esp), %xmm5
        movq    KA5(%esp), %xmm6
        pxor    %xmm6, %xmm5
        movq    X+0(%esp), %xmm3
        psubq   %xmm5, %xmm3            // x0 -= x7 ^ A5..
        movq    %xmm3, X+0(%esp)
        movq    X+8(%esp), %xmm4
        pxor    %xmm3, %xmm4            // x1 ^= x0
        movq    %xmm4, X+8(%esp)
        movq    X+16(%esp), %xmm3
        paddq   %xmm4, %xmm3            // x2 += x1
        movq    %xmm3, X+16(%esp)
        pxor    %xmm7, %xmm4
        psllq   $19, %xmm4
        pxor    %xmm3, %xmm4
        movq    X+24(%esp), %xmm3
        psubq   %xmm4, %xmm3            // x3 -= x2 ^ (~x1 << 19)
        movq    %xmm3, X+24(%esp)
        movq    X+32(%esp), %xmm4
        pxor    %xmm3, %xmm4            // x4 ^= x3
        movq    %xmm4, X+32(%esp)
        movq    X+40(%esp), %xmm3
        paddq   %xmm4, %xmm3            // x5 += x4
        movq    %xmm3, X+40(%esp)
        pxor    %xmm7, %xmm4
        psrlq   $23, %xmm4
        pxor    %xmm3, %xmm4
        movq    X+48(%esp), %xmm3
        psubq   %xmm4, %xmm3            // x6 -= x5 ^ (~x4 >> 23)
        movq    %xmm3, X+48(%esp)
        movq    X+56(%esp), %xmm4
        pxor    %xmm3, %xmm4            // x7 ^= x6
        movq    %xmm4, X+56(%esp)
        movq    X+0(%esp), %xmm3
        paddq   %xmm4, %xmm3            // x0 += x7
        movq    %xmm3, X+0(%esp)
        pxor    %xmm7, %xmm4
        psllq   $19, %xmm4
        pxor    %xmm3, %xmm4
        movq    X+8(%esp), %xmm3
        psubq   %xmm4, %xmm3            // x1 -= x0 ^ (~x7 << 19)
        movq    %xmm3, X+8(%esp)
        movq    X+16(%esp), %xmm4
        pxor    %xmm3, %xmm4            // x2 ^= x1
        movq    %xmm4, X+16(%esp)
        movq    X+24(%esp), %xmm3
        paddq   %xmm4, %xmm3            // x3 += x2
        movq    %xmm3, X+24(%esp)
        pxor    %xmm7, %xmm4
        psrlq   $23, %xmm4
        pxor    %xmm3, %xmm4
        movq    X+32(%esp), %xmm3
        psubq   %xmm4, %xmm3            // x4 -= x3 ^ (~x2 >> 23)
        movq    %xmm3, X+32(%esp)
        movq    X+40(%esp), %xmm4
        pxor    %xmm3, %xmm4            // x5 ^= x4
        movq    %xmm4, X+40(%esp)
        movq    X+48(%esp), %xmm3
        paddq   %xmm4, %xmm3            // x6 += x5
        movq    %xmm3, X+48(%esp)
        movq    K0123(%esp), %xmm6
        pxor    %xmm3, %xmm6
        movq    X+56(%esp), %xmm4
        psubq   %xmm6, %xmm4            // x7 -= x6 ^ 0123..
        movq    %xmm4, X+56(%esp)
.endm

// Eight rounds; the SSE registers rotate with period three, so a pass
// starts at rotation r = (8 * pass) mod 3.
.macro PASS r, mul
.if \r == 0
        ROUND   %xmm0, %xmm1, %xmm2, 0, \mul
        ROUND   %xmm1, %xmm2, %xmm0, 8, \mul
        ROUND   %xmm2, %xmm0, %xmm1, 16, \mul
        ROUND   %xmm0, %xmm1, %xmm2, 24, \mul
        ROUND   %xmm1, %xmm2, %xmm0, 32, \mul
        ROUND   %xmm2, %xmm0, %xmm1, 40, \mul
        ROUND   %xmm0, %xmm1, %xmm2, 48, \mul
        ROUND   %xmm1, %xmm2, %xmm0, 56, \mul
.elseif \r == 2
        ROUND   %xmm2, %xmm0, %xmm1, 0, \mul
        ROUND   %xmm0, %xmm1, %xmm2, 8, \mul
        ROUND   %xmm1, %xmm2, %xmm0, 16, \mul
        ROUND   %xmm2, %xmm0, %xmm1, 24, \mul
        ROUND   %xmm0, %xmm1, %xmm2, 32, \mul
        ROUND   %xmm1, %xmm2, %xmm0, 40, \mul
        ROUND   %xmm2, %xmm0, %xmm1, 48, \mul
        ROUND   %xmm0, %xmm1, %xmm2, 56, \mul
.else
        ROUND   %xmm1, %xmm2, %xmm0, 0, \mul
        ROUND   %xmm2, %xmm0, %xmm1, 8, \mul
        ROUND   %xmm0, %xmm1, %xmm2, 16, \mul
        ROUND   %xmm1, %xmm2, %xmm0, 24, \mul
        ROUND   %xmm2, %xmm0, %xmm1, 32, \mul
        ROUND   %xmm0, %xmm1, %xmm2, 40, \mul
        ROUND   %xmm1, %xmm2, %xmm0, 48, \mul
        ROUND   %xmm2, %xmm0, %xmm1, 56, \mul
.endif
.endm

        .globl  SYM(TigerCompressBlocks_x86)
#ifndef _WIN32
        .hidden TigerCompressBlocks_x86
        .type   TigerCompressBlocks_x86, @function
#endif
        .p2align 4
SYM(TigerCompressBlocks_x86):
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $FRAME, %esp

#ifdef _WIN32
        movl    $SYM(TIGER_SBOXES), %ebx
#else
        call    1f
1:      popl    %ebx
        addl    $_GLOBAL_OFFSET_TABLE_+[.-1b], %ebx
        leal    TIGER_SBOXES@GOTOFF(%ebx), %ebx
#endif
        movl    ARGS+4(%esp), %ecx      // blocks
        testl   %ecx, %ecx
        jz      .Lreturn
        movl    ARGS(%esp), %esi        // data
        movl    %esi, DATA(%esp)
        shll    $6, %ecx
        addl    %esi, %ecx
        movl    %ecx, END(%esp)
        movl    $0xA5A5A5A5, KA5(%esp)
        movl    $0xA5A5A5A5, KA5+4(%esp)
        movl    $0x89ABCDEF, K0123(%esp)
        movl    $0x01234567, K0123+4(%esp)
        pcmpeqd %xmm7, %xmm7

        movl    ARGS+8(%esp), %ecx
        movq    (%ecx), %xmm0           // a
        movl    ARGS+12(%esp), %ecx
        movq    (%ecx), %xmm1           // b
        movl    ARGS+16(%esp), %ecx
        movl    (%ecx), %eax            // c
        movl    4(%ecx), %edx

.Lblock:
        movl    DATA(%esp), %esi
        movdqu  (%esi), %xmm3
        movdqu  16(%esi), %xmm4
        movdqu  32(%esi), %xmm5
        movdqu  48(%esi), %xmm6
        movdqu  %xmm3, X(%esp)
        movdqu  %xmm4, X+16(%esp)
        movdqu  %xmm5, X+32(%esp)
        movdqu  %xmm6, X+48(%esp)
        addl    $64, %esi
        movl    %esi, DATA(%esp)
        movq    %xmm0, AA(%esp)
        movq    %xmm1, BB(%esp)
        movl    %eax, CC(%esp)
        movl    %edx, CC+4(%esp)

        PASS    0, 5
        SCHEDULE
        PASS    2, 7
        SCHEDULE
        PASS    1, 9

        // After 24 rounds: a in xmm0, b in xmm1, c in eax:edx.
        movq    AA(%esp), %xmm3
        pxor    %xmm3, %xmm0
        movq    BB(%esp), %xmm3
        psubq   %xmm3, %xmm1
        addl    CC(%esp), %eax
        adcl    CC+4(%esp), %edx
        movl    DATA(%esp), %esi
        cmpl    END(%esp), %esi
        jne     .Lblock

        movl    ARGS+8(%esp), %ecx
        movq    %xmm0, (%ecx)
        movl    ARGS+12(%esp), %ecx
        movq    %xmm1, (%ecx)
        movl    ARGS+16(%esp), %ecx
        movl    %eax, (%ecx)
        movl    %edx, 4(%ecx)
.Lreturn:
        addl    $FRAME, %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
#ifndef _WIN32
        .size   TigerCompressBlocks_x86, .-TigerCompressBlocks_x86
#endif

#endif

#if defined(__ELF__)
        .section .note.GNU-stack,"",@progbits
#endif
