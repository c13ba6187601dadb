// Lists read as a stream through a fixed buffer: digest lists (lines ended by
// newline) and names ended by NUL (--files0-from). Memory does not grow with
// the number or the length of the lines.
#pragma once
#include <cstddef>
#include <memory>
#include <string>

#include "Platform.h"

// The longest line a valid digest-list entry can be: the escape mark, a name
// of LONGEST_NAME bytes each escaped to two, the tag framing, the digest and
// a carriage return. Leading blanks count towards it.
constexpr size_t LongestListLine(size_t digestLength) {
    return 1 + 2 * LONGEST_NAME + sizeof "TIGER160 () = " - 1 + digestLength + 1;
}

struct TListReader {
    int Fd = -1;
    bool OwnsFd = false;
    std::unique_ptr<char[]> Buffer;
    size_t Begin = 0, End = 0;  // unread bytes
    bool AtEnd = false;
    int Error = 0;           // errno of a failed read
    bool Skipping = false;   // inside the rest of a line too long to keep
    bool Regular = false;    // a regular file (not a pipe, a device, a socket)
    bool Ended = false;      // the last line read ended with its delimiter
    char EntryEnd = '\n';    // or NUL in a list written with -z (DecideListForm tells)
    bool EndsInDoubt = false;  // DecideListForm could not tell which (EntryEnd: newline)
    // A UTF-16 list (one with a byte-order mark, as PowerShell 5.1's > writes
    // it) is read into Raw and reaches Buffer decoded to UTF-8, so that its
    // lines split and parse as those of any other list.
    enum TDecoding { DECODE_NONE, DECODE_UTF16LE, DECODE_UTF16BE } Decoding = DECODE_NONE;
    std::unique_ptr<char[]> Raw;
    size_t RawBegin = 0, RawEnd = 0;  // bytes read, not yet decoded
    bool RawAtEnd = false;
    int RawError = 0;  // a read error, reported once what came before is decoded

    TListReader();
    ~TListReader();
    TListReader(const TListReader&) = delete;
    TListReader& operator=(const TListReader&) = delete;
};

// Opens `path` ("-": standard input, not closed by the reader); false with
// errno set when it cannot be opened. `noWait`: opened so that it does not
// wait for a writer (a FIFO), for a caller that takes only regular files.
bool OpenListReader(TListReader& reader, const std::string& path, bool noWait = false);

enum TReadOutcome { READ_LINE, READ_TOO_LONG, READ_END, READ_ERROR };

// Reads once more after the unread bytes; false at the end or on an error.
bool Fill(TListReader& reader);

// The next line without its `delimiter`; the last line may lack one
// (reader.Ended tells). A line
// longer than `limit` is READ_TOO_LONG as soon as that is known, and its rest
// is skipped as it arrives, so an endless line runs in constant memory.
TReadOutcome ReadLine(TListReader& reader, size_t limit, std::string& line, char delimiter = '\n');

// Looks at a file's first bytes for its encoding: skips a UTF-8 byte-order
// mark, and from a UTF-16 byte-order mark on decodes the file to UTF-8
// (reader.Decoding); false for UTF-16 text without a byte-order mark (whose
// byte order is a guess: refused). Enough for a file of lines whose entries
// end with newline alone (--exclude-from). A read error is left in
// reader.Error for the first ReadLine.
bool DecideListEncoding(TListReader& reader);

// Decides a digest list's form: its encoding (DecideListEncoding, false
// when refused), then how its entries end, in reader.EntryEnd (and
// EndsInDoubt). Of a regular file the first buffer full decides
// (DecideEntryEnds), of a stream the end of its first entry (ListEntryEnd),
// so that its lines are read as they arrive.
bool DecideListForm(TListReader& reader, size_t digestLength);

// Decodes UTF-16 text (big-endian or little) from the `size` bytes at `in`
// into UTF-8 at `out`: as many whole characters as they hold and `room`
// bytes take (one takes at most 4). A surrogate without its pair becomes
// U+FFFD, and so, when `last` (nothing follows), does a unit or pair cut
// short. `used` gets the bytes of `in` taken; returns the bytes written.
size_t DecodeUtf16(const char* in, size_t size, bool bigEndian, bool last, char* out, size_t room, size_t& used);

// Looks at the first bytes of a file of names ended by NUL (--files0-from):
// skips a UTF-8 byte-order mark; true after a UTF-16 one. Only the marks
// tell: names of one character each look like UTF-16 text without one.
bool HasUtf16Mark(TListReader& reader);

// Why a file of patterns or names in UTF-16 is not read.
constexpr char UTF16_REFUSED[] = "the file is UTF-16 text, which is not read; convert it to UTF-8 first";
