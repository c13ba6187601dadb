// libFuzzer target, records of JSON Lines lists. Any bytes read as a record
// give a sound entry (a name without NUL, a hex digest of the length asked
// for, a size and time in range) or a reason, and an entry written again
// reads back the same. Any name (but an empty one or one holding NUL), with
// a stamp from the input's first bytes, written as a record and read back
// gives the same name bytes, digest, size and time.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzExpect.h"
#include "JsonList.h"

namespace {

constexpr size_t DIGEST_LENGTH = 40;

void ExpectSameEntry(const TJsonListEntry& a, const TJsonListEntry& b) {
    Expect(a.Name == b.Name, "other name bytes read back");
    Expect(a.Digest == b.Digest, "another digest read back");
    Expect(a.HasSize == b.HasSize && a.HasTime == b.HasTime, "a stamp lost or gained");
    if (a.HasSize) Expect(a.Stamp.Size == b.Stamp.Size, "another size read back");
    if (a.HasTime)
        Expect(a.Stamp.Seconds == b.Stamp.Seconds && a.Stamp.Nanoseconds == b.Stamp.Nanoseconds,
               "another time read back");
}

// `record` written with its stamp (the size, and the time where it has one;
// a time alone is not written) and read back.
void ExpectReadBack(const TJsonListEntry& record) {
    TJsonRecord out{record.Name, "OK", record.Digest, {}, nullptr, {}, record.HasSize ? &record.Stamp : nullptr};
    out.StampTime = record.HasTime;
    std::string line = FormatJsonRecord(out);
    Expect(!line.empty() && line.back() == '\n', "a record not ended by its newline");
    line.pop_back();
    Expect(line.find('\n') == std::string::npos, "a record of more than one line");
    Expect(IsJsonListLine(line), "a record not told from a text line");
    TJsonListEntry back;
    TRecordFault fault;
    Expect(ParseJsonListRecord(line, DIGEST_LENGTH, back, fault) == LINE_DIGEST, "a written record refused");
    TJsonListEntry expected = record;
    expected.HasTime = record.HasSize && record.HasTime;
    ExpectSameEntry(expected, back);
}

uint64_t Word(const uint8_t* data) {
    uint64_t word;
    std::memcpy(&word, data, sizeof word);
    return word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    TJsonListEntry record;
    TRecordFault fault;
    const TLineKind kind = ParseJsonListRecord(bytes, DIGEST_LENGTH, record, fault);
    Expect((kind == LINE_MALFORMED) == (fault != RECORD_FINE), "a fault without LINE_MALFORMED, or the reverse");
    if (kind == LINE_DIGEST) {
        Expect(!record.Name.empty() && record.Name.find('\0') == std::string::npos, "a name empty or with NUL");
        Expect(record.Digest.size() == DIGEST_LENGTH &&
                   record.Digest.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos,
               "a digest that is not hex of its length");
        Expect(!record.HasSize || record.Stamp.Size <= uint64_t(INT64_MAX), "a size out of range");
        Expect(!record.HasTime || record.Stamp.Nanoseconds < 1000000000, "nanoseconds out of range");
        ExpectReadBack(record);
    }

    // The round trip: 24 bytes of stamp, the rest a name.
    if (size < 24) return 0;
    TJsonListEntry written;
    written.Stamp.Size = Word(data) >> 1;
    written.Stamp.Seconds = int64_t(Word(data + 8));
    written.Stamp.Nanoseconds = uint32_t(Word(data + 16) % 1000000000);
    written.HasSize = (data[16] & 1) == 0;
    written.HasTime = written.HasSize && (data[16] & 2) == 0;  // a size alone, as a record of a racy time
    written.Name.assign(bytes.substr(24));
    if (written.Name.empty() || written.Name.find('\0') != std::string::npos) return 0;
    static const char HEX[] = "0123456789abcdefABCDEF";
    for (size_t i = 0; i < DIGEST_LENGTH; ++i) written.Digest += HEX[(data[i % 24] + i) % 22];
    ExpectReadBack(written);
    return 0;
}
