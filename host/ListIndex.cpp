/*
 * Holds a digest list in memory so that digests can be looked up by file name. ReadListIndex draws
 * lines from a TListReader, has each one parsed and passes name and digest to AddEntry, which
 * appends both to one text and files the entry's number in a hash table. AddEntry and FindEntry
 * share the probe in SlotOf, which ends because the table is grown before it gets more than half
 * full. The views from EntryName and EntryDigest point into that text, so a later AddEntry may
 * invalidate them.
 */
#include "ListIndex.h"

#include <cerrno>
#include <cstring>

#include "NameText.h"
#include "Output.h"
#include "Platform.h"

namespace {

// A hash of the name, eight bytes at a time (in the machine's byte order:
// it never leaves the process).
uint32_t HashName(std::string_view name) {
    // Starting from the length lets names that differ only in trailing NUL bytes hash differently,
    // though the zero-filled tail word is the same for both. An 11-byte name runs the loop once
    // and leaves 3 bytes for the tail.
    uint64_t h = 0x9e3779b97f4a7c15ull ^ name.size();
    size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, name.data() + i, 8);
        h = (h ^ word) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, name.data() + i, name.size() - i);
    h = (h ^ tail) * 0xc4ceb9fe1a85ec53ull;
    return uint32_t(h >> 32);
}

// A slot holds the entry + 1 in its low half, 0 for none, and the name's
// hash in its high half: a probe compares names only when the hashes match,
// and growing needs no name again.
uint64_t Slot(uint32_t hash, size_t entry) { return uint64_t(hash) << 32 | uint64_t(entry + 1); }
uint32_t SlotEntry(uint64_t slot) { return uint32_t(slot); }
uint32_t SlotHash(uint64_t slot) { return uint32_t(slot >> 32); }

// The slot holding `name`, or the empty one where it would go.
size_t SlotOf(const TListIndex& index, std::string_view name, uint32_t hash) {
    // The mask stands in for a modulus because the table's length is a power of two. The table
    // must not be empty and must have a free slot, or a probe for an absent name would not end.
    const size_t mask = index.Slots.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const uint64_t held = index.Slots[slot];
        if (held == 0) return slot;
        if (SlotHash(held) == hash && EntryName(index, SlotEntry(held) - 1) == name) return slot;
    }
}

void Grow(TListIndex& index) {
    std::vector<uint64_t> slots(index.Slots.empty() ? 1024 : index.Slots.size() * 2, 0);
    index.Slots.swap(slots);
    const size_t mask = index.Slots.size() - 1;
    for (const uint64_t held : slots) {
        if (held == 0) continue;
        // The held names all differ, so the first free slot will do and no names are compared.
        size_t slot = SlotHash(held) & mask;
        while (index.Slots[slot] != 0) slot = (slot + 1) & mask;
        index.Slots[slot] = held;
    }
}

// Notes the form of the list's first entry line.
void NoteForm(const std::string& line, size_t digestLength, TLineForm form, TListForm& listForm) {
    // The line must have parsed as an entry already: compare throws if there is nothing but
    // blanks, tabs and backslashes to find.
    const size_t start = line.find_first_not_of(" \t\\");
    listForm.Known = true;
    listForm.Tagged = line.compare(start, 8, "TIGER160") == 0;
    listForm.OneSpace = !listForm.Tagged && form == FORM_ONE_SPACE;
    // With 40 digits from position 0, the blank is at 40 and a mode mark at 41, so the line needs
    // at least 42 characters. A tagged line counts as binary.
    listForm.Binary = listForm.Tagged || (!listForm.OneSpace && line.size() > start + digestLength + 1 &&
                                          line[start + digestLength + 1] == '*');
}

std::string_view BaseName(std::string_view path) {
#ifdef _WIN32
    const size_t at = path.find_last_of("/\\");
#else
    const size_t at = path.rfind('/');
#endif
    return at == std::string_view::npos ? path : path.substr(at + 1);
}


}  // namespace

bool IsTheList(const std::string& path, const std::string& list) {
    return BaseName(path) == BaseName(list) && SameFile(path, list);
}

std::string_view EntryName(const TListIndex& index, size_t entry) {
    const TListIndex::TEntry& e = index.Entries[entry];
    return std::string_view(index.Text).substr(size_t(e.At), e.NameLength);
}

std::string_view EntryDigest(const TListIndex& index, size_t entry) {
    const TListIndex::TEntry& e = index.Entries[entry];
    return std::string_view(index.Text).substr(size_t(e.At) + e.NameLength, e.DigestLength);
}

size_t FindEntry(const TListIndex& index, std::string_view name, size_t& next) {
    // On a hit `next` moves on by one, so files met in list order need no hashing. Otherwise the
    // table is asked: a slot holding 7 means entry 6, so 6 is returned and `next` becomes 7. A
    // name that is not listed leaves `next` where it was.
    if (next < index.Entries.size() && EntryName(index, next) == name) return next++;
    if (index.Slots.empty()) return NOT_LISTED;
    const uint64_t held = index.Slots[SlotOf(index, name, HashName(name))];
    if (held == 0) return NOT_LISTED;
    next = SlotEntry(held);
    return next - 1;
}

bool AddEntry(TListIndex& index, std::string_view name, std::string_view digest) {
    // Growing comes before SlotOf because it moves the slots. The first entry creates 1024 of
    // them; with 512 entries held, the next call doubles the table to 2048.
    if (index.Entries.size() * 2 >= index.Slots.size()) Grow(index);
    const uint32_t hash = HashName(name);
    const size_t slot = SlotOf(index, name, hash);
    if (index.Slots[slot] != 0) return false;
    TListIndex::TEntry entry;
    entry.At = index.Text.size();
    entry.NameLength = uint32_t(name.size());
    entry.DigestLength = uint16_t(digest.size());
    index.Text.append(name);
    index.Text.append(digest);
    index.Slots[slot] = Slot(hash, index.Entries.size());
    index.Entries.push_back(entry);
    return true;
}

bool ReadListIndex(const std::string& path, size_t digestLength, TListIndex& index, TListRead& read,
                   bool warn) {
    const std::string shown = QuoteName(path);
    TListReader reader;
    if (!OpenListReader(reader, path)) {
        // A missing list counts as success, with Exists cleared so that the caller can tell it
        // from an empty one.
        if (errno == ENOENT) {
            read.Exists = false;
            return true;
        }
        Report(nullptr, shown + ": " + OpenErrorText(errno));
        return false;
    }
    // This has to run before the first ReadLine: it skips a byte-order mark and sets EntryEnd,
    // which the calls below rely on.
    if (IsUtf16List(reader)) {
        Report(nullptr, shown + ": the list is UTF-16 text, which is not read; convert it to UTF-8 first");
        return false;
    }
    read.Form.Zero = reader.EntryEnd == '\0';
    const size_t limit = LongestListLine(digestLength);
    // Kept across the loop, since the first untagged line settles the form for those after it.
    TLineForm form = FORM_UNDECIDED;
    std::string line, name, digest;
    for (size_t number = 1;; ++number) {
        const TReadOutcome outcome = ReadLine(reader, limit, line, reader.EntryEnd);
        if (outcome == READ_END) break;
        if (outcome == READ_ERROR) {
            // Entries added before the error stay in the index, so after false its content is only
            // part of the list.
            Report(nullptr, shown + ": read error: " + std::strerror(reader.Error));
            return false;
        }
        TLineKind kind = LINE_MALFORMED;
        // A line over the limit is not parsed and stays malformed; `number` still counts it once,
        // as ReadLine drops its rest.
        if (outcome == READ_LINE) kind = ParseListEntry(line, reader.EntryEnd, digestLength, form, name, digest);
        if (kind == LINE_SKIP) continue;
        if (kind == LINE_MALFORMED) {
            ++read.Malformed;
            if (warn) Report(nullptr, shown + ": " + std::to_string(number) + ": improperly formatted Tiger/160 checksum line");
            continue;
        }
        if (!read.Form.Known) NoteForm(line, digestLength, form, read.Form);
        if (!AddEntry(index, name, digest)) ++read.Duplicates;
    }
    return true;
}
