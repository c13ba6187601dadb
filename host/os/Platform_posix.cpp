#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

std::string PseudoFileSystem(const std::string& path) {
    // f_type values of linux/magic.h: file systems of the kernel's own state.
    static const struct {
        uint32_t Magic;
        const char* Name;
    } kinds[] = {
        {0x9fa0, "proc"},        {0x62656572, "sysfs"},    {0x64626720, "debugfs"},
        {0x74726163, "tracefs"}, {0x73636673, "securityfs"}, {0x27e0eb, "cgroup"},
        {0x63677270, "cgroup2"}, {0x62656570, "configfs"}, {0xcafe4a11, "bpf"},
        {0xf97cff8c, "selinuxfs"}, {0x43415d53, "smackfs"}, {0x65735543, "fusectl"},
        {0x42494e4d, "binfmt_misc"}, {0x67596969, "rpc_pipefs"},
    };
    struct statfs fs;
    if (statfs(path.c_str(), &fs) != 0) return {};
    for (const auto& kind : kinds)
        if (uint32_t(fs.f_type) == kind.Magic) return kind.Name;  // a signed int on some targets
    return {};
}

bool DirectoryDevice(const std::string& path, uint64_t& device, std::string& error) {
    struct stat st;
    if (fstatat(AT_FDCWD, path.c_str(), &st, AT_NO_AUTOMOUNT) != 0) {
        error = std::strerror(errno);
        return false;
    }
    device = uint64_t(st.st_dev);
    return true;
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

int OpenListFile(const std::string& path, bool noWait) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (noWait ? O_NONBLOCK | O_NOCTTY : 0));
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

TLockOutcome LockList(int fd, bool wait) {
    for (;;) {
        if (flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return LOCK_TAKEN;
        if (errno == EWOULDBLOCK && !wait) return LOCK_BUSY;
        if (errno != EINTR) return LOCK_FAILED;
    }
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

namespace {

bool RegularFileId(const struct stat& st, TFileId& id) {
    if (!S_ISREG(st.st_mode)) return false;
    id.Device = uint64_t(st.st_dev);
    id.Inode = uint64_t(st.st_ino);
    return true;
}

}  // namespace

bool PathFileId(const std::string& path, TFileId& id) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && RegularFileId(st, id);
}


bool DescriptorFileId(int fd, TFileId& id) {
    struct stat st;
    return fstat(fd, &st) == 0 && RegularFileId(st, id);
}

bool StandardOutputFileId(TFileId& id) { return DescriptorFileId(STDOUT_FILENO, id); }

std::string LinkTarget(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

int OpenForWriting(const std::string& path) { return open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); }

namespace {

// The named file of CreateReplacement, for the signal handler to remove.
char replacementName[PATH_MAX + 32];
volatile std::sig_atomic_t replacementNamed = 0;

// SIGINT, SIGTERM, SIGHUP: the new file goes, then the signal's default
// action (restored on entry) ends the process.
void RemoveOnSignal(int number) {
    if (replacementNamed) unlink(replacementName);
    raise(number);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name beside `path` that no file has yet, as `fd` opened for writing.
std::string NewName(const std::string& path, unsigned attempt) {
    const auto now = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".tiger160sum-%06llx",
                  (unsigned long long)((now ^ (uint64_t(getpid()) << 20) ^ attempt * 0x9e3779b9u) & 0xffffff));
    return path + suffix;
}

}  // namespace

int CreateReplacement(const std::string& path, std::string& temporary) {
    struct stat old;
    const bool existed = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    temporary.clear();
    int fd = -1;
#ifdef O_TMPFILE
    fd = open(FolderOf(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
#endif
    for (unsigned attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        // No unnamed files here (or no such flag): a name that is new.
        temporary = NewName(path, attempt);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        temporary.clear();
        return -1;
    }
    if (fd <= STDERR_FILENO) {
        // A standard stream was closed and the file got its number: it
        // moves, so that standard input is not the output.
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(fd);
        fd = moved;
        if (fd < 0) {
            if (!temporary.empty()) unlink(temporary.c_str());
            temporary.clear();
            return -1;
        }
    }
    if (existed) (void)fchmod(fd, old.st_mode & 07777);
    if (!temporary.empty() && temporary.size() < sizeof replacementName) {
        std::memcpy(replacementName, temporary.c_str(), temporary.size() + 1);
        replacementNamed = 1;
        for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction action = {};
            if (sigaction(number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
            action = {};
            action.sa_handler = RemoveOnSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND;
            sigaction(number, &action, nullptr);
        }
    }
    return fd;
}

bool CommitReplacement(int fd, const std::string& path, std::string& temporary, std::string& error) {
    if (fsync(fd) != 0 && errno != EINVAL) {
        error = std::strerror(errno);
        RemoveReplacement(temporary);
        return false;
    }
    // An unnamed file gets a new name beside `path` first.
    for (unsigned attempt = 0; temporary.empty() && attempt < 100; ++attempt) {
        const std::string name = NewName(path, attempt);
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
            linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary = name;
            if (name.size() < sizeof replacementName) {
                std::memcpy(replacementName, name.c_str(), name.size() + 1);
                replacementNamed = 1;
            }
        } else if (errno != EEXIST) {
            error = std::strerror(errno);
            return false;
        }
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        RemoveReplacement(temporary);
        return false;
    }
    replacementNamed = 0;
    temporary.clear();
    return true;
}

void RemoveReplacement(const std::string& temporary) {
    replacementNamed = 0;
    if (!temporary.empty()) unlink(temporary.c_str());
}

bool RedirectStandardOutput(int fd) { return dup2(fd, STDOUT_FILENO) == STDOUT_FILENO; }

namespace {

bool StatStamp(const struct stat& st, TRecordStamp& stamp) {
    if (!S_ISREG(st.st_mode)) return false;
    stamp.Size = uint64_t(st.st_size);
    stamp.Seconds = int64_t(st.st_mtim.tv_sec);
    stamp.Nanoseconds = uint32_t(st.st_mtim.tv_nsec);
    return true;
}

}  // namespace

bool OpenFileStatus(TTiger160File file, TFileId& id, TRecordStamp& stamp) {
    struct stat st;
    return fstat(file, &st) == 0 && RegularFileId(st, id) && StatStamp(st, stamp);
}

bool PathStamp(const std::string& path, TRecordStamp& stamp) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && StatStamp(st, stamp);
}

int64_t WallClockNow() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + int64_t(now.tv_nsec);
}
