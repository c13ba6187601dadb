// Front end on Linux: share mode through advisory locks, non-regular files,
// odd names, permissions, standard input, files that change between
// measuring and reading, interrupted reads.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iostream>
#include <functional>
#include <iterator>
#include <string>

#include "CryptoAPI.h"
#include "FileIO.h"
#include "TestFiles.h"

namespace {

const char ABC_160[] = "f258c1e88414ab2a527ab541ffc5b8bf935f7b95";
const char EMPTY_160[] = "24f0130c63ac933216166e76b1bb925ff373de2d";

int32_t Hash(const std::string& path, std::string& text) { return HashFileByName(ALG_TIGER160, path, text); }

TEST(PosixFiles, ExclusiveLocksRefuseTheFile) {
    TempDir dir;
    const std::string path = dir.Write("abc", "abc");
    std::string text;

    {  // flock, held through another open file description
        const int fd = open(path.c_str(), O_RDWR);
        ASSERT_EQ(flock(fd, LOCK_EX), 0);
        EXPECT_EQ(Hash(path, text), HASH_ERR_SIZE);
        close(fd);
    }
    {  // open-file-description write lock
        const int fd = open(path.c_str(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
        EXPECT_EQ(Hash(path, text), HASH_ERR_SIZE);
        close(fd);
    }
    {  // classic POSIX record lock, held by another process
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            const int fd = open(path.c_str(), O_RDWR);
            struct flock lock = {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            const char ok = fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &ok, 1);
            pause();
            _exit(0);
        }
        char ok = 0;
        ASSERT_EQ(read(ready[0], &ok, 1), 1);
        ASSERT_EQ(ok, 'y');
        EXPECT_EQ(Hash(path, text), HASH_ERR_SIZE);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(ready[0]);
        close(ready[1]);
    }
    {  // shared locks of other readers allow reading
        const int fd = open(path.c_str(), O_RDONLY);
        ASSERT_EQ(flock(fd, LOCK_SH), 0);
        EXPECT_EQ(Hash(path, text), HASH_OK);
        close(fd);
    }
    {  // a writer holding no lock cannot be seen, and the file is read
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        EXPECT_EQ(Hash(path, text), HASH_OK);
        EXPECT_EQ(text, ABC_160);
        close(fd);
    }
}

TEST(PosixFiles, NonRegularFilesAreRefusedAtOnce) {
    TempDir dir;
    const std::string fifo = dir.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: a blocking open would hang

    const std::string sock = dir.Path() + "/sock";
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    for (const std::string& name : {fifo, sock, dir.Path(), std::string("/dev/zero"), std::string("/dev/null")}) {
        std::string text = "unchanged";
        EXPECT_EQ(Hash(name, text), HASH_ERR_SIZE) << name;
        EXPECT_EQ(text, "unchanged");
    }
    close(s);
}

// Opening a special file can act on another program: opening a FIFO lets a
// writer waiting for its reader through, and closing it again then breaks
// that writer's pipe (SIGPIPE). A non-regular file is refused unopened.
TEST(PosixFiles, FifoWriterWaitingForItsReaderIsLeftAlone) {
    TempDir dir;
    const std::string fifo = dir.Path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        const int fd = open(fifo.c_str(), O_WRONLY);  // blocks until a reader opens
        _exit(fd >= 0 && write(fd, "x", 1) == 1 ? 0 : 1);
    }
    // Wait until the writer sleeps in its open.
    const std::string wchan = "/proc/" + std::to_string(writer) + "/wchan";
    std::string where;
    for (int i = 0; i < 500 && where != "wait_for_partner"; ++i) {
        usleep(10 * 1000);
        FILE* f = std::fopen(wchan.c_str(), "r");
        char buf[64] = {};
        if (f) {
            if (!std::fgets(buf, sizeof buf, f)) buf[0] = '\0';
            std::fclose(f);
        }
        where = buf;
    }
    if (where != "wait_for_partner") {
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        GTEST_SKIP() << "cannot see the writer waiting in open (" << where << ")";
    }

    std::string text = "unchanged";
    EXPECT_EQ(Hash(fifo, text), HASH_ERR_SIZE);
    usleep(100 * 1000);
    int status = 0;
    EXPECT_EQ(waitpid(writer, &status, WNOHANG), 0) << "the writer was let through and ended, "
                                                    << (WIFSIGNALED(status) ? "killed by a signal" : "exited");
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
}

TEST(PosixFiles, SymlinksAreFollowed) {
    TempDir dir;
    const std::string target = dir.Write("abc", "abc");
    const std::string link = dir.Path() + "/link", dangling = dir.Path() + "/dangling";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_EQ(symlink((dir.Path() + "/none").c_str(), dangling.c_str()), 0);
    std::string text;
    EXPECT_EQ(Hash(link, text), HASH_OK);
    EXPECT_EQ(text, ABC_160);
    EXPECT_EQ(Hash(dangling, text), HASH_ERR_SIZE);
}

// Runs `change` on the file just before its second opening (the reading).
std::function<void()> gBeforeRead;
int gOpens = 0;
const TFileOps CHANGING_OPS = {
    [](const char* name, TPlatformFile* f) {
        if (++gOpens == 2 && gBeforeRead) gBeforeRead();
        return PLATFORM_FILE_OPS.Open(name, f);
    },
    PLATFORM_FILE_OPS.Size, PLATFORM_FILE_OPS.Seek, PLATFORM_FILE_OPS.Read, PLATFORM_FILE_OPS.Close,
};

// A file replaced between measuring and reading: one that grew is digested
// over its measured size; one that shrank, vanished or is no longer a
// regular file fails the reading, at once.
TEST(PosixFiles, FileChangingBetweenMeasureAndRead) {
    TempDir dir;
    const std::string path = dir.Path() + "/f";
    const struct {
        const char* what;
        std::string before;
        std::function<void()> change;
        int32_t rc;
        const char* digest;
    } cases[] = {
        {"grows", "abc", [&] { dir.Write("f", "abcdef"); }, HASH_OK, ABC_160},
        {"shrinks", std::string(5000, 'x'), [&] { dir.Write("f", "x"); }, HASH_ERR_READ, nullptr},
        {"shrinks to a chunk", std::string(5000, 'x'), [&] { dir.Write("f", std::string(4096, 'x')); },
         HASH_ERR_READ, nullptr},
        {"emptied", "abc", [&] { dir.Write("f", ""); }, HASH_ERR_READ, nullptr},
        {"removed", "abc", [&] { unlink(path.c_str()); }, HASH_ERR_READ, nullptr},
        {"becomes a FIFO", "abc", [&] { unlink(path.c_str()), mkfifo(path.c_str(), 0600); }, HASH_ERR_READ, nullptr},
        {"becomes a directory", "abc", [&] { unlink(path.c_str()), mkdir(path.c_str(), 0700); }, HASH_ERR_READ,
         nullptr},
    };
    SetFileOpsForTesting(&CHANGING_OPS);
    for (const auto& c : cases) {
        rmdir(path.c_str());
        unlink(path.c_str());
        dir.Write("f", c.before);
        gOpens = 0;
        gBeforeRead = c.change;
        std::string text = "unchanged";
        EXPECT_EQ(Hash(path, text), c.rc) << c.what;
        EXPECT_EQ(text, c.digest ? c.digest : "unchanged") << c.what;
    }
    SetFileOpsForTesting(nullptr);
    gBeforeRead = nullptr;
}

// Files whose size is not their content's: a size of 0 over data (procfs) is
// no size, and a size beyond the data (sysfs says 4,096) ends the reading
// early. Neither gets a digest; a real empty file gets the empty message's.
TEST(PosixFiles, SizeNotTheContent) {
    TempDir dir;
    enum Shape { ZERO_OVER_DATA, SIZE_BEYOND_DATA, EMPTY, OTHER };
    const struct {
        const char* what;
        std::string path;
        Shape shape;
        int32_t rc;
    } cases[] = {
        {"procfs", "/proc/version", ZERO_OVER_DATA, HASH_ERR_SIZE},
        {"procfs sysctl", "/proc/sys/kernel/ostype", ZERO_OVER_DATA, HASH_ERR_SIZE},
        {"sysfs", "/sys/devices/system/cpu/online", SIZE_BEYOND_DATA, HASH_ERR_READ},
        {"an empty regular file", dir.Write("empty", ""), EMPTY, HASH_OK},
    };
    for (const auto& c : cases) {
        struct stat st;
        std::ifstream in(c.path, std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(in), {}};
        const uint64_t size = stat(c.path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
        const Shape seen = size == 0 ? (content.empty() ? EMPTY : ZERO_OVER_DATA)
                                     : (size > content.size() ? SIZE_BEYOND_DATA : OTHER);
        if (!in.is_open() || seen != c.shape) {
            std::cout << "skipped " << c.what << ": " << c.path << " is missing or has size " << size << " and "
                      << content.size() << " bytes\n";
            continue;
        }
        std::string text = "unchanged";
        EXPECT_EQ(Hash(c.path, text), c.rc) << c.what;
        EXPECT_EQ(text, c.rc == HASH_OK ? EMPTY_160 : "unchanged") << c.what;
    }
}

// Names the file system takes or refuses as they stand; nothing is cut or
// rewritten on the way to open().
TEST(PosixFiles, OddNames) {
    TempDir dir;
    const std::string abc = dir.Write("abc", "abc");
    std::string nearMax = dir.Path();  // the same file, by a name of nearly PATH_MAX bytes
    while (nearMax.size() + 6 < PATH_MAX - 2) nearMax += "/.";
    nearMax += "/abc";
    std::string overMax = nearMax;
    while (overMax.size() <= PATH_MAX) overMax.insert(dir.Path().size(), "/.");
    const struct {
        const char* what;
        std::string name;
        int32_t rc;
    } cases[] = {
        {"bytes outside ASCII", dir.Write("\xff\xfe caf\xc3\xa9 \x01\x7f", "abc"), HASH_OK},
        {"spaces and a newline", dir.Write(" a b\nc ", "abc"), HASH_OK},
        {"a leading dash", dir.Write("-abc", "abc"), HASH_OK},
        {"nearly PATH_MAX long", nearMax, HASH_OK},
        {"longer than PATH_MAX", overMax, HASH_ERR_SIZE},
        {"a component over NAME_MAX", dir.Path() + "/" + std::string(NAME_MAX + 1, 'n'), HASH_ERR_SIZE},
        {"a file with a trailing slash", abc + "/", HASH_ERR_SIZE},
        {"a directory with a trailing slash", dir.Path() + "/", HASH_ERR_SIZE},
        {"a missing folder on the way", dir.Path() + "/none/abc", HASH_ERR_SIZE},
        {"a file used as a folder", abc + "/abc", HASH_ERR_SIZE},
    };
    for (const auto& c : cases) {
        std::string text = "unchanged";
        EXPECT_EQ(Hash(c.name, text), c.rc) << c.what;
        EXPECT_EQ(text, c.rc == HASH_OK ? ABC_160 : "unchanged") << c.what;
    }
}

// /dev/stdin is whatever the process was given: a regular file is read from
// its start, anything else is refused at once.
TEST(PosixFiles, StandardInput) {
    TempDir dir;
    const std::string abc = dir.Write("abc", "abc");
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);  // a pipe whose writer never writes
    const struct {
        const char* what;
        int fd;
        int32_t rc;
    } cases[] = {
        {"a regular file", open(abc.c_str(), O_RDONLY), HASH_OK},
        {"a pipe", pipeEnds[0], HASH_ERR_SIZE},
        {"/dev/null", open("/dev/null", O_RDONLY), HASH_ERR_SIZE},
        {"closed", -1, HASH_ERR_SIZE},
    };
    const int saved = dup(0);
    for (const auto& c : cases) {
        if (c.fd >= 0) {
            lseek(c.fd, 1, SEEK_SET);  // where a reader of standard input left it
            dup2(c.fd, 0);
        } else {
            close(0);
        }
        std::string text = "unchanged";
        const int32_t rc = Hash("/dev/stdin", text);
        dup2(saved, 0);
        EXPECT_EQ(rc, c.rc) << c.what;
        EXPECT_EQ(text, c.rc == HASH_OK ? ABC_160 : "unchanged") << c.what;
        if (c.fd >= 0) close(c.fd);
    }
    close(saved);
    close(pipeEnds[1]);
}

// Runs `body` in a child process with the ids of nobody (CI runs as root,
// and root reads every file); its exit status is body's result code.
int32_t AsNobody(const std::function<int32_t()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(nobody, nobody, nobody) != 0 ||
                               setresuid(nobody, nobody, nobody) != 0))
            _exit(100);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PosixFiles, NoReadPermission) {
    TempDir dir;
    chmod(dir.Path().c_str(), 0755);
    const std::string readable = dir.Write("readable", "abc");
    const std::string writeOnly = dir.Write("write-only", "abc");
    chmod(readable.c_str(), 0644);
    chmod(writeOnly.c_str(), 0222);
    auto hash = [](const std::string& path) {
        return [path] {
            std::string text;
            const int32_t rc = Hash(path, text);
            return rc == HASH_OK && text != ABC_160 ? 99 : rc;
        };
    };
    const int32_t control = AsNobody(hash(readable));
    if (control == 100) GTEST_SKIP() << "cannot take the ids of nobody here";
    EXPECT_EQ(control, HASH_OK) << "nobody should read a file open to all";
    EXPECT_EQ(AsNobody(hash(writeOnly)), HASH_ERR_SIZE);
}

// An interrupted read is retried, not taken for an error or an end.
TEST(PosixFiles, InterruptedReadIsRetried) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        usleep(300 * 1000);  // long after the first interruption
        (void)!write(ends[1], "abc", 3);
        _exit(0);
    }
    struct sigaction action = {}, old = {};
    action.sa_handler = [](int) {};  // no SA_RESTART: the read returns EINTR
    sigaction(SIGALRM, &action, &old);
    itimerval every50ms = {{0, 50 * 1000}, {0, 50 * 1000}}, off = {};
    setitimer(ITIMER_REAL, &every50ms, nullptr);
    char buffer[8];
    const int64_t n = PLATFORM_FILE_OPS.Read(TPlatformFile{ends[0], 0}, buffer, sizeof buffer);
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(n, 3);
    close(ends[0]);
    close(ends[1]);
}

}  // namespace
