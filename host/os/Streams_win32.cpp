// The standard streams, the console and the C runtime's descriptors on Windows.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <csignal>
#include <string>

#include "Platform.h"

long ReadDescriptor(int fd, char* buffer, size_t size) { return _read(fd, buffer, unsigned(size)); }
long WriteDescriptor(int fd, const char* data, size_t size) { return _write(fd, data, unsigned(size)); }
long long SeekDescriptor(int fd, long long offset, int whence) { return _lseeki64(fd, offset, whence); }
bool TruncateDescriptor(int fd, long long size) { return _chsize_s(fd, size) == 0; }
bool DescriptorIsRegular(int fd, bool& regular) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    regular = S_ISREG(st.st_mode);
    return true;
}
void CloseDescriptor(int fd) { _close(fd); }
void AllowLargeWrites() {}

namespace {

// The length of the UTF-8 character at `text[i]` (a byte of 0x80 or more)
// when it is one Windows shows as text, else 0. The tool's code page is
// UTF-8 (its manifest), whatever the user's ANSI code page is.
size_t PrintableCharacterAt(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const size_t n = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 ? 2 : 0;
    if (n == 0 || lead > 0xf4 || text.size() - i < n) return 0;
    char32_t code = lead & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3f);
    }
    static constexpr char32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < SMALLEST[n] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    // As Linux's UTF-8 locales tell them, near enough: noncharacters, the
    // line and paragraph separators and the unassigned planes 4-13 are not
    // text; in the basic plane the system knows which are assigned and which
    // are control characters (C1: U+0080-U+009F).
    if ((code & 0xfffe) == 0xfffe || code == 0x2028 || code == 0x2029) return 0;
    if (code >= 0x10000) return code < 0x40000 || code >= 0xe0000 ? n : 0;
    const wchar_t wide = wchar_t(code);
    WORD type = 0;
    return GetStringTypeW(CT_CTYPE1, &wide, 1, &type) && (type & C1_DEFINED) && !(type & C1_CNTRL) ? n : 0;
}

}  // namespace

std::string QuoteName(const std::string& name) {
    return QuoteNameWith(name, [](const std::string& text, size_t at, bool& printable) -> size_t {
        const size_t length = PrintableCharacterAt(text, at);
        printable = length > 0;
        return printable ? length : 1;
    });
}

void SetUpStandardStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
    DWORD mode = 0;
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    if (GetConsoleMode(console, &mode)) SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

namespace {

// What EraseOnInterrupts writes, and when.
const volatile std::sig_atomic_t* eraseShown = nullptr;
const char* eraseText = nullptr;
size_t eraseLength = 0;

// Ctrl+C, Ctrl+Break, the console closed: the line is erased, then the next
// handler (the default one) ends the process as it would have.
BOOL WINAPI EraseOnInterrupt(DWORD) {
    if (*eraseShown) _write(2, eraseText, unsigned(eraseLength));
    return FALSE;
}

}  // namespace

void EraseOnInterrupts(const volatile std::sig_atomic_t* shown, const char* text, size_t length) {
    eraseShown = shown;
    eraseText = text;
    eraseLength = length;
    SetConsoleCtrlHandler(EraseOnInterrupt, TRUE);
}

std::string Utf16ConversionCommand(const std::string& shown) {
    return "(Get-Content " + shown + ") | Set-Content -Encoding UTF8 " + shown;
}
