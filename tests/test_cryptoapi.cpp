// Front end: result codes in the order of their tests, file digests, reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CryptoAPI.h"
#include "FileIO.h"
#include "TestFiles.h"

namespace {

// Runs the named-file and handle-based hashing calls on temporary files, with the file layer
// replaced by a table that forwards to the platform and counts. The fixture zeroes the counters
// and installs that table before each test, then removes it and checks that opens and closes
// balance. Tests therefore judge a call by its result code and text, and several also by how often
// it opened the file or how many bytes each read delivered. The counters are shared global state,
// so a test that loops resets them itself before it compares.
const char ABC_160[] = "f258c1e88414ab2a527ab541ffc5b8bf935f7b95";
const char EMPTY_160[] = "24f0130c63ac933216166e76b1bb925ff373de2d";

// Counts calls through the file layer; the real operations do the work.
struct Counts {
    int opens = 0, closes = 0;
    std::vector<int64_t> reads;  // count delivered by each read
};
Counts gCounts;

// The initialisers are positional, so their order must follow the members of TFileOps. The lambdas
// capture nothing and reach the counters through the global.
const TFileOps COUNTING_OPS = {
    [](const char* name, TPlatformFile* f) {
        const bool ok = PLATFORM_FILE_OPS.Open(name, f);
        // Adds 1 or 0: a failed open leaves nothing to close, so counting it would upset the
        // balance checked in TearDown.
        gCounts.opens += ok;
        return ok;
    },
    [](TPlatformFile f, uint64_t* size) { return PLATFORM_FILE_OPS.Size(f, size); },
    [](TPlatformFile f, uint64_t offset) { return PLATFORM_FILE_OPS.Seek(f, offset); },
    [](TPlatformFile f, void* buffer, uint32_t capacity) {
        const int64_t n = PLATFORM_FILE_OPS.Read(f, buffer, capacity);
        // Records what the read returned, not the capacity asked for. An extra read that hits the
        // end of the file would show up as a 0.
        gCounts.reads.push_back(n);
        return n;
    },
    [](TPlatformFile f) {
        ++gCounts.closes;
        return PLATFORM_FILE_OPS.Close(f);
    },
};

class CryptoAPI : public ::testing::Test {
protected:
    // The counters are cleared before the table goes in, so a test starts from zero whatever the
    // previous one left.
    void SetUp() override {
        gCounts = {};
        SetFileOpsForTesting(&COUNTING_OPS);
    }
    void TearDown() override {
        SetFileOpsForTesting(nullptr);
        EXPECT_EQ(gCounts.opens, gCounts.closes) << "a file was left open";
    }
    TempDir dir;
};

// The three digests are one text cut at 32, 40 and 48 hex digits, for 128, 160 and 192 bits.
TEST_F(CryptoAPI, FileDigestsOfEachCut) {
    const std::string abc = dir.Write("abc", "abc");
    const struct {
        int32_t algorithm;
        const char* digest;
    } cases[] = {
        {ALG_TIGER128, "f258c1e88414ab2a527ab541ffc5b8bf"},
        {ALG_TIGER160, ABC_160},
        {ALG_TIGER192, "f258c1e88414ab2a527ab541ffc5b8bf935f7b951c132951"},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(HashFileByName(c.algorithm, abc, text), HASH_OK);
        EXPECT_EQ(text, c.digest);
    }
    EXPECT_EQ(gCounts.opens, 6);  // two openings each
}

TEST_F(CryptoAPI, EmptyFileGivesTheEmptyMessageDigest) {
    std::string text;
    EXPECT_EQ(HashFileByName(ALG_TIGER160, dir.Write("empty", ""), text), HASH_OK);
    EXPECT_EQ(text, EMPTY_160);
    // A measured size of 0 leaves nothing to ask for, so not even one read is made to find the
    // end.
    EXPECT_TRUE(gCounts.reads.empty());
}

TEST_F(CryptoAPI, UnsupportedAlgorithmOpensTheFileOnce) {
    const std::string abc = dir.Write("abc", "abc");
    for (int32_t alg : {272, 276, 0, -1}) {
        // Both counters are zeroed together; resetting opens alone would leave closes ahead and
        // fail TearDown.
        gCounts.opens = gCounts.closes = 0;
        std::string text = "unchanged";
        EXPECT_EQ(HashFileByName(alg, abc, text), HASH_ERR_ALGORITHM) << alg;
        EXPECT_EQ(text, "unchanged");
        EXPECT_EQ(gCounts.opens, 1) << alg;
    }
}

TEST_F(CryptoAPI, UnopenableNamesHaveNoSize) {
    // The directory and the device do exist, so existence alone must not be enough to get a size.
    const std::string names[] = {"", dir.Path() + "/missing", dir.Path(), "/dev/zero"};
    for (const auto& name : names) {
        // The unsupported 276 also yields HASH_ERR_SIZE here, which fixes the order: the size is
        // tested before the algorithm.
        for (int32_t alg : {ALG_TIGER160, 276}) {
            std::string text = "unchanged";
            EXPECT_EQ(HashFileByName(alg, name, text), HASH_ERR_SIZE) << "'" << name << "'";
            EXPECT_EQ(text, "unchanged");
        }
    }
    EXPECT_EQ(GetFileSizeByName(dir.Path() + "/missing"), -1);
}

// Reads of 4,096 bytes; the last one feeds only what is left of the measured size.
TEST_F(CryptoAPI, ReadCounts) {
    // A file of 4,097 bytes takes a full read and then one of a single byte; 8,192 bytes take
    // exactly two, with no third read to confirm the end.
    const struct {
        size_t size;
        std::vector<int64_t> reads;
    } cases[] = {
        {3, {3}},
        {4096, {4096}},
        {4097, {4096, 1}},
        {8192, {4096, 4096}},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Write("f" + std::to_string(c.size), std::string(c.size, 'x'));
        gCounts.reads.clear();
        std::string text;
        EXPECT_EQ(HashFileByName(ALG_TIGER160, path, text), HASH_OK);
        EXPECT_EQ(gCounts.reads, c.reads) << c.size;
        EXPECT_EQ(GetFileSizeByName(path), int64_t(c.size));
    }
}

// The result-code table: each operation's tests in their order.
TEST_F(CryptoAPI, ResultCodes) {
    std::string text = "unchanged";
    EXPECT_EQ(HashInit(nullptr, ALG_TIGER160), HASH_ERR_HANDLE);
    EXPECT_EQ(HashUpdate(nullptr, "a", 1), HASH_ERR_HANDLE);
    EXPECT_EQ(HashFinal(nullptr, text), HASH_ERR_HANDLE);

    THashHandle zero = {};
    EXPECT_EQ(HashUpdate(&zero, "a", 1), HASH_ERR_CONTEXT);
    EXPECT_EQ(HashFinal(&zero, text), HASH_ERR_ALGORITHM);  // Algorithm 0 is tested before Context

    for (int32_t alg : {272, 276}) {
        THashHandle h = {};
        EXPECT_EQ(HashInit(&h, alg), HASH_ERR_ALGORITHM);
        // A refused HashInit still stores the algorithm but no context. That is why HashUpdate
        // then complains about the context and HashFinal about the algorithm.
        EXPECT_EQ(h.Context, nullptr);
        EXPECT_EQ(h.Algorithm, alg);
        EXPECT_EQ(HashUpdate(&h, "a", 1), HASH_ERR_CONTEXT);
        EXPECT_EQ(HashFinal(&h, text), HASH_ERR_ALGORITHM);
    }
    EXPECT_EQ(text, "unchanged");

    THashHandle h = {};
    ASSERT_EQ(HashInit(&h, ALG_TIGER160), HASH_OK);
    EXPECT_NE(h.Context, nullptr);
    EXPECT_EQ(h.Passes, 3);
    EXPECT_EQ(HashUpdate(&h, "ab", 2), HASH_OK);
    // A null pointer is accepted when the length is 0, and the digest below is still that of
    // "abc".
    EXPECT_EQ(HashUpdate(&h, nullptr, 0), HASH_OK);
    EXPECT_EQ(HashUpdate(&h, "c", 1), HASH_OK);
    EXPECT_EQ(HashFinal(&h, text), HASH_OK);
    EXPECT_EQ(text, ABC_160);
    // HashFinal gives up the context but keeps the algorithm, so a second HashFinal passes the
    // algorithm test and stops at HASH_ERR_CONTEXT without touching the text.
    EXPECT_EQ(h.Context, nullptr);
    EXPECT_EQ(h.Algorithm, ALG_TIGER160);

    text = "unchanged";
    EXPECT_EQ(HashFinal(&h, text), HASH_ERR_CONTEXT);
    EXPECT_EQ(text, "unchanged");
}

TEST_F(CryptoAPI, FileRangeBounds) {
    const std::string path = dir.Write("digits", "0123456789");
    // Each call uses a fresh handle, and HashFinal runs even after a refused range so that the
    // context is not left behind.
    auto range = [&](uint64_t from, uint64_t to, std::string& text) {
        THashHandle h = {};
        EXPECT_EQ(HashInit(&h, ALG_TIGER160), HASH_OK);
        const bool ok = HashFileRange(&h, path, from, to);
        HashFinal(&h, text);
        return ok;
    };
    std::string part, whole;
    // The upper bound is exclusive: 3 to 6 covers the three bytes "345", which the engine hashes
    // directly below for comparison.
    EXPECT_TRUE(range(3, 6, part));
    TTigerContext ctx;
    TigerInit(&ctx);
    TigerUpdate(&ctx, "345", 3, 3);
    EXPECT_EQ(part, TigerFinal(&ctx, 160, 3));
    EXPECT_TRUE(range(0, 10, whole));
    EXPECT_FALSE(range(0, 11, part));  // the file ends before the range does
    EXPECT_FALSE(range(6, 3, part));
}

}  // namespace
