// The exports, called through the built plug-in loaded the way a host does.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#if defined(__GLIBC__) || defined(_WIN32)
#include <malloc.h>
#endif

#include "PluginFixture.h"
#include "X87State.h"

namespace {

const char ABC_160[] = "f258c1e88414ab2a527ab541ffc5b8bf935f7b95";

using Exports = PluginTest;

TEST_F(Exports, InitCopiesTheNameBounded) {
    const struct {
        int32_t maxLen;
        const char* written;
    } cases[] = {{8, "Tiger160"}, {40, "Tiger160"}, {3, "Tig"}, {0, ""}, {-1, "Tiger160"}};
    for (const auto& c : cases) {
        std::string buf = Sentinel();
        EXPECT_EQ(plugin.Init(buf.data(), c.maxLen), 40) << c.maxLen;
        EXPECT_STREQ(buf.c_str(), c.written) << c.maxLen;
        const size_t n = std::strlen(c.written);
        EXPECT_EQ(buf.substr(n + 1), std::string(64 - n - 1, '#')) << "wrote past the NUL";
    }
    EXPECT_EQ(plugin.Init(nullptr, 8), 40);
}

TEST_F(Exports, GetHashCopiesTheDigestBounded) {
    const struct {
        int32_t maxLen;
        int32_t result;
    } cases[] = {{40, 40}, {63, 40}, {10, 10}, {-1, 40}, {0, 0}, {1, 1}};
    for (const auto& c : cases) {
        std::string buf = Sentinel();
        EXPECT_EQ(plugin.GetHash(abc.c_str(), buf.data(), c.maxLen), c.result) << c.maxLen;
        EXPECT_EQ(buf.c_str(), std::string(ABC_160, size_t(c.result))) << c.maxLen;
        EXPECT_EQ(buf.substr(size_t(c.result) + 1), std::string(64 - size_t(c.result) - 1, '#'));
    }
}

TEST_F(Exports, FailureLeavesDestUntouched) {
    const std::string missing = dir.Path() + "/missing";
    for (const char* name : {missing.c_str(), "", static_cast<const char*>(nullptr), dir.Path().c_str()}) {
        std::string buf = Sentinel();
        EXPECT_EQ(plugin.GetHash(name, buf.data(), 40), 0);
        EXPECT_EQ(buf, Sentinel());
    }
    EXPECT_EQ(plugin.GetHash(abc.c_str(), nullptr, 40), 0);
}

TEST_F(Exports, GetHashLeavesTheX87StackEmpty) {
    const std::string big = dir.Write("big", std::string(10000, 'x'));
    char buf[41];
    ASSERT_TRUE(X87StackEmpty());
    for (const std::string& name : {abc, big}) {
        EXPECT_EQ(plugin.GetHash(name.c_str(), buf, 40), 40);
        EXPECT_TRUE(X87StackEmpty()) << name << ": MMX registers used without emms";
    }
}

TEST_F(Exports, EmptyFile) {
    std::string buf = Sentinel();
    EXPECT_EQ(plugin.GetHash(dir.Write("empty", "").c_str(), buf.data(), 40), 40);
    EXPECT_STREQ(buf.c_str(), "24f0130c63ac933216166e76b1bb925ff373de2d");
}

// Bytes of the C library's heap in use; false where that cannot be read.
bool HeapInUse(long long& bytes) {
#if defined(__GLIBC__)
    bytes = static_cast<long long>(mallinfo2().uordblks);
    return true;
#elif defined(_WIN32)
    _HEAPINFO entry = {};
    long long used = 0;
    int status;
    while ((status = _heapwalk(&entry)) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY) used += static_cast<long long>(entry._size);
    }
    bytes = used;
    return status == _HEAPEND;
#else
    return false;
#endif
}

// A host may load and unload the plug-in any number of times: each unload
// gives back what loading and hashing took, the plug-in's own runtime too.
TEST_F(Exports, LoadingAndUnloadingAgainKeepsNoMemory) {
    long long before = 0, after = 0;
    if (!HeapInUse(before)) GTEST_SKIP() << "the C library's heap use cannot be read here";
    auto cycle = [this] {
        TPlugin again;
        std::string error;
        ASSERT_TRUE(LoadPlugin(TIGER160_PLUGIN_PATH, again, error)) << error;
        char buf[41];
        EXPECT_EQ(again.GetHash(abc.c_str(), buf, 40), 40);
        UnloadPlugin(again);
        UnloadPlugin(plugin);  // the fixture's copy too, so that each cycle really unloads
    };
    cycle();  // what the loader keeps for good is taken by now
    ASSERT_TRUE(HeapInUse(before));
    for (int i = 0; i < 32; ++i) cycle();
    ASSERT_TRUE(HeapInUse(after));
    EXPECT_LT(after - before, 32 * 1024) << "bytes kept after 32 loads and unloads";  // one load's leak would be more
}

}  // namespace
