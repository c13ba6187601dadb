/*
 * Reads a list line by line through one fixed buffer, whether from a file or standard input.
 * OpenListReader sets the descriptor, then IsUtf16List or HasUtf16Mark may look at the first bytes
 * before ReadLine takes any. All of them get their bytes from Fill, and the unread ones lie
 * between Begin and End.
 */
#include "ListReader.h"

#include "ListFormat.h"
#include "Platform.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
long ReadSome(int fd, char* buffer, size_t size) { return _read(fd, buffer, unsigned(size)); }
void CloseList(int fd) { _close(fd); }
#else
long ReadSome(int fd, char* buffer, size_t size) { return long(read(fd, buffer, size)); }
void CloseList(int fd) { close(fd); }
#endif

// Also bounds how far IsUtf16List looks ahead for the end of the first entry.
constexpr size_t LIST_BUFFER = 64 * 1024;

}  // namespace

TListReader::TListReader() : Buffer(new char[LIST_BUFFER]) {}

TListReader::~TListReader() {
    if (OwnsFd) CloseList(Fd);
}

bool OpenListReader(TListReader& reader, const std::string& path) {
    const bool fromStdin = path == "-";
    reader.Fd = fromStdin ? 0 : OpenListFile(path);
    // Descriptor 0 is not owned, so the destructor leaves standard input open. The reader should
    // be a fresh one: an earlier descriptor is not closed here, nor are the buffer positions
    // reset.
    reader.OwnsFd = !fromStdin && reader.Fd >= 0;
    return reader.Fd >= 0;
}

bool Fill(TListReader& reader) {
    if (reader.AtEnd || reader.Error) return false;
    // Moving the unread bytes to the front makes room behind them, but pointers into the buffer
    // taken before the call no longer match.
    if (reader.Begin > 0) {
        std::memmove(reader.Buffer.get(), reader.Buffer.get() + reader.Begin, reader.End - reader.Begin);
        reader.End -= reader.Begin;
        reader.Begin = 0;
    }
    for (;;) {
        const long n = ReadSome(reader.Fd, reader.Buffer.get() + reader.End, LIST_BUFFER - reader.End);
        if (n > 0) {
            reader.End += size_t(n);
            return true;
        }
        // The end and an error are both remembered, so later calls return false without reading
        // again. An interrupted read is simply retried.
        if (n == 0) {
            reader.AtEnd = true;
            return false;
        }
        if (errno != EINTR) {
            reader.Error = errno;
            return false;
        }
    }
}

TReadOutcome ReadLine(TListReader& reader, size_t limit, std::string& line, char delimiter) {
    line.clear();
    bool any = false;
    for (;;) {
        // A last line without a delimiter is still returned as a line. If the input ends while the
        // rest of a long line is being skipped, `any` is false and the result is READ_END, so that
        // line is not reported twice.
        if (reader.Begin == reader.End && !Fill(reader)) {
            if (reader.Error) return READ_ERROR;
            reader.Skipping = false;
            return any ? READ_LINE : READ_END;
        }
        const char* start = reader.Buffer.get() + reader.Begin;
        const size_t available = reader.End - reader.Begin;
        const char* found = static_cast<const char*>(std::memchr(start, delimiter, available));
        const size_t n = found ? size_t(found - start) : available;
        reader.Begin += n + (found ? 1 : 0);
        if (reader.Skipping) {
            reader.Skipping = found == nullptr;
            continue;
        }
        any = true;
        // Checked before appending, so `line` never exceeds the limit. With a limit of 5,
        // "abcdefgh" is refused; if its delimiter has not arrived yet, Skipping makes the next
        // call discard up to it and go on with the line after.
        if (line.size() + n > limit) {
            line.clear();
            reader.Skipping = found == nullptr;
            return READ_TOO_LONG;
        }
        line.append(start, n);
        if (found) return READ_LINE;
    }
}

bool IsUtf16List(TListReader& reader) {
    // Until the bytes decide, however the list arrives: a pipe's first piece
    // may end at a newline in what looks like UTF-16 so far.
    while (!ListEncodingKnown(reader.Buffer.get(), reader.End) && Fill(reader)) {
    }
    const TListEncoding encoding = DetectListEncoding(reader.Buffer.get(), reader.End);
    if (encoding == LIST_UTF16) return true;
    if (encoding == LIST_UTF8_BOM) reader.Begin = 3;
    // The first entry's end, newline or NUL, decides how entries end.
    auto ended = [&] {
        // Worked out anew on each call, because Fill may have moved the bytes and set Begin back
        // to 0.
        const char* head = reader.Buffer.get() + reader.Begin;
        const size_t size = reader.End - reader.Begin;
        return std::memchr(head, '\n', size) || std::memchr(head, '\0', size);
    };
    // The size check matters: with a full buffer Fill would ask for 0 bytes and take the answer
    // for the end of the list.
    while (!ended() && reader.End < LIST_BUFFER && Fill(reader)) {
    }
    reader.EntryEnd = ListEntryEnd(reader.Buffer.get() + reader.Begin, reader.End - reader.Begin);
    return false;
}

bool HasUtf16Mark(TListReader& reader) {
    const char* head = reader.Buffer.get();
    // Until the bytes decide: a pipe's first name is not held back longer.
    auto undecided = [&] {
        // Undecided while what has arrived is a proper prefix of some mark: no bytes or a lone
        // 0xEF need more, whereas a first byte "a" settles it at once.
        for (const std::string_view mark : {"\xef\xbb\xbf", "\xff\xfe", "\xfe\xff"})
            if (reader.End < mark.size() && mark.substr(0, reader.End) == std::string_view(head, reader.End))
                return true;
        return false;
    };
    while (undecided() && Fill(reader)) {
    }
    if (reader.End >= 2 && ((head[0] == '\xff' && head[1] == '\xfe') || (head[0] == '\xfe' && head[1] == '\xff')))
        return true;
    // Only a UTF-8 mark is stepped over; a UTF-16 one stays among the unread bytes. Unlike
    // IsUtf16List, this leaves EntryEnd alone.
    if (reader.End >= 3 && DetectListEncoding(head, 3) == LIST_UTF8_BOM) reader.Begin = 3;
    return false;
}
