// CheckedCall (CallCheck.S): a call through an assembly thunk that fills the
// callee-saved registers of the target's calling convention with known
// values and reports which came back changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

extern "C" uint32_t CheckedCall(const void* fn, const uintptr_t* args, uint32_t argc, uintptr_t* result,
                                intptr_t* stackDelta);
extern "C" void ClobberCalleeSaved();

// The registers checked, in the order of the bits of CheckedCall's result.
inline const std::vector<std::string>& CalleeSavedNames() {
#if defined(__x86_64__) && defined(_WIN32)
    static const std::vector<std::string> names = {"rbx",  "rbp",  "r12",   "r13",   "r14",   "r15",
                                                   "rdi",  "rsi",  "xmm6",  "xmm7",  "xmm8",  "xmm9",
                                                   "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"};
#elif defined(__x86_64__)
    static const std::vector<std::string> names = {"rbx", "rbp", "r12", "r13", "r14", "r15"};
#else
    static const std::vector<std::string> names = {"ebx", "ebp", "esi", "edi"};
#endif
    return names;
}

struct TCheckedCall {
    uintptr_t Result = 0;
    std::string Changed;  // names of the registers that came back changed
    intptr_t StackDelta = 0;
};

// Calls fn(args...) through CheckedCall; at most six arguments.
inline TCheckedCall CallChecked(const void* fn, std::vector<uintptr_t> args) {
    const uint32_t argc = uint32_t(args.size());
    args.resize(6, 0);
    TCheckedCall call;
    const uint32_t mask = CheckedCall(fn, args.data(), argc, &call.Result, &call.StackDelta);
    const auto& names = CalleeSavedNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (mask & (1u << i)) call.Changed += names[i] + " ";
    return call;
}

template <typename T>
uintptr_t Arg(T* p) {
    return reinterpret_cast<uintptr_t>(p);
}
