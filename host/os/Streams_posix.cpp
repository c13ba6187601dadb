// The standard streams, the terminal's character set and descriptors elsewhere.
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <string>

#include "Platform.h"

long ReadDescriptor(int fd, char* buffer, size_t size) { return long(read(fd, buffer, size)); }
long WriteDescriptor(int fd, const char* data, size_t size) { return long(write(fd, data, size)); }
long long SeekDescriptor(int fd, long long offset, int whence) { return lseek(fd, off_t(offset), whence); }
bool TruncateDescriptor(int fd, long long size) { return ftruncate(fd, off_t(size)) == 0; }
bool DescriptorIsRegular(int fd, bool& regular) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    regular = S_ISREG(st.st_mode);
    return true;
}
void CloseDescriptor(int fd) { close(fd); }
void AllowLargeWrites() { std::signal(SIGXFSZ, SIG_IGN); }

std::string Utf16ConversionCommand(const std::string& shown) {
    return "iconv -f UTF-16 -t UTF-8 " + shown + " > NEW && mv NEW " + shown;
}

namespace {

// What EraseOnInterrupts writes, and when.
const volatile std::sig_atomic_t* eraseShown = nullptr;
const char* eraseText = nullptr;
size_t eraseLength = 0;

// What SIGINT and SIGTERM did before (the default action, or removing the
// new file of -o), done once the line is erased.
struct sigaction before[2];

// SIGINT and SIGTERM: the line is erased, then what the signal did before
// (restored here) ends the process as it would have, once it returns.
void EraseOnSignal(int number) {
    const int saved = errno;
    if (*eraseShown) {
        const ssize_t written = write(STDERR_FILENO, eraseText, eraseLength);
        (void)written;  // the process ends either way
    }
    sigaction(number, &before[number == SIGINT ? 0 : 1], nullptr);
    raise(number);
    errno = saved;
}

// The user's character set decides which bytes outside ASCII QuoteName
// shows as text. Loading it costs about as much as the rest of a short run,
// so it is loaded only for the first name that holds such a byte. POSIX:
// for the calling thread alone (uselocale), since other threads may be in
// the C library meanwhile.
class TCharacterSetScope {
public:
    TCharacterSetScope() {
        // Kept for the rest of the run, as setlocale would keep it; null (the
        // C locale stays) when the environment names no installed locale.
        static const locale_t user = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr));
        if (user) previous_ = uselocale(user);
    }
    ~TCharacterSetScope() {
        if (previous_) uselocale(previous_);
    }
    TCharacterSetScope(const TCharacterSetScope&) = delete;
    TCharacterSetScope& operator=(const TCharacterSetScope&) = delete;

private:
    locale_t previous_ = locale_t(nullptr);
};

}  // namespace

std::string QuoteName(const std::string& name) {
    std::optional<TCharacterSetScope> characterSet;  // from the first byte outside ASCII
    std::mbstate_t state{};
    return QuoteNameWith(name, [&](const std::string& text, size_t at, bool& printable) -> size_t {
        if (!characterSet) characterSet.emplace();
        wchar_t wide = 0;
        const size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
        printable = false;
        if (length == 0 || length > text.size() - at) {
            state = std::mbstate_t{};
            return 1;
        }
        printable = std::iswprint(wint_t(wide)) != 0;
        return length;
    });
}

void SetUpStandardStreams() {}

void EraseOnInterrupts(const volatile std::sig_atomic_t* shown, const char* text, size_t length) {
    eraseShown = shown;
    eraseText = text;
    eraseLength = length;
    for (const int number : {SIGINT, SIGTERM}) {
        struct sigaction action = {};
        if (sigaction(number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
        if (action.sa_handler != EraseOnSignal) before[number == SIGINT ? 0 : 1] = action;
        action = {};
        action.sa_handler = EraseOnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(number, &action, nullptr);
    }
}
