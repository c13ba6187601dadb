#include "Check.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "Output.h"
#include "Platform.h"
#include "Progress.h"
#include "Walk.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c | 0x20) : c; }

bool SameDigest(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

#ifdef _WIN32
// The longest path the wide API takes, 32,767 UTF-16 units, at most three
// bytes each in any ANSI code page.
constexpr size_t LONGEST_NAME = 32767 * 3;
long ReadSome(int fd, char* buffer, size_t size) { return _read(fd, buffer, unsigned(size)); }
void CloseList(int fd) { _close(fd); }
#else
constexpr size_t LONGEST_NAME = PATH_MAX - 1;  // the system refuses longer paths
long ReadSome(int fd, char* buffer, size_t size) { return long(read(fd, buffer, size)); }
void CloseList(int fd) { close(fd); }
#endif

constexpr size_t LIST_BUFFER = 64 * 1024;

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
    char EntryEnd = '\n';    // or NUL in a list written with -z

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

// The next line without the byte that ends it (reader.EntryEnd). A line longer than `limit` is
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
        const char* newline = static_cast<const char*>(std::memchr(start, reader.EntryEnd, available));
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

// Looks at the list's first bytes: skips a UTF-8 byte-order mark and sets
// reader.EntryEnd; true for UTF-16 text. A read error is left in
// reader.Error for the first ReadLine.
bool IsUtf16List(TListReader& reader) {
    while (reader.End < UTF16_SAMPLE && !std::memchr(reader.Buffer.get(), '\n', reader.End) &&
           Fill(reader)) {
    }
    const TListEncoding encoding = DetectListEncoding(reader.Buffer.get(), reader.End);
    if (encoding == LIST_UTF16) return true;
    if (encoding == LIST_UTF8_BOM) reader.Begin = 3;
    // The first entry's end, newline or NUL, decides how entries end.
    auto ended = [&] {
        const char* head = reader.Buffer.get() + reader.Begin;
        const size_t size = reader.End - reader.Begin;
        return std::memchr(head, '\n', size) || std::memchr(head, '\0', size);
    };
    while (!ended() && reader.End < LIST_BUFFER && Fill(reader)) {
    }
    reader.EntryEnd = ListEntryEnd(reader.Buffer.get() + reader.Begin, reader.End - reader.Begin);
    return false;
}

// A listed file that is not there (--ignore-missing skips it, as coreutils
// skips a name whose opening fails with ENOENT).
bool IsMissing(const std::string& name) { return name != "-" && PathIsMissing(name); }

// Only 1 takes the singular: 1 gives "1 line is", 0 and 2 give "0 lines are" and "2 lines are".
std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Tallies of one list, filled as outcomes are delivered and read once HashJobs has returned.
struct TCounts {
    size_t Malformed = 0, Unreadable = 0, Mismatched = 0, Matched = 0;
};

}  // namespace

namespace {

// Turns the lines of one list into jobs, in order.
struct TListSource {
    size_t DigestLength = 0;
    // An entry longer than this does not come back as READ_LINE, so it counts as malformed without
    // being parsed.
    size_t LineLimit = 0;
    bool FromStdin = false;  // "-" in the list would read the list itself
    bool IgnoreMissing = false;
    // Kept from entry to entry, because an earlier line can decide how later ones are parsed.
    TLineForm Form = FORM_UNDECIDED;
    size_t LineNumber = 0;
    // Includes entries skipped as missing, so a list whose files are all gone is still a properly
    // formatted list.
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
            kind = ParseListEntry(source.Line, reader.EntryEnd, source.DigestLength, source.Form,
                                  source.Name, source.Digest);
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
        reader.Fd = fromStdin ? 0 : OpenListFile(list);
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
        // A list from a pipe may come slowly: results leave as it arrives.
        struct stat listStat;
        const bool listMayWait = fstat(reader.Fd, &listStat) != 0 || !S_ISREG(listStat.st_mode);
        const bool completed =
            HashJobs(hasher, source, threads, progress, deliver, listMayWait) && FlushOut(&progress);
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
