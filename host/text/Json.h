// JSON Lines text: names and messages as JSON strings, lossless for every
// byte string. Pure functions of their arguments.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Appends `text` as a JSON string literal, quotes included. Well-formed UTF-8
// is kept as it is, with ", \ and control characters escaped; each byte of
// an ill-formed sequence becomes U+FFFD, so the literal is always valid.
void AppendJsonString(std::string& out, std::string_view text);

// Appends `"key":"name"` for a file name. A name that is not well-formed
// UTF-8 is shown in "key" with U+FFFD in place of its stray bytes, and its
// exact bytes follow in base64 as `,"key_base64":"..."`: a reader takes
// key_base64 where it is present and key otherwise.
void AppendJsonName(std::string& out, std::string_view key, std::string_view name);

// Standard base64 (RFC 4648, with padding).
std::string Base64Encode(std::string_view bytes);
// False on anything but canonical padded base64.
bool Base64Decode(std::string_view text, std::string& bytes);

// Reads the JSON string literal at the start of `text` (quotes included) into
// UTF-8 bytes; `used` is its length. False when it is not a valid literal.
bool JsonDecodeString(std::string_view text, std::string& out, size_t& used);

// What a record keeps of a file that was read, to tell later whether it
// changed: its size and its modification time, exact to what the file
// system keeps (nanoseconds; Windows' 100 ns ticks are whole hundreds).
// Seconds are counted from 1970-01-01 UTC and rounded down, so a time
// before then has a negative Seconds and Nanoseconds from 0 up, as in a
// timespec.
struct TRecordStamp {
    uint64_t Size = 0;
    int64_t Seconds = 0;
    uint32_t Nanoseconds = 0;  // below 1,000,000,000
};

// One result of a run, as --json prints it.
struct TJsonRecord {
    std::string_view Name;
    std::string_view Status;         // OK, FAILED, CHANGED, ...
    std::string_view Digest;         // as computed; empty: none
    std::string_view Expected;       // the listed digest; empty: none
    const std::string* From = nullptr;  // MOVED: the listed name
    std::string_view Error;          // empty: none
    const TRecordStamp* Stamp = nullptr;  // a file that was read: its stamp
    bool StampTime = true;  // false: the stamp's size only (a time not to be trusted)
    // --audit: the listed record's stamp (its size; NO_SIZE in Size: none),
    // its time where ExpectedTime.
    const TRecordStamp* ExpectedStamp = nullptr;
    bool ExpectedTime = false;
};

// The record as one JSON object and a newline: "name" (and "name_base64"),
// "status", then "digest", "size", "mtime" and "mtime_nsec" (the stamp),
// "expected", "expected_size", "expected_mtime" and "expected_mtime_nsec",
// "from" (and "from_base64") and "error" where they are set.
// The time is two integers, seconds and nanoseconds, each exact in any
// JSON reader, even one that holds numbers as doubles.
std::string FormatJsonRecord(const TJsonRecord& record);
