#include "Check.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "Output.h"
#include "Progress.h"
#include "Walk.h"

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c | 0x20) : c; }

bool IsHexText(const std::string& text) {
    for (const char c : text)
        if (!IsHex(c)) return false;
    return true;
}

bool SameDigest(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Undoes EscapeName; false on any other backslash sequence.
bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: return false;
        }
    }
    return true;
}

#ifdef _WIN32
// The longest path the wide API takes, 32,767 UTF-16 units, at most three
// bytes each in any ANSI code page.
constexpr size_t LONGEST_NAME = 32767 * 3;
int OpenList(const char* path) { return _open(path, _O_RDONLY | _O_BINARY); }
long ReadSome(int fd, char* buffer, size_t size) { return _read(fd, buffer, unsigned(size)); }
void CloseList(int fd) { _close(fd); }
#else
constexpr size_t LONGEST_NAME = PATH_MAX - 1;  // the system refuses longer paths
int OpenList(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }
long ReadSome(int fd, char* buffer, size_t size) { return long(read(fd, buffer, size)); }
void CloseList(int fd) { close(fd); }
#endif

constexpr size_t LIST_BUFFER = 64 * 1024;
// Bytes looked at to tell UTF-16 text without a byte-order mark.
constexpr size_t UTF16_SAMPLE = 64;

// The longest line a valid entry can be: the escape mark, a name of
// LONGEST_NAME bytes each escaped to two, the tag framing, the digest and a
// carriage return. Leading blanks count towards it.
size_t LongestLine(size_t digestLength) {
    return 1 + 2 * LONGEST_NAME + std::strlen("TIGER160 () = ") + digestLength + 1;
}

// A list read through a fixed buffer: memory does not grow with its lines.
struct TListReader {
    int Fd = -1;
    bool OwnsFd = false;
    std::unique_ptr<char[]> Buffer{new char[LIST_BUFFER]};
    size_t Begin = 0, End = 0;  // unread bytes
    bool AtEnd = false;
    int Error = 0;           // errno of a failed read
    bool Skipping = false;   // inside the rest of a line too long to keep

    ~TListReader() {
        if (OwnsFd) CloseList(Fd);
    }
};

enum TReadOutcome { READ_LINE, READ_TOO_LONG, READ_END, READ_ERROR };

// Reads once more after the unread bytes; false at the end or on an error.
bool Fill(TListReader& reader) {
    if (reader.AtEnd || reader.Error) return false;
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

// The next line without its newline. A line longer than `limit` is
// READ_TOO_LONG as soon as that is known, and its rest is skipped as it
// arrives, so an endless line runs in constant memory.
TReadOutcome ReadLine(TListReader& reader, size_t limit, std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        if (reader.Begin == reader.End && !Fill(reader)) {
            if (reader.Error) return READ_ERROR;
            reader.Skipping = false;
            return any ? READ_LINE : READ_END;
        }
        const char* start = reader.Buffer.get() + reader.Begin;
        const size_t available = reader.End - reader.Begin;
        const char* newline = static_cast<const char*>(std::memchr(start, '\n', available));
        const size_t n = newline ? size_t(newline - start) : available;
        reader.Begin += n + (newline ? 1 : 0);
        if (reader.Skipping) {
            reader.Skipping = newline == nullptr;
            continue;
        }
        any = true;
        if (line.size() + n > limit) {
            line.clear();
            reader.Skipping = newline == nullptr;
            return READ_TOO_LONG;
        }
        line.append(start, n);
        if (newline) return READ_LINE;
    }
}

// UTF-16 without a byte-order mark: in the first bytes, every other one is
// zero and the others are not (ASCII text in UTF-16LE or BE).
bool LooksLikeUtf16(const char* text, size_t size) {
    if (size < 8) return false;
    size &= ~size_t(1);
    for (size_t zero = 0; zero < 2; ++zero) {
        bool pattern = true;
        for (size_t i = 0; i < size && pattern; i += 2)
            pattern = (text[i + zero] == '\0') && (text[i + 1 - zero] != '\0');
        if (pattern) return true;
    }
    return false;
}

// Looks at the list's first bytes: skips a UTF-8 byte-order mark; true for
// UTF-16 text, which is refused rather than read as garbage that matches
// nothing. A read error is left in reader.Error for the first ReadLine.
bool IsUtf16List(TListReader& reader) {
    while (reader.End < UTF16_SAMPLE && !std::memchr(reader.Buffer.get(), '\n', reader.End) &&
           Fill(reader)) {
    }
    const char* head = reader.Buffer.get();
    const size_t size = reader.End;
    if (size >= 2 && ((head[0] == '\xff' && head[1] == '\xfe') || (head[0] == '\xfe' && head[1] == '\xff')))
        return true;
    if (size >= 3 && std::memcmp(head, "\xef\xbb\xbf", 3) == 0) {
        reader.Begin = 3;
        return false;
    }
    return LooksLikeUtf16(head, std::min(size, UTF16_SAMPLE));
}

// A listed file that is not there at all (--ignore-missing skips it); a
// dangling symbolic link is there.
bool IsMissing(const std::string& name) {
    std::error_code ec;
    return name != "-" && !std::filesystem::exists(std::filesystem::symlink_status(name, ec));
}

std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct TCounts {
    size_t Malformed = 0, Unreadable = 0, Mismatched = 0, Matched = 0;
};

}  // namespace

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
        if (line.size() < digestLength) return LINE_MALFORMED;
        const size_t at = line.size() - digestLength;
        digest = line.substr(at);
        // ") = digest" or ")= digest"
        size_t close = at;
        if (close > 0 && line[close - 1] == ' ') --close;
        if (close == 0 || line[close - 1] != '=') return LINE_MALFORMED;
        --close;
        if (close > 0 && line[close - 1] == ' ') --close;
        if (close == 0 || line[close - 1] != ')' || close - 1 <= open) return LINE_MALFORMED;
        rawName = line.substr(open + 1, close - 1 - (open + 1));
    } else {
        // The digest, a blank or tab, then "name": " name" or "*name" with a
        // mode mark, or the name alone (one-space form). A one-character rest
        // is a name.
        if (line.size() < i + digestLength + 2) return LINE_MALFORMED;
        digest = line.substr(i, digestLength);
        size_t at = i + digestLength;
        if (line[at] != ' ' && line[at] != '\t') return LINE_MALFORMED;
        ++at;
        const bool marked = line.size() - at > 1 && (line[at] == ' ' || line[at] == '*');
        if (!marked) {
            if (form == FORM_MARKED) return LINE_MALFORMED;
            lineForm = FORM_ONE_SPACE;
        } else if (form != FORM_ONE_SPACE) {
            // In a one-space list a leading blank or star belongs to the name.
            lineForm = FORM_MARKED;
            ++at;
        }
        rawName = line.substr(at);
    }
    if (!IsHexText(digest) || rawName.empty()) return LINE_MALFORMED;
    if (!escaped) {
        name = rawName;
    } else if (!Unescape(rawName, name)) {
        return LINE_MALFORMED;
    }
    form = lineForm;
    return LINE_DIGEST;
}

namespace {

// Turns the lines of one list into jobs, in order.
struct TListSource {
    size_t DigestLength = 0;
    size_t LineLimit = 0;
    bool FromStdin = false;  // "-" in the list would read the list itself
    bool IgnoreMissing = false;
    TLineForm Form = FORM_UNDECIDED;
    size_t LineNumber = 0;
    size_t DigestLines = 0;
    std::string Line, Name, Digest;
};

// The job for the next digest or malformed line; false at the end of the
// list or on a read error (reader.Error).
bool NextJob(TListReader& reader, TListSource& source, TJob& job) {
    for (;;) {
        const TReadOutcome outcome = ReadLine(reader, source.LineLimit, source.Line);
        if (outcome == READ_END || outcome == READ_ERROR) return false;
        ++source.LineNumber;
        TLineKind kind = LINE_MALFORMED;
        if (outcome == READ_LINE) {
            std::string& line = source.Line;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            kind = ParseCheckLine(line, source.DigestLength, source.Form, source.Name, source.Digest);
            if (kind == LINE_DIGEST && source.FromStdin && source.Name == "-") kind = LINE_MALFORMED;
        }
        if (kind == LINE_SKIP) continue;
        // Missing files are skipped here rather than failing in the pool:
        // one lstat costs less than a job.
        if (kind == LINE_DIGEST && source.IgnoreMissing && IsMissing(source.Name)) {
            ++source.DigestLines;
            continue;
        }
        if (kind == LINE_MALFORMED) {
            job = TJob{};
            job.Kind = JOB_MALFORMED;
        } else {
            ++source.DigestLines;
            job = FileJob(source.Name);
            job.Expected = source.Digest;
        }
        job.Line = source.LineNumber;
        return true;
    }
}

}  // namespace

int CheckLists(const TOptions& options, const THasher& hasher, unsigned threads,
               bool showProgress) {
    int status = 0;
    for (const std::string& list : options.Files) {
        const bool fromStdin = list == "-";
        const std::string listName = QuoteName(fromStdin ? "standard input" : list);
        TListReader reader;
        reader.Fd = fromStdin ? 0 : OpenList(list.c_str());
        if (reader.Fd < 0) {
            Report(nullptr, listName + ": " + std::strerror(errno));
            status = 1;
            continue;
        }
        reader.OwnsFd = !fromStdin;
        if (IsUtf16List(reader)) {
            Report(nullptr, listName + ": the list is UTF-16 text, which is not read; "
                                       "convert it to UTF-8 first");
            status = 1;
            continue;
        }

        TListSource lines;
        lines.DigestLength = size_t(hasher.Length);
        lines.LineLimit = LongestLine(lines.DigestLength);
        lines.FromStdin = fromStdin;
        lines.IgnoreMissing = options.IgnoreMissing;
        // Read on the pool's producer thread, line by line as there is room.
        const TJobSource source = [&](TJob& job) { return NextJob(reader, lines, job); };

        TProgress progress;
        ProgressStart(progress, showProgress);
        TCounts counts;
        const bool verbose = !options.Status;
        auto deliver = [&](const TJob& job, const THashOutcome& outcome) {
            if (job.Kind == JOB_MALFORMED) {
                ++counts.Malformed;
                if (options.Warn) {
                    Report(&progress, listName + ": " + std::to_string(job.Line) +
                                          ": improperly formatted Tiger/160 checksum line");
                }
                return true;
            }
            const std::string shown = DisplayName(job.Name);
            if (!outcome.Ok) {
                ++counts.Unreadable;
                Report(&progress, FailureMessage(job, outcome));
                return !verbose || WriteOut(&progress, shown + ": FAILED open or read\n");
            }
            const bool match = SameDigest(outcome.Digest, job.Expected);
            ++(match ? counts.Matched : counts.Mismatched);
            if (!verbose || (match && options.Quiet)) return true;
            return WriteOut(&progress, shown + (match ? ": OK\n" : ": FAILED\n"));
        };
        const bool completed = HashJobs(hasher, source, threads, progress, deliver) && FlushOut(&progress);
        ProgressClear(progress);
        if (!completed) return 1;
        if (reader.Error) {
            Report(nullptr, listName + ": read error");
            status = 1;
            continue;
        }

        if (lines.DigestLines == 0) {
            Report(nullptr, listName + ": no properly formatted checksum lines found");
            status = 1;
            continue;
        }
        // As coreutils: a run with nothing but mismatches has verified nothing either.
        const bool noneVerified = options.IgnoreMissing && counts.Matched == 0;
        if (verbose) {
            if (counts.Malformed > 0) {
                Report(nullptr, "WARNING: " + Plural(counts.Malformed, "line is", "lines are") +
                                    " improperly formatted");
            }
            if (counts.Unreadable > 0) {
                Report(nullptr, "WARNING: " +
                                    Plural(counts.Unreadable, "listed file could not be read",
                                           "listed files could not be read"));
            }
            if (counts.Mismatched > 0) {
                Report(nullptr, "WARNING: " +
                                    Plural(counts.Mismatched, "computed checksum did NOT match",
                                           "computed checksums did NOT match"));
            }
            // A few failures are more likely files that changed: the hint
            // needs three or more digests and not one match.
            if (counts.Mismatched >= 3 && counts.Matched == 0) {
                Report(nullptr, "WARNING: no digest matched; " + listName +
                                    " may hold digests of another algorithm (SHA-1 digests also have "
                                    "40 hex digits) or Tiger digests in another byte order");
            }
            if (noneVerified) {
                Report(nullptr, listName + ": no file was verified");
            }
        }
        if (counts.Mismatched > 0 || counts.Unreadable > 0 || (options.Strict && counts.Malformed > 0) ||
            noneVerified) {
            status = 1;
        }
    }
    return status;
}
