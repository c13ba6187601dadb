#include "Check.h"

#include <cstdio>
#include <cstring>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Output.h"
#include "Platform.h"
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

// The list's bytes; false with `error` set when it cannot be read.
bool ReadList(const std::string& list, std::string& text, std::string& error) {
    FILE* file = list == "-" ? stdin : std::fopen(list.c_str(), "rb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    const bool failed = std::ferror(file) != 0;
    const int readErrno = errno;
    if (file != stdin) std::fclose(file);
    if (failed) error = std::strerror(readErrno);
    return !failed;
}

// Removes a UTF-8 byte-order mark; false for UTF-16 text, which is refused
// rather than read as garbage that matches nothing.
bool DecodeList(std::string& text) {
    if (text.size() >= 2 && ((text[0] == '\xff' && text[1] == '\xfe') ||
                             (text[0] == '\xfe' && text[1] == '\xff')))
        return false;
    if (text.rfind("\xef\xbb\xbf", 0) == 0) text.erase(0, 3);
    // UTF-16 without a byte-order mark: NUL bytes on the first line.
    const size_t firstLine = text.find('\n');
    return std::memchr(text.data(), '\0', firstLine == std::string::npos ? text.size() : firstLine) ==
           nullptr;
}

std::string Plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct TCounts {
    size_t Malformed = 0, Unreadable = 0, Mismatched = 0, Matched = 0;
};

}  // namespace

TLineKind ParseCheckLine(const std::string& line, size_t digestLength, std::string& name,
                         std::string& digest) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') return LINE_SKIP;
    const bool escaped = line[i] == '\\';
    if (escaped) ++i;

    std::string rawName;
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
        // digest  name, or digest *name
        if (line.size() < i + digestLength + 2) return LINE_MALFORMED;
        digest = line.substr(i, digestLength);
        const size_t sep = i + digestLength;
        if (line[sep] != ' ' || (line[sep + 1] != ' ' && line[sep + 1] != '*')) return LINE_MALFORMED;
        rawName = line.substr(sep + 2);
    }
    if (!IsHexText(digest) || rawName.empty()) return LINE_MALFORMED;
    if (!escaped) {
        name = rawName;
    } else if (!Unescape(rawName, name)) {
        return LINE_MALFORMED;
    }
    return LINE_DIGEST;
}

int CheckLists(const TOptions& options, const THasher& hasher, unsigned threads,
               bool showProgress) {
    int status = 0;
    for (const std::string& list : options.Files) {
        const std::string listName = list == "-" ? "'standard input'" : list;
        std::string text, error;
        if (!ReadList(list, text, error)) {
            Report(nullptr, list + ": " + error);
            status = 1;
            continue;
        }
        if (!DecodeList(text)) {
            Report(nullptr, listName + ": the list is UTF-16 text, which is not read; "
                                       "convert it to UTF-8 first");
            status = 1;
            continue;
        }

        std::vector<TJob> jobs;
        size_t digestLines = 0, lineNumber = 0;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            ++lineNumber;
            if (!line.empty() && line.back() == '\r') line.pop_back();

            std::string name, digest;
            const TLineKind kind = ParseCheckLine(line, size_t(hasher.Length), name, digest);
            if (kind == LINE_SKIP) continue;
            if (kind == LINE_MALFORMED) {
                TJob job;
                job.Kind = JOB_MALFORMED;
                job.Line = lineNumber;
                jobs.push_back(job);
                continue;
            }
            ++digestLines;
            std::error_code ec;
            if (options.IgnoreMissing && name != "-" &&
                !std::filesystem::exists(std::filesystem::symlink_status(name, ec))) {
                continue;
            }
            TJob job = FileJob(name);
            job.Expected = digest;
            job.Line = lineNumber;
            jobs.push_back(job);
        }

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
                Report(&progress, FailureMessage(job));
                return !verbose || WriteOut(&progress, shown + ": FAILED open or read\n");
            }
            const bool match = SameDigest(outcome.Digest, job.Expected);
            ++(match ? counts.Matched : counts.Mismatched);
            if (!verbose || (match && options.Quiet)) return true;
            return WriteOut(&progress, shown + (match ? ": OK\n" : ": FAILED\n"));
        };
        size_t nextJob = 0;
        const TJobSource source = [&](TJob& job) {
            if (nextJob == jobs.size()) return false;
            job = std::move(jobs[nextJob++]);
            return true;
        };
        const bool completed = HashJobs(hasher, source, threads, progress, deliver) && FlushOut(&progress);
        ProgressClear(progress);
        if (!completed) return 1;

        if (digestLines == 0) {
            Report(nullptr, listName + ": no properly formatted checksum lines found");
            status = 1;
            continue;
        }
        const bool noneVerified =
            options.IgnoreMissing && counts.Matched + counts.Mismatched + counts.Unreadable == 0;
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
            if (counts.Mismatched > 0 && counts.Matched == 0) {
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
