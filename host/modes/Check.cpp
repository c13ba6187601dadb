#include "Check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "Json.h"
#include "JsonList.h"
#include "ListIndex.h"
#include "ListReader.h"
#include "NameText.h"
#include "Operands.h"
#include "Output.h"
#include "Platform.h"
#include "Progress.h"
#include "Walk.h"

namespace {

// A listed file that is not there (--ignore-missing skips it, as coreutils
// skips a name whose opening fails with ENOENT).
bool IsMissing(const std::string& name) { return name != "-" && PathIsMissing(name); }

std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct TCounts {
    size_t Malformed = 0, Unreadable = 0, Mismatched = 0, Matched = 0;
};

// Turns the lines of one list into jobs, in order.
struct TListSource {
    size_t DigestLength = 0;
    size_t LineLimit = 0;  // of a line read (a JSON record's may be longer)
    size_t TextLimit = 0;  // of a text list's line
    bool FromStdin = false;  // "-" in the list would read the list itself
    bool IgnoreMissing = false;
    TLineForm Form = FORM_UNDECIDED;
    size_t LineNumber = 0;
    size_t DigestLines = 0;
    std::string Line, Name, Digest;
    bool Told = false;  // the first line that is not blank has told the list's form
    // A JSON Lines list is read whole first: a later record of a name
    // stands over the earlier ones (as -u appends them).
    bool Json = false;
    TListIndex Index;
    std::vector<std::pair<size_t, TRecordFault>> Faults;  // its improperly formatted records
    size_t NextFault = 0, NextEntry = 0;
};

// Reads a JSON Lines list into source.Index, from its first line on (in
// source.Line, read already); a last line cut short is left out, faults
// are kept with their line numbers.
void ReadJsonList(TListReader& reader, TListSource& source) {
    TJsonListEntry record;
    TRecordFault fault = RECORD_FINE;
    for (bool first = true;; first = false) {
        if (!first) {
            const TReadOutcome outcome = ReadLine(reader, source.LineLimit, source.Line, reader.EntryEnd);
            if (outcome == READ_END || outcome == READ_ERROR) return;
            ++source.LineNumber;
            if (outcome == READ_TOO_LONG) {
                source.Faults.push_back({source.LineNumber, RECORD_NOT_JSON});
                continue;
            }
        }
        const TLineKind kind = ParseJsonListRecord(source.Line, source.DigestLength, record, fault);
        if (kind == LINE_SKIP || (kind == LINE_MALFORMED && !reader.Ended)) continue;
        if (kind == LINE_MALFORMED || (source.FromStdin && record.Name == "-")) {
            source.Faults.push_back({source.LineNumber, kind == LINE_MALFORMED ? fault : RECORD_NO_NAME});
            continue;
        }
        size_t entry = 0;
        AddEntry(source.Index, record.Name, record.Digest, entry);
    }
}

// The next job of a JSON list read whole: its faults, then its files.
bool NextJsonJob(TListSource& source, TJob& job) {
    if (source.NextFault < source.Faults.size()) {
        const auto& [line, fault] = source.Faults[source.NextFault++];
        job = TJob{};
        job.Kind = JOB_MALFORMED;
        job.Line = line;
        job.Error = std::string("improperly formatted record: ") + RecordFaultText(fault);
        return true;
    }
    while (source.NextEntry < source.Index.Entries.size()) {
        const size_t entry = source.NextEntry++;
        ++source.DigestLines;
        const std::string name(EntryName(source.Index, entry));
        job = FileJob(ListedPath(name));
        job.Name = name;
        if (source.IgnoreMissing && IsMissing(job.Path)) continue;
        job.Expected = EntryDigest(source.Index, entry);
        return true;
    }
    return false;
}

// The job for the next digest or malformed line; false at the end of the
// list or on a read error (reader.Error).
bool NextJob(TListReader& reader, TListSource& source, TJob& job) {
    if (source.Json) return NextJsonJob(source, job);
    for (;;) {
        const TReadOutcome outcome = ReadLine(reader, source.LineLimit, source.Line, reader.EntryEnd);
        if (outcome == READ_END || outcome == READ_ERROR) return false;
        ++source.LineNumber;
        if (!source.Told && outcome == READ_LINE && source.Line.find_first_not_of(" \t\r") != std::string::npos) {
            source.Told = true;
            if (reader.EntryEnd == '\n' && IsJsonListLine(source.Line)) {
                source.Json = true;
                ReadJsonList(reader, source);
                return NextJsonJob(source, job);
            }
        }
        TLineKind kind = LINE_MALFORMED;
        if (outcome == READ_LINE && source.Line.size() <= source.TextLimit) {
            kind = ParseListEntry(source.Line, reader.EntryEnd, source.DigestLength, source.Form,
                                  source.Name, source.Digest);
            if (kind == LINE_DIGEST && source.FromStdin && source.Name == "-") kind = LINE_MALFORMED;
        }
        if (kind == LINE_SKIP) continue;
        if (kind == LINE_MALFORMED) {
            job = TJob{};
            job.Kind = JOB_MALFORMED;
        } else {
            ++source.DigestLines;
            // A listed name opens by its exact form.
            job = FileJob(ListedPath(source.Name));
            job.Name = source.Name;
            // Missing files are skipped here rather than failing in the pool:
            // one lstat costs less than a job.
            if (source.IgnoreMissing && IsMissing(job.Path)) continue;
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
    TOperands lists(options);
    std::string list, error;
    size_t listsRead = 0;
    while (NextOperand(lists, list, error)) {
        if (!error.empty()) {
            Report(nullptr, OperandErrorMessage(lists, list, error));
            status = 1;
            continue;
        }
        ++listsRead;
        const bool fromStdin = list == "-";
        const std::string listName = QuoteName(fromStdin ? "standard input" : list);
        TListReader reader;
        if (!OpenListReader(reader, lists.Path.empty() ? list : lists.Path)) {
            Report(nullptr, listName + ": " + OpenErrorText(errno));
            status = 1;
            continue;
        }
        if (!DecideListForm(reader, size_t(hasher.Length))) {
            Report(nullptr, listName + ": the list is UTF-16 text without a byte-order mark, "
                                       "which is not read; convert it to UTF-8 first");
            status = 1;
            continue;
        }

        TListSource lines;
        lines.DigestLength = size_t(hasher.Length);
        lines.TextLimit = LongestListLine(lines.DigestLength);
        lines.LineLimit = std::max(lines.TextLimit, LongestJsonListLine(LONGEST_NAME, lines.DigestLength));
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
                    Report(&progress, listName + ": " + std::to_string(job.Line) + ": " +
                                          (job.Error.empty() ? "improperly formatted Tiger/160 checksum line" : job.Error));
                }
                return true;
            }
            if (!outcome.Ok) {
                ++counts.Unreadable;
                Report(&progress, FailureMessage(job, outcome));
                if (!verbose) return true;
                if (options.Json) {
                    return WriteOut(&progress, FormatJsonRecord({job.Name, "UNREADABLE", {}, job.Expected, nullptr,
                                                                 FailureReason(job, outcome)}));
                }
                return WriteOut(&progress, DisplayName(job.Name) + ": FAILED open or read\n");
            }
            const bool match = SameDigest(outcome.Digest, job.Expected);
            ++(match ? counts.Matched : counts.Mismatched);
            if (!verbose || (match && options.Quiet)) return true;
            if (options.Json) {
                return WriteOut(&progress, FormatJsonRecord({job.Name, match ? "OK" : "FAILED", outcome.Digest,
                                                             job.Expected, nullptr, {}}));
            }
            return WriteOut(&progress, DisplayName(job.Name) + (match ? ": OK\n" : ": FAILED\n"));
        };
        // A list from a pipe may come slowly: results leave as it arrives.
        const bool completed =
            HashJobs(hasher, source, threads, progress, deliver, !reader.Regular) && FlushOut(&progress);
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
    // --files0-from named no list at all: nothing was verified.
    if (listsRead == 0 && status == 0) {
        if (!options.Status) Report(nullptr, QuoteName(options.Files0From) + ": no file was verified");
        status = 1;
    }
    return status;
}
