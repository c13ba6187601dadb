/*
 * Computes Tiger digests by streaming a message through three chaining words, and can also
 * compress two to four messages side by side. TigerInit must come first; TigerUpdate then sends
 * full blocks to the compression and keeps a tail of under 64 bytes in the context, which
 * TigerFinalBytes pads and TigerFinal turns into text. The pass count travels with the calls, not
 * in the context, so one message needs the same count throughout. The single-block and the
 * interleaved code carry out the same arithmetic separately, so a change to the rounds, the
 * rotation or the final mixing has to be made in both.
 */
#include "Tiger.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "CryptoUtils.h"
#include "TigerPaths.h"
#include "TigerSBoxes.h"

namespace {

// Four tables of 256 words lie back to back in one array, so a byte is a valid index into any of
// them.
const uint64_t* const T1 = TIGER_SBOXES;
const uint64_t* const T2 = TIGER_SBOXES + 256;
const uint64_t* const T3 = TIGER_SBOXES + 512;
const uint64_t* const T4 = TIGER_SBOXES + 768;

// Built byte by byte from p[7] down to p[0], so neither the alignment of p nor the machine's byte
// order matters.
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

// Bytes 0, 2, 4 and 6 of c go through T1 to T4; OddLookups takes bytes 1, 3, 5 and 7 through the
// tables in the opposite order, T4 to T1.
inline uint64_t EvenLookups(uint64_t c) {
    return T1[c & 0xFF] ^ T2[(c >> 16) & 0xFF] ^ T3[(c >> 32) & 0xFF] ^ T4[(c >> 48) & 0xFF];
}

inline uint64_t OddLookups(uint64_t c) {
    return T4[(c >> 8) & 0xFF] ^ T3[(c >> 24) & 0xFF] ^ T2[(c >> 40) & 0xFF] ^ T1[c >> 56];
}

// The message word goes into c first because both lookups read the updated c. All arithmetic wraps
// modulo 2^64.
inline void TigerRound(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t x, uint64_t mul) {
    c ^= x;
    a -= EvenLookups(c);
    b += OddLookups(c);
    b *= mul;
}

// The three words trade roles by argument order instead of being moved, so no copies are needed
// between rounds.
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

// Rewrites the message words in place between passes. The statements can't be reordered: most read
// words changed just above, and the second half reuses results of the first. The shifts act on
// unsigned complements, so zeros are shifted in.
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
    // memcpy puts no alignment demand on the block; the swap that follows is needed only where the
    // machine stores the high byte first.
    std::memcpy(x, block, 64);
    if constexpr (std::endian::native == std::endian::big) {
        for (int i = 0; i < 8; ++i) x[i] = ByteSwap64(x[i]);
    }
}

// Round i of a pass on N chains, step by step side by side: each step of
// every chain before the next step of any, so that one chain's table loads
// fill the waits of the others.
template <size_t N>
inline void TigerRoundLanes(uint64_t (&a)[N], uint64_t (&b)[N], uint64_t (&c)[N], const uint64_t (&x)[N][8],
                            size_t i, uint64_t mul) {
#pragma GCC unroll 8
    for (size_t l = 0; l < N; ++l) c[l] ^= x[l][i];
#pragma GCC unroll 8
    for (size_t l = 0; l < N; ++l) a[l] -= EvenLookups(c[l]);
#pragma GCC unroll 8
    for (size_t l = 0; l < N; ++l) b[l] += OddLookups(c[l]);
#pragma GCC unroll 8
    for (size_t l = 0; l < N; ++l) b[l] *= mul;
}

// Advances N messages by the same number of blocks, three passes each. Lanes need separate
// chaining words: all are loaded before any is written back, so a shared array would lose a lane's
// result.
template <size_t N>
void CompressLanesInterleaved(const uint8_t* const* data, size_t blocks, uint64_t (*const* words)[3]) {
    for (size_t k = 0; k < blocks; ++k) {
        uint64_t x[N][8], a[N], b[N], c[N];
#pragma GCC unroll 8
        for (size_t l = 0; l < N; ++l) {
            LoadBlock(data[l] + 64 * k, x[l]);
            a[l] = (*words[l])[0];
            b[l] = (*words[l])[1];
            c[l] = (*words[l])[2];
        }
        for (uint32_t p = 0; p < 3; ++p) {
            if (p > 0) {
#pragma GCC unroll 8
                // The schedule runs before the second and third pass only; the first uses the
                // message words as loaded.
                for (size_t l = 0; l < N; ++l) TigerKeySchedule(x[l]);
            }
            const uint64_t mul = p == 0 ? 5 : p == 1 ? 7 : 9;
            TigerRoundLanes<N>(a, b, c, x, 0, mul);
            TigerRoundLanes<N>(b, c, a, x, 1, mul);
            TigerRoundLanes<N>(c, a, b, x, 2, mul);
            TigerRoundLanes<N>(a, b, c, x, 3, mul);
            TigerRoundLanes<N>(b, c, a, x, 4, mul);
            TigerRoundLanes<N>(c, a, b, x, 5, mul);
            TigerRoundLanes<N>(a, b, c, x, 6, mul);
            TigerRoundLanes<N>(b, c, a, x, 7, mul);
#pragma GCC unroll 8
            for (size_t l = 0; l < N; ++l) {  // rotated as in TigerCompress
                const uint64_t t = a[l];
                a[l] = c[l];
                c[l] = b[l];
                b[l] = t;
            }
        }
#pragma GCC unroll 8
        // Mixes the words from before the block back in, by XOR, subtraction and addition. In the
        // middle one the old value is subtracted from the new, so the operands can't be swapped.
        for (size_t l = 0; l < N; ++l) {
            uint64_t* w = *words[l];
            w[0] ^= a[l];
            w[1] = b[l] - w[1];
            w[2] += c[l];
        }
    }
}
#endif

}  // namespace

void TigerCompressBlocksPair(const uint8_t* firstData, const uint8_t* secondData, size_t blocks,
                             uint64_t first[3], uint64_t second[3]) {
#if defined(__i386__)
    TigerCompressBlocks(firstData, blocks, first[0], first[1], first[2], 3);
    TigerCompressBlocks(secondData, blocks, second[0], second[1], second[2], 3);
#else
    const uint8_t* const data[2] = {firstData, secondData};
    // An array parameter is really a plain pointer; the casts give back the pointer-to-three-words
    // type that the template takes.
    uint64_t(*const words[2])[3] = {reinterpret_cast<uint64_t(*)[3]>(first), reinterpret_cast<uint64_t(*)[3]>(second)};
    CompressLanesInterleaved<2>(data, blocks, words);
#endif
}

#if !defined(__i386__)
// The template is local to this file, so these fixed-width functions make it callable from
// elsewhere. Every lane must have at least `blocks` blocks to read.
void TigerCompressLanesPortable2(const uint8_t* const* data, size_t blocks, uint64_t (*const* words)[3]) {
    CompressLanesInterleaved<2>(data, blocks, words);
}
void TigerCompressLanesPortable3(const uint8_t* const* data, size_t blocks, uint64_t (*const* words)[3]) {
    CompressLanesInterleaved<3>(data, blocks, words);
}
void TigerCompressLanesPortable4(const uint8_t* const* data, size_t blocks, uint64_t (*const* words)[3]) {
    CompressLanesInterleaved<4>(data, blocks, words);
}
#endif

// BufferPos isn't checked here: bytes still waiting would be hashed after these blocks instead of
// before them. The two contexts must differ, since the second write-back would overwrite the
// first.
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

// A, B and C keep their old values until the end, where they are mixed with the result. Passes
// from the third on use multiplier 9.
void TigerCompress(const uint8_t* block, uint64_t& A, uint64_t& B, uint64_t& C, uint32_t passes) {
    const uint32_t n = passes == 0 ? 1 : passes;
    uint64_t x[8];
    for (int i = 0; i < 8; ++i) x[i] = LoadLE64(block + 8 * i);

    uint64_t a = A, b = B, c = C;
    for (uint32_t p = 0; p < n; ++p) {
        if (p > 0) TigerKeySchedule(x);
        TigerPass(a, b, c, x, p == 0 ? 5 : p == 1 ? 7 : 9);
        const uint64_t t = a;  // new a = old c, new b = old a, new c = old b
        a = c;
        c = b;
        b = t;
    }
    // Each pass ends in a rotation of the three names, so after three passes a, b and c are back
    // in their starting roles.
    A ^= a;
    B = b - B;
    C += c;
}

// Buffer may stay unset, as BufferPos 0 marks none of it as valid.
void TigerInit(TTigerContext* context) {
    context->A = 0x0123456789ABCDEFULL;
    context->B = 0xFEDCBA9876543210ULL;
    context->C = 0xF096A5B4C3B2E187ULL;
    context->BitCount = 0;
    context->BufferPos = 0;
}

// With 10 bytes waiting and 100 arriving, 54 complete the buffered block, which is compressed; the
// other 46 make no whole block and are stored, leaving BufferPos at 46 and BitCount up by 512.
void TigerUpdate(TTigerContext* context, const void* data, size_t length, uint32_t passes) {
    if (length == 0) return;  // also covers (nullptr, 0)
    const uint8_t* in = static_cast<const uint8_t*>(data);

    if (context->BufferPos > 0) {  // top up the waiting block first
        const size_t take = std::min<size_t>(64 - context->BufferPos, length);
        std::memcpy(context->Buffer + context->BufferPos, in, take);
        context->BufferPos += uint32_t(take);
        in += take;
        length -= take;
        // Still short of a block means the input is used up; going on would reset BufferPos and
        // lose the waiting bytes.
        if (context->BufferPos < 64) return;
        TigerCompressBlocks(context->Buffer, 1, context->A, context->B, context->C, passes);
        context->BitCount += 512;
        context->BufferPos = 0;
    }

    // Whole blocks straight from the caller's data.
    const size_t blocks = length / 64;
    if (blocks > 0) {
        TigerCompressBlocks(in, blocks, context->A, context->B, context->C, passes);
        context->BitCount += uint64_t(blocks) * 512;
        in += blocks * 64;
        length -= blocks * 64;
    }

    if (length > 0) std::memcpy(context->Buffer, in, length);  // a call even for 0 bytes
    context->BufferPos = uint32_t(length);
}

// The waiting bytes are counted before the pad byte is added, so BitCount covers the message
// alone. BufferPos is at most 63 on entry, which leaves room for that byte.
void TigerFinalBytes(TTigerContext* context, uint32_t passes, uint8_t digest[24]) {
    uint8_t* buf = context->Buffer;
    context->BitCount += 8ULL * context->BufferPos;
    buf[context->BufferPos++] = 0x01;
    // The last 8 bytes are reserved for the length. With 55 bytes waiting, the pad byte makes 56
    // and one block is enough; with 56 it makes 57, so this block is zero-filled and compressed
    // and the length goes into another.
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
    // After this swap the words are no longer a chaining state, so the context needs TigerInit
    // before it can hash again.
    context->A = ByteSwap64(context->A);
    context->B = ByteSwap64(context->B);
    context->C = ByteSwap64(context->C);
}

// Shorter digests are the leading bytes of the full one: 160 bits give 20 bytes and 40 characters.
// Bits short of a whole byte are dropped, and requests above 192 are cut to 24 bytes.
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
