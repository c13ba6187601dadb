// Win32 file layer. Share mode FILE_SHARE_READ: other readers are allowed, and
// a file another handle holds open for writing is refused by the system.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "FileIO.h"

namespace {

HANDLE Handle(TPlatformFile file) { return reinterpret_cast<HANDLE>(file.Handle); }

// Only files on a disk are read; directories, consoles, pipes and other
// devices could block or never end. The attributes come from the basic file
// information: GetFileInformationByHandle also fetches the volume serial
// number, which costs a round trip to the mount manager under wine (about
// 0.3 ms, twice per digest).
bool IsRegularFile(HANDLE h) {
    if (GetFileType(h) != FILE_TYPE_DISK) return false;
    FILE_BASIC_INFO info;
    if (!GetFileInformationByHandleEx(h, FileBasicInfo, &info, sizeof info)) return false;
    return (info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// A name in the ANSI code page (UTF-8 in a process whose manifest says so) as
// UTF-16; empty when it does not convert.
std::wstring Widen(const char* fileName) {
    const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, fileName, -1, nullptr, 0);
    if (units <= 0) return {};
    std::wstring wide(size_t(units), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, fileName, -1, wide.data(), units) != units) return {};
    wide.pop_back();  // the NUL
    return wide;
}

bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.rfind(prefix, 0) == 0; }

// A name made absolute, which resolves . and .. and turns / into \; empty
// when it cannot be. A name already in \\?\ form is left as it is.
std::wstring FullPath(const std::wstring& name) {
    if (name.empty() || StartsWith(name, L"\\\\?\\")) return name;
    std::wstring full;
    for (DWORD capacity = DWORD(name.size()) + MAX_PATH;;) {
        full.resize(capacity);
        const DWORD n = GetFullPathNameW(name.c_str(), capacity, full.data(), nullptr);
        if (n == 0) return {};
        if (n < capacity) {
            full.resize(n);
            return full;
        }
        capacity = n;  // too small: n is the size needed, its NUL included
    }
}

// Opens a full path by its \\?\ form, which the system takes as it stands, up
// to 32,767 characters, with the access, share mode and disposition of
// CreateFileA below.
HANDLE OpenVerbatim(const std::wstring& full) {
    if (full.empty()) return INVALID_HANDLE_VALUE;
    std::wstring path;
    if (StartsWith(full, L"\\\\?\\"))
        path = full;
    else if (StartsWith(full, L"\\\\.\\"))
        path = L"\\\\?\\" + full.substr(4);  // a device: \\.\pipe\...
    else if (StartsWith(full, L"\\\\"))
        path = L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
    else
        path = L"\\\\?\\" + full;
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

// A name shorter than MAX_PATH characters goes to CreateFileA as it stands.
// CreateFileA refuses longer ones, and Windows also a short relative name
// whose full path is that long (the current folder may have 258 characters):
// those are opened by their \\?\ form. Every code page spends at least a
// byte on a UTF-16 character, so only a name of MAX_PATH bytes or more is
// converted before CreateFileA, and a short one only once it has failed.
HANDLE OpenByName(const char* fileName) {
    if (std::strlen(fileName) >= MAX_PATH) {
        const std::wstring wide = Widen(fileName);
        if (wide.empty()) return INVALID_HANDLE_VALUE;
        if (wide.size() >= MAX_PATH) return OpenVerbatim(FullPath(wide));
    }
    const HANDLE h = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    const std::wstring full = FullPath(Widen(fileName));
    if (full.size() < MAX_PATH) return INVALID_HANDLE_VALUE;  // not for its length: the failure stands
    return OpenVerbatim(full);
}

bool Win32Open(const char* fileName, TPlatformFile* file) {
    const HANDLE h = OpenByName(fileName);
    if (h == INVALID_HANDLE_VALUE) return false;
    if (!IsRegularFile(h)) {
        CloseHandle(h);
        return false;
    }
    file->Handle = reinterpret_cast<intptr_t>(h);
    return true;
}

bool Win32Size(TPlatformFile file, uint64_t* size) {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(Handle(file), &li) || li.QuadPart < 0) return false;
    *size = static_cast<uint64_t>(li.QuadPart);
    return true;
}

bool Win32Seek(TPlatformFile file, uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(Handle(file), distance, nullptr, FILE_BEGIN) != 0;
}

int64_t Win32Read(TPlatformFile file, void* buffer, uint32_t capacity) {
    DWORD n = 0;
    if (!ReadFile(Handle(file), buffer, capacity, &n, nullptr)) return -1;
    return n;
}

bool Win32Close(TPlatformFile file) { return CloseHandle(Handle(file)) != 0; }

}  // namespace

const TFileOps PLATFORM_FILE_OPS = {Win32Open, Win32Size, Win32Seek, Win32Read, Win32Close};
