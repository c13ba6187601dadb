#include "WidePath.h"

#include <windows.h>

namespace {

std::wstring Utf16(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

// GetFullPathNameW of `path`, grown to what it needs.
std::wstring FullPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
        if (n == 0) return {};
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n);
    }
}

bool HasPrefix(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::wstring WidePath(const std::string& path) {
    std::wstring wide = Utf16(path);
    if (wide.empty()) return {};
    // Already in the form the system takes as it is: only its separators
    // need to be backslashes.
    if (HasPrefix(wide, L"\\\\?\\") || HasPrefix(wide, L"//?/")) {
        for (wchar_t& c : wide)
            if (c == L'/') c = L'\\';
        return wide;
    }
    // Windows limits the full path: a short relative name in a deep folder
    // is long too. (The size asked for counts the terminating NUL.)
    if (wide.size() < MAX_PATH && GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr) <= MAX_PATH) return wide;
    const std::wstring full = FullPath(wide);
    if (full.empty()) return {};
    if (HasPrefix(full, L"\\\\?\\") || HasPrefix(full, L"\\\\.\\")) return full;
    if (HasPrefix(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string Utf8(const wchar_t* text, size_t length) {
    if (length == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), n, nullptr, nullptr);
    return out;
}

bool IsDeviceName(const std::string& path) {
    const std::wstring wide = Utf16(path);
    if (wide.empty() || wide.size() >= MAX_PATH) return false;
    if (HasPrefix(wide, L"\\\\.\\") || HasPrefix(wide, L"//./")) return true;
    // The system maps reserved names (NUL, CON, COM1, ...) to \\.\NAME.
    return HasPrefix(FullPath(wide), L"\\\\.\\");
}
