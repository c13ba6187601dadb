#include "JsonList.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

using TJson = nlohmann::json;

// The members a record is read by.
enum TMember { M_NAME, M_NAME_BASE64, M_STATUS, M_DIGEST, M_SIZE, M_MTIME, M_MTIME_NSEC, M_OTHER };

TMember MemberOf(std::string_view key) {
    static const struct {
        std::string_view Key;
        TMember Member;
    } members[] = {{"name", M_NAME},   {"name_base64", M_NAME_BASE64}, {"status", M_STATUS},
                   {"digest", M_DIGEST}, {"size", M_SIZE},            {"mtime", M_MTIME},
                   {"mtime_nsec", M_MTIME_NSEC}};
    for (const auto& m : members)
        if (m.Key == key) return m.Member;
    return M_OTHER;
}

constexpr uint64_t INT64_LIMIT = uint64_t(std::numeric_limits<int64_t>::max());

// The record's members, taken from the library's stream of events (its SAX
// interface: no document is built, and errors come back as values, never
// as exceptions). A handler returns false to stop at the first fault.
struct TRecordEvents {
    TJsonListEntry& Record;
    std::string& Status;
    TRecordFault Fault = RECORD_FINE;
    int Depth = 0;             // of objects and arrays open
    TMember Pending = M_OTHER; // the member whose value comes next
    unsigned Seen = 0;         // a bit for each member read
    bool HasName = false, HasBase64 = false, HasDigest = false, HasStatus = false, HasNsec = false;

    bool Stop(TRecordFault fault) {
        Fault = fault;
        return false;
    }
    // A value at the top of the record: for a member it is read by, of the
    // right type. Values inside a member's object or array are let through.
    bool Value(bool isString, bool isInteger) {
        if (Depth == 0) return Stop(RECORD_NOT_OBJECT);
        if (Depth > 1 || Pending == M_OTHER) return true;
        const bool numeric = Pending == M_SIZE || Pending == M_MTIME || Pending == M_MTIME_NSEC;
        if (numeric ? !isInteger : !isString) return Stop(RECORD_WRONG_TYPE);
        return true;
    }
    bool Range() {
        return Stop(Pending == M_SIZE ? RECORD_SIZE_RANGE : RECORD_TIME_RANGE);
    }

    bool null() { return Value(false, false); }
    bool boolean(bool) { return Value(false, false); }
    bool number_integer(TJson::number_integer_t value) {  // below zero
        if (!Value(false, true)) return false;
        if (Depth > 1) return true;
        switch (Pending) {
            case M_MTIME:
                Record.Stamp.Seconds = value;
                Record.HasTime = true;
                return true;
            case M_SIZE: case M_MTIME_NSEC: return Range();
            default: return true;
        }
    }
    bool number_unsigned(TJson::number_unsigned_t value) {
        if (!Value(false, true)) return false;
        if (Depth > 1) return true;
        switch (Pending) {
            case M_SIZE:
                if (value > INT64_LIMIT) return Range();
                Record.Stamp.Size = value;
                Record.HasSize = true;
                return true;
            case M_MTIME:
                if (value > INT64_LIMIT) return Range();
                Record.Stamp.Seconds = int64_t(value);
                Record.HasTime = true;
                return true;
            case M_MTIME_NSEC:
                if (value >= 1000000000) return Range();
                Record.Stamp.Nanoseconds = uint32_t(value);
                HasNsec = true;
                return true;
            default: return true;
        }
    }
    // A fraction, an exponent, or an integer beyond 64 bits.
    bool number_float(TJson::number_float_t, const TJson::string_t&) {
        if (Depth == 0) return Stop(RECORD_NOT_OBJECT);
        if (Depth > 1 || Pending == M_OTHER) return true;
        if (Pending == M_SIZE || Pending == M_MTIME || Pending == M_MTIME_NSEC) return Range();
        return Stop(RECORD_WRONG_TYPE);
    }
    bool string(TJson::string_t& value) {
        if (!Value(true, false)) return false;
        if (Depth > 1) return true;
        switch (Pending) {
            case M_NAME:
                if (!HasBase64) Record.Name = value;
                HasName = true;
                return true;
            case M_NAME_BASE64:
                if (!Base64Decode(value, Record.Name)) return Stop(RECORD_BAD_BASE64);
                HasBase64 = true;
                return true;
            case M_STATUS:
                Status = value;
                HasStatus = true;
                return true;
            case M_DIGEST:
                Record.Digest = value;
                HasDigest = true;
                return true;
            default: return true;
        }
    }
    bool binary(TJson::binary_t&) { return true; }  // not in JSON text
    bool start_object(std::size_t) {
        if (Depth == 1 && Pending != M_OTHER) return Stop(RECORD_WRONG_TYPE);
        ++Depth;
        return true;
    }
    bool key(TJson::string_t& key) {
        if (Depth > 1) return true;
        Pending = MemberOf(key);
        if (Pending == M_OTHER) return true;
        const unsigned bit = 1u << Pending;
        if (Seen & bit) return Stop(RECORD_REPEATED_MEMBER);
        Seen |= bit;
        return true;
    }
    bool end_object() {
        --Depth;
        return true;
    }
    bool start_array(std::size_t) {
        if (Depth == 0) return Stop(RECORD_NOT_OBJECT);
        if (Depth == 1 && Pending != M_OTHER) return Stop(RECORD_WRONG_TYPE);
        ++Depth;
        return true;
    }
    bool end_array() {
        --Depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return Stop(RECORD_NOT_JSON);
    }
};

bool IsHexText(std::string_view text) {
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'))) return false;
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

const char* RecordFaultText(TRecordFault fault) {
    switch (fault) {
        case RECORD_FINE: return "a record";
        case RECORD_NOT_JSON: return "not a JSON object";
        case RECORD_NOT_UTF8: return "not UTF-8 (a name that is not goes in name_base64)";
        case RECORD_NOT_OBJECT: return "a JSON value that is not an object";
        case RECORD_REPEATED_MEMBER: return "a member given twice";
        case RECORD_WRONG_TYPE: return "a member of the wrong type";
        case RECORD_NO_NAME: return "no name";
        case RECORD_BAD_BASE64: return "name_base64 is not base64";
        case RECORD_NAME_NUL: return "a name holding NUL";
        case RECORD_NO_DIGEST: return "no digest";
        case RECORD_DIGEST_LENGTH: return "a digest of the wrong length";
        case RECORD_DIGEST_NOT_HEX: return "a digest that is not hexadecimal";
        case RECORD_SIZE_RANGE: return "size out of range";
        case RECORD_TIME_RANGE: return "mtime or mtime_nsec out of range";
        case RECORD_TIME_PART: return "mtime_nsec without mtime";
    }
    return "not a record";
}

TLineKind ParseJsonListRecord(std::string_view line, size_t digestLength, TJsonListEntry& record,
                              TRecordFault& fault) {
    record.Name.clear();
    record.Digest.clear();
    record.HasSize = record.HasTime = false;
    record.Stamp = {};
    fault = RECORD_FINE;
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first == line.size()) return LINE_SKIP;

    std::string status;
    TRecordEvents events{record, status};
    // strict: nothing but blank space after the object.
    const bool parsed = TJson::sax_parse(line.begin(), line.end(), &events, TJson::input_format_t::json, true);
    if (!parsed || events.Fault != RECORD_FINE) {
        fault = events.Fault == RECORD_FINE ? RECORD_NOT_JSON : events.Fault;
        if (fault == RECORD_NOT_JSON && !IsValidUtf8(line)) fault = RECORD_NOT_UTF8;
        return LINE_MALFORMED;
    }
    // A result that lists no file's digest (ERROR, SKIPPED, FAILED, ...).
    if (events.HasStatus && status != "OK" && status != "ADDED") return LINE_SKIP;
    if (events.HasNsec && !record.HasTime) fault = RECORD_TIME_PART;
    else if (!events.HasName && !events.HasBase64) fault = RECORD_NO_NAME;
    else if (record.Name.empty()) fault = RECORD_NO_NAME;
    else if (record.Name.find('\0') != std::string::npos) fault = RECORD_NAME_NUL;
    else if (!events.HasDigest) fault = RECORD_NO_DIGEST;
    else if (record.Digest.size() != digestLength) fault = RECORD_DIGEST_LENGTH;
    else if (!IsHexText(record.Digest)) fault = RECORD_DIGEST_NOT_HEX;
    return fault == RECORD_FINE ? LINE_DIGEST : LINE_MALFORMED;
}

bool IsJsonListLine(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '{';
}
