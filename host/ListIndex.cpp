#include "ListIndex.h"

#include <cerrno>
#include <cstring>

#include "NameText.h"
#include "Output.h"

namespace {

uint64_t HashName(std::string_view name) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (const char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// The slot holding `name`, or the empty one where it would go.
size_t SlotOf(const TListIndex& index, std::string_view name) {
    const size_t mask = index.Slots.size() - 1;
    for (size_t slot = size_t(HashName(name)) & mask;; slot = (slot + 1) & mask) {
        const uint32_t held = index.Slots[slot];
        if (held == 0 || EntryName(index, held - 1) == name) return slot;
    }
}

void Grow(TListIndex& index) {
    std::vector<uint32_t> slots(index.Slots.empty() ? 1024 : index.Slots.size() * 2, 0);
    index.Slots.swap(slots);
    for (size_t entry = 0; entry < index.Entries.size(); ++entry)
        index.Slots[SlotOf(index, EntryName(index, entry))] = uint32_t(entry + 1);
}

// Notes the form of the list's first entry line.
void NoteForm(const std::string& line, size_t digestLength, TLineForm form, TListForm& listForm) {
    const size_t start = line.find_first_not_of(" \t\\");
    listForm.Known = true;
    listForm.Tagged = line.compare(start, 8, "TIGER160") == 0;
    listForm.OneSpace = !listForm.Tagged && form == FORM_ONE_SPACE;
    listForm.Binary = listForm.Tagged || (!listForm.OneSpace && line.size() > start + digestLength + 1 &&
                                          line[start + digestLength + 1] == '*');
}

}  // namespace

std::string_view EntryName(const TListIndex& index, size_t entry) {
    const TListIndex::TEntry& e = index.Entries[entry];
    return std::string_view(index.Text).substr(size_t(e.At), e.NameLength);
}

std::string_view EntryDigest(const TListIndex& index, size_t entry) {
    const TListIndex::TEntry& e = index.Entries[entry];
    return std::string_view(index.Text).substr(size_t(e.At) + e.NameLength, e.DigestLength);
}

size_t FindEntry(const TListIndex& index, std::string_view name) {
    if (index.Slots.empty()) return NOT_LISTED;
    const uint32_t held = index.Slots[SlotOf(index, name)];
    return held == 0 ? NOT_LISTED : held - 1;
}

bool AddEntry(TListIndex& index, std::string_view name, std::string_view digest) {
    if (index.Entries.size() * 2 >= index.Slots.size()) Grow(index);
    const size_t slot = SlotOf(index, name);
    if (index.Slots[slot] != 0) return false;
    TListIndex::TEntry entry;
    entry.At = index.Text.size();
    entry.NameLength = uint32_t(name.size());
    entry.DigestLength = uint16_t(digest.size());
    index.Text.append(name);
    index.Text.append(digest);
    index.Entries.push_back(entry);
    index.Slots[slot] = uint32_t(index.Entries.size());
    return true;
}

bool ReadListIndex(const std::string& path, size_t digestLength, TListIndex& index, TListRead& read,
                   bool warn) {
    const std::string shown = QuoteName(path);
    TListReader reader;
    if (!OpenListReader(reader, path)) {
        if (errno == ENOENT) {
            read.Exists = false;
            return true;
        }
        Report(nullptr, shown + ": " + std::strerror(errno));
        return false;
    }
    if (IsUtf16List(reader)) {
        Report(nullptr, shown + ": the list is UTF-16 text, which is not read; convert it to UTF-8 first");
        return false;
    }
    read.Form.Zero = reader.EntryEnd == '\0';
    const size_t limit = LongestListLine(digestLength);
    TLineForm form = FORM_UNDECIDED;
    std::string line, name, digest;
    for (size_t number = 1;; ++number) {
        const TReadOutcome outcome = ReadLine(reader, limit, line, reader.EntryEnd);
        if (outcome == READ_END) break;
        if (outcome == READ_ERROR) {
            Report(nullptr, shown + ": read error: " + std::strerror(reader.Error));
            return false;
        }
        TLineKind kind = LINE_MALFORMED;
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
