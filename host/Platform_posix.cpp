#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "Platform.h"

namespace {
std::string stdinCopy;  // the temporary copy of standard input, if one was made
}

void IgnoreBrokenPipeSignal() { std::signal(SIGPIPE, SIG_IGN); }

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

int TerminalWidth() {
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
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

bool StandardInputPath(std::string& path, std::string& error) {
    struct stat st;
    if (fstat(STDIN_FILENO, &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        path = "/dev/stdin";
        return true;
    }
    if (!stdinCopy.empty()) {  // standard input named twice: it was read the first time
        path = stdinCopy;
        return true;
    }
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/tiger160sum-stdin-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = "cannot make a temporary copy: " + std::string(std::strerror(errno));
        return false;
    }
    stdinCopy = name;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        bool ok = n > 0;
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = write(fd, buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            done += ok ? w : 0;
        }
        if (!ok) {
            error = std::strerror(errno);
            close(fd);
            RemoveStandardInputCopy();
            return false;
        }
    }
    if (close(fd) != 0) {
        error = std::strerror(errno);
        RemoveStandardInputCopy();
        return false;
    }
    path = stdinCopy;
    return true;
}

void RemoveStandardInputCopy() {
    if (!stdinCopy.empty()) unlink(stdinCopy.c_str());
    stdinCopy.clear();
}
