// The tool's own calls on files and folders, as a 64-bit program sees them.
// The 32-bit build on 64-bit Windows runs under WoW64, whose file system
// redirector turns C:\Windows\System32 into C:\Windows\SysWOW64: a name
// would open another file than the one Explorer shows. Its switch is the
// calling thread's, and loading a DLL needs it on (a 32-bit program's system
// DLLs are those of SysWOW64), so it is turned off around one call at a
// time, never around LoadLibrary, a plug-in's call or FormatMessage.
#pragma once
#include <windows.h>

#if !defined(_WIN64)
// While one lives, the thread's redirector is off; the last error set by
// the call it encloses is kept. On a 32-bit Windows without WoW64 the
// system refuses to turn it off, and nothing is turned back.
struct TRedirectionOff {
    PVOID Old = nullptr;
    bool Off = Wow64DisableWow64FsRedirection(&Old) != 0;
    TRedirectionOff() = default;
    TRedirectionOff(const TRedirectionOff&) = delete;
    TRedirectionOff& operator=(const TRedirectionOff&) = delete;
    ~TRedirectionOff() {
        if (!Off) return;
        const DWORD code = GetLastError();
        Wow64RevertWow64FsRedirection(Old);
        SetLastError(code);
    }
};
#endif

// `call()` with the redirector off, and its result once it is on again. A
// 64-bit program has no redirector: only the call.
template <class TCall>
auto WithoutRedirection(TCall call) {
#if !defined(_WIN64)
    const TRedirectionOff off;
#endif
    return call();
}
