// Stamps as lists keep them: the compact form, the comparison at 100 ns, the
// racy-time rule and what a listed stamp says of a file found now.
#include <gtest/gtest.h>

#include <cstdint>

#include "JsonList.h"
#include "Stamp.h"

namespace {

constexpr int64_t S = 1'000'000'000;  // a second in nanoseconds

TEST(Stamp, CompactTimeAndBack) {
    struct TCase {
        int64_t Seconds;
        uint32_t Nanoseconds;
        int64_t Compact;  // TIME_OUT_OF_RANGE: does not fit
    } cases[] = {
        {0, 0, 0},
        {1500000000, 123456789, 1500000000 * S + 123456789},
        {-1, 999999900, -100},  // 100 ns before 1970, rounded down as a timespec has it
        {-1, 0, -S},
        {INT64_MAX / S - 1, 999999999, (INT64_MAX / S - 1) * S + 999999999},
        {INT64_MAX / S, 0, TIME_OUT_OF_RANGE},
        {INT64_MIN / S, 0, TIME_OUT_OF_RANGE},
        {INT64_MIN / S + 1, 0, (INT64_MIN / S + 1) * S},
        {INT64_MAX, 0, TIME_OUT_OF_RANGE},
        {0, 1000000000, TIME_OUT_OF_RANGE},
    };
    for (const TCase& c : cases) {
        TRecordStamp stamp{3, c.Seconds, c.Nanoseconds};
        EXPECT_EQ(CompactTime(stamp), c.Compact) << c.Seconds << "." << c.Nanoseconds;
        if (c.Compact == TIME_OUT_OF_RANGE) {
            EXPECT_FALSE(TimeKnown(c.Compact));
            continue;
        }
        TRecordStamp back;
        SplitTime(c.Compact, back);
        EXPECT_EQ(back.Seconds, c.Seconds) << c.Compact;
        EXPECT_EQ(back.Nanoseconds, c.Nanoseconds) << c.Compact;
    }
    EXPECT_FALSE(TimeKnown(NO_TIME));
}

TEST(Stamp, TimesComparedAt100Nanoseconds) {
    struct TCase {
        int64_t A, B;
        bool Same;
    } cases[] = {
        {1500000000 * S + 123456789, 1500000000 * S + 123456700, true},  // Linux's against Windows' tick
        {1500000000 * S + 123456799, 1500000000 * S + 123456700, true},
        {1500000000 * S + 123456800, 1500000000 * S + 123456799, false},
        {-1, -100, true},  // before 1970: the tick below, not the one towards 0
        {-1, 0, false},
        {-101, -100, false},
    };
    for (const TCase& c : cases) EXPECT_EQ(SameTime(c.A, c.B), c.Same) << c.A << " " << c.B;
}

TEST(Stamp, RacyTimesNotTrusted) {
    const int64_t now = 1700000000 * S;
    const TRecordStamp old{3, 1600000000, 5};
    struct TCase {
        TRecordStamp Stamp;
        TStampKind Kind;
    } cases[] = {
        {old, STAMP_FULL},
        {{3, 1700000000 - 3, 0}, STAMP_FULL},  // just outside the window
        {{3, 1700000000 - 3, 1}, STAMP_SIZE},  // just inside it
        {{3, 1700000000, 0}, STAMP_SIZE},      // written at the read
        {{3, 1800000000, 0}, STAMP_SIZE},      // in the future
        {{3, INT64_MAX, 0}, STAMP_SIZE},       // beyond the compact form
    };
    for (const TCase& c : cases)
        EXPECT_EQ(JudgeReadStamp(c.Stamp, now), c.Kind) << c.Stamp.Seconds << "." << c.Stamp.Nanoseconds;
}

TEST(Stamp, ListedAgainstFound) {
    const int64_t listed = 1500000000 * S + 123456789;
    const TRecordStamp found{3, 1500000000, 123456700};  // the same time, as Windows keeps it
    struct TCase {
        uint64_t Size;
        int64_t Time;
        TRecordStamp Found;
        TStampMatch Match;
    } cases[] = {
        {3, listed, found, STAMP_MATCHES},
        {NO_SIZE, listed, found, STAMP_UNTOLD},               // a record without a stamp
        {4, listed, found, STAMP_DIFFERS},                    // another size tells even without a time
        {4, NO_TIME, found, STAMP_DIFFERS},
        {3, NO_TIME, found, STAMP_UNTOLD},                    // a racy record: the size alone cannot tell
        {3, TIME_OUT_OF_RANGE, found, STAMP_UNTOLD},
        {3, listed, {3, 1500000000, 123456800}, STAMP_DIFFERS},
        {3, listed, {3, INT64_MAX, 0}, STAMP_UNTOLD},
    };
    for (const TCase& c : cases) EXPECT_EQ(MatchStamp(c.Size, c.Time, c.Found), c.Match) << c.Size << " " << c.Time;
}

// A record whose time is not trusted keeps its size only, and reads back so.
TEST(Stamp, SizeOnlyRecordReadsBack) {
    const TRecordStamp stamp{4096, 1700000000, 1};
    TJsonRecord written{"f", "OK", "f258c1e88414ab2a527ab541ffc5b8bf935f7b95", {}, nullptr, {}, &stamp};
    written.StampTime = false;
    std::string line = FormatJsonRecord(written);
    line.pop_back();
    TJsonListEntry record;
    TRecordFault fault = RECORD_FINE;
    ASSERT_EQ(ParseJsonListRecord(line, 40, record, fault), LINE_DIGEST) << line;
    EXPECT_TRUE(record.HasSize);
    EXPECT_EQ(record.Stamp.Size, 4096u);
    EXPECT_FALSE(record.HasTime);
}

}  // namespace
