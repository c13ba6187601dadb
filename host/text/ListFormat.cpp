/*
 * Recognises, reads and writes the lines of a digest list, and judges from a list's first bytes
 * how it is encoded and whether newlines or NULs end its entries. ParseCheckLine is the core:
 * ParseListEntry trims what the entry ending leaves behind and hands over to it, and
 * DecideEntryEnds runs the head through that path once for each ending and compares the scores.
 * The functions keep no state between calls. What one line teaches about the next is carried in
 * the caller's `form`, so the entries of a list are to be parsed in order with the same variable.
 */
#include "ListFormat.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "NameText.h"

namespace {

// Setting bit 0x20 folds upper case onto lower ('A' 0x41 becomes 'a' 0x61), so one range covers
// both cases.
bool IsHex(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

bool IsHexText(const std::string& text) {
    for (const char c : text)
        if (!IsHex(c)) return false;
    return true;
}

// UTF-16 without a byte-order mark: in the first bytes, every other one is
// zero and the others are not (ASCII text in UTF-16LE or BE).
bool LooksLikeUtf16(const char* text, size_t size) {
    if (size < 8) return false;
    // Rounded down to whole pairs, so that the second byte of the last pair is never read past the
    // end.
    size &= ~size_t(1);
    // Zero bytes at even places mean big-endian text, at odd places little-endian. One pair that
    // breaks the pattern rules out that order.
    for (size_t zero = 0; zero < 2; ++zero) {
        bool pattern = true;
        for (size_t i = 0; i < size && pattern; i += 2)
            pattern = (text[i + zero] == '\0') && (text[i + 1 - zero] != '\0');
        if (pattern) return true;
    }
    return false;
}

// ASCII only and independent of the locale, unlike std::tolower.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c | 0x20) : c; }

}  // namespace

// `form` goes in as what earlier lines settled and is written back only on LINE_DIGEST, so a
// malformed line can't sway the lines after it. `digest` may already be overwritten when a line is
// refused, so the outputs count only with LINE_DIGEST. A tagged line leaves `form` as it was.
TLineKind ParseCheckLine(const std::string& line, size_t digestLength, TLineForm& form,
                         std::string& name, std::string& digest) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') return LINE_SKIP;
    // No name holds a NUL: such a line is damage, not an entry.
    if (line.find('\0') != std::string::npos) return LINE_MALFORMED;
    const bool escaped = line[i] == '\\';
    if (escaped) ++i;

    std::string rawName;
    TLineForm lineForm = form;
    static const std::string TAG = "TIGER160";
    if (line.compare(i, TAG.size(), TAG) == 0) {
        // TIGER160 (name) = digest; the name may hold ") = " itself, the digest is last.
        size_t open = i + TAG.size();
        if (open < line.size() && line[open] == ' ') ++open;
        if (open >= line.size() || line[open] != '(') return LINE_MALFORMED;
        // Keeps the subtraction below from wrapping around on a short line.
        if (line.size() < digestLength) return LINE_MALFORMED;
        // Cut from the end, since the digest's length is known: "TIGER160 (a) = b) = " and a
        // digest gives the name "a) = b".
        const size_t at = line.size() - digestLength;
        digest = line.substr(at);
        // ")", "=", then the digest, with any blanks or tabs around the "=".
        const auto skipBlanks = [&line](size_t end) {
            while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
            return end;
        };
        size_t close = skipBlanks(at);
        if (close == 0 || line[close - 1] != '=') return LINE_MALFORMED;
        close = skipBlanks(close - 1);
        // The last test matters where the digest's span reaches back over the opening parenthesis:
        // the ")" must stand after it, or the length of the name would wrap around.
        if (close == 0 || line[close - 1] != ')' || close - 1 <= open) return LINE_MALFORMED;
        rawName = line.substr(open + 1, close - 1 - (open + 1));
    } else {
        // The digest, a blank or tab, then "name": " name" or "*name" with a
        // mode mark, or the name alone (one-space form). A one-character rest
        // is a name.
        if (line.size() < i + digestLength + 2) return LINE_MALFORMED;
        // The length is ensured above: digest, separator and at least one byte of name. For 40
        // digits that is 42 bytes from `i` on.
        digest = line.substr(i, digestLength);
        size_t at = i + digestLength;
        if (line[at] != ' ' && line[at] != '\t') return LINE_MALFORMED;
        ++at;
        const bool marked = line.size() - at > 1 && (line[at] == ' ' || line[at] == '*');
        if (!marked) {
            // Once a marked line has been read, a line without a mark is damage and not a change
            // of form. While the form is undecided, such a line settles it as one-space.
            if (form == FORM_MARKED) return LINE_MALFORMED;
            lineForm = FORM_ONE_SPACE;
        } else if (form != FORM_ONE_SPACE) {
            // In a one-space list a leading blank or star belongs to the name.
            lineForm = FORM_MARKED;
            ++at;
        }
        rawName = line.substr(at);
    }
    // Refuses "()" in the tagged form too, where the name comes out empty.
    if (!IsHexText(digest) || rawName.empty()) return LINE_MALFORMED;
    if (!escaped) {
        name = rawName;
    } else if (!Unescape(rawName, name)) {
        return LINE_MALFORMED;
    }
    form = lineForm;
    return LINE_DIGEST;
}

bool SameDigest(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::string LowerDigest(std::string_view digest) {
    std::string lower(digest);
    for (char& c : lower) c = Lower(c);
    return lower;
}

std::string FormatListLine(const TListForm& form, const std::string& digest, const std::string& name) {
    std::string shown = name;
    // With Zero set EscapeName isn't called at all: the name is written raw, without the leading
    // backslash.
    const bool escaped = !form.Zero && EscapeName(name, shown);
    const std::string lead = escaped ? "\\" : "";
    if (form.Tagged) return lead + "TIGER160 (" + shown + ") = " + digest;
    return lead + digest + (form.OneSpace ? " " : form.Binary ? " *" : "  ") + shown;
}

// Changes `entry` in place. At most one byte goes: the newline that may follow the previous NUL,
// or the carriage return of a CRLF line. In a NUL-ended entry a trailing carriage return stays, as
// part of the name.
TLineKind ParseListEntry(std::string& entry, char entryEnd, size_t digestLength, TLineForm& form,
                         std::string& name, std::string& digest) {
    if (entryEnd == '\0') {
        if (!entry.empty() && entry.front() == '\n') entry.erase(0, 1);
    } else if (!entry.empty() && entry.back() == '\r') {
        entry.pop_back();
    }
    return ParseCheckLine(entry, digestLength, form, name, digest);
}

TListEncoding DetectListEncoding(const char* head, size_t size) {
    if (size >= 2 && ((head[0] == '\xff' && head[1] == '\xfe') || (head[0] == '\xfe' && head[1] == '\xff')))
        return LIST_UTF16;
    if (size >= 3 && std::memcmp(head, "\xef\xbb\xbf", 3) == 0) return LIST_UTF8_BOM;
    return LooksLikeUtf16(head, std::min(size, UTF16_SAMPLE)) ? LIST_UTF16 : LIST_UTF8;
}

// True once more bytes can't change the answer: the sample is full, a UTF-16 mark has been seen,
// or the zero pattern is already broken, which no later byte can mend. While the pattern still
// holds, a later pair may break it, so more has to be read.
bool ListEncodingKnown(const char* head, size_t size) {
    if (size >= UTF16_SAMPLE) return true;
    if (size >= 2 && DetectListEncoding(head, 2) == LIST_UTF16) return true;
    return size >= 8 && !LooksLikeUtf16(head, size);
}

// The first newline or NUL decides, except at the very start: a head that opens with either, or
// holds neither, is taken as newline-ended.
char ListEntryEnd(const char* head, size_t size) {
    for (size_t i = 0; i < size; ++i)
        if (head[i] == '\n' || head[i] == '\0') return i > 0 ? head[i] : '\n';
    return '\n';
}

// Looks only at what follows the first newline in the entry. A full entry there suggests that
// newlines, not NULs, end the entries. Each line starts with an undecided form, so it is judged on
// its own.
bool HoldsEntryLine(const std::string& entry, size_t digestLength) {
    std::string name, digest;
    for (size_t at = entry.find('\n'); at != std::string::npos;) {
        const size_t next = entry.find('\n', at + 1);
        std::string line = entry.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        TLineForm form = FORM_UNDECIDED;
        if (ParseCheckLine(line, digestLength, form, name, digest) == LINE_DIGEST) return true;
        at = next;
    }
    return false;
}

namespace {

struct TEndsScore {
    long Score = 0;
    // Counted apart from Score, which can be zero although entries were found, when as many pieces
    // failed.
    size_t Entries = 0;
};

// DecideEntryEnds' score of the pieces between the `end` bytes.
TEndsScore ScoreEntries(const char* head, size_t size, bool whole, char end, size_t digestLength) {
    TEndsScore score;
    // Shared by all the pieces, so a piece whose form conflicts with a marked one before it counts
    // against this ending.
    TLineForm form = FORM_UNDECIDED;
    std::string piece, name, digest;
    for (size_t at = 0; at < size;) {
        const char* found = static_cast<const char*>(std::memchr(head + at, end, size - at));
        // The last piece of a partial head may be cut short, so it is not scored.
        if (!found && !whole) break;
        const size_t n = found ? size_t(found - (head + at)) : size - at;
        piece.assign(head + at, n);
        at += n + 1;
        // Tested before parsing, because ParseCheckLine skips a # line before it looks for a NUL,
        // and such a piece would then cost nothing.
        if (end == '\n' && piece.find('\0') != std::string::npos) {
            --score.Score;
            continue;
        }
        // This may take a leading newline off `piece`, so HoldsEntryLine below doesn't mistake the
        // entry after a NUL and newline for a second one.
        const TLineKind kind = ParseListEntry(piece, end, digestLength, form, name, digest);
        if (kind == LINE_SKIP) {
            // No list the tool writes has an empty NUL-ended entry.
            if (end == '\0' && found && piece.empty()) --score.Score;
        } else if (kind == LINE_MALFORMED || (end == '\0' && HoldsEntryLine(piece, digestLength))) {
            --score.Score;
        } else {
            ++score.Score;
            ++score.Entries;
        }
    }
    return score;
}

}  // namespace

TEntryEnds DecideEntryEnds(const char* head, size_t size, bool whole, size_t digestLength) {
    if (!std::memchr(head, '\0', size)) return ENDS_NEWLINE;
    const TEndsScore lines = ScoreEntries(head, size, whole, '\n', digestLength);
    // For two plain NUL-ended entries, the newline reading sees one piece holding NULs and scores
    // -1, while this one scores 2: ENDS_NUL.
    const TEndsScore records = ScoreEntries(head, size, whole, '\0', digestLength);
    if (records.Score != lines.Score) return records.Score > lines.Score ? ENDS_NUL : ENDS_NEWLINE;
    // A tie is in doubt only if either reading found an entry. With none there is nothing to
    // confuse.
    return lines.Entries + records.Entries == 0 ? ENDS_NEWLINE : ENDS_IN_DOUBT;
}

// Tells a digest of another kind by its length or its algorithm word. `length` and `algorithm` are
// set only when it returns true.
bool IsForeignDigestLine(const std::string& line, size_t digestLength, size_t& length, std::string& algorithm) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    if (line[i] == '\\') ++i;
    // "HEX  name", "HEX *name", "HEX name".
    size_t hexEnd = i;
    while (hexEnd < line.size() && IsHex(line[hexEnd])) ++hexEnd;
    if (hexEnd - i >= 32 && hexEnd + 1 < line.size() && (line[hexEnd] == ' ' || line[hexEnd] == '\t')) {
        // The right length isn't foreign, whatever else may be wrong with the line.
        if (hexEnd - i == digestLength) return false;
        length = hexEnd - i;
        // A bare digest names no algorithm, so the caller has only the length to go by, such as 64
        // digits where 40 are expected.
        algorithm.clear();
        return true;
    }
    // "ALGORITHM (name) = HEX", blanks or tabs around the "=" or none.
    size_t wordEnd = i;
    while (wordEnd < line.size() && (std::isalnum(static_cast<unsigned char>(line[wordEnd])) ||
                                     std::strchr("-_/", line[wordEnd])))
        ++wordEnd;
    size_t open = wordEnd;
    if (open < line.size() && line[open] == ' ') ++open;
    if (wordEnd == i || open >= line.size() || line[open] != '(') return false;
    size_t at = line.size();
    while (at > open && IsHex(line[at - 1])) --at;
    // Counted back from the end of the line, as the length of a foreign digest isn't known
    // beforehand.
    const size_t hex = line.size() - at;
    auto skipBlanks = [&line](size_t end) {
        while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
        return end;
    };
    size_t close = skipBlanks(at);
    if (hex < 8 || close == 0 || line[close - 1] != '=') return false;
    close = skipBlanks(close - 1);
    if (close == 0 || line[close - 1] != ')' || close - 1 <= open) return false;
    const std::string word = line.substr(i, wordEnd - i);
    // Both must match to be the list's own kind: another word with a digest of the same length is
    // still foreign, and so is TIGER160 with another length.
    if (word == "TIGER160" && hex == digestLength) return false;
    length = hex;
    algorithm = word;
    return true;
}
