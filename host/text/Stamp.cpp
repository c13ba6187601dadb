/*
 * Packs a file's time into one signed count of nanoseconds and judges stamps by it. JudgeReadStamp
 * decides how much of a fresh stamp may be kept, and MatchStamp compares a kept one with the file
 * found later. Both treat a time CompactTime cannot hold as unknown.
 */
#include "Stamp.h"

int64_t CompactTime(const TRecordStamp& stamp) {
    constexpr int64_t BILLION = 1'000'000'000;
    // The seconds whose nanoseconds fit: from INT64_MIN / 10^9 (less one,
    // for the whole range of nanoseconds added) to INT64_MAX / 10^9.
    if (stamp.Seconds < INT64_MIN / BILLION + 1 || stamp.Seconds > INT64_MAX / BILLION - 1 ||
        stamp.Nanoseconds >= BILLION)
        return TIME_OUT_OF_RANGE;
    return stamp.Seconds * BILLION + int64_t(stamp.Nanoseconds);
}

void SplitTime(int64_t time, TRecordStamp& stamp) {
    constexpr int64_t BILLION = 1'000'000'000;
    int64_t seconds = time / BILLION, nanoseconds = time % BILLION;
    // Division truncates toward zero: -1 gives 0 and -1, which becomes second -1 with 999999999
    // nanoseconds.
    if (nanoseconds < 0) {  // rounded down, as a timespec has it
        nanoseconds += BILLION;
        --seconds;
    }
    stamp.Seconds = seconds;
    stamp.Nanoseconds = uint32_t(nanoseconds);
}

bool SameTime(int64_t a, int64_t b) {
    // Without the correction, -99 to 99 would all fall into tick 0.
    auto ticks = [](int64_t t) { return t / 100 - (t % 100 < 0 ? 1 : 0); };  // rounded down
    return ticks(a) == ticks(b);
}

TStampKind JudgeReadStamp(const TRecordStamp& stamp, int64_t now) {
    const int64_t time = CompactTime(stamp);
    // The check on `now` comes first so that the subtraction cannot overflow.
    if (!TimeKnown(time) || now < INT64_MIN + RACY_WINDOW_NS || time > now - RACY_WINDOW_NS) return STAMP_SIZE;
    return STAMP_FULL;
}

TStampMatch MatchStamp(uint64_t listedSize, int64_t listedTime, const TRecordStamp& found) {
    if (listedSize == NO_SIZE) return STAMP_UNTOLD;
    if (listedSize != found.Size) return STAMP_DIFFERS;
    const int64_t time = CompactTime(found);
    if (!TimeKnown(listedTime) || !TimeKnown(time)) return STAMP_UNTOLD;
    return SameTime(listedTime, time) ? STAMP_MATCHES : STAMP_DIFFERS;
}
