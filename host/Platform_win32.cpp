#include <windows.h>

#include <string>

#include "Platform.h"
#include "Win32Error.h"

namespace {

std::string stdinCopy;  // the temporary copy of standard input, if one was made

// A console, not merely a character device: NUL is one too.
bool IsConsole(DWORD stdHandle) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stdHandle), &mode) != 0;
}

bool WriteAll(HANDLE file, const char* data, DWORD size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, size, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

}  // namespace

void IgnoreBrokenPipeSignal() {}  // a write to a closed pipe fails with an error on Windows

bool StandardErrorIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }
bool StandardOutputIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }

int TerminalWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        const int width = info.srWindow.Right - info.srWindow.Left + 1;
        if (width > 0) return width;
    }
    return 80;
}

std::string DescribeFailure(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Win32ErrorText(GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "Is a directory";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Win32ErrorText(GetLastError());
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    if (!disk) return "not a regular file";
    h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION) return "in use by another program (open for writing)";
        return Win32ErrorText(code);
    }
    CloseHandle(h);
    return "read error";
}

bool StandardInputPath(std::string& path, std::string& error) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (in == INVALID_HANDLE_VALUE || in == nullptr) {
        error = "no standard input";
        return false;
    }
    if (GetFileType(in) == FILE_TYPE_DISK) {
        char name[MAX_PATH + 8];
        const DWORD n = GetFinalPathNameByHandleA(in, name, sizeof name, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n > 0 && n < sizeof name) {
            path.assign(name, n);
            return true;
        }
    }
    if (!stdinCopy.empty()) {  // standard input named twice: it was read the first time
        path = stdinCopy;
        return true;
    }
    char dir[MAX_PATH + 1];
    char name[MAX_PATH + 1];
    const DWORD n = GetTempPathA(sizeof dir, dir);
    if (n == 0 || n > sizeof dir || GetTempFileNameA(dir, "t16", 0, name) == 0) {
        error = "cannot make a temporary copy: " + Win32ErrorText(GetLastError());
        return false;
    }
    stdinCopy = name;
    const HANDLE out = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        error = "cannot make a temporary copy: " + Win32ErrorText(GetLastError());
        RemoveStandardInputCopy();
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr)) {
            const DWORD code = GetLastError();
            if (code == ERROR_BROKEN_PIPE) break;  // the writer closed its end: end of input
            error = Win32ErrorText(code);
            ok = false;
            break;
        }
        if (got == 0) break;
        if (!WriteAll(out, buffer, got)) {
            error = Win32ErrorText(GetLastError());
            ok = false;
            break;
        }
    }
    if (!CloseHandle(out) && ok) {
        error = Win32ErrorText(GetLastError());
        ok = false;
    }
    if (!ok) {
        RemoveStandardInputCopy();
        return false;
    }
    path = stdinCopy;
    return true;
}

void RemoveStandardInputCopy() {
    if (!stdinCopy.empty()) DeleteFileA(stdinCopy.c_str());
    stdinCopy.clear();
}
