// libFuzzer target for the engine. Each input is split into a message, the
// lengths of the pieces it is fed in, a pass count, an alignment and three
// chaining words. The digest of the pieces must equal that of one update and
// libgcrypt's Tiger; every bulk compression path this CPU runs must equal the
// portable TigerCompress block by block, at any alignment, also two
// messages side by side and every lanes path on lanes of different lengths.
#include <fuzzer/FuzzedDataProvider.h>
#if TIGER160_FUZZ_ORACLE
#include <gcrypt.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzExpect.h"
#include "Tiger.h"
#include "TigerPaths.h"

namespace {

// Feeds msg in pieces of the given lengths, over and over; a length of 0 is
// an empty update in the first round and the whole rest after it.
std::string Digest(const std::vector<uint8_t>& msg, const std::vector<size_t>& pieces, uint32_t passes) {
    TTigerContext ctx;
    TigerInit(&ctx);
    size_t at = 0;
    for (size_t i = 0; at < msg.size() || i < pieces.size(); ++i) {
        size_t n = pieces.empty() ? msg.size() : pieces[i % pieces.size()];
        if (n == 0 && i >= pieces.size()) n = msg.size();
        n = std::min(n, msg.size() - at);
        TigerUpdate(&ctx, msg.data() + at, n, passes);
        at += n;
    }
    return TigerFinal(&ctx, 192, passes);
}

[[maybe_unused]] std::string Hex(const unsigned char* d, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
#if TIGER160_FUZZ_ORACLE
    gcry_check_version(nullptr);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<size_t> pieces(in.ConsumeIntegralInRange<size_t>(0, 16));
    for (auto& n : pieces) n = in.ConsumeIntegralInRange<size_t>(0, 200);
    const uint32_t passes = in.ConsumeIntegralInRange<uint32_t>(0, 6);
    const size_t align = in.ConsumeIntegralInRange<size_t>(0, 15);
    uint64_t words[3];
    for (auto& w : words) w = in.ConsumeIntegral<uint64_t>();
    const std::vector<uint8_t> msg = in.ConsumeRemainingBytes<uint8_t>();

    const std::string whole = Digest(msg, {}, 3);
    Expect(Digest(msg, pieces, 3) == whole, "pieces against one update");
#if TIGER160_FUZZ_ORACLE
    unsigned char ref[24];
    gcry_md_hash_buffer(GCRY_MD_TIGER, ref, msg.data(), msg.size());
    Expect(whole == Hex(ref, sizeof ref), "one update against libgcrypt");
#endif
    Expect(Digest(msg, pieces, passes) == Digest(msg, {}, passes), "pieces against one update, other passes");

    const size_t blocks = msg.size() / 64;
    std::vector<uint8_t> shifted(msg.size() + 15);
    uint8_t* at = shifted.data() + align;
    std::copy(msg.begin(), msg.end(), at);
    for (uint32_t p : {3u, passes}) {
        uint64_t ra = words[0], rb = words[1], rc = words[2];
        for (size_t i = 0; i < blocks; ++i) TigerCompress(msg.data() + 64 * i, ra, rb, rc, p);
        for (TTigerPath path : {TIGER_PATH_X64_BMI1, TIGER_PATH_X86_SSE2}) {
            if (!TigerPathSupported(path)) continue;
            uint64_t a = words[0], b = words[1], c = words[2];
            TigerCompressBlocksWith(path, at, blocks, a, b, c, p);
            Expect(a == ra && b == rb && c == rc, TigerPathName(path));
        }
        uint64_t a = words[0], b = words[1], c = words[2];
        TigerCompressBlocks(at, blocks, a, b, c, p);
        Expect(a == ra && b == rb && c == rc, "TigerCompressBlocks");
    }
    // Side by side with the same blocks read backwards (other words, other
    // data), each chain as the reference gives it.
    std::vector<uint8_t> reversed(msg.rbegin(), msg.rend());
    uint64_t ra = words[1], rb = words[2], rc = words[0];
    for (size_t i = 0; i < blocks; ++i) TigerCompress(reversed.data() + 64 * i, ra, rb, rc, 3);
    uint64_t first[3] = {words[0], words[1], words[2]}, second[3] = {words[1], words[2], words[0]};
    TigerCompressBlocksPair(at, reversed.data(), blocks, first, second);
    uint64_t a = words[0], b = words[1], c = words[2];
    for (size_t i = 0; i < blocks; ++i) TigerCompress(msg.data() + 64 * i, a, b, c, 3);
    Expect(first[0] == a && first[1] == b && first[2] == c, "TigerCompressBlocksPair, first");
    Expect(second[0] == ra && second[1] == rb && second[2] == rc, "TigerCompressBlocksPair, second");

    // Every lanes path on five lanes: lane l the message from block l on
    // (so the lanes end one after another, the later ones idle), its own
    // words; each as the reference gives it, call by call to the end.
    constexpr size_t LANES = 5;
    uint64_t expected[LANES][3];
    for (size_t l = 0; l < LANES; ++l) {
        uint64_t w[3] = {words[l % 3] + l, words[(l + 1) % 3], words[(l + 2) % 3] ^ l};
        for (size_t i = l; i < blocks; ++i) TigerCompress(msg.data() + 64 * i, w[0], w[1], w[2], 3);
        std::copy(w, w + 3, expected[l]);
    }
    for (int p = 0; p < TIGER_LANE_PATHS; ++p) {
        const TTigerLanePath path = TTigerLanePath(p);
        if (!TigerLanePathSupported(path)) continue;
        TTigerLane lanes[LANES];
        for (size_t l = 0; l < LANES; ++l) {
            const size_t skip = std::min(l, blocks);
            lanes[l] = {at + 64 * skip, blocks - skip, {words[l % 3] + l, words[(l + 1) % 3], words[(l + 2) % 3] ^ l}};
        }
        while (TigerCompressLanesWith(path, lanes, LANES) > 0) {
        }
        for (size_t l = 0; l < LANES; ++l) {
            Expect(std::equal(expected[l], expected[l] + 3, lanes[l].Words), TigerLanePathName(path));
        }
    }
    return 0;
}
