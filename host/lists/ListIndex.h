// A digest list held for lookups by name (--update, --audit): names and
// digests back to back in one text, a fixed record an entry and an
// open-addressing table, 32 to 48 bytes an entry beyond its text, and 12
// more for the size and time of a stamped list's records.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ListFormat.h"
#include "ListReader.h"
#include "HashJob.h"
#include "Stamp.h"

struct TListIndex {
    struct TEntry {
        uint64_t At = 0;  // the name in Text, the digest right after it
        uint32_t NameLength = 0;
        uint16_t DigestLength = 0;
        bool Met = false;     // the run met the file
        bool Marked = false;  // a mark of the caller's (--audit: taken as moved)
    };
    struct TStamp {
        uint64_t Size = NO_SIZE;  // a stamped record's "size"
        int64_t Time = NO_TIME;   // and its time (CompactTime), NO_TIME without one
    };
    // A stamp's size as Sizes holds it: below SIZE_NONE the size itself.
    static constexpr uint32_t SIZE_NONE = UINT32_MAX;        // no size
    static constexpr uint32_t SIZE_ELSEWHERE = UINT32_MAX - 1;  // in BigSizes
    std::string Text;
    std::vector<TEntry> Entries;  // in the list's order, each name once
    // An entry's stamp, once a record has one, none for a list without: 12
    // bytes an entry, the few sizes of 4 GiB or more in a table of their own.
    std::vector<int64_t> Times;
    std::vector<uint32_t> Sizes;
    std::unordered_map<size_t, uint64_t> BigSizes;  // by entry
    std::vector<uint64_t> Slots;  // name hash and entry + 1, 0 for none; a power of two long
};

constexpr size_t NOT_LISTED = size_t(-1);

std::string_view EntryName(const TListIndex& index, size_t entry);
std::string_view EntryDigest(const TListIndex& index, size_t entry);
TListIndex::TStamp EntryStamp(const TListIndex& index, size_t entry);

// The entry of `name`, or NOT_LISTED; names are compared as the file system
// compares them (SameName: on Windows without regard to case, with \ as /).
// `next`, kept by the caller between
// calls, is looked at first and set past the entry found: a run that meets
// the files in the list's order (a list made by the same walk) finds each
// one without a lookup.
size_t FindEntry(const TListIndex& index, std::string_view name, size_t& next);

// Adds an entry, true; false when the name is listed already: `entry` is
// then that entry, and `digest`, `size` and `time` replace its own (the
// later entry counts, as an appending -u or >> leaves a list).
bool AddEntry(TListIndex& index, std::string_view name, std::string_view digest, size_t& entry,
              uint64_t size = NO_SIZE, int64_t time = NO_TIME);


// What a list is read for: a refused list is left unchanged (update) or
// not compared with (audit).
enum TListUse { LIST_FOR_UPDATE, LIST_FOR_AUDIT };

// Reports a list of -u or --audit that exists and is no regular file (a
// device, a FIFO), before it is opened: opening may wait or act on it, and
// reading it may never end. Returns 0, or 2 after reporting (as for "-").
int CheckListType(const std::string& path);

// What reading a list found besides its entries.
struct TListRead {
    TListForm Form;
    std::string LineEnd = "\n";  // what ends its last whole entry: "\n", "\r\n", "\0" or "\0\n"
    size_t Lines = 0;            // lines or NUL-ended entries, of any kind
    size_t Malformed = 0;        // lines that are no digest line (each reported)
    size_t Repeated = 0;         // names listed more than once (the last entry counts)
    bool Exists = true;          // false: there is no such file (not an error here)
    bool Utf16 = false;          // UTF-16 text (with a byte-order mark), read decoded
    bool Json = false;           // a JSON Lines list (its first line tells)
    bool Stamped = false;        // some record holds a size
    long long CutShortAt = -1;   // a JSON list's last line, a record cut short: where it starts
};

// Reads the list at `path` into `index`, as check mode reads a regular file
// (DecideEntryEnds: lines, or ended by NUL as -z writes them), when it is a
// digest list: a regular file, empty, or holding at least one properly
// formatted line and nothing that no such list holds (a NUL byte in a line,
// a line longer than any entry, a digest of another algorithm or length),
// whose entries' end is not in doubt; or a JSON Lines list (IsJsonListLine
// of its first line that is not blank), whose last line may be a record cut
// short (as a run stopped while writing it leaves it): left out, and where
// it starts noted. Improperly formatted lines are
// counted, and reported with their line number (and a record's fault) when
// `warn`, and so is once each name a text list lists more than once (a JSON
// list gets a later record of a file from every -u that hashes it again). Returns 0, or the exit status after
// reporting a list that is refused (2 for one that is no regular file, as
// for "-") or cannot be read.
int ReadListIndex(const std::string& path, TListUse use, size_t digestLength, TListIndex& index,
                  TListRead& read, bool warn);

// Leaves the list `path` (of --update or --audit) out of the run: `hasher`
// never hashes the file it is, whatever name, link or walk reaches it. Found
// by `path`, or with `fd` >= 0 from that descriptor (a list just made). False,
// after saying "input file is output file" as cat does, when standard output
// goes to the list itself; true when there is no such file yet.
bool LeaveOutTheList(const std::string& path, int fd, THasher& hasher);

// The names a run has taken from its walk, so that each is taken once
// however many operands, folders or --files0-from names reach it: a listed
// name by a bit of its entry, another by its name (the few a list lacks).
struct TTakenNames {
    bool MayRepeat = true;  // false: one operand, whose walk meets each name once
    std::vector<bool> Listed;
    std::unordered_set<std::string> Unlisted;
};

// Set up for a run over a list of `entries`; `mayRepeat`: a name can come
// more than once (NamesMayRepeat).
void StartTakenNames(TTakenNames& taken, bool mayRepeat, size_t entries);

// True the first time for `name`, whose entry is `entry` (or NOT_LISTED).
bool TakeOnce(TTakenNames& taken, size_t entry, const std::string& name);
