/*
 * Answers the host's questions about consoles, processors and files with Win32 calls, and opens
 * and closes the files it reads. Failures become text through Win32ErrorText, from the code
 * GetLastError holds right after the failed call, so no other call may come between them.
 */
#include <windows.h>

#include <bit>
#include <string>
#include <thread>

#include "Platform.h"
#include "Win32Error.h"

namespace {

// A console, not merely a character device: NUL is one too.
bool IsConsole(DWORD stdHandle) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stdHandle), &mode) != 0;
}

}  // namespace

void IgnoreBrokenPipeSignal() {}  // a write to a closed pipe fails with an error on Windows

bool StandardErrorIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }
bool StandardOutputIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }

unsigned AvailableProcessors() {
    DWORD_PTR process = 0, system = 0;
    // Counts the processors this process may use: a mask of binary 1011 gives 3. Windows can
    // report a zero mask for a process spanning several processor groups, hence the fallback.
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        return unsigned(std::popcount(uint64_t(process)));
    }
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? processors : 1;
}

int TerminalWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        // The window's edges are inclusive: Left 0 and Right 119 make 120 columns.
        const int width = info.srWindow.Right - info.srWindow.Left + 1;
        if (width > 0) return width;
    }
    return 80;
}

void WorkWithOwnDescriptors() {}  // no such call on Windows

bool ProcessBytesRead(uint64_t& bytes) {
    IO_COUNTERS counters;
    if (!GetProcessIoCounters(GetCurrentProcess(), &counters)) return false;
    bytes = counters.ReadTransferCount;
    return true;
}

std::string DescribeFailure(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Win32ErrorText(GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "Is a directory";
    // Sharing everything lets this open succeed beside a writer, so that the type of the file can
    // be checked first.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return Win32ErrorText(GetLastError());
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    if (!disk) return "not a regular file";
    // Opened again without sharing writes: this fails with a sharing violation while another
    // program has the file open for writing, which tells that case from a plain read error.
    h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION) return "in use by another program (open for writing)";
        return Win32ErrorText(code);
    }
    CloseHandle(h);
    return "read error";
}

bool OpenForReading(const std::string& path, TTiger160File& file, std::string& error) {
    // UTF-8 never needs more UTF-16 units than it has bytes, so this size is enough. The length is
    // passed explicitly, so n counts no terminator.
    std::wstring wide(path.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), int(path.size()), wide.data(),
                                      int(wide.size()));
    if (n <= 0 && !path.empty()) {
        error = "the name is not UTF-8 text";
        return false;
    }
    wide.resize(size_t(n));
    file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file != INVALID_HANDLE_VALUE) return true;
    error = Win32ErrorText(GetLastError());
    return false;
}

bool CloseFile(TTiger160File file) { return CloseHandle(file) != 0; }

TTiger160File StandardInputFile() { return GetStdHandle(STD_INPUT_HANDLE); }

std::string SystemErrorText() { return Win32ErrorText(GetLastError()); }
