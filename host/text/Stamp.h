// File stamps (size and modification time) as lists keep them, and the
// rules for comparing them and for trusting a time. Pure functions.
#pragma once
#include <cstdint>

#include "Json.h"

// A list index's compact form of a stamp: the size, and the time as
// nanoseconds from 1970-01-01 UTC (years 1678 to 2262), each with a value
// that says there is none.
constexpr uint64_t NO_SIZE = UINT64_MAX;         // beyond any record's "size" (at most 2^63 - 1)
constexpr int64_t NO_TIME = INT64_MIN;           // no time recorded (or one not to be trusted)
constexpr int64_t TIME_OUT_OF_RANGE = INT64_MIN + 1;  // a time the compact form cannot hold

// `stamp`'s time in the compact form, TIME_OUT_OF_RANGE where it does not fit.
int64_t CompactTime(const TRecordStamp& stamp);
// Back to seconds and nanoseconds (for a known time).
void SplitTime(int64_t time, TRecordStamp& stamp);
// A time that can be compared: neither none nor out of range.
inline bool TimeKnown(int64_t time) { return time > TIME_OUT_OF_RANGE; }

// True when two known times are the same at 100 ns, the coarser of the
// systems' precisions (Linux keeps nanoseconds, Windows 100 ns ticks): a
// list written on one audits the same files on the other.
bool SameTime(int64_t a, int64_t b);

// How much of a read's stamp a record may keep.
enum TStampKind : uint8_t {
    STAMP_NONE,  // none: not a regular file, or it changed while it was read
    STAMP_SIZE,  // the size only: the time is too close to the read to be trusted
    STAMP_FULL,  // size and time
};

// The window before the read's end within which a modification time is not
// trusted: a write after the read may be given the same time (FAT keeps 2 s,
// file times lag the clock by up to a kernel tick), and the record would
// then pass the other content as untouched.
constexpr int64_t RACY_WINDOW_NS = 3'000'000'000;

// Judges a read whose file kept `stamp` from before it to after it (the
// core reader measures the open file at both ends and fails a read that
// saw it change) by the wall clock `now` (compact form) after it:
// STAMP_SIZE when the time is not at least RACY_WINDOW_NS older than `now`
// (or is in the future, or out of range), else STAMP_FULL.
TStampKind JudgeReadStamp(const TRecordStamp& stamp, int64_t now);

// What a listed stamp (compact form) says of a file's stamp found now.
enum TStampMatch {
    STAMP_UNTOLD,   // nothing: no size listed, or sizes alike and a time missing on either side
    STAMP_DIFFERS,  // another size or another time: the file was written since
    STAMP_MATCHES,  // the same size and time (SameTime)
};

TStampMatch MatchStamp(uint64_t listedSize, int64_t listedTime, const TRecordStamp& found);
