// Faults injected through the file layer, and a failing allocator: every
// failure gives its result code and leaves no descriptor, no allocation and
// no change to dest behind; short reads change nothing. The plug-in's exports
// and the core library's C interface are linked in, over the test seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "CountingAllocator.h"
#include "CryptoAPI.h"
#include "FileIO.h"
#include "ProcessProbes.h"
#include "TestFiles.h"
#include "plugin_exports.h"
#include "tiger160.h"

namespace {

enum class Op { Open, Size, Seek, Read, Close };
enum class Fault {
    Fail,      // the call reports an error
    EndEarly,  // a read delivers 0 bytes, as at end of file
    Short,     // a read delivers 1 byte
};

// The fault strikes the At-th call through the file layer (0-based). The
// calls are recorded without allocating, so allocation counts stay exact.
struct TFaultPlan {
    int At = -1;
    Fault Kind = Fault::Fail;
    uint32_t ReadLimit = HASH_READ_CHUNK;  // no read delivers more
};
TFaultPlan gPlan;
int gCalls = 0;
Op gTrace[64];

bool Strikes(Op op) {
    if (gCalls < 64) gTrace[gCalls] = op;
    return gCalls++ == gPlan.At;
}

const TFileOps FAULTY_OPS = {
    [](const char* name, TPlatformFile* f) { return !Strikes(Op::Open) && PLATFORM_FILE_OPS.Open(name, f); },
    [](TPlatformFile f, uint64_t* size) { return !Strikes(Op::Size) && PLATFORM_FILE_OPS.Size(f, size); },
    [](TPlatformFile f, uint64_t offset) { return !Strikes(Op::Seek) && PLATFORM_FILE_OPS.Seek(f, offset); },
    [](TPlatformFile f, void* buffer, uint32_t capacity) -> int64_t {
        capacity = std::min(capacity, gPlan.ReadLimit);
        if (Strikes(Op::Read)) {
            if (gPlan.Kind == Fault::Fail) return -1;
            if (gPlan.Kind == Fault::EndEarly) return 0;
            capacity = 1;
        }
        return PLATFORM_FILE_OPS.Read(f, buffer, capacity);
    },
    [](TPlatformFile f) {
        const bool closed = PLATFORM_FILE_OPS.Close(f);  // released either way
        return !Strikes(Op::Close) && closed;
    },
};

const std::string SENTINEL(64, '#');

class Faults : public ::testing::Test {
protected:
    void SetUp() override { SetFileOpsForTesting(&FAULTY_OPS); }
    void TearDown() override { SetFileOpsForTesting(nullptr); }

    // Runs HashFileByName and GetHash under `plan`, and checks that nothing
    // is left behind. `expected` is the digest, or "" when the call must fail
    // with `rc`.
    void Check(const std::string& path, const TFaultPlan& plan, int32_t rc, const std::string& expected,
               const std::string& what) {
        SCOPED_TRACE(what);
        const int fds = OpenDescriptorCount();

        gPlan = plan;
        gCalls = 0;
        std::string text = "unchanged";
        EXPECT_EQ(HashFileByName(ALG_TIGER160, path, text), rc);
        EXPECT_EQ(text, expected.empty() ? "unchanged" : expected);
        EXPECT_EQ(OpenDescriptorCount(), fds) << "a descriptor was left open";
        EXPECT_TRUE(FileIsClosed(path)) << "the file was left open";

        gCalls = 0;
        char dest[65];
        SENTINEL.copy(dest, 64);
        dest[64] = '\0';
        StartAllocCounting();
        const int32_t n = GetHash(path.c_str(), dest, 40);
        const TAllocCounts counts = StopAllocCounting();
        EXPECT_EQ(counts.Allocs, counts.Frees) << "memory was left allocated";
        EXPECT_EQ(OpenDescriptorCount(), fds) << "a descriptor was left open";
        EXPECT_TRUE(FileIsClosed(path)) << "the file was left open";
        if (expected.empty()) {
            EXPECT_EQ(n, 0);
            EXPECT_EQ(std::string(dest), SENTINEL);
        } else {
            EXPECT_EQ(n, 40);
            EXPECT_EQ(std::string(dest, 64), expected + '\0' + SENTINEL.substr(41));
        }
    }

    TempDir dir;
};

// Every call of a clean run is made to fail in turn (and every read to end
// early or deliver a single byte): a fault while measuring is HASH_ERR_SIZE,
// one while reading HASH_ERR_READ; a short read is no fault at all.
TEST_F(Faults, EveryFileCallFailsInTurn) {
    for (size_t size : {0, 1, 4096, 4097, 10000}) {
        std::string content(size, '\0');
        for (size_t i = 0; i < size; ++i) content[i] = char(i * 7 + 1);
        const std::string path = dir.Write("file-" + std::to_string(size), content);

        gPlan = {};
        gCalls = 0;
        std::string digest;
        ASSERT_EQ(HashFileByName(ALG_TIGER160, path, digest), HASH_OK);
        const int calls = gCalls;
        ASSERT_LT(calls, 64);
        const int measured = int(std::find(gTrace, gTrace + calls, Op::Close) - gTrace);  // first Close
        ASSERT_EQ(measured, 2);  // Open, Size, Close, then the reading opening

        Op trace[64];  // gTrace is rewritten by each run below
        std::copy(gTrace, gTrace + calls, trace);
        for (int at = 0; at < calls; ++at) {
            for (Fault kind : {Fault::Fail, Fault::EndEarly, Fault::Short}) {
                if (kind != Fault::Fail && trace[at] != Op::Read) continue;
                TFaultPlan plan;
                plan.At = at;
                plan.Kind = kind;
                const bool fails = kind != Fault::Short;
                Check(path, plan, !fails ? HASH_OK : at <= measured ? HASH_ERR_SIZE : HASH_ERR_READ,
                      fails ? "" : digest,
                      "size " + std::to_string(size) + ", call " + std::to_string(at) + ", fault " +
                          std::to_string(int(kind)));
            }
        }
        for (uint32_t limit : {1u, 63u, 64u, 65u, 4095u}) {
            TFaultPlan plan;
            plan.ReadLimit = limit;
            Check(path, plan, HASH_OK, digest,
                  "size " + std::to_string(size) + ", reads of at most " + std::to_string(limit));
        }
    }
}

// A range that starts inside the file is reached by a seek; its failure, or
// any other call's, fails the range and leaves no descriptor open. (A whole
// file needs no seek: it is read from where the opening leaves it.)
TEST_F(Faults, RangeInsideTheFileFailsAtEachCall) {
    const std::string path = dir.Write("digits", "0123456789");
    const int fds = OpenDescriptorCount();
    gPlan = {};
    gCalls = 0;
    THashHandle h = {};
    ASSERT_EQ(HashInit(&h, ALG_TIGER160), HASH_OK);
    ASSERT_TRUE(HashFileRange(&h, path, 3, 6));
    std::string text;
    HashFinal(&h, text);
    const int calls = gCalls;
    ASSERT_EQ(std::count(gTrace, gTrace + calls, Op::Seek), 1);
    for (int at = 0; at < calls; ++at) {
        SCOPED_TRACE("call " + std::to_string(at));
        gPlan = {};
        gPlan.At = at;
        gCalls = 0;
        h = {};
        ASSERT_EQ(HashInit(&h, ALG_TIGER160), HASH_OK);
        EXPECT_FALSE(HashFileRange(&h, path, 3, 6));
        HashFinal(&h, text);
        EXPECT_EQ(OpenDescriptorCount(), fds);
        EXPECT_TRUE(FileIsClosed(path));
    }
    gCalls = 0;
    gPlan = {};
    std::string digest;
    ASSERT_EQ(HashFileByName(ALG_TIGER160, path, digest), HASH_OK);
    EXPECT_EQ(std::count(gTrace, gTrace + gCalls, Op::Seek), 0);
}

// The n-th allocation of a call fails, for every n, at each entry point that
// hands a digest to a caller: the call reports a failure, the text is left
// untouched, nothing leaks, no descriptor stays open.
TEST_F(Faults, EveryAllocationFailsInTurn) {
    const std::string path = dir.Write("a-name-longer-than-any-short-string-buffer", "abc");
    ASSERT_GT(path.size(), 40u);
    const struct {
        const char* what;
        std::function<bool(char*)> call;  // true on success
    } entries[] = {
        {"GetHash", [&](char* dest) { return GetHash(path.c_str(), dest, 40) == 40; }},
        {"Tiger160HashFile",
         [&](char* dest) { return Tiger160HashFile(TIGER160_ALG_TIGER160, path.c_str(), dest, 65) == TIGER160_OK; }},
        {"Tiger160HashInit, Update, Final",
         [](char* dest) {
             TTiger160Hash h = {};
             int32_t rc = Tiger160HashInit(&h, TIGER160_ALG_TIGER160);
             if (rc == TIGER160_OK) rc = Tiger160HashUpdate(&h, "abc", 3);
             if (rc == TIGER160_OK) rc = Tiger160HashFinal(&h, dest, 65);
             return rc == TIGER160_OK && !h.Context;
         }},
    };
    const int fds = OpenDescriptorCount();
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.what);
        int failures = 0;
        for (long n = 1;; ++n) {
            char dest[65];
            SENTINEL.copy(dest, 64);
            dest[64] = '\0';
            gCalls = 0;
            StartAllocCounting(n);
            const bool ok = entry.call(dest);
            const TAllocCounts counts = StopAllocCounting();
            EXPECT_EQ(counts.Allocs, counts.Frees) << "allocation " << n;
            EXPECT_EQ(OpenDescriptorCount(), fds) << "allocation " << n;
            EXPECT_TRUE(FileIsClosed(path)) << "allocation " << n;
            if (!counts.Failed) {  // past the last allocation: the call succeeds
                EXPECT_TRUE(ok);
                EXPECT_STREQ(dest, "f258c1e88414ab2a527ab541ffc5b8bf935f7b95");
                break;
            }
            ++failures;
            EXPECT_FALSE(ok) << "allocation " << n;
            EXPECT_EQ(std::string(dest), SENTINEL) << "allocation " << n;
        }
        EXPECT_GE(failures, 2);  // the context and the digest text at least
    }

    THashHandle h = {};  // a context that cannot be made
    StartAllocCounting(1);
    EXPECT_EQ(HashInit(&h, ALG_TIGER160), HASH_ERR_CONTEXT);
    StopAllocCounting();
    EXPECT_EQ(h.Context, nullptr);
}

// Memory use does not grow with the file: as many allocations for 4 MiB as for 3 bytes.
TEST_F(Faults, NoAllocationPerChunk) {
    const std::string small = dir.Write("small", "abc");
    const std::string large = dir.Write("large", std::string((4 << 20) + 1, 'x'));
    long allocs[2];
    for (int i = 0; i < 2; ++i) {
        char dest[41];
        gCalls = 0;
        StartAllocCounting();
        EXPECT_EQ(GetHash((i ? large : small).c_str(), dest, 40), 40);
        allocs[i] = StopAllocCounting().Allocs;
    }
    EXPECT_GT(allocs[0], 0);
    EXPECT_EQ(allocs[1], allocs[0]);
}

}  // namespace
