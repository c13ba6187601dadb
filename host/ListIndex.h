// A digest list held for lookups by name (--update, --audit): names and
// digests back to back in one text, a fixed record an entry and an
// open-addressing table, 32 to 48 bytes an entry beyond its text.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ListFormat.h"
#include "ListReader.h"

struct TListIndex {
    struct TEntry {
        uint64_t At = 0;  // the name in Text, the digest right after it
        uint32_t NameLength = 0;
        uint16_t DigestLength = 0;
        bool Met = false;     // the run met the file
        bool Marked = false;  // a mark of the caller's (--audit: taken as moved)
    };
    std::string Text;
    std::vector<TEntry> Entries;  // in the list's order, each name once
    std::vector<uint64_t> Slots;  // name hash and entry + 1, 0 for none; a power of two long
};

constexpr size_t NOT_LISTED = size_t(-1);

std::string_view EntryName(const TListIndex& index, size_t entry);
std::string_view EntryDigest(const TListIndex& index, size_t entry);

// The entry of `name`, or NOT_LISTED. `next`, kept by the caller between
// calls, is looked at first and set past the entry found: a run that meets
// the files in the list's order (a list made by the same walk) finds each
// one without a lookup.
size_t FindEntry(const TListIndex& index, std::string_view name, size_t& next);

// Adds an entry; false (and nothing added) when the name is listed already.
bool AddEntry(TListIndex& index, std::string_view name, std::string_view digest);

// Whether the file `path` is the list `list` (a walk may meet it under
// another name): only a file of the same base name is looked at.
bool IsTheList(const std::string& path, const std::string& list);

// What reading a list found besides its entries.
struct TListRead {
    TListForm Form;
    size_t Malformed = 0;   // lines that are no digest line (each reported)
    size_t Duplicates = 0;  // names listed again (the first entry counts)
    bool Exists = true;     // false: there is no such file (not an error here)
    bool Utf16 = false;     // UTF-16 text (with a byte-order mark), read decoded
};

// Reads the list at `path` into `index`: lines as check mode reads them, or
// ended by NUL when the list holds a NUL byte (as -z writes it). Improperly
// formatted lines are counted, and reported with their line number when
// `warn`. False after reporting a list that cannot be read.
bool ReadListIndex(const std::string& path, size_t digestLength, TListIndex& index, TListRead& read,
                   bool warn);
