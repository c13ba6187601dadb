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

// The \\?\ form of a name: made absolute (which resolves . and .. and turns
// / into \), then prefixed so that the system takes it as it stands, up to
// 32,767 characters. A name already in that form is left as it is. Empty
// when the name cannot be made absolute.
std::wstring VerbatimPath(const std::wstring& name) {
    if (StartsWith(name, L"\\\\?\\")) return name;
    std::wstring full;
    for (DWORD capacity = DWORD(name.size()) + MAX_PATH;;) {
        full.resize(capacity);
        const DWORD n = GetFullPathNameW(name.c_str(), capacity, full.data(), nullptr);
        if (n == 0) return {};
        if (n < capacity) {
            full.resize(n);
            break;
        }
        capacity = n;  // too small: n is the size needed, its NUL included
    }
    if (StartsWith(full, L"\\\\?\\")) return full;
    if (StartsWith(full, L"\\\\.\\")) return L"\\\\?\\" + full.substr(4);     // a device: \\.\pipe\...
    if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
    return L"\\\\?\\" + full;
}

// A name shorter than MAX_PATH characters goes to CreateFileA as it stands.
// CreateFileA refuses longer ones, so those are opened by their verbatim form
// through CreateFileW, with the same access, share mode and disposition. A
// name has no more characters than bytes: only a long one is converted.
HANDLE OpenByName(const char* fileName) {
    std::wstring wide;
    if (std::strlen(fileName) >= MAX_PATH) {
        wide = Widen(fileName);
        if (wide.empty()) return INVALID_HANDLE_VALUE;
    }
    if (wide.size() < MAX_PATH)
        return CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    const std::wstring path = VerbatimPath(wide);
    if (path.empty()) return INVALID_HANDLE_VALUE;
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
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
