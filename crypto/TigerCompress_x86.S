// Tiger compression, three passes, for 32-bit x86 with SSE2 (cdecl; ELF or
// COFF, so the same file serves Linux i386 and the Windows DLL).
//
//   void TigerCompressBlocks_x86(const uint8_t* data, size_t blocks,
//                                uint64_t* a, uint64_t* b, uint64_t* c);
//
// Moving a word between a vector register and the integer registers costs
// several cycles, so the round's critical chain stays in the integer unit:
// the word whose bytes index the tables (the c role) and the even lookups
// live in 32-bit register pairs, and the subtraction is sub/sbb. The other
// two words wait in MMX registers: the b role takes the odd lookups (each
// one pxor straight from the table) and the multiply there, and a word
// moves between the units only where it has a round of slack. Each round
// hands c' to MMX (it is the next round's b role) and takes the a role from
// MMX into the integer pair, so three MMX registers rotate.
//
// The key schedule of the next pass runs on the SSE registers, a few
// instructions in each round of the current pass, from one key buffer into
// another; the rounds never wait for it. The frame is aligned to 64 bytes
// so that no key word straddles a cache line, whatever the caller's stack.
// MMX aliases the x87 registers: every path that touches them ends in emms.

#if defined(__i386__)

#ifdef _WIN32
#define SYM_(x) _##x
#else
#define SYM_(x) x
#endif
#define SYM(x) SYM_(x)

// The entry's and the table's names; the placement benchmark builds this
// body again under other names, at other addresses.
#ifndef TIGER_X86_ENTRY
#define TIGER_X86_ENTRY TigerCompressBlocks_x86
#endif
#ifndef TIGER_TABLE
#define TIGER_TABLE TIGER_SBOXES
#endif

// Frame, 64-byte aligned: three key buffers (the block, then each
// schedule), the feed-forward, the arguments, 16-byte constants.
#define X0 0
#define X1 64
#define X2 128
#define AA 192
#define BB 200
#define CC 208
#define DATA 216
#define END 220
#define SAVED 224    // the stack pointer at entry, after the pushes
#define PA 228
#define PB 232
#define PC 236
#define KA5 240      // 0xA5A5A5A5A5A5A5A5
#define KSHL 256     // ~0 << 19: ~x << 19 == (x << 19) ^ KSHL
#define KSHR 272     // ~0 >> 23: ~x >> 23 == (x >> 23) ^ KSHR
#define K0123 288    // 0x0123456789ABCDEF
#define FRAME (304 + 64)

        .text

// The key schedule from the buffer at s to the buffer at d, in eight steps
// of about seven instructions, one per round; xmm0..xmm7 hold the words.
// x0' and x7' wait in d between the two halves.
.macro SCHED step, s, d
.if \step == 0
        movq    \s+56(%esp), %xmm7
        movdqa  %xmm7, %xmm6
        pxor    KA5(%esp), %xmm6
        movq    \s+0(%esp), %xmm0
        psubq   %xmm6, %xmm0            // x0 -= x7 ^ A5..
        movq    \s+8(%esp), %xmm1
        pxor    %xmm0, %xmm1            // x1 ^= x0
.elseif \step == 1
        movq    %xmm0, \d+0(%esp)
        movq    \s+16(%esp), %xmm2
        paddq   %xmm1, %xmm2            // x2 += x1
        movdqa  %xmm1, %xmm0
        psllq   $19, %xmm0
        pxor    KSHL(%esp), %xmm0
        pxor    %xmm2, %xmm0
.elseif \step == 2
        movq    \s+24(%esp), %xmm3
        psubq   %xmm0, %xmm3            // x3 -= x2 ^ (~x1 << 19)
        movq    \s+32(%esp), %xmm4
        pxor    %xmm3, %xmm4            // x4 ^= x3
        movq    \s+40(%esp), %xmm5
        paddq   %xmm4, %xmm5            // x5 += x4
.elseif \step == 3
        movdqa  %xmm4, %xmm0
        psrlq   $23, %xmm0
        pxor    KSHR(%esp), %xmm0
        pxor    %xmm5, %xmm0
        movq    \s+48(%esp), %xmm6
        psubq   %xmm0, %xmm6            // x6 -= x5 ^ (~x4 >> 23)
        pxor    %xmm6, %xmm7            // x7 ^= x6
.elseif \step == 4
        movq    %xmm7, \d+56(%esp)
        movq    \d+0(%esp), %xmm0
        paddq   %xmm7, %xmm0            // x0 += x7
        movq    %xmm0, \d+0(%esp)
        psllq   $19, %xmm7
        pxor    KSHL(%esp), %xmm7
        pxor    %xmm0, %xmm7
.elseif \step == 5
        psubq   %xmm7, %xmm1            // x1 -= x0 ^ (~x7 << 19)
        movq    %xmm1, \d+8(%esp)
        pxor    %xmm1, %xmm2            // x2 ^= x1
        movq    %xmm2, \d+16(%esp)
        paddq   %xmm2, %xmm3            // x3 += x2
        movq    %xmm3, \d+24(%esp)
.elseif \step == 6
        psrlq   $23, %xmm2
        pxor    KSHR(%esp), %xmm2
        pxor    %xmm3, %xmm2
        psubq   %xmm2, %xmm4            // x4 -= x3 ^ (~x2 >> 23)
        movq    %xmm4, \d+32(%esp)
        pxor    %xmm4, %xmm5            // x5 ^= x4
        movq    %xmm5, \d+40(%esp)
.elseif \step == 7
        paddq   %xmm5, %xmm6            // x6 += x5
        movq    %xmm6, \d+48(%esp)
        pxor    K0123(%esp), %xmm6
        movq    \d+56(%esp), %xmm7
        psubq   %xmm6, %xmm7            // x7 -= x6 ^ 0123..
        movq    %xmm7, \d+56(%esp)
.endif
.endm

// One round with key word k(%esp). eax:edx = c (low:high), \xa = a,
// \xb = b, \xc free. Leaves a' in eax:edx, c' in \xc and the new b in \xb;
// step \step of the schedule from s to d goes along (none when d is blank).
// keyed=0: c already holds c ^ x.
.macro ROUND xa, xb, xc, k, mul, step, s, d, keyed=1
.if \keyed
        xorl    \k(%esp), %eax
        xorl    \k+4(%esp), %edx
.endif
        movd    %eax, \xc
        movd    %edx, %mm3
        punpckldq %mm3, \xc
        movzbl  %al, %esi               // byte 0
        movzbl  %dl, %edi               // byte 4
        movl    (%ebx,%esi,8), %ecx
        movl    4(%ebx,%esi,8), %ebp
        xorl    4096(%ebx,%edi,8), %ecx
        xorl    4100(%ebx,%edi,8), %ebp
        movzbl  %ah, %esi               // byte 1
        movzbl  %dh, %edi               // byte 5
        movq    6144(%ebx,%esi,8), %mm4
        pxor    2048(%ebx,%edi,8), %mm4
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
        pxor    4096(%ebx,%esi,8), %mm4
        pxor    (%ebx,%edi,8), %mm4
        movd    \xa, %eax
        pshufw  $0xEE, \xa, %mm3
        movd    %mm3, %edx
        subl    %ecx, %eax
        sbbl    %ebp, %edx
        paddq   %mm4, \xb
        movq    \xb, %mm5
.if \mul == 5
        psllq   $2, %mm5
        paddq   %mm5, \xb
.elseif \mul == 7
        psllq   $3, %mm5
        psubq   \xb, %mm5
        movq    %mm5, \xb
.else
        psllq   $3, %mm5
        paddq   %mm5, \xb
.endif
.ifnb \d
        SCHED   \step, \s, \d
.endif
.endm

// Eight rounds with the key words at k, starting with the MMX registers
// in the order m0, m1, m2 (they rotate with period three). The next pass's
// schedule, from k to d, rides along unless d is blank. keyed0=0: the first
// key word is already in c.
.macro PASS m0, m1, m2, mul, k, d, keyed0=1
        ROUND   \m0, \m1, \m2, \k+0, \mul, 0, \k, \d, \keyed0
        ROUND   \m1, \m2, \m0, \k+8, \mul, 1, \k, \d
        ROUND   \m2, \m0, \m1, \k+16, \mul, 2, \k, \d
        ROUND   \m0, \m1, \m2, \k+24, \mul, 3, \k, \d
        ROUND   \m1, \m2, \m0, \k+32, \mul, 4, \k, \d
        ROUND   \m2, \m0, \m1, \k+40, \mul, 5, \k, \d
        ROUND   \m0, \m1, \m2, \k+48, \mul, 6, \k, \d
        ROUND   \m1, \m2, \m0, \k+56, \mul, 7, \k, \d
.endm

        .globl  SYM(TIGER_X86_ENTRY)
#ifndef _WIN32
        .hidden TIGER_X86_ENTRY
        .type   TIGER_X86_ENTRY, @function
#endif
        .p2align 6
SYM(TIGER_X86_ENTRY):
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    %esp, %eax
        subl    $FRAME, %esp
        andl    $-64, %esp
        movl    %eax, SAVED(%esp)

        movl    24(%eax), %ecx          // blocks
        testl   %ecx, %ecx
        jz      .Lreturn
        movl    20(%eax), %esi          // data
        movl    %esi, DATA(%esp)
        shll    $6, %ecx
        addl    %esi, %ecx
        movl    %ecx, END(%esp)
        movl    28(%eax), %ecx
        movl    %ecx, PA(%esp)
        movq    (%ecx), %mm0            // a
        movl    32(%eax), %ecx
        movl    %ecx, PB(%esp)
        movq    (%ecx), %mm1            // b
        movl    36(%eax), %ecx
        movl    %ecx, PC(%esp)
        movl    $0xA5A5A5A5, KA5(%esp)
        movl    $0xA5A5A5A5, KA5+4(%esp)
        movl    $0xFFF80000, KSHL(%esp)
        movl    $0xFFFFFFFF, KSHL+4(%esp)
        movl    $0xFFFFFFFF, KSHR(%esp)
        movl    $0x000001FF, KSHR+4(%esp)
        movl    $0x89ABCDEF, K0123(%esp)
        movl    $0x01234567, K0123+4(%esp)

#ifdef _WIN32
        movl    $SYM(TIGER_TABLE), %ebx
#else
        call    .Lpc_to_ebx             // a matched call and return keep the
        addl    $_GLOBAL_OFFSET_TABLE_, %ebx    // return predictions right
        leal    TIGER_TABLE@GOTOFF(%ebx), %ebx
#endif
        movl    (%ecx), %eax            // c
        movl    4(%ecx), %edx

        .p2align 5
.Lblock:
        movl    DATA(%esp), %esi
        movdqu  (%esi), %xmm0
        movdqu  16(%esi), %xmm1
        movdqu  32(%esi), %xmm2
        movdqu  48(%esi), %xmm3
        movdqa  %xmm0, X0(%esp)
        movdqa  %xmm1, X0+16(%esp)
        movdqa  %xmm2, X0+32(%esp)
        movdqa  %xmm3, X0+48(%esp)
        movq    %mm0, AA(%esp)
        movq    %mm1, BB(%esp)
        movl    %eax, CC(%esp)
        movl    %edx, CC+4(%esp)
        xorl    (%esi), %eax            // the first key word from the block
        xorl    4(%esi), %edx           // itself: its copy was just stored
        addl    $64, %esi
        movl    %esi, DATA(%esp)

        PASS    %mm0, %mm1, %mm2, 5, X0, X1, 0
        PASS    %mm2, %mm0, %mm1, 7, X1, X2
        PASS    %mm1, %mm2, %mm0, 9, X2,

        // After 24 rounds: a in mm0, b in mm1, c in eax:edx.
        pxor    AA(%esp), %mm0
        psubq   BB(%esp), %mm1
        addl    CC(%esp), %eax
        adcl    CC+4(%esp), %edx
        movl    DATA(%esp), %esi
        cmpl    END(%esp), %esi
        jne     .Lblock

        movl    PA(%esp), %ecx
        movq    %mm0, (%ecx)
        movl    PB(%esp), %ecx
        movq    %mm1, (%ecx)
        movl    PC(%esp), %ecx
        movl    %eax, (%ecx)
        movl    %edx, 4(%ecx)
        emms
.Lreturn:
        movl    SAVED(%esp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
#ifndef _WIN32
.Lpc_to_ebx:
        movl    (%esp), %ebx
        ret
        .size   TIGER_X86_ENTRY, .-TIGER_X86_ENTRY
#endif

#endif

// Marks every ELF object, also the empty one of other targets, as needing no
// executable stack.
#if defined(__ELF__)
        .section .note.GNU-stack,"",@progbits
#endif
