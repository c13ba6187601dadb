// Tiger engine: published digests, split invariance, helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CryptoUtils.h"
#include "Tiger.h"
#include "TigerSBoxes.h"

namespace {

// Checks the Tiger engine through its own interface: a context goes through TigerInit, then
// TigerUpdate calls, then TigerFinal or TigerFinalBytes. One-shot digests made here are compared
// with published texts and with the same data fed in pieces, since the way input is split must not
// alter the result. Other tests call TigerCompress directly to pin down pass counts and its
// treatment of the input block. The remainder check S-box entries and the hex and byte-swap
// helpers. Random data comes from fixed seeds, so a failure can be repeated.
std::string Digest(const void* data, size_t length, uint16_t bits = 192) {
    TTigerContext ctx;
    TigerInit(&ctx);
    TigerUpdate(&ctx, data, length, 3);
    return TigerFinal(&ctx, bits, 3);
}

std::string Digest(const std::string& s, uint16_t bits = 192) { return Digest(s.data(), s.size(), bits); }

// Feeds `data` in pieces of the given lengths (the last piece takes the rest).
std::string DigestSplit(const std::vector<uint8_t>& data, const std::vector<size_t>& pieces) {
    TTigerContext ctx;
    TigerInit(&ctx);
    size_t at = 0;
    for (size_t len : pieces) {
        // Lengths may add up to more than the data. With 10 bytes and pieces {8, 5}, the second is
        // cut to 2 and the closing update gets 0 bytes.
        len = std::min(len, data.size() - at);
        TigerUpdate(&ctx, data.data() + at, len, 3);
        at += len;
    }
    TigerUpdate(&ctx, data.data() + at, data.size() - at, 3);
    return TigerFinal(&ctx, 192, 3);
}

std::vector<uint8_t> RandomBytes(std::mt19937_64& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// The digest holds bits / 4 hex digits, so a shorter cut is a prefix of the 192-bit text.
struct Vector {
    std::string message;
    uint16_t bits;
    const char* digest;
};

// Digests published with Tiger (1996): message, bits, text.
const Vector VECTORS[] = {
    {"", 192, "24f0130c63ac933216166e76b1bb925ff373de2d49584e7a"},
    {"", 160, "24f0130c63ac933216166e76b1bb925ff373de2d"},
    {"", 128, "24f0130c63ac933216166e76b1bb925f"},
    {"abc", 192, "f258c1e88414ab2a527ab541ffc5b8bf935f7b951c132951"},
    {"abc", 160, "f258c1e88414ab2a527ab541ffc5b8bf935f7b95"},
    {"Tiger", 192, "9f00f599072300dd276abb38c8eb6dec37790c116f9d2bdf"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 192,
     "ee8375a180a6ce8d5186363c8aa32b50cca849dcccfb0f89"},
    {std::string(55, 'a'), 160, "fb9bf37f4f5603ec1af2cd3eabb548a8e3627a9a"},
    {std::string(56, 'a'), 160, "f70069e991d7fd4510f8863a92c226ecc9160ce5"},
    {std::string(64, 'a'), 160, "ed92eabb13f303756843cc3f5d0ca9dc6eb76f36"},
};

TEST(TigerEngine, PublishedDigests) {
    for (const Vector& v : VECTORS) {
        EXPECT_EQ(Digest(v.message, v.bits), v.digest) << "length " << v.message.size();
        // Byte by byte must give the same text.
        TTigerContext ctx;
        TigerInit(&ctx);
        for (char ch : v.message) TigerUpdate(&ctx, &ch, 1, 3);
        EXPECT_EQ(TigerFinal(&ctx, v.bits, 3), v.digest) << "byte by byte, length " << v.message.size();
        // The digest bytes, before they become text.
        TigerInit(&ctx);
        TigerUpdate(&ctx, v.message.data(), v.message.size(), 3);
        // TigerFinalBytes takes no bit count and fills 24 bytes, so the cut is made on the text
        // instead: 160 bits keep the first 40 digits.
        uint8_t bytes[24];
        TigerFinalBytes(&ctx, 3, bytes);
        std::string text;
        // Two digits per byte keep leading zeros; without them a byte such as 0x0a would shift the
        // rest of the text.
        for (uint8_t b : bytes) text += IntToHexLower(b, 2);
        EXPECT_EQ(text.substr(0, v.bits / 4), v.digest) << "bytes, length " << v.message.size();
    }
}

// 2^29 bytes have a bit length of 2^32: the upper half of the length word.
TEST(TigerEngine, BitCountAboveTwoToThe32) {
    const std::vector<uint8_t> chunk(1 << 20, 'a');
    TTigerContext ctx;
    TigerInit(&ctx);
    // 512 updates of 2^20 bytes make 2^29 bytes, and a bit counter limited to 32 bits would have
    // wrapped to 0 here.
    for (int i = 0; i < 512; ++i) TigerUpdate(&ctx, chunk.data(), chunk.size(), 3);
    EXPECT_EQ(TigerFinal(&ctx, 192, 3), "bafa45dcb1be669b87d899679049346045945d42fdf1895a");
}

TEST(TigerEngine, EmptyUpdatesChangeNothing) {
    TTigerContext ctx;
    TigerInit(&ctx);
    TigerUpdate(&ctx, nullptr, 0, 3);
    TigerUpdate(&ctx, "abc", 3, 3);
    // This empty update comes while three bytes wait in the buffer, the first one while it is
    // still empty.
    TigerUpdate(&ctx, nullptr, 0, 3);
    EXPECT_EQ(TigerFinal(&ctx, 192, 3), "f258c1e88414ab2a527ab541ffc5b8bf935f7b951c132951");
}

// A context full of garbage before TigerInit must not leak into the digest.
TEST(TigerEngine, PoisonedContextBeforeInit) {
    TTigerContext ctx;
    // TigerInit has to set the chaining words and both counters itself, and stale buffer bytes
    // must not survive into the padding.
    std::memset(&ctx, 0xA5, sizeof ctx);
    TigerInit(&ctx);
    TigerUpdate(&ctx, "abc", 3, 3);
    EXPECT_EQ(TigerFinal(&ctx, 160, 3), "f258c1e88414ab2a527ab541ffc5b8bf935f7b95");
}

TEST(TigerEngine, RandomSplitsMatchOneShot) {
    std::mt19937_64 rng(20261222);
    for (int round = 0; round < 300; ++round) {
        const auto data = RandomBytes(rng, size_t(rng() % 1200));
        const std::string whole = Digest(data.data(), data.size());
        std::vector<size_t> pieces(size_t(1 + rng() % 8));
        // About a third of the pieces are 0 to 3 bytes long, the others up to 199. Short ones top
        // up a partial block, long ones also cross several blocks in one call.
        for (auto& p : pieces) p = size_t(rng() % 3 == 0 ? rng() % 4 : rng() % 200);
        EXPECT_EQ(DigestSplit(data, pieces), whole) << "round " << round;
    }
}

TEST(TigerEngine, EverySplitPointAroundTheBlockEdges) {
    std::mt19937_64 rng(7);
    const auto data = RandomBytes(rng, 200);
    // Padding needs one marker byte and an 8-byte length. At 55 bytes this just fills the block
    // (55 + 1 + 8 = 64), while 56 needs another block; 119 and 120 repeat that edge one block
    // later.
    for (size_t len : {0, 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 129, 200}) {
        const std::vector<uint8_t> msg(data.begin(), data.begin() + long(len));
        const std::string whole = Digest(msg.data(), msg.size());
        // Each pair cuts the message into [0, i), [i, j) and [j, len), empty pieces included. The
        // step of 7 for j limits the number of digests.
        for (size_t i = 0; i <= len; ++i)
            for (size_t j = i; j <= len; j += 7) ASSERT_EQ(DigestSplit(msg, {i, j - i}), whole) << len;
    }
}

// Passes: 0 is taken as 1; passes beyond 3 use multiplier 9 after a key schedule.
TEST(TigerEngine, PassCount) {
    const uint8_t block[64] = {'a', 'b', 'c'};
    // Starts from the same words and block each time, so only the pass count can make two results
    // differ.
    auto compress = [&](uint32_t passes) {
        uint64_t a = 1, b = 2, c = 3;
        TigerCompress(block, a, b, c, passes);
        return std::vector<uint64_t>{a, b, c};
    };
    EXPECT_EQ(compress(0), compress(1));
    EXPECT_NE(compress(1), compress(3));
    EXPECT_NE(compress(3), compress(4));
    EXPECT_NE(compress(4), compress(5));
}

TEST(TigerEngine, CompressLeavesTheBlockAlone) {
    uint8_t block[64];
    // 37 is odd, so the 64 values are distinct modulo 256 and even swapped bytes would be noticed.
    // The key schedule rewrites message words between passes, which must happen on a copy because
    // the block belongs to the caller.
    for (int i = 0; i < 64; ++i) block[i] = uint8_t(i * 37);
    uint8_t copy[64];
    std::memcpy(copy, block, 64);
    uint64_t a = 1, b = 2, c = 3;
    TigerCompress(block, a, b, c, 3);
    EXPECT_EQ(std::memcmp(block, copy, 64), 0);
}

// The table is four boxes of 256 entries in a row. Testing the first entry of each box and the
// very last one exposes an entry dropped or inserted between them.
TEST(TigerEngine, SBoxCheckValues) {
    EXPECT_EQ(TIGER_SBOXES[0], 0x02AAB17CF7E90C5EULL);
    EXPECT_EQ(TIGER_SBOXES[1], 0xAC424B03E243A8ECULL);
    EXPECT_EQ(TIGER_SBOXES[255], 0xEBC18760ED78A77AULL);
    EXPECT_EQ(TIGER_SBOXES[256], 0xE6A6BE5A05A12138ULL);
    EXPECT_EQ(TIGER_SBOXES[512], 0xF49FCC2FF1DAF39BULL);
    EXPECT_EQ(TIGER_SBOXES[768], 0x5B0E608526323C55ULL);
    EXPECT_EQ(TIGER_SBOXES[1023], 0xC3A0396F7363A51FULL);
}

// The digit count both cuts and pads: 0x1F5 at 2 digits keeps the low "f5", and 0xABC at 5 becomes
// "00abc". Beyond 16 digits a 64-bit value has no bits left, so zeros must follow without shifting
// by 64 or more, which C++ leaves undefined.
TEST(CryptoUtils, IntToHexLower) {
    struct {
        uint64_t value;
        uint8_t digits;
        const char* text;
    } const cases[] = {
        {0x0A, 2, "0a"},
        {0x1F5, 2, "f5"},
        {0, 1, "0"},
        {0xFEDCBA9876543210ULL, 16, "fedcba9876543210"},
        {0xABC, 5, "00abc"},
        {0x1, 20, "00000000000000000001"},
    };
    for (const auto& c : cases) EXPECT_EQ(IntToHexLower(c.value, c.digits), c.text);
    // 255 is the largest count the uint8_t parameter can hold.
    EXPECT_EQ(IntToHexLower(0, 255), std::string(255, '0'));
}

TEST(CryptoUtils, ByteSwap64) {
    EXPECT_EQ(ByteSwap64(0x0123456789ABCDEFULL), 0xEFCDAB8967452301ULL);
    EXPECT_EQ(ByteSwap64(ByteSwap64(0xF096A5B4C3B2E187ULL)), 0xF096A5B4C3B2E187ULL);
}

}  // namespace
