// Win32 file layer. Share mode FILE_SHARE_READ: other readers are allowed, and
// a file another handle holds open for writing is refused by the system.
#include <windows.h>

#include <cstdint>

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

bool Win32Open(const char* fileName, TPlatformFile* file) {
    const HANDLE h = CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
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
