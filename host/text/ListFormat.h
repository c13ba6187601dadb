// The text of digest lists: writing a digest line, reading one back, and
// telling a list's encoding from its first bytes. Pure functions, callable
// without a process.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

enum TLineKind { LINE_DIGEST, LINE_SKIP, LINE_MALFORMED };

// How a list's untagged lines separate digest and name; its first such
// line decides, as in coreutils: "digest  name" and "digest *name" (a mode
// mark after the blank), or "digest name".
enum TLineForm { FORM_UNDECIDED, FORM_MARKED, FORM_ONE_SPACE };

// One line of a list, without its line end: an untagged line in `form` (which
// the first one decides) or "TIGER160 (name) = digest"; a blank or a tab
// after the digest; a leading backslash marks an escaped name. Blank lines
// and # comments are LINE_SKIP; a line holding a NUL is LINE_MALFORMED.
TLineKind ParseCheckLine(const std::string& line, size_t digestLength, TLineForm& form,
                         std::string& name, std::string& digest);

// Digests compared as hex text, either case.
bool SameDigest(std::string_view a, std::string_view b);
// The digest in lowercase, as a key.
std::string LowerDigest(std::string_view digest);

// How a list writes its lines (for an existing list, from its first entry).
struct TListForm {
    bool Known = false;     // taken from a list's entry
    bool Tagged = false;    // TIGER160 (name) = digest
    bool Binary = false;    // digest *name
    bool OneSpace = false;  // digest name
    bool Zero = false;      // each line ended by NUL, names not escaped
};

// A digest line without its terminator: "digest  name", "digest *name",
// "digest name" or "TIGER160 (name) = digest", escaped unless -z.
std::string FormatListLine(const TListForm& form, const std::string& digest, const std::string& name);

// One entry of a list as it was read, without the byte that ended it
// (ListEntryEnd): of a newline-ended list a final carriage return (CRLF) goes
// first; of a NUL-ended list only a newline right after the NUL before it
// (entries written one a line), since its names are as they are, carriage
// returns included. Then as ParseCheckLine.
TLineKind ParseListEntry(std::string& entry, char entryEnd, size_t digestLength, TLineForm& form,
                         std::string& name, std::string& digest);

enum TListEncoding { LIST_UTF8, LIST_UTF8_BOM, LIST_UTF16 };

// Bytes looked at to tell UTF-16 text without a byte-order mark.
constexpr size_t UTF16_SAMPLE = 64;

// A list's encoding from its first `size` bytes (UTF16_SAMPLE bytes, all of a
// shorter list, or fewer once ListEncodingKnown): UTF-8 with a byte-order mark
// (3 bytes to skip), UTF-16 with or without one (refused rather than read as
// garbage that matches nothing), or anything else, read as it is.
TListEncoding DetectListEncoding(const char* head, size_t size);

// True once more bytes after `head` cannot change what DetectListEncoding
// says of it: UTF16_SAMPLE bytes, a UTF-16 byte-order mark, or enough bytes
// that are not UTF-16 text. A reader stops there, so that a pipe's first
// line is not held back and a list decides alike however it arrives.
bool ListEncodingKnown(const char* head, size_t size);

// The byte that ends a list's entries, from its first bytes (after a
// byte-order mark): NUL when a NUL ends a first entry that is not empty, as
// in a list written with -z, else newline. A -z list whose first name holds a
// newline reads as lines, as sha1sum reads it. For a list that arrives as a
// stream (a pipe), whose first entry must not wait for more.
char ListEntryEnd(const char* head, size_t size);

enum TEntryEnds { ENDS_NEWLINE, ENDS_NUL, ENDS_IN_DOUBT };

// How a list's entries end, from its first `size` bytes (after a byte-order
// mark; `whole`: they are all of it, else the last unended piece is not
// looked at). Without a NUL byte, newline. Else each reading scores its
// pieces: an entry +1; a piece that is no entry -1, and so is, read as lines,
// a line holding a NUL, and, read as NUL-ended, an empty entry or one whose
// name holds a newline and then a line that reads as an entry of its own
// (lines run together). The higher score decides; a tie is in doubt, unless
// neither reading finds an entry (newline). A -z list the tool writes always
// reads as NUL-ended unless a name holds a newline and then such a line, and
// a newline list keeps its form whatever few NUL bytes damage it.
TEntryEnds DecideEntryEnds(const char* head, size_t size, bool whole, size_t digestLength);

// Whether a NUL-ended entry (as ParseListEntry leaves it) holds, after a
// newline in its name, a line that reads as an entry of its own: lines of a
// list of lines run together, or a name made to look so.
bool HoldsEntryLine(const std::string& entry, size_t digestLength);

// A line shaped as another algorithm's digest line: "HEX  name" with 32 or
// more hex digits, not `digestLength`, or "ALGORITHM (name) = HEX" of another
// algorithm or another length. Fills `length` (the hex digits) and
// `algorithm` (the tag, empty for an untagged line).
bool IsForeignDigestLine(const std::string& line, size_t digestLength, size_t& length, std::string& algorithm);
