// The text of lists and names, called directly: list entries as check mode
// reads them, a list's encoding and entry end, and written lines read back.
// Inputs the fuzz targets (fuzz/) found join the tables here.
#include <gtest/gtest.h>

#include <string>

#include "ListFormat.h"
#include "NameText.h"

namespace {

using namespace std::string_literals;

const std::string D = "f258c1e88414ab2a527ab541ffc5b8bf935f7b95";

struct TEntryCase {
    std::string Entry;
    char End;         // how the list's entries end
    TLineForm Form;   // decided by the lines before
    TLineKind Kind;
    std::string Name;  // for LINE_DIGEST
};

const TEntryCase ENTRIES[] = {
    {D + "  abc", '\n', FORM_UNDECIDED, LINE_DIGEST, "abc"},
    {D + " *abc\r", '\n', FORM_UNDECIDED, LINE_DIGEST, "abc"},
    {"  TIGER160 (a) = b) = " + D, '\n', FORM_UNDECIDED, LINE_DIGEST, "a) = b"},
    {"TIGER160(x)= " + D, '\n', FORM_UNDECIDED, LINE_DIGEST, "x"},
    {"\\" + D + "  new\\nline\\\\", '\n', FORM_UNDECIDED, LINE_DIGEST, "new\nline\\"},
    {D + "  a\\nb", '\n', FORM_UNDECIDED, LINE_DIGEST, "a\\nb"},  // no escape mark: as it is
    {D + "  a\rb", '\n', FORM_UNDECIDED, LINE_DIGEST, "a\rb"},
    {D + "  a\r\r", '\n', FORM_UNDECIDED, LINE_DIGEST, "a\r"},  // only the line end's CR goes
    {D + " *x", '\n', FORM_ONE_SPACE, LINE_DIGEST, "*x"},
    {D + " x", '\n', FORM_MARKED, LINE_MALFORMED, ""},
    {D, '\n', FORM_UNDECIDED, LINE_MALFORMED, ""},  // 40 hex digits and nothing else
    {D + " ", '\n', FORM_UNDECIDED, LINE_MALFORMED, ""},
    {"\\" + D + "  a\\qb", '\n', FORM_UNDECIDED, LINE_MALFORMED, ""},
    {"\\" + D + "  a\\", '\n', FORM_UNDECIDED, LINE_MALFORMED, ""},
    {"TIGER160 () = " + D, '\n', FORM_UNDECIDED, LINE_MALFORMED, ""},
    {D + "  ab\0c"s, '\n', FORM_UNDECIDED, LINE_MALFORMED, ""},
    {" \t# " + D + "  abc", '\n', FORM_UNDECIDED, LINE_SKIP, ""},
    // Entries of a list written with -z: names as they are.
    {D + "  new\nline", '\0', FORM_UNDECIDED, LINE_DIGEST, "new\nline"},
    {"\n" + D + "  cr\r", '\0', FORM_UNDECIDED, LINE_DIGEST, "cr\r"},
    {"TIGER160 (back\\slash) = " + D, '\0', FORM_UNDECIDED, LINE_DIGEST, "back\\slash"},
    {"\n", '\0', FORM_UNDECIDED, LINE_SKIP, ""},
};

TEST(ListFormat, EntriesAsCheckModeReadsThem) {
    for (const TEntryCase& c : ENTRIES) {
        std::string entry = c.Entry, name, digest;
        TLineForm form = c.Form;
        const TLineKind kind = ParseListEntry(entry, c.End, D.size(), form, name, digest);
        EXPECT_EQ(kind, c.Kind) << c.Entry;
        if (kind == LINE_DIGEST && c.Kind == LINE_DIGEST) {
            EXPECT_EQ(name, c.Name) << c.Entry;
            EXPECT_EQ(digest, D) << c.Entry;
        }
    }
}

TEST(ListFormat, EncodingAndEntryEnd) {
    const struct {
        std::string Head;
        TListEncoding Encoding;
        char End;
    } cases[] = {
        {D + "  abc\n", LIST_UTF8, '\n'},
        {"\xef\xbb\xbf" + D + "  abc\n", LIST_UTF8_BOM, '\n'},
        {"\xff\xfe" "a\0b\0"s, LIST_UTF16, '\0'},  // refused before the entry end matters
        {"a\0b\0c\0d\0e\0"s, LIST_UTF16, '\0'},
        {D + "  abc\0" + D + "  x\0"s, LIST_UTF8, '\0'},
        {D + "  new\nline\0"s, LIST_UTF8, '\n'},  // the newline comes first: lines
        {"\0\0\0\n"s, LIST_UTF8, '\n'},          // an empty first entry: lines
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DetectListEncoding(c.Head.data(), c.Head.size()), c.Encoding) << c.Head;
        EXPECT_EQ(ListEntryEnd(c.Head.data(), c.Head.size()), c.End) << c.Head;
    }
}

// A regular file's entry end, from the bytes: which terminator ends
// well-formed entries. Lists of lines damaged by a NUL byte keep their form;
// -z lists keep theirs whatever newlines their names hold.
TEST(ListFormat, EntryEndsOfAWholeList) {
    const std::string L = D + "  abc\n";
    std::string many;
    for (int i = 0; i < 50; ++i) many += L;
    const struct {
        std::string List;
        bool Whole;
        TEntryEnds Ends;
    } cases[] = {
        {L + L, true, ENDS_NEWLINE},
        {D + "  a\nb\0"s, true, ENDS_NUL},                       // one entry, a newline in its name
        {D + "  a\nb\0"s + D + "  c\0"s, true, ENDS_NUL},
        {D + "  a\0\n"s + D + "  b\0\n"s, true, ENDS_NUL},           // one entry a line
        {"TIGER160 (a\r\nb) = " + D + "\0"s, true, ENDS_NUL},
        {D + "  abc\n\0\0\0\n"s, true, ENDS_NEWLINE},             // a line of NUL bytes
        {many.substr(0, 600) + "\0"s + many.substr(601), true, ENDS_NEWLINE},  // a NUL for a newline
        {many.substr(0, 610) + "\0"s + many.substr(610), true, ENDS_NEWLINE},  // a NUL inside a line
        {D + "  a\0"s + D + "  b\n" + D + "  c\n", true, ENDS_IN_DOUBT},  // 2 lines, or 2 entries?
        {"\0\0\0\0\n"s, true, ENDS_NEWLINE},                      // no entry either way
        {"junk\0junk\n"s, true, ENDS_NEWLINE},
        {D + "  ab\0c\n"s, true, ENDS_NUL},                      // -c reads "ab" (as before)
        // A piece cut off by the sample's end is not looked at.
        {D + "  a\nb\0"s + D + "  c\0"s + D.substr(0, 10), false, ENDS_NUL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecideEntryEnds(c.List.data(), c.List.size(), c.Whole, D.size()), c.Ends) << c.List;
}

// Lines of other digest tools, refused by -u and --audit; Tiger/160 lines,
// malformed or not, are not theirs.
TEST(ListFormat, ForeignDigestLines) {
    const std::string sha256(64, 'a'), md5(32, 'b');
    const struct {
        std::string Line;
        size_t Length;          // 0: not foreign
        std::string Algorithm;
    } cases[] = {
        {sha256 + "  file", 64, ""},
        {"\\" + md5 + " *new\\nline", 32, ""},
        {"SHA256 (file) = " + sha256, 64, "SHA256"},
        {"SHA1 (a) = " + D, 40, "SHA1"},
        {"BLAKE2b-256 (x)= " + sha256, 64, "BLAKE2b-256"},
        {"TIGER160 (x) = " + md5, 32, "TIGER160"},
        {D + "  abc", 0, ""},
        {"TIGER160 (x) = " + D, 0, ""},
        {D + "0  abc", 41, ""},
        {"deadbeef  notes", 0, ""},  // too short for a digest
        {"not a digest", 0, ""},
        {"SHA256 (file) = ", 0, ""},
    };
    for (const auto& c : cases) {
        size_t length = 0;
        std::string algorithm;
        EXPECT_EQ(IsForeignDigestLine(c.Line, D.size(), length, algorithm), c.Length > 0) << c.Line;
        if (c.Length > 0) {
            EXPECT_EQ(length, c.Length) << c.Line;
            EXPECT_EQ(algorithm, c.Algorithm) << c.Line;
        }
    }
}

// A reader stops looking at a list's first bytes once they decide. The first
// piece of a UTF-16 list through a pipe, ending at a newline, does not (the
// list_reader fuzz target found such a list read as UTF-8 in pieces).
TEST(ListFormat, EncodingKnownOnlyWhenMoreBytesCannotChangeIt) {
    const std::string utf16Piece = "!\0\x01\0\x10\0\n"s;
    EXPECT_FALSE(ListEncodingKnown(utf16Piece.data(), utf16Piece.size()));
    EXPECT_FALSE(ListEncodingKnown("#\n", 2));
    EXPECT_TRUE(ListEncodingKnown("\xff\xfe", 2));
    const std::string line = D + "  abc\n";
    EXPECT_TRUE(ListEncodingKnown(line.data(), line.size()));
}

TEST(ListFormat, WrittenLinesReadBack) {
    const std::string names[] = {"abc", "new\nline", "back\\slash", "cr\r", "\r", "\\", "a) = b", " lead",
                                 "*star", "TIGER160 (x) = y", "#hash", "\xff\xfe", " ", "*"};
    for (const std::string& name : names) {
        for (const int style : {0, 1, 2, 3, 4}) {
            TListForm written;
            written.Binary = style == 1;
            written.Tagged = style == 2 || style == 4;
            written.Zero = style >= 3;
            std::string line = FormatListLine(written, D, name), readName, readDigest;
            TLineForm form = FORM_UNDECIDED;
            EXPECT_EQ(ParseListEntry(line, written.Zero ? '\0' : '\n', D.size(), form, readName, readDigest),
                      LINE_DIGEST)
                << line;
            EXPECT_EQ(readName, name) << line;
        }
    }
}

}  // namespace
