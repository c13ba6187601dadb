#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Platform.h"

void IgnoreBrokenPipeSignal() { std::signal(SIGPIPE, SIG_IGN); }

bool WriteMetClosedPipe(int error) { return error == EPIPE; }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

int TerminalWidth() {
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

unsigned AvailableProcessors() {
#if defined(__linux__)
    // One system call; the processors of the machine would be a file to read.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
#endif
    const unsigned processors = std::thread::hardware_concurrency();
    return processors > 0 ? processors : 1;
}

void WorkWithOwnDescriptors() {
    // ThreadSanitizer follows descriptors by number across the process, so
    // one number in two tables would look like a race: its builds share.
#if defined(CLONE_FILES) && !defined(__SANITIZE_THREAD__)
    (void)unshare(CLONE_FILES);  // refused (a sandbox): the shared table still works
#endif
    // Setting a credential flag to the value it has gives this thread a
    // private copy of the process's credentials: each open file takes a
    // reference on them, and one copy counted by every thread is a cache
    // line all of them fight over.
    const int keep = prctl(PR_GET_KEEPCAPS, 0, 0, 0, 0);
    if (keep >= 0) (void)prctl(PR_SET_KEEPCAPS, keep, 0, 0, 0);
}

bool ProcessBytesRead(uint64_t& bytes) {
    // "rchar: N" is the first line of /proc/self/io on Linux.
    const int fd = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[256];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    unsigned long long value = 0;
    if (std::sscanf(text, "rchar: %llu", &value) != 1) return false;
    bytes = value;
    return true;
}

std::string DescribeFailure(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
    if (S_ISDIR(st.st_mode)) return "Is a directory";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return "read error, or locked by another program";
}

bool OpenForReading(const std::string& path, bool noWait, TTiger160File& file, std::string& error) {
    file = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (noWait ? O_NONBLOCK : 0));
    if (file >= 0) return true;
    error = std::strerror(errno);
    return false;
}

bool CloseFile(TTiger160File file) { return close(file) == 0 || errno == EINTR; }

TTiger160File StandardInputFile() { return STDIN_FILENO; }

std::string SystemErrorText() { return std::strerror(errno); }

std::string ReadErrorText() {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return "waits for data when read, not waited for in a walk";
    return std::strerror(errno);
}

std::filesystem::file_type PathType(const std::string& path, std::string& error) {
    std::error_code ec;
    const std::filesystem::file_type type = std::filesystem::status(path, ec).type();
    if (ec) {
        error = ec.message();
        return std::filesystem::file_type::none;
    }
    return type;
}

bool PathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool PathIsMissing(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool FileSize(const std::string& path, uint64_t& size) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = uint64_t(st.st_size);
    return true;
}

int OpenListFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    // Standard input (or output) was closed and the list got its number: it
    // moves, so that a - in it is not the list itself.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    close(fd);
    errno = error;
    return moved;
}

int OpenListForAppending(const std::string& path) {
    return open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

std::string OpenErrorText(int error) { return std::strerror(error); }

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

std::string ListedPath(const std::string& name) { return name; }

bool PluginFileName(const std::string&, std::string&) { return false; }

void ExpandWildcards(std::vector<std::string>&, std::vector<std::string>&) {}

bool WriteToConsole(bool, const std::string&) { return false; }
