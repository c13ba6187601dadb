// The Tiger hash (1996, pad byte 0x01) over a byte stream fed in pieces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct TTigerContext {
    uint64_t A, B, C;
    uint64_t BitCount;   // bits absorbed in whole blocks
    uint32_t BufferPos;  // bytes waiting in Buffer, 0..63 between calls
    uint8_t Buffer[64];
};

void TigerInit(TTigerContext* context);

// Absorbs `length` bytes; `passes` 0 is taken as 1.
void TigerUpdate(TTigerContext* context, const void* data, size_t length, uint32_t passes);

// Pads, compresses the last block(s) and writes the 24 digest bytes, each
// word most significant byte first. The context is spent afterwards.
void TigerFinalBytes(TTigerContext* context, uint32_t passes, uint8_t digest[24]);

// TigerFinalBytes, with 128, 160 or 192 bits rendered as lowercase hex.
std::string TigerFinal(TTigerContext* context, uint16_t digestBits, uint32_t passes);

// The compression function over one 64-byte block, chaining words in place.
void TigerCompress(const uint8_t* block, uint64_t& a, uint64_t& b, uint64_t& c, uint32_t passes);

// Compresses `blocks` consecutive 64-byte blocks. The engine's bulk path:
// the one place where an optimised compression is chosen.
void TigerCompressBlocks(const uint8_t* data, size_t blocks, uint64_t& a, uint64_t& b, uint64_t& c,
                         uint32_t passes);

// Three-pass compression of `blocks` blocks of each of two messages, their
// chaining words in first[3] and second[3] (a, b, c). Each round waits on
// its table loads; two chains side by side fill each other's waits, so on
// 64-bit processors a pair takes less time than two TigerCompressBlocks
// calls. (On 32-bit x86 it is those two calls: with eight registers the
// chains would spill.) The result is the same either way.
void TigerCompressBlocksPair(const uint8_t* firstData, const uint8_t* secondData, size_t blocks,
                             uint64_t first[3], uint64_t second[3]);

// Absorbs `blocks` whole 64-byte blocks into each of two contexts that hold
// no waiting bytes (BufferPos 0), three passes, through TigerCompressBlocksPair.
void TigerUpdateBlocksPair(TTigerContext* first, const uint8_t* firstData, TTigerContext* second,
                           const uint8_t* secondData, size_t blocks);

// One message of a lane compression: its next block, the whole blocks left
// to compress and its chaining words (a, b, c).
struct TTigerLane {
    const uint8_t* Data;
    size_t Blocks;
    uint64_t Words[3];
};

// The width of TigerCompressLanes on this CPU: how many messages it
// compresses side by side at most; 1 where side by side does not pay.
size_t TigerLaneWidth();

// Three-pass compression of several messages side by side, block by block:
// every lane with blocks left moves on by the same number of blocks, the
// fewest any of them has left, so that at least one runs out; returns that
// number (0 when no lane has blocks). Lanes beyond the width go in groups.
// Each lane gets what TigerCompressBlocks gives it.
size_t TigerCompressLanes(TTigerLane* lanes, size_t count);
