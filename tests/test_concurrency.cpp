// GetHash from many threads at once, and files changed by another thread
// while they are hashed: digests right, no descriptor left open, no signal,
// no hang. Run under ThreadSanitizer too.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ProcessProbes.h"
#include "TestFiles.h"
#include "Tiger.h"
#include "plugin_exports.h"

namespace {

std::string Digest160(const std::string& data) {
    TTigerContext ctx;
    TigerInit(&ctx);
    TigerUpdate(&ctx, data.data(), data.size(), 3);
    return TigerFinal(&ctx, 160, 3);
}

std::string Pattern(size_t size, unsigned seed) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) s[i] = char((i * 131 + seed * 17) >> 3);
    return s;
}

// The digest through GetHash, or "" when it fails.
std::string Hash(const std::string& path) {
    char dest[41];
    return GetHash(path.c_str(), dest, 40) == 40 ? std::string(dest) : "";
}

// 16 threads, each hashing its own file and one shared file in turn.
TEST(Concurrency, SixteenThreadsOwnAndSharedFiles) {
    constexpr int THREADS = 16, CALLS = 300;
    TempDir dir;
    struct File {
        std::string path, digest;
    };
    std::vector<File> own;
    for (int t = 0; t < THREADS; ++t) {
        const std::string content = Pattern(size_t(t) * 1237 + (t % 4 == 0 ? 4096 : 0), unsigned(t));
        own.push_back({dir.Write("own" + std::to_string(t), content), Digest160(content)});
    }
    const std::string sharedContent = Pattern(50000, 99);
    const File shared = {dir.Write("shared", sharedContent), Digest160(sharedContent)};

    const int fds = OpenDescriptorCount();
    std::atomic<int> wrong{0}, done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < CALLS; ++i) {
                const File& f = i % 2 ? shared : own[size_t(t)];
                if (Hash(f.path) != f.digest) ++wrong;
                ++done;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(done, THREADS * CALLS);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(OpenDescriptorCount(), fds);
}

// Runs `change` in a loop on another thread while the file is hashed
// `calls` times; returns each distinct outcome ("" for a failure).
template <typename Change>
std::set<std::string> HashWhileChanging(const std::string& path, int calls, Change change) {
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        while (!stop) change();
    });
    std::set<std::string> outcomes;
    for (int i = 0; i < calls; ++i) outcomes.insert(Hash(path));
    stop = true;
    changer.join();
    return outcomes;
}

// Another program opening the file for writing, without a lock, over and
// over: the file is read each time, and no signal reaches the process (a
// lease probe would raise SIGIO, whose default action kills the host).
TEST(Concurrency, WriterOpeningAndClosingInALoop) {
    TempDir dir;
    const std::string content = Pattern(20000, 1);
    const std::string path = dir.Write("f", content);
    const int fds = OpenDescriptorCount();
    const auto outcomes = HashWhileChanging(path, 3000, [&] {
        const int fd = open(path.c_str(), O_WRONLY);
        if (fd >= 0) close(fd);
    });
    EXPECT_EQ(outcomes, std::set<std::string>{Digest160(content)});
    EXPECT_EQ(OpenDescriptorCount(), fds);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGIO));
}

// A file cut short and written again while it is read: each call fails or
// gives the digest of a prefix the file really had (written a page at a
// time, so a whole number of pages); none crashes or hangs.
TEST(Concurrency, FileTruncatedWhileRead) {
    TempDir dir;
    constexpr size_t PAGES = 16;
    const std::string content = Pattern(PAGES * 4096, 2);
    const std::string path = dir.Write("f", content);
    std::set<std::string> possible = {""};
    for (size_t k = 0; k <= PAGES; ++k) possible.insert(Digest160(content.substr(0, k * 4096)));

    const int fd = open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const int fds = OpenDescriptorCount();
    const auto outcomes = HashWhileChanging(path, 2000, [&] {
        (void)!ftruncate(fd, 0);
        for (size_t k = 0; k < PAGES; ++k) (void)!pwrite(fd, content.data() + k * 4096, 4096, off_t(k * 4096));
    });
    EXPECT_EQ(OpenDescriptorCount(), fds);
    close(fd);
    for (const auto& o : outcomes) EXPECT_TRUE(possible.count(o)) << "unexplained digest " << o;
    EXPECT_TRUE(outcomes.count("")) << "no read was ever cut short: the race was not exercised";
}

}  // namespace
