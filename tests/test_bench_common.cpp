// The benchmarks' digest of our engine, which they compare with each peer's:
// bytes in one order only, each word most significant byte first, so that a
// word copied out in the processor's own byte order fails on a big-endian one.
#include <gtest/gtest.h>

#include <string>

#include "BenchCommon.h"
#include "Tiger.h"

namespace {

std::string BenchDigestHex(const uint8_t* data, size_t size) {
    uint8_t digest[24];
    HashWithEngine(data, size, digest);
    std::string hex;
    for (uint8_t byte : digest) {
        hex += "0123456789abcdef"[byte >> 4];
        hex += "0123456789abcdef"[byte & 15];
    }
    return hex;
}

TEST(BenchEngine, DigestBytesAreEachWordMostSignificantByteFirst) {
    EXPECT_EQ(BenchDigestHex(reinterpret_cast<const uint8_t*>("abc"), 3).substr(0, 40),
              "f258c1e88414ab2a527ab541ffc5b8bf935f7b95");
    for (size_t size : {size_t(0), size_t(1000), size_t(70000)}) {
        TTigerContext ctx;
        TigerInit(&ctx);
        TigerUpdate(&ctx, BenchData(size), size, 3);
        EXPECT_EQ(BenchDigestHex(BenchData(size), size), TigerFinal(&ctx, 192, 3)) << size << " bytes";
    }
}

}  // namespace
