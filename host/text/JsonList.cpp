#include "JsonList.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
// The library's SSE2 scans of strings and blank space where the target has
// SSE2. They let a raw control byte from 0x1A to 0x1F through in a string:
// each is turned into one they stop at as the line is copied (CopyLine).
#if defined(__SSE2__)
#define RAPIDJSON_SSE2
#include <emmintrin.h>
#endif
#include <rapidjson/reader.h>

namespace {

// The members a record is read by.
enum TMember { M_NAME, M_NAME_BASE64, M_STATUS, M_DIGEST, M_SIZE, M_MTIME, M_MTIME_NSEC, M_OTHER };

// By length first: each key is compared with one member at most, or two.
// Tested in turn, not through a table of jumps, the members of a record
// come in an order a branch predictor learns.
TMember MemberOf(std::string_view key) {
    const size_t n = key.size();
    if (n == 4) return key == "name" ? M_NAME : key == "size" ? M_SIZE : M_OTHER;
    if (n == 6) return key == "status" ? M_STATUS : key == "digest" ? M_DIGEST : M_OTHER;
    if (n == 5) return key == "mtime" ? M_MTIME : M_OTHER;
    if (n == 10) return key == "mtime_nsec" ? M_MTIME_NSEC : M_OTHER;
    if (n == 11) return key == "name_base64" ? M_NAME_BASE64 : M_OTHER;
    return M_OTHER;
}

// Whether the `size` bytes at `text` are hexadecimal digits, of either
// case. With the SSE2 scans the 15 bytes past them are read too, not taken
// into account: a value in the line's copy has them (ParseJsonListRecord).
bool IsHexText(const char* text, size_t size) {
#ifdef RAPIDJSON_SSE2
    const __m128i zero = _mm_set1_epi8('0'), nine = _mm_set1_epi8(9), a = _mm_set1_epi8('a'),
                  five = _mm_set1_epi8(5), lower = _mm_set1_epi8(0x20);
    for (size_t i = 0; i < size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        // A byte below a bound, unsigned: the lesser of the two is itself.
        const __m128i digit = _mm_sub_epi8(block, zero), letter = _mm_sub_epi8(_mm_or_si128(block, lower), a);
        const __m128i hex = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(digit, nine), digit),
                                         _mm_cmpeq_epi8(_mm_min_epu8(letter, five), letter));
        const unsigned want = size - i >= 16 ? 0xffffu : (1u << (size - i)) - 1;
        if ((unsigned(_mm_movemask_epi8(hex)) & want) != want) return false;
    }
    return true;
#else
    static const auto HEX = [] {
        std::array<bool, 256> hex{};
        for (const char c : std::string_view("0123456789abcdefABCDEF")) hex[static_cast<unsigned char>(c)] = true;
        return hex;
    }();
    bool all = true;  // every byte looked up, without a branch on each
    for (size_t i = 0; i < size; ++i) all &= HEX[static_cast<unsigned char>(text[i])];
    return all;
#endif
}

constexpr uint64_t INT64_LIMIT = uint64_t(std::numeric_limits<int64_t>::max());

// Objects and arrays nested deeper than this are parsed again by the
// iterative parser, whose stack is on the heap.
constexpr int QUICK_DEPTH = 32;

// The record's members, taken from the library's stream of events (its SAX
// interface: no document is built, errors come back as values). A handler
// returns false to stop at the first fault, or, in the quick parse, where
// the line has to be parsed again by the iterative parser (Again).
struct TRecordEvents {
    TJsonListEntry& Record;
    bool Deep = false;         // the iterative parse (else the quick one)
    bool Ascii = false;        // the line is ASCII without escapes: every string is UTF-8
    bool Again = false;
    TRecordFault Fault = RECORD_FINE;
    int Depth = 0;             // of objects and arrays open
    TMember Pending = M_OTHER; // the member whose value comes next
    unsigned Seen = 0;         // a bit for each member read
    bool HasName = false, HasBase64 = false, HasDigest = false, HasStatus = false, HasNsec = false;
    bool DigestHex = false;    // the digest is hexadecimal
    bool ListsDigest = false;  // "status" is OK or ADDED

    bool Stop(TRecordFault fault) {
        Fault = fault;
        return false;
    }
    bool ParseAgain() {
        Again = true;
        return false;
    }
    bool Open() {
        if (!Deep && Depth == QUICK_DEPTH) return ParseAgain();
        ++Depth;
        return true;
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

    bool Null() { return Value(false, false); }
    bool Bool(bool) { return Value(false, false); }
    // An integer written with a minus sign (-0 too): the library hands it
    // over as Int or Int64, one without as Uint or Uint64.
    bool Int(int value) { return Negative(value); }
    bool Int64(int64_t value) { return Negative(value); }
    bool Uint(unsigned value) { return Unsigned(value); }
    bool Uint64(uint64_t value) { return Unsigned(value); }
    bool Negative(int64_t value) {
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
    bool Unsigned(uint64_t value) {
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
    // A fraction, an exponent, or an integer beyond 64 bits. One beyond the
    // range of a double is not JSON to a reader that holds numbers as
    // doubles, as the library holds them: refused (it refuses most of them
    // itself, 1e400 and also 0e400).
    bool Double(double value) {
        if (!std::isfinite(value)) return Stop(RECORD_NOT_JSON);
        if (Depth == 0) return Stop(RECORD_NOT_OBJECT);
        if (Depth > 1 || Pending == M_OTHER) return true;
        if (Pending == M_SIZE || Pending == M_MTIME || Pending == M_MTIME_NSEC) return Range();
        return Stop(RECORD_WRONG_TYPE);
    }
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return true; }  // not asked for
    // Strings and keys come decoded, their bytes as the line has them or as
    // escapes give them; text that is not UTF-8 (a stray byte, or half a
    // surrogate pair escaped) is no JSON text.
    bool String(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view value(text, length);
        if (!Ascii && !IsValidUtf8(value)) return Stop(RECORD_NOT_JSON);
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
                ListsDigest = value == "OK" || value == "ADDED";
                HasStatus = true;
                return true;
            case M_DIGEST:
                Record.Digest = value;
                DigestHex = IsHexText(text, length);
                HasDigest = true;
                return true;
            default: return true;
        }
    }
    bool StartObject() {
        if (Depth == 1 && Pending != M_OTHER) return Stop(RECORD_WRONG_TYPE);
        return Open();
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view key(text, length);
        if (!Ascii && !IsValidUtf8(key)) return Stop(RECORD_NOT_JSON);
        if (Depth > 1) return true;
        Pending = MemberOf(key);
        if (Pending == M_OTHER) return true;
        const unsigned bit = 1u << Pending;
        if (Seen & bit) return Stop(RECORD_REPEATED_MEMBER);
        Seen |= bit;
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        --Depth;
        return true;
    }
    bool StartArray() {
        if (Depth == 0) return Stop(RECORD_NOT_OBJECT);
        if (Depth == 1 && Pending != M_OTHER) return Stop(RECORD_WRONG_TYPE);
        return Open();
    }
    bool EndArray(rapidjson::SizeType) {
        --Depth;
        return true;
    }
};

void ClearRecord(TJsonListEntry& record) {
    record.Name.clear();
    record.Digest.clear();
    record.HasSize = record.HasTime = false;
    record.Stamp = {};
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Copies the `size` bytes of `text` to `copy`, which has room for 16 more,
// zero, and returns whether they are ASCII without a backslash (strings of
// such a line are all UTF-8). With the SSE2 scans, each byte from 0x1A to
// 0x1F is copied as 0x01: no JSON text holds either raw, in a string or
// between values, so the parse ends where and as it would, but those scans,
// which stop at bytes up to 0x19 alone, stop at it. The copy is looked at
// in whole blocks: the zero bytes past the line count for nothing.
bool CopyLine(const char* text, size_t size, char* copy) {
    std::memcpy(copy, text, size);
    std::memset(copy + size, 0, 16);
#ifdef RAPIDJSON_SSE2
    const __m128i low = _mm_set1_epi8(0x1a), high = _mm_set1_epi8(0x20), slash = _mm_set1_epi8('\\');
    __m128i control = _mm_setzero_si128(), other = _mm_setzero_si128();
    for (size_t i = 0; i < size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(copy + i));
        // Compared as signed: bytes from 0x80 up are below 0x1A.
        control = _mm_or_si128(control, _mm_andnot_si128(_mm_cmplt_epi8(block, low), _mm_cmplt_epi8(block, high)));
        other = _mm_or_si128(other, _mm_or_si128(block, _mm_cmpeq_epi8(block, slash)));
    }
    if (_mm_movemask_epi8(control) != 0)
        for (size_t i = 0; i < size; ++i)
            if (copy[i] >= 0x1a && copy[i] <= 0x1f) copy[i] = 0x01;
    return _mm_movemask_epi8(other) == 0;
#else
    return false;
#endif
}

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
    fault = RECORD_FINE;
    size_t first = 0;
    while (first < line.size() && IsBlank(line[first])) ++first;
    if (first == line.size()) {
        ClearRecord(record);
        return LINE_SKIP;
    }

    // A UTF-8 byte-order mark before the object is let through.
    std::string_view text = line;
    if (text.substr(0, 3) == "\xef\xbb\xbf") text.remove_prefix(3);
    // The line is parsed in a copy, where the library decodes its strings
    // in place, ended by a NUL byte. The quick parse calls itself for each
    // object or array within; a line of objects and arrays nested deeper
    // is parsed again by the iterative parser, which keeps its stack on the
    // heap. Either is strict: nothing but blank space after the object.
    constexpr unsigned QUICK = rapidjson::kParseInsituFlag;
    constexpr unsigned DEEP = QUICK | rapidjson::kParseIterativeFlag;
    // The SSE2 scans read the line in aligned blocks of 16 bytes, up to the
    // one that holds its end: the copy has 16 bytes more, of zero.
    constexpr size_t PAD = 16;
    alignas(16) char small[1024 + PAD];
    std::string large;
    rapidjson::Reader reader;
    bool deep = false;
    for (;;) {
        ClearRecord(record);
        TRecordEvents events{record, deep};
        char* copy = small;
        if (text.size() + PAD > sizeof small) {
            large.resize(text.size() + PAD);
            copy = large.data();
        }
        events.Ascii = CopyLine(text.data(), text.size(), copy);
        // The text ends where the line does or at a NUL byte before: what
        // follows a NUL is not read.
        rapidjson::InsituStringStream stream(copy);
        const rapidjson::ParseResult result =
            deep ? reader.Parse<DEEP>(stream, events) : reader.Parse<QUICK>(stream, events);
        if (events.Again) {
            deep = true;
            continue;
        }
        if (result.IsError() || events.Fault != RECORD_FINE) {
            fault = events.Fault == RECORD_FINE ? RECORD_NOT_JSON : events.Fault;
            if (fault == RECORD_NOT_JSON && !IsValidUtf8(line)) fault = RECORD_NOT_UTF8;
            return LINE_MALFORMED;
        }
        // A result that lists no file's digest (ERROR, SKIPPED, FAILED, ...).
        if (events.HasStatus && !events.ListsDigest) return LINE_SKIP;
        if (events.HasNsec && !record.HasTime) fault = RECORD_TIME_PART;
        else if (!events.HasName && !events.HasBase64) fault = RECORD_NO_NAME;
        else if (record.Name.empty()) fault = RECORD_NO_NAME;
        else if (record.Name.find('\0') != std::string::npos) fault = RECORD_NAME_NUL;
        else if (!events.HasDigest) fault = RECORD_NO_DIGEST;
        else if (record.Digest.size() != digestLength) fault = RECORD_DIGEST_LENGTH;
        else if (!events.DigestHex) fault = RECORD_DIGEST_NOT_HEX;
        return fault == RECORD_FINE ? LINE_DIGEST : LINE_MALFORMED;
    }
}

bool IsJsonListLine(std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '{';
}
