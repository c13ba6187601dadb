#include "ListReader.h"

#include "ListFormat.h"
#include "Platform.h"
#include "Utf8.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>


namespace {

constexpr size_t LIST_BUFFER = 64 * 1024;

// One read into `buffer`, again after an interruption: bytes read, 0 at the
// end, -1 with errno set.
long ReadOnce(int fd, char* buffer, size_t size) {
    for (;;) {
        const long n = ReadDescriptor(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Decodes more of a UTF-16 list into the free end of its buffer, reading as
// it needs to; false at the end, on an error, or when the buffer has no room
// for one more character (its caller takes some first).
bool DecodeMore(TListReader& reader) {
    char* raw = reader.Raw.get();
    for (;;) {
        const size_t room = LIST_BUFFER - reader.End;
        if (room < 4) return false;
        size_t used = 0;
        const size_t written =
            DecodeUtf16(raw + reader.RawBegin, reader.RawEnd - reader.RawBegin,
                        reader.Decoding == TListReader::DECODE_UTF16BE, reader.RawAtEnd,
                        reader.Buffer.get() + reader.End, room, used);
        reader.RawBegin += used;
        reader.End += written;
        if (written > 0) return true;
        if (reader.RawAtEnd) {
            reader.Error = reader.RawError;
            reader.AtEnd = reader.Error == 0;
            return false;
        }
        // Less than a character is left: it moves to the front, and more follows.
        std::memmove(raw, raw + reader.RawBegin, reader.RawEnd - reader.RawBegin);
        reader.RawEnd -= reader.RawBegin;
        reader.RawBegin = 0;
        const long n = ReadOnce(reader.Fd, raw + reader.RawEnd, LIST_BUFFER - reader.RawEnd);
        if (n > 0) {
            reader.RawEnd += size_t(n);
        } else {
            reader.RawAtEnd = true;
            if (n < 0) reader.RawError = errno;
        }
    }
}

// From a UTF-16 byte-order mark at the start of the buffer on, the list is
// decoded: the bytes after the mark move to Raw. False when there is none.
bool StartDecoding(TListReader& reader) {
    const char* head = reader.Buffer.get();
    if (reader.End < 2 || !((head[0] == '\xff' && head[1] == '\xfe') || (head[0] == '\xfe' && head[1] == '\xff')))
        return false;
    reader.Decoding = head[0] == '\xfe' ? TListReader::DECODE_UTF16BE : TListReader::DECODE_UTF16LE;
    reader.Raw.reset(new char[LIST_BUFFER]);
    reader.RawEnd = reader.End - 2;
    std::memcpy(reader.Raw.get(), head + 2, reader.RawEnd);
    reader.RawAtEnd = reader.AtEnd || reader.Error != 0;
    reader.RawError = reader.Error;
    reader.AtEnd = false;
    reader.Error = 0;
    reader.Begin = reader.End = 0;
    return true;
}

}  // namespace

size_t DecodeUtf16(const char* in, size_t size, bool bigEndian, bool last, char* out, size_t room, size_t& used) {
    auto unit = [&](size_t at) {
        const auto hi = uint8_t(in[at + (bigEndian ? 0 : 1)]), lo = uint8_t(in[at + (bigEndian ? 1 : 0)]);
        return char32_t(hi << 8 | lo);
    };
    constexpr char32_t REPLACEMENT = 0xfffd;
    size_t written = 0;
    used = 0;
    while (room - written >= 4) {
        const size_t left = size - used;
        char32_t c = 0;
        size_t taken = 2;
        if (left < 2) {
            if (left == 0 || !last) break;
            c = REPLACEMENT;  // an odd byte at the end
            taken = 1;
        } else {
            c = unit(used);
            if (c >= 0xd800 && c < 0xdc00) {
                if (left < 4 && !last) break;  // its pair may follow
                const char32_t low = left >= 4 ? unit(used + 2) : 0;
                if (low >= 0xdc00 && low < 0xe000) {
                    c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                    taken = 4;
                } else {
                    c = REPLACEMENT;
                }
            } else if (c >= 0xdc00 && c < 0xe000) {
                c = REPLACEMENT;
            }
        }
        written += PutUtf8(c, out + written);
        used += taken;
    }
    return written;
}

TListReader::TListReader() : Buffer(new char[LIST_BUFFER]) {}

TListReader::~TListReader() {
    if (OwnsFd) CloseDescriptor(Fd);
}

bool OpenListReader(TListReader& reader, const std::string& path, bool noWait) {
    const bool fromStdin = path == "-";
    reader.Fd = fromStdin ? 0 : OpenListFile(path, noWait);
    reader.OwnsFd = !fromStdin && reader.Fd >= 0;
    bool regular = false;
    reader.Regular = reader.Fd >= 0 && DescriptorIsRegular(reader.Fd, regular) && regular;
    return reader.Fd >= 0;
}

bool Fill(TListReader& reader) {
    if (reader.AtEnd || reader.Error) return false;
    if (reader.Begin > 0) {
        std::memmove(reader.Buffer.get(), reader.Buffer.get() + reader.Begin, reader.End - reader.Begin);
        reader.End -= reader.Begin;
        reader.Begin = 0;
    }
    if (reader.Decoding != TListReader::DECODE_NONE) return DecodeMore(reader);
    for (;;) {
        const long n = ReadDescriptor(reader.Fd, reader.Buffer.get() + reader.End, LIST_BUFFER - reader.End);
        if (n > 0) {
            reader.End += size_t(n);
            return true;
        }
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
        if (reader.Begin == reader.End && !Fill(reader)) {
            if (reader.Error) return READ_ERROR;
            reader.Skipping = false;
            if (any) reader.Ended = false;
            return any ? READ_LINE : READ_END;
        }
        const char* start = reader.Buffer.get() + reader.Begin;
        const size_t available = reader.End - reader.Begin;
        const char* found = static_cast<const char*>(std::memchr(start, delimiter, available));
        const size_t n = found ? size_t(found - start) : available;
        reader.Begin += n + (found ? 1 : 0);
        reader.Ended = found != nullptr;
        if (reader.Skipping) {
            reader.Skipping = found == nullptr;
            continue;
        }
        any = true;
        if (line.size() + n > limit) {
            line.clear();
            reader.Skipping = found == nullptr;
            return READ_TOO_LONG;
        }
        line.append(start, n);
        if (found) return READ_LINE;
    }
}

bool DecideListEncoding(TListReader& reader) {
    // Until the bytes decide, however the list arrives: a pipe's first piece
    // may end at a newline in what looks like UTF-16 so far.
    while (!ListEncodingKnown(reader.Buffer.get(), reader.End) && Fill(reader)) {
    }
    const TListEncoding encoding = DetectListEncoding(reader.Buffer.get(), reader.End);
    if (encoding == LIST_UTF16 && !StartDecoding(reader)) return false;
    if (encoding == LIST_UTF8_BOM) reader.Begin = 3;
    return true;
}

bool DecideListForm(TListReader& reader, size_t digestLength) {
    if (!DecideListEncoding(reader)) return false;
    if (reader.Regular) {
        while (reader.End < LIST_BUFFER && Fill(reader)) {
        }
        const TEntryEnds ends = DecideEntryEnds(reader.Buffer.get() + reader.Begin, reader.End - reader.Begin,
                                                reader.AtEnd, digestLength);
        reader.EntryEnd = ends == ENDS_NUL ? '\0' : '\n';
        reader.EndsInDoubt = ends == ENDS_IN_DOUBT;
        return true;
    }
    // The first entry's end, newline or NUL, decides how entries end.
    auto ended = [&] {
        const char* head = reader.Buffer.get() + reader.Begin;
        const size_t size = reader.End - reader.Begin;
        return std::memchr(head, '\n', size) || std::memchr(head, '\0', size);
    };
    while (!ended() && reader.End < LIST_BUFFER && Fill(reader)) {
    }
    reader.EntryEnd = ListEntryEnd(reader.Buffer.get() + reader.Begin, reader.End - reader.Begin);
    return true;
}

bool HasUtf16Mark(TListReader& reader) {
    const char* head = reader.Buffer.get();
    // Until the bytes decide: a pipe's first name is not held back longer.
    auto undecided = [&] {
        for (const std::string_view mark : {"\xef\xbb\xbf", "\xff\xfe", "\xfe\xff"})
            if (reader.End < mark.size() && mark.substr(0, reader.End) == std::string_view(head, reader.End))
                return true;
        return false;
    };
    while (undecided() && Fill(reader)) {
    }
    if (reader.End >= 2 && ((head[0] == '\xff' && head[1] == '\xfe') || (head[0] == '\xfe' && head[1] == '\xff')))
        return true;
    if (reader.End >= 3 && DetectListEncoding(head, 3) == LIST_UTF8_BOM) reader.Begin = 3;
    return false;
}
