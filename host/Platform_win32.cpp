#include <windows.h>

#include <bit>
#include <string>
#include <thread>
#include <vector>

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
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        return unsigned(std::popcount(uint64_t(process)));
    }
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? processors : 1;
}

int TerminalWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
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

bool ReadStream(const std::string& path, const std::function<void(const void* data, size_t size)>& consume,
                std::string& error) {
    const bool standardInput = path == "-";
    const HANDLE in = standardInput ? GetStdHandle(STD_INPUT_HANDLE)
                                    : CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE || in == nullptr) {
        error = standardInput && in == nullptr ? "no standard input" : Win32ErrorText(GetLastError());
        return false;
    }
    static constexpr DWORD STREAM_CHUNK = 65536;
    std::vector<char> buffer(STREAM_CHUNK);
    bool ok = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(in, buffer.data(), STREAM_CHUNK, &got, nullptr)) {
            const DWORD code = GetLastError();
            if (code == ERROR_BROKEN_PIPE) break;  // the writer closed its end: end of input
            error = Win32ErrorText(code);
            ok = false;
            break;
        }
        if (got == 0) break;
        consume(buffer.data(), got);
    }
    if (!standardInput) CloseHandle(in);
    return ok;
}
