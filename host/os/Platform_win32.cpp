// The process and its console on Windows: terminals, processors, the
// console's own writing, and names in the ANSI code page for a plug-in.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <string>
#include <thread>

#include "Platform.h"
#include "WidePath.h"

namespace {

// A console, not merely a character device: NUL is one too.
bool IsConsole(DWORD stdHandle) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(stdHandle), &mode) != 0;
}

}  // namespace

void IgnoreBrokenPipeSignal() {}  // a write to a closed pipe fails with an error on Windows

bool WriteMetClosedPipe(int error) {
    // The C run-time maps only ERROR_BROKEN_PIPE to EPIPE; a pipe whose
    // reader has closed it fails with ERROR_NO_DATA (wine: not connected).
    const DWORD code = GetLastError();
    return error == EPIPE || code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA || code == ERROR_PIPE_NOT_CONNECTED;
}

bool StandardErrorIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }
bool StandardOutputIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }
bool StandardInputIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }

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
bool RedirectStandardOutput(int fd) {
    if (_dup2(fd, 1) != 0) return false;
    SetStdHandle(STD_OUTPUT_HANDLE, HANDLE(_get_osfhandle(1)));
    return true;
}

bool WriteToConsole(bool error, const std::string& text) {
    const DWORD stream = error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    if (!IsConsole(stream)) return false;
    // Bytes that are not UTF-8 show as U+FFFD; names holding them reach
    // the console only escaped.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
    const HANDLE console = GetStdHandle(stream);
    for (size_t at = 0; at < wide.size();) {
        DWORD written = 0;
        const DWORD piece = DWORD(std::min<size_t>(wide.size() - at, 16384));
        if (!WriteConsoleW(console, wide.data() + at, piece, &written, nullptr) || written == 0) {
            return at > 0;  // nothing shown: the bytes go out instead
        }
        at += written;
    }
    return true;
}
bool PluginFileName(const std::string& path, std::string& name) {
    static const bool utf8 = GetACP() == CP_UTF8;
    if (utf8) return false;
    const std::wstring wide = Utf16(path);
    if (wide.empty()) return false;
    // In the ANSI code page, false where a character has no place in it.
    auto ansi = [&name](const std::wstring& text) {
        BOOL lost = FALSE;
        const int size = int(text.size());
        const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0, nullptr, &lost);
        name.assign(size_t(n > 0 ? n : 0), '\0');
        if (n > 0) {
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, name.data(), n, nullptr, &lost);
        }
        return n > 0 && !lost;
    };
    if (ansi(wide)) return true;
    const std::wstring full = WidePath(path);
    const DWORD n = full.empty() ? 0 : GetShortPathNameW(full.c_str(), nullptr, 0);
    std::wstring shortName(n, L'\0');
    if (n == 0 || GetShortPathNameW(full.c_str(), shortName.data(), n) != n - 1) return true;
    shortName.pop_back();  // the NUL
    ansi(shortName);
    return true;
}
