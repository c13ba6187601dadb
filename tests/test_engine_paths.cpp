// Every bulk compression path that this CPU can run against the portable
// reference TigerCompress: random chaining words, data, lengths, alignments
// and splits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Tiger.h"
#include "TigerPaths.h"
#include "X87State.h"

namespace {

// Chaining words held by value. The defaulted equality lets one EXPECT_EQ compare all three words
// at once.
struct TWords {
    uint64_t A, B, C;
    bool operator==(const TWords&) const = default;
};

// Takes one generator step per byte and keeps its low 8 bits, so the size asked for decides which
// values every later draw yields; reordering calls changes a test's whole sequence.
std::vector<uint8_t> RandomBytes(std::mt19937_64& rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

// TigerCompress updates the words in place, so each block starts from the result of the one
// before. `w` is a copy: the caller's start words stay usable for the path under test, and zero
// blocks return them unchanged.
TWords Reference(const uint8_t* data, size_t blocks, TWords w, uint32_t passes) {
    for (size_t i = 0; i < blocks; ++i) TigerCompress(data + 64 * i, w.A, w.B, w.C, passes);
    return w;
}

// Takes and returns the same things as Reference, apart from the path, so that the two results can
// be compared directly.
TWords Through(TTigerPath path, const uint8_t* data, size_t blocks, TWords w, uint32_t passes) {
    TigerCompressBlocksWith(path, data, blocks, w.A, w.B, w.C, passes);
    return w;
}

// The digest of `data` with every block compressed by the reference.
std::string ReferenceDigest(const std::vector<uint8_t>& data) {
    // The context is filled in by hand, bypassing TigerUpdate, so that the bulk paths play no part
    // in the whole blocks. For 130 bytes, 2 blocks are compressed, BitCount becomes 1024, and
    // BufferPos 2 with the last two bytes in Buffer is left to TigerFinal.
    TTigerContext ctx;
    TigerInit(&ctx);
    const size_t blocks = data.size() / 64;
    TWords w = Reference(data.data(), blocks, {ctx.A, ctx.B, ctx.C}, 3);
    ctx.A = w.A;
    ctx.B = w.B;
    ctx.C = w.C;
    ctx.BitCount = uint64_t(blocks) * 512;
    ctx.BufferPos = uint32_t(data.size() % 64);
    // An empty vector may have a null data pointer, which memcpy must not be given even for a
    // length of zero.
    if (ctx.BufferPos > 0) std::memcpy(ctx.Buffer, data.data() + 64 * blocks, ctx.BufferPos);
    return TigerFinal(&ctx, 192, 3);
}

class EnginePath : public ::testing::TestWithParam<TTigerPath> {
protected:
    // A skip in SetUp keeps the test body from running, so instructions the CPU lacks are never
    // reached.
    void SetUp() override {
        if (!TigerPathSupported(GetParam())) {
            GTEST_SKIP() << TigerPathName(GetParam()) << " is not built here or this CPU lacks it";
        }
    }
};

TEST_P(EnginePath, MatchesReferenceOnRandomBlocksAndAlignments) {
    // The seed is fixed but differs per path, so a failing round comes back on the next run.
    std::mt19937_64 rng(0x7161 + GetParam());
    for (int round = 0; round < 300; ++round) {
        const size_t blocks = size_t(rng() % 40);
        const size_t offset = size_t(rng() % 16);  // misaligned input too
        // The buffer ends exactly where the last block does, so a path that reads further leaves
        // the allocation.
        const std::vector<uint8_t> buf = RandomBytes(rng, offset + 64 * blocks);
        // Braces evaluate their items left to right, which fixes which draw goes to which word;
        // function arguments would not guarantee that.
        const TWords start = {rng(), rng(), rng()};
        const uint8_t* data = buf.data() + offset;
        ASSERT_EQ(Through(GetParam(), data, blocks, start, 3), Reference(data, blocks, start, 3))
            << blocks << " blocks at offset " << offset;
    }
}

TEST_P(EnginePath, ExtremeWordsAndBytes) {
    // All-zero and all-one blocks and words exercise every carry and borrow.
    for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80), uint8_t(0x01)}) {
        // Three blocks, so that the words left by one extreme block also feed the next.
        const std::vector<uint8_t> buf(64 * 3, fill);
        for (uint64_t word : {0ULL, ~0ULL, 1ULL << 63}) {
            const TWords start = {word, word, word};
            EXPECT_EQ(Through(GetParam(), buf.data(), 3, start, 3), Reference(buf.data(), 3, start, 3))
                << "fill " << int(fill) << " word " << word;
        }
    }
}

TEST_P(EnginePath, LeavesTheX87StackEmpty) {
    std::mt19937_64 rng(87);
    const std::vector<uint8_t> data = RandomBytes(rng, 64 * 5);
    // MMX registers share storage with the x87 stack and mark it as in use until emms. Checking
    // beforehand ensures that a state left by something else is not blamed on this path.
    ASSERT_TRUE(X87StackEmpty());
    Through(GetParam(), data.data(), 5, {1, 2, 3}, 3);
    EXPECT_TRUE(X87StackEmpty()) << "MMX registers used without emms";
}

TEST_P(EnginePath, OtherPassCountsGiveTheReferenceResult) {
    std::mt19937_64 rng(99);
    const std::vector<uint8_t> buf = RandomBytes(rng, 64 * 5);
    // Counts on both sides of 3, the one the other tests here use, including no passes at all.
    for (uint32_t passes : {0u, 1u, 2u, 4u, 7u}) {
        const TWords start = {rng(), rng(), rng()};
        EXPECT_EQ(Through(GetParam(), buf.data(), 5, start, passes), Reference(buf.data(), 5, start, passes))
            << passes << " passes";
    }
}

INSTANTIATE_TEST_SUITE_P(AllPaths, EnginePath,
                         ::testing::Values(TIGER_PATH_PORTABLE, TIGER_PATH_X64_BMI1, TIGER_PATH_X86_SSE2),
                         [](const ::testing::TestParamInfo<TTigerPath>& param) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "a-b" has to become "a_b".
                             std::string name = TigerPathName(param.param);
                             for (char& ch : name) {
                                 if (ch == '-') ch = '_';
                             }
                             return name;
                         });

// The path the engine chose, through TigerUpdate with random splits, against
// digests built on the reference compression alone.
TEST(EngineChosenPath, RandomLengthsAndSplitsMatchTheReference) {
    std::mt19937_64 rng(4242);
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 0 to 2999; at 0 the loop below is skipped and the empty message is
        // finalised.
        const size_t length = size_t(rng() % 3000);
        const std::vector<uint8_t> data = RandomBytes(rng, length);
        const std::string expected = ReferenceDigest(data);

        TTigerContext ctx;
        TigerInit(&ctx);
        size_t at = 0;
        while (at < length) {
            // About one piece in four is 0 to 7 bytes, to leave a block partly filled; the others
            // reach 699 and can span many blocks. The minimum stops at the end of the data: with
            // 100 bytes left, a draw of 450 gives 100. A draw of 0 makes an empty update and the
            // loop draws again.
            const size_t piece = std::min<size_t>(length - at, size_t(rng() % 4 == 0 ? rng() % 8 : rng() % 700));
            TigerUpdate(&ctx, data.data() + at, piece, 3);
            at += piece;
        }
        ASSERT_EQ(TigerFinal(&ctx, 192, 3), expected) << length << " bytes, path " << TigerPathName(TigerChosenPath());
    }
}

TEST(EngineChosenPath, IsSupportedAndOptimisedWhereTheCpuAllows) {
    const TTigerPath chosen = TigerChosenPath();
    EXPECT_TRUE(TigerPathSupported(chosen));
    // This check and the next can both hold only while no build supports both optimised paths.
    if (TigerPathSupported(TIGER_PATH_X64_BMI1)) {
        EXPECT_EQ(chosen, TIGER_PATH_X64_BMI1);
    }
    if (TigerPathSupported(TIGER_PATH_X86_SSE2)) {
        EXPECT_EQ(chosen, TIGER_PATH_X86_SSE2);
    }
    // A test stage that knows the CPU it runs on names the path it must take.
    if (const char* expected = std::getenv("TIGER160_EXPECT_PATH")) {
        // Compares text with the name as TigerPathName gives it, hyphens included, not with the
        // underscored test suffix.
        EXPECT_STREQ(TigerPathName(chosen), expected);
    }
    std::printf("bulk compression path: %s\n", TigerPathName(chosen));
}

}  // namespace

// Two messages compressed side by side, against the reference on each:
// random words and data, unaligned starts, and every block count up to a few
// (0 leaves the words alone). TigerUpdateBlocksPair then carries the bit
// count, so the digests match too.
TEST(EnginePair, MatchesTheReferenceOnEachMessage) {
    std::mt19937_64 rng(777);
    for (size_t blocks = 0; blocks <= 9; ++blocks) {
        // The 16 spare bytes make room for the odd starts, 1 and 7, without overlap. With 2 blocks
        // the buffer has 272 bytes: the first message takes bytes 1 to 128, the second 135 to 262.
        const std::vector<uint8_t> buffer = RandomBytes(rng, 2 * 64 * blocks + 16);
        const uint8_t* first = buffer.data() + 1;
        const uint8_t* second = buffer.data() + 64 * blocks + 7;
        const TWords w0{rng(), rng(), rng()}, w1{rng(), rng(), rng()};
        // The pair call overwrites these arrays, while w0 and w1 keep the start words for the
        // reference.
        uint64_t got0[3] = {w0.A, w0.B, w0.C}, got1[3] = {w1.A, w1.B, w1.C};
        TigerCompressBlocksPair(first, second, blocks, got0, got1);
        // The outer parentheses are needed: the preprocessor would otherwise split the macro's
        // arguments at the commas inside the braces.
        EXPECT_EQ((TWords{got0[0], got0[1], got0[2]}), Reference(first, blocks, w0, 3)) << blocks << " blocks";
        EXPECT_EQ((TWords{got1[0], got1[1], got1[2]}), Reference(second, blocks, w1, 3)) << blocks << " blocks";
    }
    for (const size_t length : {0, 63, 64, 65, 4096, 5000}) {
        // The second message is one block longer, so the two contexts must part after the shared
        // blocks. At length 5000, 78 blocks (4992 bytes) go through the pair call, then 8 bytes of
        // `a` and 72 of `b` through TigerUpdate.
        const std::vector<uint8_t> a = RandomBytes(rng, length), b = RandomBytes(rng, length + 64);
        TTigerContext ca, cb;
        TigerInit(&ca);
        TigerInit(&cb);
        TigerUpdateBlocksPair(&ca, a.data(), &cb, b.data(), length / 64);
        TigerUpdate(&ca, a.data() + length / 64 * 64, length % 64, 3);
        TigerUpdate(&cb, b.data() + length / 64 * 64, b.size() - length / 64 * 64, 3);
        EXPECT_EQ(TigerFinal(&ca, 192, 3), ReferenceDigest(a)) << length;
        EXPECT_EQ(TigerFinal(&cb, 192, 3), ReferenceDigest(b)) << length + 64;
    }
}

// Every lanes path against the reference on each message: one to seven
// lanes (beyond any width, so groups and narrower kernels run too) of random
// lengths, alignments and words, some lanes idle, compressed call by call
// until all are done; each call must move every busy lane by the fewest
// blocks any has left.
class EngineLanes : public ::testing::TestWithParam<TTigerLanePath> {
protected:
    void SetUp() override {
        if (!TigerLanePathSupported(GetParam())) {
            GTEST_SKIP() << TigerLanePathName(GetParam()) << " is not built here or this CPU lacks it";
        }
    }
};

TEST_P(EngineLanes, EachLaneMatchesTheReference) {
    std::mt19937_64 rng(0x1a4e + GetParam());
    for (int round = 0; round < 200; ++round) {
        const size_t count = 1 + size_t(rng() % 7);
        std::vector<std::vector<uint8_t>> buffers(count);
        std::vector<TTigerLane> lanes(count);
        std::vector<TWords> expected(count);
        for (size_t l = 0; l < count; ++l) {
            // One lane in five is made idle on purpose, on top of the zeros that the second draw
            // gives.
            const size_t blocks = rng() % 5 == 0 ? 0 : size_t(rng() % 12);
            const size_t offset = size_t(rng() % 16);
            buffers[l] = RandomBytes(rng, offset + 64 * blocks);
            const TWords start = {rng(), rng(), rng()};
            lanes[l] = {buffers[l].data() + offset, blocks, {start.A, start.B, start.C}};
            // Worked out before any lanes call, because those calls advance Data, Blocks and Words
            // in place.
            expected[l] = Reference(lanes[l].Data, blocks, start, 3);
        }
        // Lanes of 5, 2 and 0 blocks should return 2, then 3, then 0. Each non-zero call empties
        // at least one lane, so `count` such calls and a last one returning 0 are the limit; the
        // assertion also stops a path that makes no progress from looping forever.
        for (size_t calls = 0;; ++calls) {
            ASSERT_LE(calls, count) << "each call ends at least one lane";
            // Zero doubles as "no busy lane seen yet", which works because idle lanes are left out
            // of the minimum.
            size_t fewest = 0;
            for (const TTigerLane& lane : lanes) {
                if (lane.Blocks > 0 && (fewest == 0 || lane.Blocks < fewest)) fewest = lane.Blocks;
            }
            // `fewest` has to be taken before this call, which lowers the block counts. The final
            // 0 is checked too, before the loop ends.
            ASSERT_EQ(TigerCompressLanesWith(GetParam(), lanes.data(), count), fewest);
            if (fewest == 0) break;
        }
        for (size_t l = 0; l < count; ++l) {
            const TTigerLane& lane = lanes[l];
            EXPECT_EQ((TWords{lane.Words[0], lane.Words[1], lane.Words[2]}), expected[l])
                << "lane " << l << " of " << count << ", round " << round;
            // Each buffer ends with its lane's last block, so a finished lane points one past the
            // end; an idle lane started there and must not have moved.
            EXPECT_EQ(lane.Data, buffers[l].data() + buffers[l].size()) << "lane " << l;
        }
    }
}

TEST_P(EngineLanes, ExtremeWordsAndBytesInEveryLane) {
    for (uint8_t fill : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x80)}) {
        const std::vector<uint8_t> buf(64 * 3, fill);
        for (uint64_t word : {0ULL, ~0ULL, 1ULL << 63}) {
            const TWords start = {word, word, word};
            const TWords expected = Reference(buf.data(), 3, start, 3);
            TTigerLane lanes[4];
            // The lanes can share one buffer and one expected result, since the input is only
            // read.
            for (TTigerLane& lane : lanes) lane = {buf.data(), 3, {word, word, word}};
            // With equal block counts a single call finishes all four lanes.
            TigerCompressLanesWith(GetParam(), lanes, 4);
            for (const TTigerLane& lane : lanes) {
                EXPECT_EQ((TWords{lane.Words[0], lane.Words[1], lane.Words[2]}), expected) << int(fill);
            }
        }
    }
}

TEST_P(EngineLanes, LeavesTheX87StackEmpty) {
    std::mt19937_64 rng(88);
    const std::vector<uint8_t> data = RandomBytes(rng, 64 * 5);
    TTigerLane lanes[3] = {{data.data(), 5, {1, 2, 3}}, {data.data(), 5, {4, 5, 6}}, {data.data(), 5, {7, 8, 9}}};
    ASSERT_TRUE(X87StackEmpty());
    TigerCompressLanesWith(GetParam(), lanes, 3);
    EXPECT_TRUE(X87StackEmpty()) << "MMX registers used without emms";
}

INSTANTIATE_TEST_SUITE_P(AllLanePaths, EngineLanes,
                         ::testing::Values(TIGER_LANES_ONE, TIGER_LANES_PORTABLE2, TIGER_LANES_PORTABLE3,
                                           TIGER_LANES_PORTABLE4, TIGER_LANES_X64_3),
                         [](const ::testing::TestParamInfo<TTigerLanePath>& param) {
                             std::string name = TigerLanePathName(param.param);
                             for (char& ch : name) {
                                 if (ch == '-') ch = '_';
                             }
                             return name;
                         });

TEST(EngineLanesChosen, IsSupportedAndNamedWhereTheStageKnowsTheCpu) {
    const TTigerLanePath chosen = TigerChosenLanePath();
    EXPECT_TRUE(TigerLanePathSupported(chosen));
    // The width reported to callers must be that of the path actually chosen.
    EXPECT_EQ(TigerLaneWidth(), TigerLanePathWidth(chosen));
    if (TigerLanePathSupported(TIGER_LANES_X64_3)) {
        EXPECT_EQ(chosen, TIGER_LANES_X64_3);
    }
    if (const char* expected = std::getenv("TIGER160_EXPECT_LANES")) {
        EXPECT_STREQ(TigerLanePathName(chosen), expected);
    }
    std::printf("lanes path: %s\n", TigerLanePathName(chosen));
}
