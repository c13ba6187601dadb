// JSON Lines lists, called directly: records read into entries, malformed
// ones refused with their reason, written records read back exactly, and
// JSON lists told from text lists by their first line.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "JsonList.h"
#include "ListFormat.h"

namespace {

using namespace std::string_literals;

// Forty hexadecimal digits. The tests pass D.size() to the parser as the digest length to expect,
// so changing its length changes what they accept.
const std::string D = "f258c1e88414ab2a527ab541ffc5b8bf935f7b95";
const std::string DIGEST = "\"digest\":\"" + D + "\"";

// Fields left out at the end of a row mean that the record must report no size or no time. Size,
// Seconds and Nanoseconds are compared only where their flag is set.
struct TGoodCase {
    std::string Line;
    TLineKind Kind;
    std::string Name;  // for LINE_DIGEST, and the digest is D
    bool HasSize = false;
    uint64_t Size = 0;
    bool HasTime = false;
    int64_t Seconds = 0;
    uint32_t Nanoseconds = 0;
};

TEST(JsonList, RecordsAsTheyAreRead) {
    // Sizes go up to 9223372036854775807, the signed maximum, though the field is unsigned; times
    // take the whole signed range. Members inside an unknown one are not the record's own: the
    // size of -1 and the name within "extra" do no harm. The status is weighed before the rest, so
    // SKIPPED with an empty name is skipped, not malformed, and FAILED is skipped despite its
    // digest. The raw literal cannot splice in the digest, so insert(1, ...) puts it right behind
    // the opening brace.
    const TGoodCase cases[] = {
        {"{\"name\":\"a\",\"status\":\"OK\"," + DIGEST + "}", LINE_DIGEST, "a"},
        {"{\"name\":\"a\"," + DIGEST + ",\"size\":0,\"mtime\":0,\"mtime_nsec\":0}", LINE_DIGEST, "a", true, 0,
         true, 0, 0},
        // Member order is free; blank space, a CR line end and unknown members are let through.
        {" {\"mtime_nsec\":999999999, \"size\":9223372036854775807,\"mtime\":-1," + DIGEST +
             ",\"extra\":{\"name\":[1,{\"size\":-1}]},\"name\":\"b\"}\r",
         LINE_DIGEST, "b", true, 9223372036854775807u, true, -1, 999999999},
        {"{\"name\":\"t\"," + DIGEST + ",\"mtime\":-9223372036854775808}", LINE_DIGEST, "t", false, 0, true,
         INT64_MIN, 0},
        {"{\"name\":\"t\"," + DIGEST + ",\"mtime\":9223372036854775807}", LINE_DIGEST, "t", false, 0, true,
         INT64_MAX, 0},
        {"{\"name\":\"s\"," + DIGEST + ",\"size\":4096}", LINE_DIGEST, "s", true, 4096},
        {"{\"name\":\"U\",\"digest\":\"" + LowerDigest(D) + "\",\"status\":\"ADDED\"}", LINE_DIGEST, "U"},
        // Escapes decode; name_base64 stands over name, before or after it.
        {R"({"name":"new\nline \u00e9 \ud83d\ude00 \/"})"s.insert(1, DIGEST + ","), LINE_DIGEST,
         "new\nline \xc3\xa9 \xf0\x9f\x98\x80 /"},
        {"{\"name\":\"a\xef\xbf\xbd\",\"name_base64\":\"Yf8=\"," + DIGEST + "}", LINE_DIGEST, "a\xff"},
        {"{\"name_base64\":\"Yf8=\",\"name\":\"a\xef\xbf\xbd\"," + DIGEST + "}", LINE_DIGEST, "a\xff"},
        {"{\"name_base64\":\"Yf8=\"," + DIGEST + "}", LINE_DIGEST, "a\xff"},
        // No file's digest: skipped, whatever else the record holds.
        {R"({"name":"gone","status":"ERROR","error":"No such file or directory"})", LINE_SKIP, ""},
        {R"({"name":"","status":"SKIPPED"})", LINE_SKIP, ""},
        {"{\"name\":\"x\",\"status\":\"FAILED\"," + DIGEST + "}", LINE_SKIP, ""},
        {"", LINE_SKIP, ""},
        {" \t\r", LINE_SKIP, ""},
    };
    for (const TGoodCase& c : cases) {
        TJsonListEntry record;
        // Starts as a fault, so the check below shows that the parser itself sets RECORD_FINE, for
        // skipped lines as well.
        TRecordFault fault = RECORD_NOT_JSON;
        const TLineKind kind = ParseJsonListRecord(c.Line, D.size(), record, fault);
        EXPECT_EQ(kind, c.Kind) << c.Line << ": " << RecordFaultText(fault);
        EXPECT_EQ(fault, RECORD_FINE) << c.Line;
        // A skipped line yields no entry, so there is nothing to compare. A wrong kind has been
        // reported already.
        if (kind != LINE_DIGEST || c.Kind != LINE_DIGEST) continue;
        EXPECT_EQ(record.Name, c.Name) << c.Line;
        EXPECT_TRUE(SameDigest(record.Digest, D)) << c.Line;
        EXPECT_EQ(record.HasSize, c.HasSize) << c.Line;
        EXPECT_EQ(record.HasTime, c.HasTime) << c.Line;
        // Size and time are independent: a record may hold either without the other, and the table
        // has rows of both sorts.
        if (c.HasSize) {
            EXPECT_EQ(record.Stamp.Size, c.Size) << c.Line;
        }
        if (c.HasTime) {
            EXPECT_EQ(record.Stamp.Seconds, c.Seconds) << c.Line;
            EXPECT_EQ(record.Stamp.Nanoseconds, c.Nanoseconds) << c.Line;
        }
    }
}

TEST(JsonList, MalformedRecordsAndWhy) {
    // A complete member with its comma, so writing it twice gives a repeated name and no other
    // fault.
    const std::string N = "\"name\":\"a\",";
    // The faults draw fine lines. A number in quotes has the wrong type, while 1.5 and 4e3 are
    // numbers and so are out of range. 18446744073709551616 is 2 to the 64th and would wrap to 0
    // in 64 bits. Yf9= differs from Yf8= only in the two bits left over after the second byte,
    // which must be zero. YQBi decodes to 61 00 62, a name with NUL inside. The digest ending in g
    // keeps 40 characters, so that its length is right and only the digit is wrong.
    const struct {
        std::string Line;
        TRecordFault Fault;
    } cases[] = {
        {"{" + N + "\"dig", RECORD_NOT_JSON},  // cut short, as a killed writer leaves it
        {"{" + N + DIGEST, RECORD_NOT_JSON},
        {"{" + N + DIGEST + "}{}", RECORD_NOT_JSON},
        {"{" + N + DIGEST + "} x", RECORD_NOT_JSON},
        {"{" + N + DIGEST + ",}", RECORD_NOT_JSON},
        {"# {" + N + DIGEST + "}", RECORD_NOT_JSON},
        {D + "  a", RECORD_NOT_JSON},
        {"{\"name\":\"a\xff\"," + DIGEST + "}", RECORD_NOT_UTF8},
        {"{\"name\":\"\xed\xa0\x80\"," + DIGEST + "}", RECORD_NOT_UTF8},  // a surrogate's bytes
        {"[{" + N + DIGEST + "}]", RECORD_NOT_OBJECT},
        {"\"" + D + "\"", RECORD_NOT_OBJECT},
        {"42", RECORD_NOT_OBJECT},
        {"{" + N + N + DIGEST + "}", RECORD_REPEATED_MEMBER},
        {"{" + N + DIGEST + "," + DIGEST + "}", RECORD_REPEATED_MEMBER},
        {"{" + N + DIGEST + ",\"size\":1,\"size\":1}", RECORD_REPEATED_MEMBER},
        {"{\"name\":7," + DIGEST + "}", RECORD_WRONG_TYPE},
        {"{\"name\":[\"a\"]," + DIGEST + "}", RECORD_WRONG_TYPE},
        {"{" + N + "\"digest\":null}", RECORD_WRONG_TYPE},
        {"{" + N + DIGEST + ",\"size\":\"4096\"}", RECORD_WRONG_TYPE},
        {"{" + N + DIGEST + ",\"mtime\":{\"s\":1}}", RECORD_WRONG_TYPE},
        {"{" + N + DIGEST + ",\"status\":true}", RECORD_WRONG_TYPE},
        {"{" + DIGEST + "}", RECORD_NO_NAME},
        {"{\"name\":\"\"," + DIGEST + "}", RECORD_NO_NAME},
        {"{\"name_base64\":\"\"," + DIGEST + "}", RECORD_NO_NAME},
        {"{\"name\":\"a\",\"name_base64\":\"Yf8\"," + DIGEST + "}", RECORD_BAD_BASE64},
        {"{\"name\":\"a\",\"name_base64\":\"Yf9=\"," + DIGEST + "}", RECORD_BAD_BASE64},  // not canonical
        {"{\"name\":\"a\\u0000b\"," + DIGEST + "}", RECORD_NAME_NUL},
        {"{\"name_base64\":\"YQBi\"," + DIGEST + "}", RECORD_NAME_NUL},
        {"{\"name\":\"a\"}", RECORD_NO_DIGEST},
        {"{\"name\":\"a\",\"status\":\"OK\",\"size\":1}", RECORD_NO_DIGEST},
        {"{" + N + "\"digest\":\"" + D.substr(1) + "\"}", RECORD_DIGEST_LENGTH},
        {"{" + N + "\"digest\":\"" + D + "0\"}", RECORD_DIGEST_LENGTH},
        {"{" + N + "\"digest\":\"\"}", RECORD_DIGEST_LENGTH},
        {"{" + N + "\"digest\":\"" + D.substr(1) + "g\"}", RECORD_DIGEST_NOT_HEX},
        {"{" + N + DIGEST + ",\"size\":-1}", RECORD_SIZE_RANGE},
        {"{" + N + DIGEST + ",\"size\":9223372036854775808}", RECORD_SIZE_RANGE},
        {"{" + N + DIGEST + ",\"size\":18446744073709551616}", RECORD_SIZE_RANGE},
        {"{" + N + DIGEST + ",\"size\":1.5}", RECORD_SIZE_RANGE},
        {"{" + N + DIGEST + ",\"size\":4e3}", RECORD_SIZE_RANGE},
        {"{" + N + DIGEST + ",\"mtime\":9223372036854775808}", RECORD_TIME_RANGE},
        {"{" + N + DIGEST + ",\"mtime\":-9223372036854775809}", RECORD_TIME_RANGE},
        {"{" + N + DIGEST + ",\"mtime\":1.5}", RECORD_TIME_RANGE},
        {"{" + N + DIGEST + ",\"mtime\":1,\"mtime_nsec\":1000000000}", RECORD_TIME_RANGE},
        {"{" + N + DIGEST + ",\"mtime\":1,\"mtime_nsec\":-1}", RECORD_TIME_RANGE},
        {"{" + N + DIGEST + ",\"mtime_nsec\":5}", RECORD_TIME_PART},
    };
    for (const auto& c : cases) {
        TJsonListEntry record;
        // Starts as RECORD_FINE, the opposite of the test above, so a parser that refused a line
        // without giving the reason would fail.
        TRecordFault fault = RECORD_FINE;
        EXPECT_EQ(ParseJsonListRecord(c.Line, D.size(), record, fault), LINE_MALFORMED) << c.Line;
        EXPECT_EQ(fault, c.Fault) << c.Line << ": " << RecordFaultText(fault);
    }
}

// A control byte is no JSON text inside a string, raw, wherever it falls in
// the line's blocks of 16 bytes; between values only blank space is let
// through, and after the object a NUL byte also (the text ends there). A
// fault found before it in the line is the one given.
TEST(JsonList, RawControlBytes) {
    // Forty bytes reach over more than two blocks of 16. Together with the 16 shifts of the line's
    // start, the control byte meets each position within a block.
    const std::string name(40, 'n');
    for (int c = 0; c < 0x20; ++c) {
        // The fourth blank, the space, is 0x20 and lies beyond this loop.
        const bool blank = c == '\t' || c == '\n' || c == '\r';
        for (size_t shift = 0; shift < 16; ++shift) {
            const std::string lead(shift, ' ');
            for (size_t at = 0; at < name.size(); at += 3) {
                std::string raw = name;
                raw[at] = char(c);
                // The byte falls, in turn, inside a plain name, inside one that begins with an
                // escape, inside an unknown member's key, in a string after an earlier fault,
                // between two members, and behind the object. In the fourth row the name 7 has the
                // wrong type and comes first, so that is the fault given. In the last row NUL ends
                // the text, so the extra bytes added behind it for c == 0 must not be looked at.
                const struct {
                    std::string Line;
                    TLineKind Kind;
                    TRecordFault Fault;
                } cases[] = {
                    {lead + "{\"name\":\"" + raw + "\"," + DIGEST + "}", LINE_MALFORMED, RECORD_NOT_JSON},
                    {lead + "{\"name\":\"\\t" + raw + "\"," + DIGEST + "}", LINE_MALFORMED, RECORD_NOT_JSON},
                    {lead + "{\"" + raw + "\":1,\"name\":\"a\"," + DIGEST + "}", LINE_MALFORMED, RECORD_NOT_JSON},
                    {lead + "{\"name\":7,\"x\":\"" + raw + "\"," + DIGEST + "}", LINE_MALFORMED, RECORD_WRONG_TYPE},
                    {lead + "{\"name\":\"a\"," + std::string(1, char(c)) + DIGEST + "}",
                     blank ? LINE_DIGEST : LINE_MALFORMED, blank ? RECORD_FINE : RECORD_NOT_JSON},
                    {lead + "{\"name\":\"a\"," + DIGEST + "}" + std::string(1, char(c)) + (c == 0 ? raw : ""),
                     blank || c == 0 ? LINE_DIGEST : LINE_MALFORMED, blank || c == 0 ? RECORD_FINE : RECORD_NOT_JSON},
                };
                for (const auto& k : cases) {
                    TJsonListEntry record;
                    TRecordFault fault = RECORD_FINE;
                    ASSERT_EQ(ParseJsonListRecord(k.Line, D.size(), record, fault), k.Kind) << c << ": " << k.Line;
                    ASSERT_EQ(fault, k.Fault) << c << ": " << k.Line;
                }
            }
        }
    }
}

// Each digit and letter of either case is hexadecimal, anywhere in the
// digest; the bytes just beside them (and a letter's byte from 0x80 up, made
// by an escape) are not.
TEST(JsonList, DigestsHexadecimal) {
    const std::string all = "0123456789abcdefABCDEF";
    for (size_t at = 0; at < D.size(); ++at) {
        for (const char c : all) {
            // One digit is replaced and the length stays 40, so nothing but the character itself
            // can decide the result.
            std::string digest = D;
            digest[at] = c;
            TJsonListEntry record;
            TRecordFault fault = RECORD_FINE;
            EXPECT_EQ(ParseJsonListRecord("{\"name\":\"a\",\"digest\":\"" + digest + "\"}", D.size(), record, fault),
                      LINE_DIGEST) << digest;
        }
        // / and : lie beside 0 and 9, @ and G beside A and F, ` and g beside a and f. The escapes
        // give bytes that differ from a valid digit in one high bit: 0x10 from 0 (0x30), 0x01 from
        // A (0x41), and C2 B0 from B and 0 (0x42, 0x30). A check that masked such a bit away would
        // accept them.
        for (const std::string c : {"/", ":", "@", "G", "`", "g", " ", "\\u0010", "\\u0001", "\\u00b0"}) {
            std::string digest = D;
            // The length counts decoded bytes, not characters in the line: this escape is six
            // characters long but decodes to two bytes, so it has to replace two digits.
            const size_t bytes = c == "\\u00b0" ? 2 : 1;  // its UTF-8 bytes
            // At the last digit a two-byte piece starts one earlier, at 38 instead of 39.
            // Otherwise it would replace a single digit, the digest would have 41 bytes, and the
            // fault would be its length.
            digest.replace(std::min(at, D.size() - bytes), bytes, c);
            TJsonListEntry record;
            TRecordFault fault = RECORD_FINE;
            EXPECT_EQ(ParseJsonListRecord("{\"name\":\"a\",\"digest\":\"" + digest + "\"}", D.size(), record, fault),
                      LINE_MALFORMED) << digest;
            EXPECT_EQ(fault, RECORD_DIGEST_NOT_HEX) << digest;
        }
    }
}

TEST(JsonList, StampWrittenAsTwoIntegers) {
    // The nanoseconds count forward from the second, also before 1970: -2 and 123456700 mean
    // 1.8765433 seconds before the start of 1970. That is why the second integer is never
    // negative.
    const TRecordStamp stamp{4096, -2, 123456700};
    // The stamp goes in by address, and its three members are written together. A null pointer, as
    // in the unstamped rounds of WrittenRecordsReadBack, leaves all three out.
    EXPECT_EQ(FormatJsonRecord({"a", "OK", D, {}, nullptr, {}, &stamp}),
              "{\"name\":\"a\",\"status\":\"OK\",\"digest\":\"" + D +
                  "\",\"size\":4096,\"mtime\":-2,\"mtime_nsec\":123456700}\n");
}

// Every name but those no list holds (empty, or holding NUL), with stamps
// from both ends of their ranges and Windows' 100 ns ticks, comes back as
// it was written.
TEST(JsonList, WrittenRecordsReadBack) {
    // The 64-bit generator is needed below, where one draw has to fill a whole size or a whole
    // signed time.
    std::mt19937_64 random(28);
    static const unsigned char PICKS[] = {0x0a, 0x0d, 0x5c, 0x22, '/', 'a', 0x7f, 0x80, 0xbf,
                                          0xc3, 0xa9, 0xe2, 0x82, 0xac, 0xed, 0xf0, 0xf4, 0xff};
    static const TRecordStamp EDGES[] = {
        {0, 0, 0},
        {uint64_t(INT64_MAX), INT64_MAX, 999999999},
        {1, INT64_MIN, 0},
        {4096, -1, 999999900},            // 100 ns before 1970
        {4096, 1767312009, 123456700},    // a Windows time: whole 100 ns ticks
        {65536, -11644473600, 0},         // 1601-01-01, where Windows' ticks start
    };
    for (int round = 0; round < 20000; ++round) {
        // One to twelve bytes: an empty name is refused on reading, so it cannot make the round
        // trip.
        std::string name(size_t(1 + random() % 12), 'x');
        for (char& c : name) {
            // PICKS holds no zero and the other branch gives 1 to 255, so no name contains NUL.
            c = char(random() % 2 ? PICKS[random() % sizeof PICKS] : 1 + random() % 255);
        }
        TRecordStamp stamp = EDGES[round % std::size(EDGES)];
        // Each seventh round takes a random stamp in place of the edge case. The shift by one bit
        // keeps the size within the signed maximum, above which the parser refuses it; the seconds
        // may be any signed value, and the nanoseconds stay below one thousand million.
        if (round % 7 == 0) {
            stamp.Size = random() >> 1;
            stamp.Seconds = int64_t(random());
            stamp.Nanoseconds = uint32_t(random() % 1000000000);
        }
        // Each fifth round has no stamp, and then both flags must come back false.
        const bool stamped = round % 5 != 0;
        const std::string digest = round % 2 ? D : LowerDigest("F258C1E88414AB2A527AB541FFC5B8BF935F7B95");
        std::string line = FormatJsonRecord({name, "OK", digest, {}, nullptr, {}, stamped ? &stamp : nullptr});
        // The writer ends a record with a newline, while the parser is given the line without it.
        // No other newline may be left: one in the name has to be escaped, or the record would
        // fall apart into two lines of the list.
        ASSERT_EQ(line.back(), '\n');
        line.pop_back();
        ASSERT_EQ(line.find('\n'), std::string::npos) << line;
        ASSERT_TRUE(IsJsonListLine(line)) << line;
        TJsonListEntry record;
        TRecordFault fault;
        ASSERT_EQ(ParseJsonListRecord(line, D.size(), record, fault), LINE_DIGEST)
            << line << ": " << RecordFaultText(fault);
        ASSERT_EQ(record.Name, name) << line;
        // Compared as plain strings, so the digest must come back letter for letter, in the case
        // in which it was written.
        ASSERT_EQ(record.Digest, digest) << line;
        ASSERT_EQ(record.HasSize, stamped) << line;
        ASSERT_EQ(record.HasTime, stamped) << line;
        if (!stamped) continue;
        ASSERT_EQ(record.Stamp.Size, stamp.Size) << line;
        ASSERT_EQ(record.Stamp.Seconds, stamp.Seconds) << line;
        ASSERT_EQ(record.Stamp.Nanoseconds, stamp.Nanoseconds) << line;
    }
}

TEST(JsonList, FirstLineTellsTheForm) {
    // Blanks before the brace are let through, and the brace alone decides: a line cut short after
    // it still counts as JSON, so that it is reported as a malformed record rather than read as
    // text.
    for (const char* json : {"{", "{\"name\":\"a\"}", " \t{\"name\":", "{}"}) EXPECT_TRUE(IsJsonListLine(json)) << json;
    EXPECT_FALSE(IsJsonListLine(""));
    EXPECT_FALSE(IsJsonListLine("# {\"name\":\"a\"}"));
    // A valid JSON text, but an array opens no record.
    EXPECT_FALSE(IsJsonListLine("[{\"name\":\"a\"}]"));
    // No line of a text list, in any form and of any name, opens an object.
    for (const std::string name : {"{", "{\"name\":\"a\"}", "a\nb", " {"}) {
        // The styles are plain, binary, tagged, one space, and tagged with the Zero form. The
        // names themselves look like JSON, so a form that put the name at the start of the line
        // would be mistaken for a record.
        for (const int style : {0, 1, 2, 3, 4}) {
            TListForm form;
            form.Binary = style == 1;
            form.Tagged = style == 2 || style == 4;
            form.OneSpace = style == 3;
            form.Zero = style == 4;
            const std::string line = FormatListLine(form, D, name);
            EXPECT_FALSE(IsJsonListLine(line)) << line;
        }
    }
}

}  // namespace
