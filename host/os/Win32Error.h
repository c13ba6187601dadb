// The system's text for a Win32 error code, without the trailing newline.
#pragma once
#include <windows.h>

#include <string>

inline std::string Win32ErrorText(DWORD code) {
    char text[256] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                   text, sizeof text, nullptr);
    std::string why(text, n);
    // Some texts name the file as an insert (%1 is not a valid Win32
    // application); the caller names it already.
    for (size_t at; (at = why.find("%1")) != std::string::npos;) why.replace(at, 2, "the file");
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ' || why.back() == '.'))
        why.pop_back();
    return why.empty() ? "error " + std::to_string(code) : why;
}
