/*
 * Computes Tiger digests: it cuts a byte stream into 64-byte blocks, mixes each into three 64-bit
 * chaining words, then pads and renders the result. A context goes through TigerInit, then
 * TigerUpdate as often as needed, then TigerFinal or TigerFinalBytes once, with the same pass
 * count throughout. Between calls it carries the chaining words, the bit count and the bytes still
 * short of a block. Those calls compress through TigerCompressBlocks, while TigerCompress is the
 * plain one-block form. The pair functions advance two independent messages by equal numbers of
 * blocks.
 */
#include "Tiger.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "CryptoUtils.h"
#include "TigerSBoxes.h"

namespace {

const uint64_t* const T1 = TIGER_SBOXES;
const uint64_t* const T2 = TIGER_SBOXES + 256;
const uint64_t* const T3 = TIGER_SBOXES + 512;
const uint64_t* const T4 = TIGER_SBOXES + 768;

// Builds the word from p[7] down, so p[0] ends up lowest whatever the machine's byte order or the
// alignment of p.
inline uint64_t LoadLE64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

inline void StoreLE64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

inline void StoreBE64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (56 - 8 * i));
}

// Bytes 0, 2, 4 and 6 of c index T1 to T4: c = 0x0706050403020100 gives T1[0] ^ T2[2] ^ T3[4] ^
// T4[6]. The masks keep each index within its table's 256 entries.
inline uint64_t EvenLookups(uint64_t c) {
    return T1[c & 0xFF] ^ T2[(c >> 16) & 0xFF] ^ T3[(c >> 32) & 0xFF] ^ T4[(c >> 48) & 0xFF];
}

// The odd bytes take the tables in reverse: the same c gives T4[1] ^ T3[3] ^ T2[5] ^ T1[7]. The
// last index needs no mask, as the shift leaves only eight bits.
inline uint64_t OddLookups(uint64_t c) {
    return T4[(c >> 8) & 0xFF] ^ T3[(c >> 24) & 0xFF] ^ T2[(c >> 40) & 0xFF] ^ T1[c >> 56];
}

inline void TigerRound(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t x, uint64_t mul) {
    c ^= x;
    a -= EvenLookups(c);
    b += OddLookups(c);
    b *= mul;
}

// The words change roles by argument order, so no data moves. After eight rounds the next in turn
// would be (c, a, b), which the renaming after a pass in TigerCompress hands on as (a, b, c).
inline void TigerPass(uint64_t& a, uint64_t& b, uint64_t& c, const uint64_t* x, uint64_t mul) {
    TigerRound(a, b, c, x[0], mul);
    TigerRound(b, c, a, x[1], mul);
    TigerRound(c, a, b, x[2], mul);
    TigerRound(a, b, c, x[3], mul);
    TigerRound(b, c, a, x[4], mul);
    TigerRound(c, a, b, x[5], mul);
    TigerRound(a, b, c, x[6], mul);
    TigerRound(b, c, a, x[7], mul);
}

// Rewrites the words in place for the next pass. The order of the steps matters, as later ones
// read words already changed: x[1] takes the new x[0], x[2] the new x[1].
inline void TigerKeySchedule(uint64_t* x) {
    x[0] -= x[7] ^ 0xA5A5A5A5A5A5A5A5ULL;
    x[1] ^= x[0];
    x[2] += x[1];
    x[3] -= x[2] ^ (~x[1] << 19);
    x[4] ^= x[3];
    x[5] += x[4];
    x[6] -= x[5] ^ (~x[4] >> 23);
    x[7] ^= x[6];
    x[0] += x[7];
    x[1] -= x[0] ^ (~x[7] << 19);
    x[2] ^= x[1];
    x[3] += x[2];
    x[4] -= x[3] ^ (~x[2] >> 23);
    x[5] ^= x[4];
    x[6] += x[5];
    x[7] -= x[6] ^ 0x0123456789ABCDEFULL;
}

#if !defined(__i386__)
// A block's eight words, one load each: with the byte-wise LoadLE64 the
// compiler did not hold two blocks' words at once.
inline void LoadBlock(const uint8_t* block, uint64_t x[8]) {
    std::memcpy(x, block, 64);
    if constexpr (std::endian::native == std::endian::big) {
        for (int i = 0; i < 8; ++i) x[i] = ByteSwap64(x[i]);
    }
}

// A round of each of two chains, step by step side by side.
inline void TigerRoundPair(uint64_t& a0, uint64_t& b0, uint64_t& c0, uint64_t x0, uint64_t& a1, uint64_t& b1,
                           uint64_t& c1, uint64_t x1, uint64_t mul) {
    // The chains share no operands, so their steps may interleave freely; within one chain the
    // order must stay that of TigerRound.
    c0 ^= x0;
    c1 ^= x1;
    a0 -= EvenLookups(c0);
    a1 -= EvenLookups(c1);
    b0 += OddLookups(c0);
    b1 += OddLookups(c1);
    b0 *= mul;
    b1 *= mul;
}

// Round i of a pass on both chains, the words rotated as TigerPass rotates them.
#define TIGER_ROUND_PAIR(a, b, c, i) TigerRoundPair(a##0, b##0, c##0, x0[i], a##1, b##1, c##1, x1[i], mul)

void CompressBlocksInterleaved(const uint8_t* firstData, const uint8_t* secondData, size_t blocks,
                               uint64_t first[3], uint64_t second[3]) {
    for (size_t k = 0; k < blocks; ++k) {
        uint64_t x0[8], x1[8];
        LoadBlock(firstData + 64 * k, x0);
        LoadBlock(secondData + 64 * k, x1);
        uint64_t a0 = first[0], b0 = first[1], c0 = first[2];
        uint64_t a1 = second[0], b1 = second[1], c1 = second[2];
        for (uint32_t p = 0; p < 3; ++p) {
            if (p > 0) {
                TigerKeySchedule(x0);
                TigerKeySchedule(x1);
            }
            const uint64_t mul = p == 0 ? 5 : p == 1 ? 7 : 9;
            // The macro pastes 0 and 1 onto the names and picks up x0, x1 and mul from this scope,
            // so these locals must keep their names.
            TIGER_ROUND_PAIR(a, b, c, 0);
            TIGER_ROUND_PAIR(b, c, a, 1);
            TIGER_ROUND_PAIR(c, a, b, 2);
            TIGER_ROUND_PAIR(a, b, c, 3);
            TIGER_ROUND_PAIR(b, c, a, 4);
            TIGER_ROUND_PAIR(c, a, b, 5);
            TIGER_ROUND_PAIR(a, b, c, 6);
            TIGER_ROUND_PAIR(b, c, a, 7);
            uint64_t t = a0;  // rotated as in TigerCompress
            a0 = c0;
            c0 = b0;
            b0 = t;
            t = a1;
            a1 = c1;
            c1 = b1;
            b1 = t;
        }
        first[0] ^= a0;
        first[1] = b0 - first[1];
        first[2] += c0;
        second[0] ^= a1;
        second[1] = b1 - second[1];
        second[2] += c1;
    }
}
#undef TIGER_ROUND_PAIR
#endif

}  // namespace

// The two chaining arrays must not overlap: the interleaved form reads both before it writes
// either back.
void TigerCompressBlocksPair(const uint8_t* firstData, const uint8_t* secondData, size_t blocks,
                             uint64_t first[3], uint64_t second[3]) {
#if defined(__i386__)
    TigerCompressBlocks(firstData, blocks, first[0], first[1], first[2], 3);
    TigerCompressBlocks(secondData, blocks, second[0], second[1], second[2], 3);
#else
    CompressBlocksInterleaved(firstData, secondData, blocks, first, second);
#endif
}

// Updates the bit counts too, so either context can go on with TigerUpdate or be finished alone.
// BufferPos is not checked; waiting bytes would be hashed after these blocks, out of order.
void TigerUpdateBlocksPair(TTigerContext* first, const uint8_t* firstData, TTigerContext* second,
                           const uint8_t* secondData, size_t blocks) {
    uint64_t words0[3] = {first->A, first->B, first->C};
    uint64_t words1[3] = {second->A, second->B, second->C};
    TigerCompressBlocksPair(firstData, secondData, blocks, words0, words1);
    first->A = words0[0];
    first->B = words0[1];
    first->C = words0[2];
    second->A = words1[0];
    second->B = words1[1];
    second->C = words1[2];
    first->BitCount += uint64_t(blocks) * 512;
    second->BitCount += uint64_t(blocks) * 512;
}

void TigerCompress(const uint8_t* block, uint64_t& A, uint64_t& B, uint64_t& C, uint32_t passes) {
    const uint32_t n = passes == 0 ? 1 : passes;
    uint64_t x[8];
    for (int i = 0; i < 8; ++i) x[i] = LoadLE64(block + 8 * i);

    uint64_t a = A, b = B, c = C;
    for (uint32_t p = 0; p < n; ++p) {
        if (p > 0) TigerKeySchedule(x);
        // The multiplier is 5, then 7, then 9 for the third and any further pass.
        TigerPass(a, b, c, x, p == 0 ? 5 : p == 1 ? 7 : 9);
        const uint64_t t = a;  // new a = old c, new b = old a, new c = old b
        a = c;
        c = b;
        b = t;
    }
    // The passes ran on copies, so A, B and C still hold the values from before the block and can
    // be combined with the outcome.
    A ^= a;
    B = b - B;
    C += c;
}

// Buffer stays unset: with BufferPos 0 nothing reads it before it is written.
void TigerInit(TTigerContext* context) {
    context->A = 0x0123456789ABCDEFULL;
    context->B = 0xFEDCBA9876543210ULL;
    context->C = 0xF096A5B4C3B2E187ULL;
    context->BitCount = 0;
    context->BufferPos = 0;
}

// With 10 bytes waiting and 150 given, 54 complete the waiting block, 64 are compressed straight
// from the input and 32 are left in Buffer.
void TigerUpdate(TTigerContext* context, const void* data, size_t length, uint32_t passes) {
    if (length == 0) return;  // also covers (nullptr, 0)
    const uint8_t* in = static_cast<const uint8_t*>(data);

    if (context->BufferPos > 0) {  // top up the waiting block first
        const size_t take = std::min<size_t>(64 - context->BufferPos, length);
        std::memcpy(context->Buffer + context->BufferPos, in, take);
        context->BufferPos += uint32_t(take);
        in += take;
        length -= take;
        // Still short of a block means the input is used up.
        if (context->BufferPos < 64) return;
        TigerCompressBlocks(context->Buffer, 1, context->A, context->B, context->C, passes);
        context->BitCount += 512;
        context->BufferPos = 0;
    }

    // Whole blocks straight from the caller's data.
    const size_t blocks = length / 64;
    if (blocks > 0) {
        TigerCompressBlocks(in, blocks, context->A, context->B, context->C, passes);
        // Widened first, so the product cannot wrap at 32 bits where size_t is that narrow.
        context->BitCount += uint64_t(blocks) * 512;
        in += blocks * 64;
        length -= blocks * 64;
    }

    if (length > 0) std::memcpy(context->Buffer, in, length);  // a call even for 0 bytes
    context->BufferPos = uint32_t(length);
}

// With 55 bytes waiting, the pad byte makes 56 and the bit count still fits in the same block.
// With 56 it makes 57, so that block is zero-filled and compressed, and the count goes into a
// second one.
void TigerFinalBytes(TTigerContext* context, uint32_t passes, uint8_t digest[24]) {
    uint8_t* buf = context->Buffer;
    // Counted before the pad byte, so only message bytes enter: three bytes give 24.
    context->BitCount += 8ULL * context->BufferPos;
    buf[context->BufferPos++] = 0x01;
    if (context->BufferPos > 56) {
        std::memset(buf + context->BufferPos, 0, 64 - context->BufferPos);
        TigerCompressBlocks(buf, 1, context->A, context->B, context->C, passes);
        context->BufferPos = 0;
    }
    std::memset(buf + context->BufferPos, 0, 56 - context->BufferPos);
    StoreLE64(buf + 56, context->BitCount);
    TigerCompressBlocks(buf, 1, context->A, context->B, context->C, passes);

    // The spent context holds the words byte-swapped, i.e. most significant
    // byte first in memory on a little-endian machine.
    StoreBE64(digest, context->A);
    StoreBE64(digest + 8, context->B);
    StoreBE64(digest + 16, context->C);
    context->A = ByteSwap64(context->A);
    context->B = ByteSwap64(context->B);
    context->C = ByteSwap64(context->C);
}

// Shorter digests are the leading bytes of the full one: 160 bits give 20 bytes, 40 digits. Widths
// above 192 are cut to 24 bytes, and odd bits are rounded down to whole bytes.
std::string TigerFinal(TTigerContext* context, uint16_t digestBits, uint32_t passes) {
    uint8_t digest[24];
    TigerFinalBytes(context, passes, digest);
    // Two digits a byte, written in place: for short messages a string per
    // byte would cost as much as the compression.
    const unsigned bytes = std::min(digestBits / 8u, 24u);
    std::string text(2 * bytes, '0');
    for (unsigned i = 0; i < bytes; ++i) WriteHexLower(digest[i], 2, &text[2 * i]);
    return text;
}
