// Differential tests against libgcrypt's Tiger (GCRY_MD_TIGER renders each
// word most significant byte first, as we do).
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "CryptoAPI.h"
#include "TestFiles.h"
#include "Tiger.h"

namespace {

class Gcrypt {
public:
    Gcrypt() {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        gcry_md_open(&Md, GCRY_MD_TIGER, 0);
    }
    ~Gcrypt() { gcry_md_close(Md); }
    void Update(const void* data, size_t n) { gcry_md_write(Md, data, n); }
    // The first `bits` of the digest as hex; resets for the next message.
    std::string Final(unsigned bits) {
        const unsigned char* d = gcry_md_read(Md, GCRY_MD_TIGER);
        std::string hex;
        for (unsigned i = 0; i < bits / 8; ++i) {
            char b[3];
            std::snprintf(b, sizeof b, "%02x", d[i]);
            hex += b;
        }
        gcry_md_reset(Md);
        return hex;
    }

private:
    gcry_md_hd_t Md = nullptr;
};

TEST(Oracle, RandomMessagesMatchLibgcrypt) {
    Gcrypt ref;
    std::mt19937_64 rng(5000);
    std::vector<uint8_t> data(5000);
    for (auto& b : data) b = uint8_t(rng());
    for (size_t len = 0; len <= 5000; len += 1 + rng() % 13) {
        TTigerContext ctx;
        TigerInit(&ctx);
        TigerUpdate(&ctx, data.data(), len, 3);
        ref.Update(data.data(), len);
        ASSERT_EQ(TigerFinal(&ctx, 192, 3), ref.Final(192)) << "length " << len;
    }
}

// Files past 2 GiB and 4 GiB are digested whole (sparse, so all zeros).
TEST(Oracle, LargeSparseFilesAreDigestedWhole) {
    TempDir dir;
    Gcrypt ref;
    const std::vector<uint8_t> zeros(1 << 20, 0);
    for (uint64_t size : {(1ULL << 31) + 1, (1ULL << 32) - 1, (1ULL << 32) + 1}) {
        const std::string path = dir.Sparse("sparse", size);
        ASSERT_EQ(GetFileSizeByName(path), int64_t(size));
        std::string text;
        ASSERT_EQ(HashFileByName(ALG_TIGER160, path, text), HASH_OK) << size;
        for (uint64_t left = size; left > 0;) {
            const size_t n = size_t(std::min<uint64_t>(left, zeros.size()));
            ref.Update(zeros.data(), n);
            left -= n;
        }
        EXPECT_EQ(text, ref.Final(160)) << size;
    }
}

}  // namespace
