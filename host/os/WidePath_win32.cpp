#include "WidePath.h"

#include <windows.h>

#include <cwchar>
#include <string_view>

namespace {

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

// Already in a form the system takes as it stands: \\?\ or \\.\ (also
// written with /).
bool IsVerbatim(const std::wstring& path) {
    return HasPrefix(path, L"\\\\?\\") || HasPrefix(path, L"//?/") || HasPrefix(path, L"\\\\.\\") ||
           HasPrefix(path, L"//./");
}

std::wstring& Backslashed(std::wstring& path) {
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

// A full path (C:\x, \\server\share\x, \\.\x) in \\?\ form.
std::wstring Verbatim(const std::wstring& full) {
    if (HasPrefix(full, L"\\\\?\\") || HasPrefix(full, L"\\\\.\\")) return full;
    if (HasPrefix(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Where the root of a \\?\ path ends (past C:\ or UNC\server\share\): ..
// goes no higher.
size_t RootEnd(const std::wstring& path) {
    size_t at = 4;  // past the prefix
    size_t parts = HasPrefix(path, L"\\\\?\\UNC\\") ? 3 : 1;  // UNC, server, share; or the drive
    for (; parts > 0 && at < path.size(); --parts) {
        const size_t slash = path.find(L'\\', at);
        at = slash == std::wstring::npos ? path.size() : slash + 1;
    }
    return at;
}

}  // namespace

std::wstring Utf16(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), wide.data(), n);
    return wide;
}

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
    if (wide.empty() || wide.size() >= MAX_PATH || HasPrefix(wide, L"\\\\?\\") || HasPrefix(wide, L"//?/"))
        return false;
    if (HasPrefix(wide, L"\\\\.\\") || HasPrefix(wide, L"//./")) return true;
    // The system maps reserved names (NUL, CON, COM1, ...) to \\.\NAME.
    return HasPrefix(FullPath(wide), L"\\\\.\\");
}

std::string TypedFullPath(const std::string& name) {
    std::wstring wide = Utf16(name);
    if (wide.empty()) return {};
    if (IsVerbatim(wide)) return Utf8(Backslashed(wide));
    const std::wstring full = FullPath(wide);
    return full.empty() ? std::string() : Utf8(Verbatim(full));
}

std::string ExactFullPath(const std::string& name) {
    std::wstring wide = Utf16(name);
    if (wide.empty()) return name;
    Backslashed(wide);
    if (IsVerbatim(wide)) return Utf8(wide);
    // The start that Win32 resolves, and where the rest begins: a share
    // (\\server\share), a drive's root (C:\) or current folder (C:), the
    // current drive's root (\), else the current folder.
    size_t rest = 0;
    std::wstring base;
    if (HasPrefix(wide, L"\\\\")) {
        const size_t server = wide.find(L'\\', 2);
        rest = server == std::wstring::npos ? wide.size() : wide.find(L'\\', server + 1);
        if (rest == std::wstring::npos) rest = wide.size();
        base = wide.substr(0, rest);
    } else if (wide.size() >= 2 && wide[1] == L':') {
        rest = wide.size() > 2 && wide[2] == L'\\' ? 3 : 2;
        base = FullPath(wide.substr(0, rest));
    } else {
        rest = wide[0] == L'\\' ? 1 : 0;
        base = FullPath(rest == 1 ? L"\\" : L".");
    }
    if (base.empty()) return name;
    std::wstring path = Verbatim(base);
    const size_t root = RootEnd(path);
    // The rest name by name, as it stands; . and .. as Win32 takes them.
    while (rest < wide.size()) {
        size_t end = wide.find(L'\\', rest);
        if (end == std::wstring::npos) end = wide.size();
        const std::wstring_view part(wide.data() + rest, end - rest);
        rest = end + 1;
        if (part.empty() || part == L".") continue;
        if (part == L"..") {
            const size_t slash = path.find_last_of(L'\\');
            path.resize(slash == std::wstring::npos || slash < root ? root : slash);
            continue;
        }
        if (path.back() != L'\\') path += L'\\';
        path += part;
    }
    return Utf8(path);
}

std::vector<std::string> Utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    args.reserve(size_t(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) args.push_back(Utf8(argv[i], wcslen(argv[i])));
    return args;
}
