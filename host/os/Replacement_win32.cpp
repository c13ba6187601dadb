// -o's replacement on Windows: a new file beside the old one, renamed over
// it once complete, removed when the run fails or is interrupted.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "Platform.h"
#include "Redirection_win32.h"
#include "WidePath.h"
#include "Win32Error.h"

namespace {

// The new file of CreateReplacement, for the console handler to remove.
std::wstring replacementName;
volatile LONG replacementNamed = 0;

// Ctrl+C, Ctrl+Break, the console closed: the new file is marked for
// deletion (it goes when the process has ended), then the next handler ends
// the process.
BOOL WINAPI RemoveOnInterrupt(DWORD) {
    // The system runs this on a thread of its own: its redirector is on.
    if (replacementNamed) WithoutRedirection([] { return DeleteFileW(replacementName.c_str()); });
    return FALSE;
}

std::string NewName(const std::string& path, unsigned attempt) {
    char suffix[32];
    const unsigned long long bits = GetTickCount64() ^ (uint64_t(GetCurrentProcessId()) << 20) ^ attempt * 0x9e3779b9u;
    std::snprintf(suffix, sizeof suffix, ".tiger160sum-%06llx", bits & 0xffffff);
    return path + suffix;
}

}  // namespace

int CreateReplacement(const std::string& path, std::string& temporary) {
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        temporary = NewName(path, attempt);
        const std::wstring wide = WidePath(temporary);
        if (wide.empty()) break;
        // Shared for deletion: it is renamed while open, and removed by the
        // console handler.
        const HANDLE h = WithoutRedirection([&] {
            return CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        });
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            break;
        }
        const int fd = _open_osfhandle(intptr_t(h), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            WithoutRedirection([&] { return DeleteFileW(wide.c_str()); });
            break;
        }
        replacementName = wide;
        replacementNamed = 1;
        SetConsoleCtrlHandler(RemoveOnInterrupt, TRUE);
        return fd;
    }
    temporary.clear();
    return -1;
}

bool CommitReplacement(int fd, const std::string& path, std::string& temporary, std::string& error) {
    const auto h = HANDLE(_get_osfhandle(fd));
    const std::wstring from = WidePath(temporary), to = WidePath(path);
    if (!FlushFileBuffers(h) || !WithoutRedirection([&] {
            return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        })) {
        error = Win32ErrorText(GetLastError());
        RemoveReplacement(temporary);
        return false;
    }
    replacementNamed = 0;
    temporary.clear();
    return true;
}

void RemoveReplacement(const std::string& temporary) {
    replacementNamed = 0;
    if (temporary.empty()) return;
    const std::wstring wide = WidePath(temporary);
    WithoutRedirection([&] { return DeleteFileW(wide.c_str()); });
}
