#include <windows.h>

#include <climits>

#include "FileReading.h"

bool IsValidFile(TTiger160File file) { return file != nullptr && file != INVALID_HANDLE_VALUE; }

bool QueryFile(TTiger160File file, TFileState& state) {
    const DWORD type = GetFileType(file);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return false;
    state = {};
    if (type != FILE_TYPE_DISK) return true;  // a pipe or a device: nothing to compare
    // Two small queries rather than GetFileInformationByHandle, which also
    // asks for the volume and fails on some handles that read well (wine's
    // standard input redirected from a file).
    FILE_STANDARD_INFO standard;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) ||
        !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
        return false;
    }
    state.Regular = !standard.Directory;
    state.Size = uint64_t(standard.EndOfFile.QuadPart);
    const uint64_t time = uint64_t(basic.LastWriteTime.QuadPart);
    state.Seconds = int64_t(time / 10000000);
    state.Nanoseconds = int64_t(time % 10000000);
    return true;
}

int64_t ReadSome(TTiger160File file, void* buffer, size_t capacity) {
    DWORD got = 0;
    const DWORD ask = capacity > DWORD(INT_MAX) ? DWORD(INT_MAX) : DWORD(capacity);
    if (ReadFile(file, buffer, ask, &got, nullptr)) return int64_t(got);
    const DWORD code = GetLastError();
    // The writer closed its end of a pipe, or a read began at the end.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF) return 0;
    return -1;
}

void AdviseSequential(TTiger160File) {}  // asked for at the opening (FILE_FLAG_SEQUENTIAL_SCAN)

uint32_t LastSystemError() { return GetLastError(); }
void SetLastSystemError(uint32_t error) { SetLastError(error); }
