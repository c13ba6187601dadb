// libFuzzer target, the list reader: a list read as check mode reads it
// (encoding, UTF-16 decoded, how entries end, then entry by entry under a
// length limit) gives the same outcome however its bytes arrive, whole or in
// pieces as from a pipe, and the entries are the list's pieces between the
// bytes that end them, those longer than the limit reported as such; and so
// as a regular file, whose entries end as DecideEntryEnds says.
// Input: the limit, the number of piece lengths and the lengths, then the list.
#include <fuzzer/FuzzedDataProvider.h>

#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "FuzzExpect.h"
#include "ListFormat.h"
#include "ListReader.h"

namespace {

struct TRead {
    bool Utf16 = false;
    char EntryEnd = '\n';
    std::vector<std::pair<TReadOutcome, std::string>> Entries;
    bool operator==(const TRead&) const = default;
};

TRead ReadList(TListReader& reader, size_t limit) {
    TRead read;
    read.Utf16 = !DecideListForm(reader, 40);
    if (!read.Utf16) {
        read.EntryEnd = reader.EntryEnd;
        std::string line;
        for (TReadOutcome outcome; (outcome = ReadLine(reader, limit, line, reader.EntryEnd)) != READ_END;) {
            Expect(outcome != READ_ERROR, "a read error");
            read.Entries.emplace_back(outcome, outcome == READ_LINE ? line : std::string());
        }
    }
    return read;
}

// The list as a regular file (a memory file), read whole.
TRead ReadAsFile(const std::string& list, size_t limit) {
    TListReader reader;
    reader.Fd = memfd_create("list", MFD_CLOEXEC);
    Expect(reader.Fd >= 0, "memfd_create");
    reader.OwnsFd = true;
    reader.Regular = true;
    Expect(write(reader.Fd, list.data(), list.size()) == ssize_t(list.size()), "write");
    Expect(lseek(reader.Fd, 0, SEEK_SET) == 0, "lseek");
    return ReadList(reader, limit);
}

// The entries are the pieces of the list's text (Expected) between the
// bytes that end them.
void CheckEntries(const std::string& text, const TRead& whole, size_t limit) {
    size_t at = 0;
    size_t entry = 0;
    while (at < text.size()) {
        const size_t found = text.find(whole.EntryEnd, at);
        const std::string piece = text.substr(at, found == std::string::npos ? std::string::npos : found - at);
        Expect(entry < whole.Entries.size(), "an entry missing");
        const auto& [outcome, line] = whole.Entries[entry++];
        if (piece.size() > limit) {
            Expect(outcome == READ_TOO_LONG, "a long entry not reported as too long");
        } else {
            Expect(outcome == READ_LINE && line == piece, "an entry read otherwise than it is");
        }
        if (found == std::string::npos) break;
        at = found + 1;
    }
    Expect(entry == whole.Entries.size(), "an entry more than the list holds");
}

// The list through a socket that keeps the pieces' bounds, so that each read
// returns one piece.
TRead ReadInPieces(const std::string& list, const std::vector<size_t>& pieces, size_t limit) {
    int ends[2];
    Expect(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends) == 0, "socketpair");
    std::thread writer([&] {
        for (size_t at = 0, i = 0; at < list.size(); ++i) {
            const size_t n = std::min(pieces.empty() ? list.size() : pieces[i % pieces.size()], list.size() - at);
            // The reader may stop early (a UTF-16 list): the rest is not wanted.
            if (send(ends[1], list.data() + at, n, MSG_NOSIGNAL) != ssize_t(n)) break;
            at += n;
        }
        close(ends[1]);
    });
    TRead read;
    {
        TListReader reader;
        reader.Fd = ends[0];
        reader.OwnsFd = true;
        read = ReadList(reader, limit);
    }
    writer.join();
    return read;
}

// The list as the reader should give it: after a UTF-8 byte-order mark, or
// decoded from UTF-16 after its byte-order mark, written here the plain way
// (whole, unit by unit), each surrogate without its pair and an odd last
// byte as U+FFFD.
std::string Expected(const std::string& list) {
    if (list.compare(0, 3, "\xef\xbb\xbf") == 0) return list.substr(3);
    const bool big = list.compare(0, 2, "\xfe\xff") == 0;
    if (!big && list.compare(0, 2, "\xff\xfe") != 0) return list;
    std::vector<char32_t> units;
    for (size_t at = 2; at < list.size(); at += 2) {
        if (at + 1 == list.size()) {
            units.push_back(0xfffd);
            break;
        }
        const auto first = uint8_t(list[at]), second = uint8_t(list[at + 1]);
        units.push_back(big ? char32_t(first << 8 | second) : char32_t(second << 8 | first));
    }
    std::string text;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        const bool high = c >= 0xd800 && c < 0xdc00;
        const bool lowNext = i + 1 < units.size() && units[i + 1] >= 0xdc00 && units[i + 1] < 0xe000;
        if (high && lowNext) {
            c = 0x10000 + ((c - 0xd800) << 10) + (units[++i] - 0xdc00);
        } else if (c >= 0xd800 && c < 0xe000) {
            c = 0xfffd;
        }
        if (c < 0x80) {
            text += char(c);
        } else if (c < 0x800) {
            text += {char(0xc0 | c >> 6), char(0x80 | (c & 0x3f))};
        } else if (c < 0x10000) {
            text += {char(0xe0 | c >> 12), char(0x80 | (c >> 6 & 0x3f)), char(0x80 | (c & 0x3f))};
        } else {
            text += {char(0xf0 | c >> 18), char(0x80 | (c >> 12 & 0x3f)), char(0x80 | (c >> 6 & 0x3f)),
                     char(0x80 | (c & 0x3f))};
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const size_t limit = in.ConsumeIntegralInRange<size_t>(1, 300);
    std::vector<size_t> pieces(in.ConsumeIntegralInRange<size_t>(0, 8));
    for (size_t& n : pieces) n = in.ConsumeIntegralInRange<size_t>(1, 100);
    const std::string list = in.ConsumeRemainingBytesAsString();

    const TRead whole = ReadInPieces(list, {}, limit);
    Expect(ReadInPieces(list, pieces, limit) == whole, "the list reads otherwise in pieces than whole");
    if (whole.Utf16) return 0;

    const std::string text = Expected(list);
    CheckEntries(text, whole, limit);

    // A file's first 64 KiB (the reader's buffer) decide: a list that fits.
    if (list.size() >= 64 * 1024 || text.size() >= 64 * 1024) return 0;
    const TRead file = ReadAsFile(list, limit);
    Expect(!file.Utf16, "a list read as UTF-16 from a file only");
    const TEntryEnds ends = DecideEntryEnds(text.data(), text.size(), true, 40);
    Expect(file.EntryEnd == (ends == ENDS_NUL ? '\0' : '\n'), "a file's entries end otherwise than decided");
    CheckEntries(text, file, limit);
    return 0;
}
