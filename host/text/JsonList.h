// Digest lists in JSON Lines, as --json writes them: one record object a
// line, read back into a plain record. Pure functions, callable without a
// process.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "Json.h"
#include "ListFormat.h"

// Why a line is not a record of a list (RECORD_FINE: it is).
enum TRecordFault {
    RECORD_FINE,
    RECORD_NOT_JSON,         // no JSON text, or more than one value
    RECORD_NOT_UTF8,         // bytes that are not UTF-8 (a name in "name_base64" would be)
    RECORD_NOT_OBJECT,       // a JSON value other than an object
    RECORD_REPEATED_MEMBER,  // a member the record is read by, twice
    RECORD_WRONG_TYPE,       // such a member of another JSON type
    RECORD_NO_NAME,          // no "name" nor "name_base64", or an empty name
    RECORD_BAD_BASE64,
    RECORD_NAME_NUL,
    RECORD_NO_DIGEST,
    RECORD_DIGEST_LENGTH,
    RECORD_DIGEST_NOT_HEX,
    RECORD_SIZE_RANGE,       // not a whole number from 0 to 2^63 - 1
    RECORD_TIME_RANGE,       // mtime beyond 64 bits, mtime_nsec not below 10^9
    RECORD_TIME_PART,        // mtime_nsec without mtime
};

// What is wrong, as a message says it ("no digest", ...).
const char* RecordFaultText(TRecordFault fault);

// A file's entry as a record lists it.
struct TJsonListEntry {
    std::string Name;    // the bytes: from "name_base64" where present, else "name"
    std::string Digest;  // hex text, as written
    bool HasSize = false;  // Stamp.Size holds "size"
    bool HasTime = false;  // Stamp.Seconds and Stamp.Nanoseconds hold "mtime" and "mtime_nsec"
    TRecordStamp Stamp;
};

// One line of a JSON Lines list, without its newline (a carriage return
// before it is blank space to JSON). LINE_DIGEST: `record` holds a file's
// entry; `fault` is RECORD_FINE. LINE_SKIP: a blank line, or the record of
// no file's digest (a "status" other than OK or ADDED, as an ERROR or
// SKIPPED record of --json has). LINE_MALFORMED: `fault` says why. Members
// the record is not read by are let through, of any type.
TLineKind ParseJsonListRecord(std::string_view line, size_t digestLength, TJsonListEntry& record,
                              TRecordFault& fault);

// True when a list's first line is of a JSON Lines list: the first byte
// that is no blank or tab opens an object. No line of a text list does (it
// starts with a digest, a backslash, TIGER160 or #), so the first line
// tells the two apart, even a line cut short.
bool IsJsonListLine(std::string_view line);

// The longest line a record of a name of `longestName` bytes can be: each
// byte escaped to six (\u00XX), its base64 form beside it, the digest, the
// stamp and room for the members of a result record.
constexpr size_t LongestJsonListLine(size_t longestName, size_t digestLength) {
    return 6 * longestName + (longestName + 2) / 3 * 4 + digestLength + 4096;
}
