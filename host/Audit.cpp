#include "Audit.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Json.h"
#include "ListIndex.h"
#include "NameText.h"
#include "Output.h"
#include "Platform.h"
#include "Progress.h"
#include "Walk.h"

namespace {

// A file the list does not name, held until the end: it may be a move.
struct TNewFile {
    std::string Name, Digest;
    std::string Path;  // what opens it, where that is not Name
};

struct TCounts {
    size_t Ok = 0, Changed = 0, New = 0, Missing = 0, Moved = 0, Unreadable = 0;
};

// A listed name the run did not meet is missing when it lies below a
// directory the run walked, and the exclusions do not leave it out.
bool InScope(const std::unordered_set<std::string>& roots, const TExclusions& exclusions, std::string_view name) {
    for (size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
        // Every start ending with a slash (and "d//" forms) may be a root.
        size_t end = slash + 1;
        while (end < name.size() && name[end] == '/') ++end;
        if (!roots.count(std::string(name.substr(0, end)))) continue;
        const std::string_view relative = name.substr(end);
        if (IsEmpty(exclusions)) return true;
        for (size_t at = relative.find('/'); at != std::string_view::npos; at = relative.find('/', at + 1))
            if (IsExcluded(exclusions, relative.substr(0, at))) return false;
        return !IsExcluded(exclusions, relative);
    }
    return false;
}

bool IsEmptyFile(const std::string& name) {
    uint64_t size = 0;
    return FileSize(name, size) && size == 0;
}

}  // namespace

int AuditList(const TOptions& options, const THasher& hasher, unsigned threads, bool showProgress) {
    TListIndex index;
    TListRead read;
    if (!ReadListIndex(options.Audit, size_t(hasher.Length), index, read, options.Warn)) return 1;
    if (!read.Exists) {
        Report(nullptr, QuoteName(options.Audit) + ": No such file or directory");
        return 1;
    }

    std::vector<std::string> roots;
    TWalk walk{options, TOperands(options)};
    walk.Roots = &roots;
    // The list itself, met by the walk, is no file of the tree.
    const TJobSource source = [&](TJob& job) {
        while (NextWalkJob(walk, job))
            if (job.Kind != JOB_HASH || !IsTheList(job.Path, options.Audit)) return true;
        return false;
    };
    TProgress progress;
    ProgressStart(progress, showProgress);
    TCounts counts;
    std::vector<TNewFile> newFiles;
    const bool verbose = !options.Status;
    // One line a file: "STATUS: name" (or its JSON object).
    auto emit = [&](const char* status, const std::string& name, std::string_view digest,
                    std::string_view expected, const std::string* from, std::string_view error) {
        if (!verbose || (options.Quiet && std::string_view(status) == "OK")) return true;
        if (options.Json) return WriteOut(&progress, FormatJsonRecord({name, status, digest, expected, from, error}));
        std::string line = std::string(status) + ": ";
        if (from) line += DisplayName(*from) + " -> ";
        return WriteOut(&progress, line + DisplayName(name) + "\n");
    };
    size_t next = 0;  // FindEntry's guess
    auto deliver = [&](const TJob& job, const THashOutcome& outcome) {
        if (job.Kind == JOB_SKIPPED) {
            Report(&progress, FailureMessage(job, outcome));
            return true;
        }
        const size_t entry = FindEntry(index, job.Name, next);
        if (!outcome.Ok) {
            // A listed file named as an operand and gone is missing, as one
            // a walk no longer finds is; any other failure is no verdict.
            if (entry != NOT_LISTED && !PathExists(job.Path)) {
                index.Entries[entry].Marked = true;
                return true;
            }
            ++counts.Unreadable;
            Report(&progress, FailureMessage(job, outcome));
            if (entry != NOT_LISTED) index.Entries[entry].Met = true;
            return emit("UNREADABLE", job.Name, {}, entry != NOT_LISTED ? EntryDigest(index, entry) : "",
                        nullptr, FailureReason(job, outcome));
        }
        if (entry == NOT_LISTED) {
            newFiles.push_back({job.Name, outcome.Digest, job.Path == job.Name ? std::string() : job.Path});
            return true;
        }
        index.Entries[entry].Met = true;
        const std::string_view expected = EntryDigest(index, entry);
        const bool same = SameDigest(outcome.Digest, expected);
        ++(same ? counts.Ok : counts.Changed);
        return emit(same ? "OK" : "CHANGED", job.Name, outcome.Digest, expected, nullptr, {});
    };
    bool completed = HashJobs(hasher, source, threads, progress, deliver);

    // The listed files the run should have met and did not, in the list's order.
    const std::unordered_set<std::string> rootSet(roots.begin(), roots.end());
    std::vector<size_t> missing;
    for (size_t entry = 0; entry < index.Entries.size(); ++entry) {
        TListIndex::TEntry& e = index.Entries[entry];
        if (e.Met || !(e.Marked || InScope(rootSet, options.Exclusions, EntryName(index, entry)))) continue;
        e.Marked = true;
        missing.push_back(entry);
    }
    // Moves, one for one: of each digest, the first new file (in the order
    // met) goes with the first missing entry (in the list's order), and so on.
    // The new files are indexed by digest, not the list: they are the few.
    struct TSameDigest {
        std::vector<size_t> Files;
        size_t Next = 0;
    };
    std::unordered_map<std::string, TSameDigest> newByDigest;
    for (size_t i = 0; i < newFiles.size(); ++i) newByDigest[LowerDigest(newFiles[i].Digest)].Files.push_back(i);
    std::vector<size_t> movedFrom(newFiles.size(), NOT_LISTED);
    for (const size_t entry : missing) {
        if (newByDigest.empty()) break;
        const auto found = newByDigest.find(LowerDigest(EntryDigest(index, entry)));
        if (found == newByDigest.end() || found->second.Next == found->second.Files.size()) continue;
        TSameDigest& same = found->second;
        // The empty file's digest is every empty file's: no move.
        const TNewFile& file = newFiles[same.Files[same.Next]];
        if (IsEmptyFile(file.Path.empty() ? file.Name : file.Path)) {
            same.Next = same.Files.size();
            continue;
        }
        movedFrom[same.Files[same.Next++]] = entry;
        index.Entries[entry].Marked = false;  // moved, not missing
    }
    for (size_t i = 0; i < newFiles.size() && completed; ++i) {
        const TNewFile& file = newFiles[i];
        const size_t entry = movedFrom[i];
        if (entry != NOT_LISTED) {
            ++counts.Moved;
            const std::string from(EntryName(index, entry));
            completed = emit("MOVED", file.Name, file.Digest, EntryDigest(index, entry), &from, {});
        } else {
            ++counts.New;
            completed = emit("NEW", file.Name, file.Digest, {}, nullptr, {});
        }
    }
    for (const size_t entry : missing) {
        if (!completed) break;
        if (!index.Entries[entry].Marked) continue;
        ++counts.Missing;
        completed = emit("MISSING", std::string(EntryName(index, entry)), {}, EntryDigest(index, entry), nullptr, {});
    }
    completed = completed && FlushOut(&progress);
    ProgressClear(progress);
    if (!completed) return 1;
    if (verbose) {
        std::string summary = std::to_string(counts.Ok) + " ok, " + std::to_string(counts.Changed) + " changed, " +
                              std::to_string(counts.New) + " new, " + std::to_string(counts.Missing) +
                              " missing, " + std::to_string(counts.Moved) + " moved";
        if (counts.Unreadable > 0) summary += ", " + std::to_string(counts.Unreadable) + " unreadable";
        Report(nullptr, summary);
    }
    const bool allOk = counts.Changed + counts.New + counts.Missing + counts.Moved + counts.Unreadable == 0 &&
                       !(options.Strict && read.Malformed > 0);
    return allOk ? 0 : 1;
}
