// Front end on Linux: share mode through advisory locks, non-regular files,
// files that change between measuring and reading.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CryptoAPI.h"
#include "FileIO.h"
#include "TestFiles.h"

namespace {

const char ABC_160[] = "f258c1e88414ab2a527ab541ffc5b8bf935f7b95";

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

TEST(PosixFiles, FileChangingBetweenMeasureAndRead) {
    TempDir dir;
    const std::string path = dir.Write("f", "abc");
    SetFileOpsForTesting(&CHANGING_OPS);
    std::string text;

    gOpens = 0;  // grows: digested over the measured size
    gBeforeRead = [&] { dir.Write("f", "abcdef"); };
    EXPECT_EQ(Hash(path, text), HASH_OK);
    EXPECT_EQ(text, ABC_160);

    gOpens = 0;  // shrinks: ends early
    dir.Write("f", std::string(5000, 'x'));
    gBeforeRead = [&] { dir.Write("f", "x"); };
    text = "unchanged";
    EXPECT_EQ(Hash(path, text), HASH_ERR_READ);
    EXPECT_EQ(text, "unchanged");

    SetFileOpsForTesting(nullptr);
    gBeforeRead = nullptr;
}

}  // namespace
