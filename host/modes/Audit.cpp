#include "Audit.h"

#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Json.h"
#include "ListIndex.h"
#include "NameKey.h"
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
    size_t Modified = 0, Damaged = 0;  // of a stamped list: changed with the stamp, or without it
    size_t NotChecked = 0;  // listed files below a directory that could not be listed
};

// The directory that could not be listed (its path ending with a slash, and
// why) that `name` lies below; nullptr when there is none.
const TUnlistedDirectory* UnlistedAbove(const std::vector<TUnlistedDirectory>& unlisted, std::string_view name) {
    if (unlisted.empty()) return nullptr;
    std::string nameBuffer, pathBuffer;
    const std::string_view key = NameKey(name, nameBuffer, SYSTEM_NAME_RULES);
    for (const TUnlistedDirectory& directory : unlisted) {
        const std::string_view path = NameKey(directory.Path, pathBuffer, SYSTEM_NAME_RULES);
        if (key.size() > path.size() && key.substr(0, path.size()) == path) return &directory;
    }
    return nullptr;
}

// A listed name the run did not meet is missing when it lies below a
// directory the run walked, and the exclusions do not leave it out. `roots`
// holds the walked directories' NameKeys, and names are compared by theirs.
bool InScope(const std::unordered_set<std::string>& roots, const TExclusions& exclusions, std::string_view listed) {
    std::string buffer;
    const std::string_view name = NameKey(listed, buffer, SYSTEM_NAME_RULES);
    for (size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', slash + 1)) {
        // Every start ending with a slash (and "d//" forms) may be a root.
        size_t end = slash + 1;
        while (end < name.size() && name[end] == '/') ++end;
        if (!roots.count(std::string(name.substr(0, end)))) continue;
        return !IsExcludedPath(exclusions, name.substr(end));
    }
    return false;
}

// Whether `name` lies below one of the directories the walk left out on
// purpose (-x, a file system whose files have no true size): like names
// --exclude leaves out, neither met nor missing. Compared by NameKeys.
bool BelowLeftOut(const std::vector<std::string>& leftOut, std::string_view name) {
    std::string nameBuffer, dirBuffer;
    const std::string_view key = NameKey(name, nameBuffer, SYSTEM_NAME_RULES);
    for (const std::string& directory : leftOut) {
        const std::string_view dir = NameKey(directory, dirBuffer, SYSTEM_NAME_RULES);
        if (key.size() > dir.size() && key.substr(0, dir.size()) == dir) return true;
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
    if (const int refused = ReadListIndex(options.Audit, LIST_FOR_AUDIT, size_t(hasher.Length), index, read,
                                          options.Warn))
        return refused;
    if (!read.Exists) {
        Report(nullptr, QuoteName(options.Audit) + ": No such file or directory");
        return 1;
    }

    // The list itself, met by the walk, is no file of the tree.
    THasher run = hasher;
    if (!LeaveOutTheList(options.Audit, -1, run)) return 1;
    run.Stamps = read.Stamped || options.Json;

    std::vector<std::string> roots;
    std::vector<TUnlistedDirectory> unlisted;
    TWalk walk{WalkSettings(options), TOperands(options)};
    walk.Roots = &roots;
    walk.Unlisted = &unlisted;
    walk.YieldLinks = true;
    TTakenNames taken;
    StartTakenNames(taken, NamesMayRepeat(options), index.Entries.size());
    size_t sourceNext = 0;  // FindEntry's guess on the walk's side
    // Each name once, however many operands, folders or names reach it; a
    // link only where the list names it (a file that became a link).
    const TJobSource source = [&](TJob& job) {
        while (NextWalkJob(walk, job)) {
            if (job.Kind == JOB_ERROR && job.Line > 0) return true;  // an entry of --files0-from, no name
            const size_t entry = FindEntry(index, job.Name, sourceNext);
            if (job.Link && entry == NOT_LISTED) continue;
            if (TakeOnce(taken, entry, job.Name)) return true;
        }
        return false;
    };
    TProgress progress;
    ProgressStart(progress, showProgress);
    TCounts counts;
    std::vector<TNewFile> newFiles;
    const bool verbose = !options.Status;
    // One line a file: "STATUS: name" (or its JSON object).
    // `found`: the file's outcome, its stamp shown; `entry`: its record, whose
    // stamp is shown beside it.
    auto emit = [&](const char* status, const std::string& name, std::string_view digest,
                    std::string_view expected, const std::string* from, std::string_view error,
                    const THashOutcome* found = nullptr, size_t entry = NOT_LISTED) {
        if (!verbose || (options.Quiet && std::string_view(status) == "OK")) return true;
        if (options.Json) {
            TJsonRecord record{name, status, digest, expected, from, error};
            if (found) record = StampedRecord(name, status, *found);
            // A record of a change shows the time found, trusted or not: no
            // list reads it as a file's record.
            if (found && std::string_view(status) != "OK") record.StampTime = true;
            record.Expected = expected;
            TRecordStamp listed;
            const TListIndex::TStamp e = entry != NOT_LISTED ? EntryStamp(index, entry) : TListIndex::TStamp{};
            if (e.Size != NO_SIZE) {
                listed.Size = e.Size;
                record.ExpectedTime = TimeKnown(e.Time);
                if (record.ExpectedTime) SplitTime(e.Time, listed);
                record.ExpectedStamp = &listed;
            }
            return WriteOut(&progress, FormatJsonRecord(record));
        }
        std::string line = std::string(status) + ": ";
        if (from) line += DisplayName(*from) + " -> ";
        return WriteOut(&progress, line + DisplayName(name) + "\n");
    };
    size_t next = 0;  // FindEntry's guess
    std::vector<std::string> leftOut;  // directories the walk did not enter on purpose
    auto deliver = [&](const TJob& job, const THashOutcome& outcome) {
        if (job.Kind == JOB_SKIPPED) {
            Report(&progress, FailureMessage(job, outcome));
            std::string error;
            if (PathType(job.Path, error) == std::filesystem::file_type::directory) {
                leftOut.push_back(job.Name.back() == '/' ? job.Name : job.Name + '/');
                return true;
            }
            // A listed name that is no regular file now: there, and not checked.
            const size_t entry = FindEntry(index, job.Name, next);
            if (entry == NOT_LISTED) return true;
            index.Entries[entry].Met = true;
            ++counts.Unreadable;
            return emit("UNREADABLE", job.Name, {}, EntryDigest(index, entry), nullptr, job.Error);
        }
        if (job.Kind == JOB_ERROR && job.Line > 0) {
            ++counts.Unreadable;
            Report(&progress, FailureMessage(job, outcome));
            return true;
        }
        const size_t entry = FindEntry(index, job.Name, next);
        if (outcome.LeftOut) {  // the list or the output: never reported when walked
            if (entry != NOT_LISTED) index.Entries[entry].Met = true;
            if (!job.Walked) Report(&progress, FailureMessage(job, outcome));
            return true;
        }
        if (job.Link) Report(&progress, QuoteName(job.Name) + ": a symbolic link now, checked through it");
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
        if (SameDigest(outcome.Digest, expected)) {
            ++counts.Ok;
            return emit("OK", job.Name, outcome.Digest, expected, nullptr, {}, &outcome);
        }
        // The stamps tell an edit (the file written since its record) from
        // damage (other content under the same size and time).
        const TListIndex::TStamp stamp = EntryStamp(index, entry);
        const TStampMatch match =
            outcome.StampKind == STAMP_NONE ? STAMP_UNTOLD : MatchStamp(stamp.Size, stamp.Time, outcome.Stamp);
        const char* verdict = match == STAMP_DIFFERS ? "MODIFIED" : match == STAMP_MATCHES ? "DAMAGED" : "CHANGED";
        ++(match == STAMP_DIFFERS ? counts.Modified : match == STAMP_MATCHES ? counts.Damaged : counts.Changed);
        return emit(verdict, job.Name, outcome.Digest, expected, nullptr, {}, &outcome, entry);
    };
    bool completed = HashJobs(run, source, threads, progress, deliver);

    // The listed files the run should have met and did not, in the list's
    // order: missing, unless they lie below a directory that could not be
    // listed (not checked: they may well be there). Roots by their NameKeys.
    std::unordered_set<std::string> rootSet;
    for (const std::string& root : roots) {
        std::string buffer;
        rootSet.emplace(NameKey(root, buffer, SYSTEM_NAME_RULES));
    }
    std::vector<size_t> missing;
    std::vector<std::pair<size_t, const TUnlistedDirectory*>> notChecked;
    for (size_t entry = 0; entry < index.Entries.size(); ++entry) {
        TListIndex::TEntry& e = index.Entries[entry];
        if (e.Met || !(e.Marked || InScope(rootSet, options.Exclusions, EntryName(index, entry)))) continue;
        if (const TUnlistedDirectory* above = UnlistedAbove(unlisted, EntryName(index, entry))) {
            e.Marked = false;
            notChecked.push_back({entry, above});
            continue;
        }
        if (!leftOut.empty() && BelowLeftOut(leftOut, EntryName(index, entry))) continue;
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
    for (const auto& [entry, above] : notChecked) {
        if (!completed) break;
        ++counts.NotChecked;
        const std::string name(EntryName(index, entry));
        std::string directory = above->Path;
        if (directory.size() > 1) directory.pop_back();
        completed = emit("UNREADABLE", name, {}, EntryDigest(index, entry), nullptr,
                         QuoteName(directory) + ": " + above->Error);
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
        std::string summary = std::to_string(counts.Ok) + " ok, " + std::to_string(counts.Changed) + " changed, ";
        if (read.Stamped)
            summary += std::to_string(counts.Modified) + " modified, " + std::to_string(counts.Damaged) + " damaged, ";
        summary += std::to_string(counts.New) + " new, " + std::to_string(counts.Missing) + " missing, " +
                   std::to_string(counts.Moved) + " moved";
        if (counts.Unreadable > 0) summary += ", " + std::to_string(counts.Unreadable) + " unreadable";
        if (counts.NotChecked > 0) summary += ", " + std::to_string(counts.NotChecked) + " not checked";
        if (read.Malformed > 0) {
            summary += "; " + std::to_string(read.Malformed) + (read.Malformed == 1 ? " line" : " lines") +
                       " of the list improperly formatted" + (options.Strict ? " (--strict: the audit fails)" : "");
        }
        Report(nullptr, summary);
        if (counts.Damaged > 0) {
            Report(nullptr, "WARNING: " + std::to_string(counts.Damaged) +
                                (counts.Damaged == 1 ? " file is" : " files are") +
                                " DAMAGED: other content under the size and modification time of the record; "
                                "restore from a backup");
        }
        // As check mode: a few changes are more likely files that changed;
        // three or more and not one match, a list of another kind.
        if (counts.Changed + counts.Damaged >= 3 && counts.Ok == 0 && counts.Moved == 0) {
            Report(nullptr, "WARNING: no digest matched; " + QuoteName(options.Audit) +
                                " may hold digests of another algorithm (SHA-1 digests also have "
                                "40 hex digits) or Tiger digests in another byte order");
        }
    }
    // As check mode: a run that compared no file with its entry verified nothing.
    const bool noneVerified = counts.Ok + counts.Changed + counts.Modified + counts.Damaged + counts.Moved == 0;
    if (noneVerified && verbose) Report(nullptr, QuoteName(options.Audit) + ": no file was verified");
    const size_t notOk = counts.Changed + counts.Modified + counts.Damaged + counts.New + counts.Missing +
                         counts.Moved + counts.Unreadable + counts.NotChecked;
    const bool allOk = notOk == 0 && !noneVerified && !(options.Strict && read.Malformed > 0);
    return allOk ? 0 : 1;
}
