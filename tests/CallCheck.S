// CheckedCall: calls fn with every callee-saved register of the target's
// calling convention holding a known value and checks them afterwards.
//
//   uint32_t CheckedCall(const void* fn, const uintptr_t* args, uint32_t argc,
//                        uintptr_t* result, intptr_t* stackDelta);
//
// Returns a mask of the registers that came back changed (bits as in
// CallCheck.h). *stackDelta: the stack pointer after the call minus the one
// before the arguments went onto the stack, so 0 when the callee removed its
// stack arguments or had none, -4 * argc for a 32-bit cdecl callee. The stack
// is 16-byte aligned at the call. Not reentrant: it keeps its state in one
// static slot, so that a callee that loses the stack pointer is still seen.
//
// ClobberCalleeSaved changes every register CheckedCall checks and returns
// without restoring them: it shows that the check sees each one.

#if defined(__x86_64__)

#define P_RBX 0x0101010101010101
#define P_RBP 0x2323232323232323
#define P_R12 0x4545454545454545
#define P_R13 0x6767676767676767
#define P_R14 0x8989898989898989
#define P_R15 0xabababababababab
#define P_RDI 0xcdcdcdcdcdcdcdcd
#define P_RSI 0xefefefefefefefef

.macro CHECK reg, value, bit
        movabsq $\value, %r11
        cmpq    %r11, \reg
        je      1f
        orl     $(1 << \bit), %eax
1:
.endm

.macro FILL reg, value
        movabsq $\value, \reg
.endm

// rbx, rbp, r12-r15: kept in both conventions.
.macro FILL_COMMON
        FILL    %rbx, P_RBX
        FILL    %rbp, P_RBP
        FILL    %r12, P_R12
        FILL    %r13, P_R13
        FILL    %r14, P_R14
        FILL    %r15, P_R15
.endm

.macro CHECK_COMMON
        CHECK   %rbx, P_RBX, 0
        CHECK   %rbp, P_RBP, 1
        CHECK   %r12, P_R12, 2
        CHECK   %r13, P_R13, 3
        CHECK   %r14, P_R14, 4
        CHECK   %r15, P_R15, 5
.endm

#ifdef _WIN32
// xmm6-xmm15 get 16 different bytes each, the upper half unlike the lower.
.macro CHECKXMM n, bit
        movdqu  xmmPattern+16*(\n-6)(%rip), %xmm0
        pcmpeqb %xmm\n, %xmm0
        pmovmskb %xmm0, %edx
        cmpl    $0xffff, %edx
        je      1f
        orl     $(1 << \bit), %eax
1:
.endm

        .section .rdata,"dr"
        .p2align 4
xmmPattern:
        .quad   0x0611223344556677, 0x86112233445566f7
        .quad   0x0711223344556677, 0x87112233445566f7
        .quad   0x0811223344556677, 0x88112233445566f7
        .quad   0x0911223344556677, 0x89112233445566f7
        .quad   0x1011223344556677, 0x90112233445566f7
        .quad   0x1111223344556677, 0x91112233445566f7
        .quad   0x1211223344556677, 0x92112233445566f7
        .quad   0x1311223344556677, 0x93112233445566f7
        .quad   0x1411223344556677, 0x94112233445566f7
        .quad   0x1511223344556677, 0x95112233445566f7

        .data
        .p2align 3
savedFrame:     .quad 0     // the thunk's own frame
savedStack:     .quad 0     // the stack pointer at the call
savedResult:    .quad 0

// Frame: home area and the fifth argument for the callee (0..39), the
// result pointer (40), the
// caller's xmm6-xmm15 (64..223), under eight pushes.
#define XSAVE 64
#define FRAME 232

        .text
        .globl  CheckedCall
        .def    CheckedCall; .scl 2; .type 32; .endef
        .seh_proc CheckedCall
CheckedCall:
        pushq   %rbx
        .seh_pushreg %rbx
        pushq   %rbp
        .seh_pushreg %rbp
        pushq   %rdi
        .seh_pushreg %rdi
        pushq   %rsi
        .seh_pushreg %rsi
        pushq   %r12
        .seh_pushreg %r12
        pushq   %r13
        .seh_pushreg %r13
        pushq   %r14
        .seh_pushreg %r14
        pushq   %r15
        .seh_pushreg %r15
        subq    $FRAME, %rsp
        .seh_stackalloc FRAME
        .irp n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
        movaps  %xmm\n, XSAVE+16*(\n-6)(%rsp)
        .seh_savexmm %xmm\n, XSAVE+16*(\n-6)
        .endr
        .seh_endprologue

        movq    %rsp, savedFrame(%rip)
        movq    %rsp, savedStack(%rip)
        movq    %r9, 40(%rsp)           // result
        movq    %rcx, %rax
        movq    %rdx, %r10
        movq    32(%r10), %r11
        movq    %r11, 32(%rsp)
        movq    0(%r10), %rcx
        movq    8(%r10), %rdx
        movq    16(%r10), %r8
        movq    24(%r10), %r9
        .irp n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
        movdqu  xmmPattern+16*(\n-6)(%rip), %xmm\n
        .endr
        FILL_COMMON
        FILL    %rdi, P_RDI
        FILL    %rsi, P_RSI
        call    *%rax

        movq    %rax, savedResult(%rip)
        movq    %rsp, %r10
        subq    savedStack(%rip), %r10
        xorl    %eax, %eax
        CHECK_COMMON
        CHECK   %rdi, P_RDI, 6
        CHECK   %rsi, P_RSI, 7
        CHECKXMM 6, 8
        CHECKXMM 7, 9
        CHECKXMM 8, 10
        CHECKXMM 9, 11
        CHECKXMM 10, 12
        CHECKXMM 11, 13
        CHECKXMM 12, 14
        CHECKXMM 13, 15
        CHECKXMM 14, 16
        CHECKXMM 15, 17
        movq    savedFrame(%rip), %rsp
        movq    FRAME+64+8+32(%rsp), %rdx   // stackDelta, the fifth argument
        movq    %r10, (%rdx)
        movq    40(%rsp), %r9
        movq    savedResult(%rip), %rdx
        movq    %rdx, (%r9)
        .irp n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
        movaps  XSAVE+16*(\n-6)(%rsp), %xmm\n
        .endr
        addq    $FRAME, %rsp
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rsi
        popq    %rdi
        popq    %rbp
        popq    %rbx
        ret
        .seh_endproc

        .globl  ClobberCalleeSaved
        .def    ClobberCalleeSaved; .scl 2; .type 32; .endef
ClobberCalleeSaved:
        notq    %rbx
        notq    %rbp
        notq    %r12
        notq    %r13
        notq    %r14
        notq    %r15
        notq    %rdi
        notq    %rsi
        // Only the upper halves: the lower half copied over them.
        .irp n, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15
        punpcklqdq %xmm\n, %xmm\n
        .endr
        ret

#else  // System V

        .data
        .p2align 3
savedFrame:     .quad 0
savedStack:     .quad 0
savedResult:    .quad 0

        .text
        .globl  CheckedCall
        .type   CheckedCall, @function
CheckedCall:
        pushq   %rbx
        pushq   %rbp
        pushq   %r12
        pushq   %r13
        pushq   %r14
        pushq   %r15
        pushq   %rcx                    // result
        pushq   %r8                     // stackDelta
        subq    $8, %rsp                // the stack 16-byte aligned at the call
        movq    %rsp, savedFrame(%rip)
        movq    %rsp, savedStack(%rip)
        movq    %rdi, %rax
        movq    %rsi, %r10
        movq    0(%r10), %rdi
        movq    8(%r10), %rsi
        movq    16(%r10), %rdx
        movq    24(%r10), %rcx
        movq    32(%r10), %r8
        movq    40(%r10), %r9
        FILL_COMMON
        call    *%rax

        movq    %rax, savedResult(%rip)
        movq    %rsp, %r10
        subq    savedStack(%rip), %r10
        xorl    %eax, %eax
        CHECK_COMMON
        movq    savedFrame(%rip), %rsp
        addq    $8, %rsp
        popq    %rdx
        movq    %r10, (%rdx)
        popq    %rdx
        movq    savedResult(%rip), %rcx
        movq    %rcx, (%rdx)
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rbp
        popq    %rbx
        ret
        .size   CheckedCall, .-CheckedCall

        .globl  ClobberCalleeSaved
        .type   ClobberCalleeSaved, @function
ClobberCalleeSaved:
        notq    %rbx
        notq    %rbp
        notq    %r12
        notq    %r13
        notq    %r14
        notq    %r15
        ret
        .size   ClobberCalleeSaved, .-ClobberCalleeSaved

#endif

#elif defined(__i386__)

#ifdef _WIN32
#define SYM(x) _##x
#else
#define SYM(x) x
#endif

#define P_EBX 0x01234567
#define P_EBP 0x89abcdef
#define P_ESI 0x13579bdf
#define P_EDI 0x2468ace0

// reg = the address of the static slot (position-independent on ELF).
.macro SLOT reg
#ifdef _WIN32
        movl    $slot, \reg
#else
        call    9f
9:      popl    \reg
        addl    $_GLOBAL_OFFSET_TABLE_+[.-9b], \reg
        leal    slot@GOTOFF(\reg), \reg
#endif
.endm

.macro CHECK reg, value, bit
        cmpl    $\value, \reg
        je      1f
        orl     $(1 << \bit), %eax
1:
.endm

        .data
        .p2align 2
// The thunk's own frame, the stack pointer before the arguments, fn, the result.
slot:   .long   0, 0, 0, 0

        .text
        .globl  SYM(CheckedCall)
#ifndef _WIN32
        .type   CheckedCall, @function
#endif
SYM(CheckedCall):
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        // Arguments: fn 20(%esp), args 24, argc 28, result 32, stackDelta 36.
        SLOT    %edx
        movl    %esp, 0(%edx)
        movl    20(%esp), %eax
        movl    %eax, 8(%edx)
        movl    24(%esp), %esi
        movl    28(%esp), %ecx
        andl    $-16, %esp
        leal    (,%ecx,4), %eax
        negl    %eax
        andl    $15, %eax
        subl    %eax, %esp
        movl    %esp, 4(%edx)
2:      testl   %ecx, %ecx
        jz      3f
        decl    %ecx
        pushl   (%esi,%ecx,4)
        jmp     2b
3:      movl    8(%edx), %eax
        movl    $P_EBX, %ebx
        movl    $P_EBP, %ebp
        movl    $P_ESI, %esi
        movl    $P_EDI, %edi
        call    *%eax

        SLOT    %edx
        movl    %eax, 12(%edx)
        movl    %esp, %ecx
        subl    4(%edx), %ecx
        xorl    %eax, %eax
        CHECK   %ebx, P_EBX, 0
        CHECK   %ebp, P_EBP, 1
        CHECK   %esi, P_ESI, 2
        CHECK   %edi, P_EDI, 3
        movl    0(%edx), %esp
        movl    36(%esp), %esi
        movl    %ecx, (%esi)
        movl    32(%esp), %esi
        movl    12(%edx), %ecx
        movl    %ecx, (%esi)
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret

        .globl  SYM(ClobberCalleeSaved)
SYM(ClobberCalleeSaved):
        notl    %ebx
        notl    %ebp
        notl    %esi
        notl    %edi
        ret

#endif

#if defined(__ELF__)
        .section .note.GNU-stack,"",@progbits
#endif
