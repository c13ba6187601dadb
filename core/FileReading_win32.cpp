#include <windows.h>

#include <climits>

#include "FileReading.h"

bool IsValidFile(TTiger160File file) { return file != nullptr && file != INVALID_HANDLE_VALUE; }

bool QueryFile(TTiger160File file, TFileState& state) {
    const DWORD type = GetFileType(file);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) return false;
    state = {};
    if (type != FILE_TYPE_DISK) return true;  // a pipe or a device: nothing to compare
    // Measured by the two plainer calls: a handle for a file that is not
    // a Windows file (wine's standard input redirected from a host file)
    // may refuse GetFileInformationByHandle.
    LARGE_INTEGER size;
    FILETIME written;
    if (!GetFileSizeEx(file, &size) || !GetFileTime(file, nullptr, nullptr, &written)) {
        // Directories and volumes opened as files have no size to query;
        // their reading then tells the error.
        return true;
    }
    state.Regular = true;
    state.Size = uint64_t(size.QuadPart);
    const uint64_t time = (uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime;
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
