/*
 * Reads a checksum list, either lines or JSON records, into an index that maps each name to its
 * latest digest and stamp. ReadListIndex settles the list's form, parses it entry by entry and
 * passes each good one to AddEntry; FindEntry then looks names up through the same hash table.
 * Names and digests lie end to end in one text buffer, and entries, slots and stamps refer to them
 * by number, so entries are replaced but not removed. The last functions keep the list itself from
 * being hashed and let a run take each name once.
 */
#include "ListIndex.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_set>

#include "JsonList.h"
#include "NameKey.h"
#include "NameText.h"
#include "Output.h"
#include "Platform.h"

namespace {

// A hash of the name as the file system compares it (NameKey), eight bytes
// at a time (in the machine's byte order: it never leaves the process).
uint32_t HashName(std::string_view listed) {
    std::string buffer;
    // The key is hashed, not the name as listed: two names that SameName calls equal must get the
    // same hash, or SlotOf would stop at an empty slot and list the file twice.
    const std::string_view name = NameKey(listed, buffer, SYSTEM_NAME_RULES);
    // The length goes into the seed because the tail below is padded with zeros: "a" and "a"
    // followed by a NUL byte would otherwise hash alike.
    uint64_t h = 0x9e3779b97f4a7c15ull ^ name.size();
    size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, name.data() + i, 8);
        h = (h ^ word) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    uint64_t tail = 0;
    // At most seven bytes are left here; with none left the tail stays 0 and is still mixed in.
    std::memcpy(&tail, name.data() + i, name.size() - i);
    h = (h ^ tail) * 0xc4ceb9fe1a85ec53ull;
    return uint32_t(h >> 32);
}

// A slot holds the entry + 1 in its low half, 0 for none, and the name's
// hash in its high half: a probe compares names only when the hashes match,
// and growing needs no name again.
uint64_t Slot(uint32_t hash, size_t entry) { return uint64_t(hash) << 32 | uint64_t(entry + 1); }
// The cast drops the hash and leaves the entry + 1, so callers subtract 1 after ruling out an
// empty slot.
uint32_t SlotEntry(uint64_t slot) { return uint32_t(slot); }
uint32_t SlotHash(uint64_t slot) { return uint32_t(slot >> 32); }

// The slot holding `name`, or the empty one where it would go.
size_t SlotOf(const TListIndex& index, std::string_view name, uint32_t hash) {
    // The mask works only because the table's size is a power of two. The table must not be empty:
    // a size of 0 would make the mask all ones and the first probe out of range.
    const size_t mask = index.Slots.size() - 1;
    // Linear probing, wrapping at the end. It stops for an unlisted name only because AddEntry
    // keeps at least half of the slots empty.
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const uint64_t held = index.Slots[slot];
        if (held == 0) return slot;
        if (SlotHash(held) == hash && SameName(EntryName(index, SlotEntry(held) - 1), name, SYSTEM_NAME_RULES)) return slot;
    }
}

// Doubles the table, or makes the first one of 1024 slots. Slot numbers found before the call no
// longer hold.
void Grow(TListIndex& index) {
    std::vector<uint64_t> slots(index.Slots.empty() ? 1024 : index.Slots.size() * 2, 0);
    index.Slots.swap(slots);
    const size_t mask = index.Slots.size() - 1;
    for (const uint64_t held : slots) {
        if (held == 0) continue;
        // The stored hash gives the new place: hash 3077 sat at slot 5 of 1024 (3077 & 1023) and
        // goes to 1029 of 2048. The entries are known to differ, so the first empty slot will do.
        size_t slot = SlotHash(held) & mask;
        while (index.Slots[slot] != 0) slot = (slot + 1) & mask;
        index.Slots[slot] = held;
    }
}

// Sets an entry's stamp; entries before it without one get none.
void SetStamp(TListIndex& index, size_t entry, uint64_t size, int64_t time) {
    // Times and Sizes run in parallel and may be shorter than Entries. If entry 3 is the first
    // with a stamp, rows 0 to 2 are filled with "none" here and row 3 is appended below.
    if (index.Times.size() < entry) {
        index.Times.resize(entry, NO_TIME);
        index.Sizes.resize(entry, TListIndex::SIZE_NONE);
    }
    if (index.Times.size() == entry) {
        index.Times.push_back(NO_TIME);
        index.Sizes.push_back(TListIndex::SIZE_NONE);
    }
    index.Times[entry] = time;
    if (size == NO_SIZE) {
        index.Sizes[entry] = TListIndex::SIZE_NONE;
    } else if (size < TListIndex::SIZE_ELSEWHERE) {
        // Sizes that fit take four bytes an entry; the few larger ones go to BigSizes, keyed by
        // entry.
        index.Sizes[entry] = uint32_t(size);
    } else {
        index.Sizes[entry] = TListIndex::SIZE_ELSEWHERE;
        index.BigSizes[entry] = size;
        return;
    }
    // A former record of the same name may have left a large size behind.
    if (!index.BigSizes.empty()) index.BigSizes.erase(entry);
}

// Notes the form of the list's first entry line.
void NoteForm(const std::string& line, size_t digestLength, TLineForm form, TListForm& listForm) {
    // Skips leading blanks and the backslash that marks an escaped name. The line must have parsed
    // as an entry, so there is a character to find.
    const size_t start = line.find_first_not_of(" \t\\");
    listForm.Known = true;
    listForm.Tagged = line.compare(start, 8, "TIGER160") == 0;
    listForm.OneSpace = !listForm.Tagged && form == FORM_ONE_SPACE;
    // With 40 digits from position 0, the space is at 40 and the '*' of a binary entry at 41.
    // Tagged lists count as binary too.
    listForm.Binary = listForm.Tagged || (!listForm.OneSpace && line.size() > start + digestLength + 1 &&
                                          line[start + digestLength + 1] == '*');
}

const char* TypeText(std::filesystem::file_type type) {
    switch (type) {
        case std::filesystem::file_type::directory: return "a directory";
        case std::filesystem::file_type::character: return "a character device";
        case std::filesystem::file_type::block: return "a block device";
        case std::filesystem::file_type::fifo: return "a FIFO";
        case std::filesystem::file_type::socket: return "a socket";
        default: return "not one";
    }
}

void ReportMalformed(const std::string& shown, size_t number) {
    Report(nullptr, shown + ": " + std::to_string(number) + ": improperly formatted Tiger/160 checksum line");
}

}  // namespace

// The view points into index.Text, so it lasts only until AddEntry next changes that text.
std::string_view EntryName(const TListIndex& index, size_t entry) {
    const TListIndex::TEntry& e = index.Entries[entry];
    return std::string_view(index.Text).substr(size_t(e.At), e.NameLength);
}

TListIndex::TStamp EntryStamp(const TListIndex& index, size_t entry) {
    // Entries past the last stamped one have no row, and a list without stamps has no rows at all.
    if (entry >= index.Times.size()) return {};
    const uint32_t size = index.Sizes[entry];
    return {size == TListIndex::SIZE_NONE ? NO_SIZE
            : size == TListIndex::SIZE_ELSEWHERE ? index.BigSizes.at(entry) : size,
            index.Times[entry]};
}

std::string_view EntryDigest(const TListIndex& index, size_t entry) {
    const TListIndex::TEntry& e = index.Entries[entry];
    return std::string_view(index.Text).substr(size_t(e.At) + e.NameLength, e.DigestLength);
}

// Finds a name's entry, trying `next` first: names that come in the list's order are found without
// hashing. `next` is moved past the entry found and left alone when there is none.
size_t FindEntry(const TListIndex& index, std::string_view name, size_t& next) {
    if (next < index.Entries.size() && SameName(EntryName(index, next), name, SYSTEM_NAME_RULES)) return next++;
    if (index.Slots.empty()) return NOT_LISTED;
    const uint64_t held = index.Slots[SlotOf(index, name, HashName(name))];
    if (held == 0) return NOT_LISTED;
    // The slot holds the entry + 1, which is just the next guess: for entry 7 it holds 8, so
    // `next` becomes 8 and 7 is returned.
    next = SlotEntry(held);
    return next - 1;
}

// Adds a name, or gives a listed one the new digest and stamp, so that the last entry counts. True
// when the name is new; `entry` is set either way. The digest must not be a view into index.Text,
// since appending the name may move that buffer.
bool AddEntry(TListIndex& index, std::string_view name, std::string_view digest, size_t& entry, uint64_t size,
              int64_t time) {
    // Done before the slot is sought, as growing moves the slots. The 513th entry takes the table
    // from 1024 to 2048.
    if (index.Entries.size() * 2 >= index.Slots.size()) Grow(index);
    const uint32_t hash = HashName(name);
    const size_t slot = SlotOf(index, name, hash);
    if (index.Slots[slot] != 0) {
        entry = SlotEntry(index.Slots[slot]) - 1;
        TListIndex::TEntry& e = index.Entries[entry];
        // An entry that has a stamp row is set even when the new record has no stamp: the old
        // stamp beside the new digest would make a changed file look unchanged.
        if (size != NO_SIZE || time != NO_TIME || entry < index.Times.size()) SetStamp(index, entry, size, time);
        if (e.DigestLength == digest.size()) {
            index.Text.replace(size_t(e.At) + e.NameLength, digest.size(), digest);
        } else {  // written again, name and digest
            e.At = index.Text.size();
            e.DigestLength = uint16_t(digest.size());
            index.Text.append(name);
            index.Text.append(digest);
        }
        return false;
    }
    TListIndex::TEntry added;
    added.At = index.Text.size();
    added.NameLength = uint32_t(name.size());
    added.DigestLength = uint16_t(digest.size());
    index.Text.append(name);
    index.Text.append(digest);
    entry = index.Entries.size();
    index.Slots[slot] = Slot(hash, entry);
    index.Entries.push_back(added);
    // Once one entry has a stamp, each later one gets a row, if only an empty one.
    if (size != NO_SIZE || time != NO_TIME || !index.Times.empty()) SetStamp(index, entry, size, time);
    return true;
}

// Returns 0 when the list may be opened and 2, after a message, when it is something other than a
// regular file. A missing list passes, for the caller to decide about.
int CheckListType(const std::string& path) {
    if (PathIsMissing(path)) return 0;
    std::string error;
    const std::filesystem::file_type type = PathType(path, error);
    // A type of none passes as well, so that opening the file settles it and reports the error.
    if (type == std::filesystem::file_type::regular || type == std::filesystem::file_type::none) return 0;
    Report(nullptr, "the list of --update or --audit must be a regular file: " + QuoteName(path) + " is " +
                        TypeText(type));
    return 2;
}

// Returns 0 when the list was read or does not exist (read.Exists tells which), 1 when it cannot
// be read or is no list, 2 when it is not a regular file. After a failure the index may hold the
// entries read so far.
int ReadListIndex(const std::string& path, TListUse use, size_t digestLength, TListIndex& index,
                  TListRead& read, bool warn) {
    const std::string shown = QuoteName(path);
    const std::string refused = use == LIST_FOR_UPDATE ? "; nothing appended" : "; nothing audited";
    if (const int status = CheckListType(path)) return status;
    TListReader reader;
    if (!OpenListReader(reader, path, true)) {
        if (errno == ENOENT) {
            read.Exists = false;
            return 0;
        }
        Report(nullptr, shown + ": " + OpenErrorText(errno));
        return 1;
    }
    if (!reader.Regular) {  // replaced since it was looked at
        Report(nullptr, "the list of --update or --audit must be a regular file: " + shown + " is not one");
        return 2;
    }
    // Comes before the checks below, which rely on what the reader then knows of how entries end.
    if (!DecideListForm(reader, digestLength)) {
        Report(nullptr, shown + ": the list is UTF-16 text without a byte-order mark, which is not read; "
                                 "convert it to UTF-8 first");
        return 1;
    }
    if (reader.EndsInDoubt) {
        Report(nullptr, shown + ": cannot tell whether its entries end with newline or with NUL (as -z writes "
                                "them)" + refused);
        return 1;
    }
    const bool zero = reader.EntryEnd == '\0';
    read.Form.Zero = zero;
    read.Utf16 = reader.Decoding != TListReader::DECODE_NONE;
    // Built by count, since a literal "\0" would convert to an empty string.
    read.LineEnd = zero ? std::string(1, '\0') : "\n";
    const std::string unit = zero ? "entry " : "line ";
    auto notAList = [&](const std::string& why) {
        Report(nullptr, shown + ": not a Tiger/160 list: " + why + refused);
        return 1;
    };
    const size_t limit = LongestListLine(digestLength);
    const size_t jsonLimit = LongestJsonListLine(LONGEST_NAME, digestLength);
    // A list ended by NUL counts as told from the start, so it is not tested for JSON.
    bool told = zero;  // whether the first line that is not blank has told the list's form
    long long offset = (long long)reader.Begin;  // where the next line starts (past a byte-order mark)
    TJsonListEntry record;
    TRecordFault fault = RECORD_FINE;
    TLineForm form = FORM_UNDECIDED;
    std::unordered_set<size_t> repeated;
    std::vector<size_t> early;  // improperly formatted lines before the first entry
    std::string line, name, digest, algorithm;
    for (size_t number = 1;; ++number) {
        // The first line is read before the form is known, so the JSON limit applies to it; lines
        // that turn out not to be JSON are held to their own limit below.
        const TReadOutcome outcome = ReadLine(reader, zero ? limit : jsonLimit, line, reader.EntryEnd);
        if (outcome == READ_END) break;
        if (outcome == READ_ERROR) {
            Report(nullptr, shown + ": read error: " + std::strerror(reader.Error));
            return 1;
        }
        ++read.Lines;
        // The line as a message names it, made only for one.
        auto at = [&] { return unit + std::to_string(number); };
        if (outcome == READ_TOO_LONG) return notAList(at() + " is longer than any entry can be");
        const long long start = offset;
        // The terminator counts only if there was one: a line of 90 bytes at 0 puts the next at
        // 91, but a last line without newline ends at 90.
        offset += (long long)line.size() + (reader.Ended ? 1 : 0);
        if (!told && line.find_first_not_of(" \t\r") != std::string::npos) {
            told = true;
            read.Json = IsJsonListLine(line);
            // Room for a stamp a record, at one a shortest stamped record:
            // what is never filled is never touched, and the stamps are not
            // copied as they grow.
            uint64_t size = 0;
            if (read.Json && FileSize(path, size)) {
                // One stamp for 64 bytes of list: 64 MiB reserves room for 1,048,576. The cap
                // keeps the request within reach of a 32-bit address space.
                const size_t room = size_t(std::min<uint64_t>(size / 64, sizeof(void*) < 8 ? 1u << 22 : 1u << 30));
                index.Times.reserve(room);
                index.Sizes.reserve(room);
            }
        }
        if (!read.Json && line.size() > limit) return notAList(at() + " is longer than any entry can be");
        if (!zero && !read.Json && line.find('\0') != std::string::npos) return notAList(at() + " holds a NUL byte");
        // What ends the last whole entry: a NUL-ended list may have a
        // newline after each NUL, a list of lines CRLF.
        if (zero && !line.empty() && line.front() == '\n' && number > 1) read.LineEnd = std::string("\0\n", 2);
        // An unfinished last line keeps the ending seen before it. For entries each followed by
        // NUL and newline, the piece after the final NUL is a lone newline without a NUL of its
        // own, so the two-byte ending set above stands.
        if (reader.Ended) {
            if (zero) read.LineEnd = std::string(1, '\0');
            else read.LineEnd = !line.empty() && line.back() == '\r' ? "\r\n" : "\n";
        }
        if (read.Json) {
            const TLineKind kind = ParseJsonListRecord(line, digestLength, record, fault);
            if (kind == LINE_SKIP) continue;
            // Only the last line can lack its newline. Its start is kept in CutShortAt, and it
            // does not count as malformed.
            if (kind == LINE_MALFORMED && !reader.Ended) {  // cut short: left out
                read.CutShortAt = start;
                if (warn)
                    Report(nullptr, shown + ": " + std::to_string(number) +
                                        (use == LIST_FOR_UPDATE ? ": a record cut short (as a stopped run leaves it), cut off"
                                                                : ": a record cut short (as a stopped run leaves it), left out"));
                continue;
            }
            if (kind == LINE_MALFORMED) {
                ++read.Malformed;
                if (warn) Report(nullptr, shown + ": " + std::to_string(number) +
                                              ": improperly formatted record: " + RecordFaultText(fault));
                continue;
            }
            read.Stamped = read.Stamped || record.HasSize;
            size_t entry = 0;
            // A later record of the same name replaces the earlier one and is counted each time,
            // without a message.
            if (!AddEntry(index, record.Name, record.Digest, entry, record.HasSize ? record.Stamp.Size : NO_SIZE,
                          record.HasTime ? CompactTime(record.Stamp) : NO_TIME))
                ++read.Repeated;
            continue;
        }
        const TLineKind kind = ParseListEntry(line, reader.EntryEnd, digestLength, form, name, digest);
        if (kind == LINE_SKIP) continue;
        if (zero && HoldsEntryLine(line, digestLength))
            return notAList(at() + " holds lines ended by newline: the list mixes both forms");
        if (kind == LINE_MALFORMED) {
            size_t length = 0;
            // A digest of another kind refuses the whole list instead of counting as a malformed
            // line: 64 hex digits where 40 are expected mean that the list was made by something
            // else.
            if (IsForeignDigestLine(line, digestLength, length, algorithm)) {
                if (algorithm.empty() || algorithm == "TIGER160") {
                    return notAList(at() + " holds a digest of " + std::to_string(length) + " hex digits, not " +
                                    std::to_string(digestLength) + " (another algorithm's)");
                }
                return notAList(at() + " is a " + algorithm + " line");
            }
            ++read.Malformed;
            // Held back until an entry shows that this is a list at all.
            if (!read.Form.Known) {
                early.push_back(number);
            } else if (warn) {
                ReportMalformed(shown, number);
            }
            continue;
        }
        if (!read.Form.Known) {
            NoteForm(line, digestLength, form, read.Form);
            if (warn)
                for (const size_t n : early) ReportMalformed(shown, n);
            early = {};
        }
        size_t entry = 0;
        if (AddEntry(index, name, digest, entry) || !repeated.insert(entry).second) continue;
        ++read.Repeated;
        if (warn) Report(nullptr, shown + ": " + std::to_string(number) + ": " + QuoteName(name) +
                                      " is listed again; its last entry counts");
    }
    // A JSON list is told by its form; one of errors and a record cut short
    // holds no digest yet.
    if (index.Entries.empty() && (read.Json ? read.Malformed > 0 : read.Lines > 0))
        return notAList(read.Json ? "no properly formatted record" : "no properly formatted Tiger/160 checksum line");
    return 0;
}

// Puts the list among the files that the hasher leaves out, known by file identity so that any
// name for it is caught. False, after a message, only when standard output is the list. A list
// whose identity cannot be had leaves the hasher as it was.
bool LeaveOutTheList(const std::string& path, int fd, THasher& hasher) {
    TFileId list, output;
    if (!(fd >= 0 ? DescriptorFileId(fd, list) : PathFileId(path, list))) return true;
    if (StandardOutputFileId(output) && SameFile(list, output)) {
        Report(nullptr, QuoteName(path) + ": input file is output file");
        return false;
    }
    static const char reason[] = "the list itself, not hashed";
    // The reason is compared too: a file already there for another reason gets a second row behind
    // it, and LeftOutAs reports the first.
    for (const TLeftOutFile& file : hasher.LeftOut)
        if (SameFile(file.Id, list) && file.Reason == reason) return true;  // found by the first look
    hasher.LeftOut.push_back({list, reason});
    return true;
}

void StartTakenNames(TTakenNames& taken, bool mayRepeat, size_t entries) {
    taken.MayRepeat = mayRepeat;
    if (taken.MayRepeat) taken.Listed.resize(entries);
}

// True the first time a name comes, false after that. Listed names are marked by entry number, the
// others remembered by key; when names cannot repeat, nothing is recorded.
bool TakeOnce(TTakenNames& taken, size_t entry, const std::string& name) {
    if (!taken.MayRepeat) return true;
    if (entry == NOT_LISTED) {
        std::string buffer;
        return taken.Unlisted.emplace(NameKey(name, buffer, SYSTEM_NAME_RULES)).second;  // as the list's names compare
    }
    // The index may have gained entries since StartTakenNames sized the marks.
    if (entry >= taken.Listed.size()) taken.Listed.resize(entry + 1);
    if (taken.Listed[entry]) return false;
    taken.Listed[entry] = true;
    return true;
}
