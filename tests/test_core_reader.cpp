// Tiger160HashOpenFile on Linux: what an open descriptor yields from where it
// stands to its end (regular files of every buffer boundary, pipes, /proc),
// files changed or cut while read, and the errors it hands back with errno.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "TestFiles.h"
#include "tiger160.h"

namespace {

std::string Digest(const std::string& data, int32_t algorithm = TIGER160_ALG_TIGER160) {
    TTiger160Hash hash = {};
    char text[TIGER160_TEXT_SIZE] = {};
    EXPECT_EQ(Tiger160HashInit(&hash, algorithm), TIGER160_OK);
    EXPECT_EQ(Tiger160HashUpdate(&hash, data.data(), data.size()), TIGER160_OK);
    EXPECT_EQ(Tiger160HashFinal(&hash, text, sizeof text), TIGER160_OK);
    return text;
}

// The result code, and the text on success.
int32_t HashFd(int fd, std::string& text, uint32_t flags = 0, int32_t algorithm = TIGER160_ALG_TIGER160) {
    char buffer[TIGER160_TEXT_SIZE] = {};
    const int32_t rc = Tiger160HashOpenFile(algorithm, fd, flags, buffer, sizeof buffer);
    text = buffer;
    return rc;
}

std::string Pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = char((i * 131 + i / 4093) & 0xff);
    return data;
}

struct TFd {
    int Fd;
    explicit TFd(int fd) : Fd(fd) {}
    ~TFd() {
        if (Fd >= 0) close(Fd);
    }
};

TEST(CoreReader, RegularFilesFromWhereTheyStand) {
    // Sizes around the stack buffer (64 KiB), the large-file threshold
    // (1 MiB, heap buffer and advice) and its buffer (256 KiB), and the
    // read-ahead's (32 MiB, 256 KiB buffers); each also read from an offset,
    // which leaves the size shortcut unused, and with and without read-ahead.
    const size_t sizes[] = {0,           1,           63,         64,       4096,      65535,
                            65536,       65537,       (1 << 20),  (1 << 20) + 1,       (3 << 20) + 17,
                            (32 << 20),  (40 << 20) + 17};
    TempDir dir;
    for (const size_t size : sizes) {
        SCOPED_TRACE(size);
        const std::string data = Pattern(size);
        const std::string path = dir.Write("f" + std::to_string(size), data);
        for (const size_t offset : {size_t(0), size / 3}) {
            const std::string expected = Digest(data.substr(offset));
            for (const uint32_t flags : {0u, TIGER160_READ_AHEAD}) {
                SCOPED_TRACE(testing::Message() << "offset " << offset << ", flags " << flags);
                TFd fd(open(path.c_str(), O_RDONLY));
                ASSERT_GE(fd.Fd, 0);
                ASSERT_EQ(lseek(fd.Fd, off_t(offset), SEEK_SET), off_t(offset));
                std::string text;
                ASSERT_EQ(HashFd(fd.Fd, text, flags), TIGER160_OK);
                EXPECT_EQ(text, expected);
                EXPECT_EQ(lseek(fd.Fd, 0, SEEK_CUR), off_t(size)) << "left at its end";
            }
        }
    }
}

TEST(CoreReader, EveryAlgorithmAndBufferLimit) {
    TempDir dir;
    const std::string path = dir.Write("abc", "abc");
    for (const int32_t algorithm : {TIGER160_ALG_TIGER128, TIGER160_ALG_TIGER160, TIGER160_ALG_TIGER192}) {
        TFd fd(open(path.c_str(), O_RDONLY));
        const size_t length = Digest("", algorithm).size();
        char text[TIGER160_TEXT_SIZE];
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(Tiger160HashOpenFile(algorithm, fd.Fd, 0, text, length), TIGER160_ERR_BUFFER);
        EXPECT_EQ(text[0], 'x') << "nothing written";
        EXPECT_EQ(lseek(fd.Fd, 0, SEEK_CUR), 0) << "nothing read";
        ASSERT_EQ(Tiger160HashOpenFile(algorithm, fd.Fd, 0, text, length + 1), TIGER160_OK);
        EXPECT_EQ(text, Digest("abc", algorithm));
    }
}

TEST(CoreReader, PipesToTheirEnd) {
    const std::string data = Pattern(300000);  // several pipe buffers
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::thread writer([&] {
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = write(ends[1], data.data() + done, std::min<size_t>(7000, data.size() - done));
            if (n <= 0) break;
            done += size_t(n);
        }
        close(ends[1]);
    });
    std::string text;
    const int32_t rc = HashFd(ends[0], text);
    writer.join();
    close(ends[0]);
    ASSERT_EQ(rc, TIGER160_OK);
    EXPECT_EQ(text, Digest(data));
}

TEST(CoreReader, ProcFilesByTheirContentNotTheirSize) {
    // Both say size 0; /proc/self/stat changes between readings, so only its
    // digest being of something is compared.
    for (const char* path : {"/proc/version", "/proc/self/stat"}) {
        SCOPED_TRACE(path);
        std::ifstream in(path, std::ios::binary);
        if (!in) GTEST_SKIP() << path << " is not there";
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(content.empty());
        TFd fd(open(path, O_RDONLY));
        std::string text;
        ASSERT_EQ(HashFd(fd.Fd, text), TIGER160_OK);
        if (std::string(path) == "/proc/version") {
            EXPECT_EQ(text, Digest(content));
        }
        EXPECT_NE(text, Digest(""));
    }
}

TEST(CoreReader, ErrorsKeepTheSystemsReason) {
    TempDir dir;
    std::string text;
    {
        TFd fd(open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE(fd.Fd, 0);
        errno = 0;
        EXPECT_EQ(HashFd(fd.Fd, text), TIGER160_ERR_READ);
        EXPECT_EQ(errno, EISDIR);
    }
    {
        const int closed = open("/dev/null", O_RDONLY);
        close(closed);
        errno = 0;
        EXPECT_EQ(HashFd(closed, text), TIGER160_ERR_READ);
        EXPECT_EQ(errno, EBADF);
    }
    // A descriptor open for writing only, also of a file large enough to be
    // read ahead: the reading thread's errno reaches the caller.
    const std::string large = dir.Sparse("large", 64 << 20);
    for (const uint32_t flags : {0u, TIGER160_READ_AHEAD}) {
        TFd fd(open(large.c_str(), O_WRONLY));
        errno = 0;
        EXPECT_EQ(HashFd(fd.Fd, text, flags), TIGER160_ERR_READ);
        EXPECT_EQ(errno, EBADF);
    }
    EXPECT_EQ(HashFd(-1, text), TIGER160_ERR_HANDLE);
    EXPECT_EQ(HashFd(0, text, 0, 160), TIGER160_ERR_ALGORITHM);
}

// Position of descriptor `fd` of this process, from /proc; -1 when unknown.
long long PositionOf(int fd) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::string key;
    long long pos = -1;
    if (info >> key >> pos && key == "pos:") return pos;
    return -1;
}

// A file changed by another thread once the reading has begun and well
// before its end (seen through the descriptor's position): no digest.
TEST(CoreReader, FilesChangedWhileReadGiveNoDigest) {
    struct TCase {
        const char* Name;
        int32_t Expected;
        void (*Change)(const std::string& path, off_t size);
    } cases[] = {
        {"grown", TIGER160_ERR_CHANGED,
         [](const std::string& path, off_t) {
             const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
             EXPECT_EQ(write(fd, "x", 1), 1);
             close(fd);
         }},
        {"rewritten in place, same size", TIGER160_ERR_CHANGED,
         [](const std::string& path, off_t) {
             const int fd = open(path.c_str(), O_WRONLY);
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
             EXPECT_EQ(pwrite(fd, "y", 1, 0), 1);
             EXPECT_EQ(futimens(fd, times), 0);
             close(fd);
         }},
        {"truncated", TIGER160_ERR_TRUNCATED,
         [](const std::string& path, off_t size) { EXPECT_EQ(truncate(path.c_str(), size / 2), 0); }},
    };
    TempDir dir;
    const off_t size = off_t(256) << 20;  // ~0.3 s of hashing: time for the change to land mid-way
    for (const TCase& c : cases) {
        for (const uint32_t flags : {0u, TIGER160_READ_AHEAD}) {
            SCOPED_TRACE(testing::Message() << c.Name << ", flags " << flags);
            for (int attempt = 0;; ++attempt) {
                ASSERT_LT(attempt, 5) << "the change never landed while the file was read";
                const std::string path = dir.Sparse("big", uint64_t(size));
                TFd fd(open(path.c_str(), O_RDONLY));
                std::atomic<bool> done{false};
                bool inTime = false;
                std::thread changer([&] {
                    long long pos = 0;
                    while (!done && (pos = PositionOf(fd.Fd)) <= 0) std::this_thread::yield();
                    if (done || pos >= size / 4) return;  // too late to tell a change from a missed one
                    c.Change(path, size);
                    inTime = true;
                });
                std::string text;
                const int32_t rc = HashFd(fd.Fd, text, flags);
                done = true;
                changer.join();
                if (!inTime) continue;
                EXPECT_EQ(rc, c.Expected);
                EXPECT_EQ(text, "");
                break;
            }
        }
    }
}


// Tiger160HashOpenFiles: the texts of the descriptors, in order.
std::vector<int32_t> HashFds(const std::vector<int>& fds, std::vector<std::string>& texts, size_t& handled,
                             uint32_t flags = 0) {
    std::vector<char> buffer(fds.size() * TIGER160_TEXT_SIZE, 'x');
    std::vector<int32_t> results(fds.size(), -1);
    handled = Tiger160HashOpenFiles(TIGER160_ALG_TIGER160, fds.data(), fds.size(), flags, buffer.data(),
                                    TIGER160_TEXT_SIZE, results.data());
    texts.assign(fds.size(), "");
    for (size_t i = 0; i < fds.size(); ++i) {
        if (results[i] == TIGER160_OK) texts[i].assign(buffer.data() + i * TIGER160_TEXT_SIZE);
    }
    return results;
}

// Small files are read whole and hashed in pairs, the rest one by one: every
// file gets the digest of what it yields from where it stands, whatever sits
// beside it. The sizes are around a block and the 32 KiB of a paired file;
// also an empty file, files read from an offset, a large one, /proc and
// /sys files whose sizes say too little or too much, a pipe, and a bad
// descriptor, which is skipped.
TEST(CoreReaderFiles, EachFileAsWhenHashedAlone) {
    TempDir dir;
    struct TFile {
        std::string Path;
        off_t Offset;
    };
    std::vector<TFile> files;
    for (const size_t size : {1, 63, 64, 65, 4096, 5000, 32767, 32768, 32769, 0, 100000, 2000000}) {
        const std::string path = dir.Write("f" + std::to_string(size), Pattern(size));
        files.push_back({path, 0});
        if (size == 5000 || size == 32769) files.push_back({path, 1000});
    }
    for (const char* path : {"/proc/version", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        if (access(path, R_OK) == 0) files.push_back({path, 0});
    }
    const auto expected = [&](const TFile& file) {
        TFd fd(open(file.Path.c_str(), O_RDONLY));
        lseek(fd.Fd, file.Offset, SEEK_SET);
        std::string text;
        EXPECT_EQ(HashFd(fd.Fd, text), TIGER160_OK) << file.Path;
        return text;
    };
    // Every file beside every other, in both orders, and all at once.
    std::vector<std::vector<size_t>> runs;
    for (size_t i = 0; i < files.size(); ++i) {
        for (size_t j = 0; j < files.size(); ++j) runs.push_back({i, j});
    }
    runs.emplace_back();
    for (size_t i = 0; i < files.size(); ++i) runs.back().push_back(i);
    for (const std::vector<size_t>& run : runs) {
        std::vector<int> fds;
        for (const size_t i : run) {
            fds.push_back(open(files[i].Path.c_str(), O_RDONLY));
            ASSERT_GE(fds.back(), 0);
            lseek(fds.back(), files[i].Offset, SEEK_SET);
        }
        std::vector<std::string> texts;
        size_t handled = 0;
        const std::vector<int32_t> results = HashFds(fds, texts, handled, TIGER160_READ_AHEAD);
        EXPECT_EQ(handled, run.size());
        for (size_t k = 0; k < run.size(); ++k) {
            SCOPED_TRACE(testing::Message() << files[run[k]].Path << " at " << files[run[k]].Offset << ", place "
                                            << k << " of " << run.size());
            EXPECT_EQ(results[k], TIGER160_OK);
            EXPECT_EQ(texts[k], expected(files[run[k]]));
            close(fds[k]);
        }
    }

    // A pipe and a closed descriptor between two small files.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "abc", 3), 3);
    close(ends[1]);
    TFd first(open(files[0].Path.c_str(), O_RDONLY)), second(open(files[4].Path.c_str(), O_RDONLY));
    std::vector<std::string> texts;
    size_t handled = 0;
    const std::vector<int32_t> results = HashFds({first.Fd, ends[0], -1, second.Fd}, texts, handled);
    close(ends[0]);
    EXPECT_EQ(handled, 4u);
    EXPECT_EQ(results, (std::vector<int32_t>{TIGER160_OK, TIGER160_OK, TIGER160_ERR_HANDLE, TIGER160_OK}));
    EXPECT_EQ(texts[0], expected(files[0]));
    EXPECT_EQ(texts[1], Digest("abc"));
    EXPECT_EQ(texts[3], expected(files[4]));
}

// A failed reading ends the call with that file's errno; the files read
// before it get their digests (also one waiting for a partner), those after
// it are not touched.
TEST(CoreReaderFiles, AReadErrorEndsTheCall) {
    TempDir dir;
    const std::string small = dir.Write("small", Pattern(100)), other = dir.Write("other", Pattern(200));
    TFd directory(open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY));
    TFd a(open(small.c_str(), O_RDONLY)), b(open(other.c_str(), O_RDONLY));
    std::vector<std::string> texts;
    size_t handled = 0;
    errno = 0;
    std::vector<int32_t> results = HashFds({a.Fd, directory.Fd, b.Fd}, texts, handled);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(handled, 2u);
    EXPECT_EQ(results[0], TIGER160_OK);
    EXPECT_EQ(texts[0], Digest(Pattern(100)));
    EXPECT_EQ(results[1], TIGER160_ERR_READ);
    EXPECT_EQ(results[2], -1) << "not touched";
    EXPECT_EQ(lseek(b.Fd, 0, SEEK_CUR), 0) << "not read";

    const int closed = open("/dev/null", O_RDONLY);
    close(closed);
    errno = 0;
    results = HashFds({closed, b.Fd}, texts, handled);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(handled, 1u);
    EXPECT_EQ(results[0], TIGER160_ERR_READ);
}

TEST(CoreReaderFiles, RefusedArgumentsGiveEveryFileTheirCode) {
    TempDir dir;
    TFd fd(open(dir.Write("abc", "abc").c_str(), O_RDONLY));
    const int fds[2] = {fd.Fd, fd.Fd};
    char texts[2 * TIGER160_TEXT_SIZE];
    int32_t results[2] = {-1, -1};
    EXPECT_EQ(Tiger160HashOpenFiles(160, fds, 2, 0, texts, TIGER160_TEXT_SIZE, results), 2u);
    EXPECT_EQ(results[0], TIGER160_ERR_ALGORITHM);
    EXPECT_EQ(results[1], TIGER160_ERR_ALGORITHM);
    EXPECT_EQ(Tiger160HashOpenFiles(TIGER160_ALG_TIGER192, fds, 2, 0, texts, 48, results), 2u);
    EXPECT_EQ(results[1], TIGER160_ERR_BUFFER);
    EXPECT_EQ(Tiger160HashOpenFiles(TIGER160_ALG_TIGER160, nullptr, 2, 0, texts, TIGER160_TEXT_SIZE, results), 2u);
    EXPECT_EQ(results[1], TIGER160_ERR_HANDLE);
    EXPECT_EQ(Tiger160HashOpenFiles(TIGER160_ALG_TIGER160, fds, 2, 0, texts, TIGER160_TEXT_SIZE, nullptr), 0u);
    EXPECT_EQ(lseek(fd.Fd, 0, SEEK_CUR), 0) << "nothing read";
    EXPECT_EQ(Tiger160HashOpenFiles(TIGER160_ALG_TIGER160, fds, 0, 0, texts, TIGER160_TEXT_SIZE, results), 0u);
}

// Tiger160HashLanes over descriptors given in order, a few at a time: `next`
// says "none now" after every `burst` files (0: never), as a caller whose
// queue runs dry would. Each file's result, text and errno as `done` saw it.
struct TLanesCall {
    std::vector<int> Fds;
    size_t Burst = 0;
    size_t Given = 0, SinceNone = 0, Held = 0, MostHeld = 0;
    std::vector<int32_t> Results;
    std::vector<std::string> Texts;
    std::vector<int> Errnos;
    std::vector<int> DoneCount;
};

int32_t NextOf(void* context, TTiger160File* file, size_t* tag) {
    TLanesCall& call = *static_cast<TLanesCall*>(context);
    if (call.Given == call.Fds.size()) return 0;
    if (call.Burst > 0 && call.SinceNone == call.Burst) {
        call.SinceNone = 0;
        return 0;
    }
    ++call.SinceNone;
    *tag = call.Given;
    *file = call.Fds[call.Given++];
    call.MostHeld = std::max(call.MostHeld, ++call.Held);
    return 1;
}

void DoneOf(void* context, size_t tag, int32_t result, const char* text) {
    TLanesCall& call = *static_cast<TLanesCall*>(context);
    --call.Held;
    call.Results[tag] = result;
    call.Texts[tag] = text;
    call.Errnos[tag] = errno;
    ++call.DoneCount[tag];
}

TLanesCall HashLanes(const std::vector<int>& fds, size_t burst = 0, uint32_t flags = 0,
                     int32_t algorithm = TIGER160_ALG_TIGER160) {
    TLanesCall call;
    call.Fds = fds;
    call.Burst = burst;
    call.Results.assign(fds.size(), -1);
    call.Texts.assign(fds.size(), "?");
    call.Errnos.assign(fds.size(), 0);
    call.DoneCount.assign(fds.size(), 0);
    // A caller's `next` that says "none" once is asked again as lanes free.
    for (size_t calls = 0; call.Given < fds.size() || calls == 0; ++calls) {
        EXPECT_LE(calls, fds.size() + 1);
        EXPECT_EQ(Tiger160HashLanes(algorithm, flags, NextOf, DoneOf, &call), TIGER160_OK);
        EXPECT_EQ(call.Held, 0u) << "every file given is done before the call returns";
    }
    EXPECT_LE(call.MostHeld, Tiger160LaneCount());
    for (size_t i = 0; i < fds.size(); ++i) EXPECT_EQ(call.DoneCount[i], 1) << "file " << i;
    return call;
}

// Files of every size around a block and the 32 KiB piece, from offsets,
// large ones, /proc and /sys files, a pipe, a bad descriptor and a
// directory, in lanes beside each other in several orders and bursts: each
// gets what Tiger160HashOpenFile gives it, the directory its errno.
TEST(CoreLanes, EachFileAsWhenHashedAlone) {
    ASSERT_GE(Tiger160LaneCount(), 1u);
    TempDir dir;
    struct TFile {
        std::string Path;
        off_t Offset;
    };
    std::vector<TFile> files;
    for (const size_t size : {0, 1, 63, 64, 65, 4096, 32767, 32768, 32769, 32831, 65536, 65600, 200003, 2000007}) {
        const std::string path = dir.Write("f" + std::to_string(size), Pattern(size));
        files.push_back({path, 0});
        if (size == 32831 || size == 200003) files.push_back({path, 1001});
    }
    for (const char* path : {"/proc/version", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
        if (access(path, R_OK) == 0) files.push_back({path, 0});
    }
    std::vector<std::string> expected;
    for (const TFile& file : files) {
        TFd fd(open(file.Path.c_str(), O_RDONLY));
        lseek(fd.Fd, file.Offset, SEEK_SET);
        std::string text;
        EXPECT_EQ(HashFd(fd.Fd, text), TIGER160_OK) << file.Path;
        expected.push_back(text);
    }
    std::vector<size_t> order(files.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (int pass = 0; pass < 6; ++pass) {
        if (pass % 2 == 1) std::reverse(order.begin(), order.end());
        if (pass == 4) std::rotate(order.begin(), order.begin() + 5, order.end());
        std::vector<int> fds;
        for (const size_t i : order) {
            fds.push_back(open(files[i].Path.c_str(), O_RDONLY));
            lseek(fds.back(), files[i].Offset, SEEK_SET);
        }
        const size_t burst = size_t(pass % 3) * 2;  // 0, 2, 4
        const TLanesCall call = HashLanes(fds, burst, pass < 3 ? 0 : TIGER160_READ_AHEAD);
        for (size_t k = 0; k < order.size(); ++k) {
            EXPECT_EQ(call.Results[k], TIGER160_OK) << files[order[k]].Path;
            EXPECT_EQ(call.Texts[k], expected[order[k]]) << files[order[k]].Path << " at " << files[order[k]].Offset
                                                         << ", pass " << pass;
            close(fds[k]);
        }
    }

    // A pipe, a bad descriptor, a directory and a closed one among files
    // that stay in lanes.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "abc", 3), 3);
    close(ends[1]);
    TFd big(open(files.back().Path.c_str(), O_RDONLY)), small(open(files[4].Path.c_str(), O_RDONLY));
    TFd directory(open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY));
    const int closed = open("/dev/null", O_RDONLY);
    close(closed);
    const TLanesCall call = HashLanes({big.Fd, ends[0], -1, directory.Fd, closed, small.Fd});
    close(ends[0]);
    EXPECT_EQ(call.Results, (std::vector<int32_t>{TIGER160_OK, TIGER160_OK, TIGER160_ERR_HANDLE, TIGER160_ERR_READ,
                                                  TIGER160_ERR_READ, TIGER160_OK}));
    EXPECT_EQ(call.Texts[0], expected.back());
    EXPECT_EQ(call.Texts[1], Digest("abc"));
    EXPECT_EQ(call.Texts[2], "");
    EXPECT_EQ(call.Errnos[3], EISDIR);
    EXPECT_EQ(call.Errnos[4], EBADF);
    EXPECT_EQ(call.Texts[5], expected[4]);
}

TEST(CoreLanes, EveryAlgorithmAndRefusedArguments) {
    TempDir dir;
    const std::string data = Pattern(70000);
    const std::string path = dir.Write("f", data);
    for (const int32_t algorithm : {TIGER160_ALG_TIGER128, TIGER160_ALG_TIGER160, TIGER160_ALG_TIGER192}) {
        TFd a(open(path.c_str(), O_RDONLY)), b(open(path.c_str(), O_RDONLY));
        const TLanesCall call = HashLanes({a.Fd, b.Fd}, 0, 0, algorithm);
        EXPECT_EQ(call.Texts[0], Digest(data, algorithm));
        EXPECT_EQ(call.Texts[1], Digest(data, algorithm));
    }
    TLanesCall call;
    call.Fds = {0};
    EXPECT_EQ(Tiger160HashLanes(160, 0, NextOf, DoneOf, &call), TIGER160_ERR_ALGORITHM);
    EXPECT_EQ(Tiger160HashLanes(TIGER160_ALG_TIGER160, 0, nullptr, DoneOf, &call), TIGER160_ERR_HANDLE);
    EXPECT_EQ(Tiger160HashLanes(TIGER160_ALG_TIGER160, 0, NextOf, nullptr, &call), TIGER160_ERR_HANDLE);
    EXPECT_EQ(call.Given, 0u) << "next never asked";
}

// A large file changed by another thread while it is read in a lane, beside
// small files that keep entering the other lanes: no digest for it, theirs
// as ever.
TEST(CoreLanes, AFileChangedWhileReadGivesNoDigest) {
    TempDir dir;
    const off_t size = off_t(256) << 20;
    const std::string small = dir.Write("small", Pattern(100000));
    std::string smallText;
    {
        TFd fd(open(small.c_str(), O_RDONLY));
        ASSERT_EQ(HashFd(fd.Fd, smallText), TIGER160_OK);
    }
    for (const int32_t expectedRc : {TIGER160_ERR_TRUNCATED, TIGER160_ERR_CHANGED}) {
        for (int attempt = 0;; ++attempt) {
            ASSERT_LT(attempt, 5) << "the change never landed while the file was read";
            const std::string path = dir.Sparse("big", uint64_t(size));
            TFd fd(open(path.c_str(), O_RDONLY));
            std::vector<int> fds = {fd.Fd};
            for (int i = 0; i < 20; ++i) fds.push_back(open(small.c_str(), O_RDONLY));
            std::atomic<bool> finished{false};
            bool inTime = false;
            std::thread changer([&] {
                long long pos = 0;
                while (!finished && (pos = PositionOf(fd.Fd)) <= 0) std::this_thread::yield();
                if (finished || pos >= size / 4) return;
                if (expectedRc == TIGER160_ERR_TRUNCATED) {
                    EXPECT_EQ(truncate(path.c_str(), size / 2), 0);
                } else {
                    const int w = open(path.c_str(), O_WRONLY | O_APPEND);
                    EXPECT_EQ(write(w, "x", 1), 1);
                    close(w);
                }
                inTime = true;
            });
            const TLanesCall call = HashLanes(fds);
            finished = true;
            changer.join();
            for (size_t i = 1; i < fds.size(); ++i) {
                EXPECT_EQ(call.Texts[i], smallText);
                close(fds[i]);
            }
            if (!inTime) continue;
            EXPECT_EQ(call.Results[0], expectedRc);
            EXPECT_EQ(call.Texts[0], "");
            break;
        }
    }
}

}  // namespace
