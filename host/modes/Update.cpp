#include "Update.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "Json.h"
#include "ListIndex.h"
#include "NameKey.h"
#include "NameText.h"
#include "Output.h"
#include "Platform.h"
#include "Progress.h"
#include "Walk.h"

namespace {

// A list opened for appending whole lines. Each line leaves in one write
// at the end of the file; a write that got only part of a line out is cut
// off again, so the list holds whole lines only, whatever stops the run.
struct TAppender {
    int Fd = -1;
    long long Size = 0;  // the file's length after the last whole line
    std::string Lead;    // what the last line lacks of its end: written first
    std::string Pending;

    ~TAppender() {
        if (Fd >= 0) CloseDescriptor(Fd);
    }
};

// Opens the list (made if missing) and holds it: a run that finds another
// holding it says so and waits. Then the list is read, with what that run
// appended.
bool OpenAppender(TAppender& appender, const std::string& path, const std::string& shown, std::string& error) {
    appender.Fd = OpenListForAppending(path);
    bool regular = false;
    if (appender.Fd < 0 || !DescriptorIsRegular(appender.Fd, regular)) {
        error = OpenErrorText(errno);
        return false;
    }
    if (!regular) {  // replaced since it was looked at
        error = "not a regular file";
        return false;
    }
    TLockOutcome lock = LockList(appender.Fd, false);
    if (lock == LOCK_BUSY) {
        Report(nullptr, shown + ": waiting for another run that holds the list");
        lock = LockList(appender.Fd, true);
    }
    if (lock == LOCK_FAILED) Report(nullptr, shown + ": cannot be locked (" + SystemErrorText() + "); going on");
    return true;
}

// Once the list is read: `end` ends each line, as it ends the list's last
// whole one; `entries`: the list holds some (else nothing goes before the
// first line).
bool StartAppending(TAppender& appender, const std::string& end, bool entries, std::string& error) {
    appender.Size = SeekDescriptor(appender.Fd, 0, SEEK_END);
    char tail[2] = {};
    const size_t kept = size_t(std::min<long long>(appender.Size, 2));
    if (appender.Size < 0 || (kept > 0 && (SeekDescriptor(appender.Fd, appender.Size - (long long)kept, SEEK_SET) < 0 ||
                                           ReadDescriptor(appender.Fd, tail, kept) != long(kept)))) {
        error = std::strerror(errno);
        return false;
    }
    // The longest start of `end` that the file ends with; the rest goes first.
    const std::string_view last(tail, kept);
    size_t done = end.size();
    while (done > 0 && !(last.size() >= done && last.substr(last.size() - done) == end.substr(0, done))) --done;
    if (entries) appender.Lead = end.substr(done);
    AllowLargeWrites();
    return true;
}

// Appends `line` (its end included) whole, or nothing.
bool Append(TAppender& appender, const std::string& line, std::string& error) {
    std::string& text = appender.Pending;
    text = appender.Lead;
    text += line;
    size_t written = 0;
    while (written < text.size()) {
        const long n = WriteDescriptor(appender.Fd, text.data() + written, text.size() - written);
        if (n > 0) {
            written += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        error = n == 0 ? "nothing written" : std::strerror(errno);
        if (written > 0 && !TruncateDescriptor(appender.Fd, appender.Size))
            error += "; the part written could not be taken back: " + std::string(std::strerror(errno));
        return false;
    }
    appender.Size += (long long)written;
    appender.Lead.clear();
    return true;
}

}  // namespace

int UpdateList(const TOptions& options, const THasher& hasher, unsigned threads, bool showProgress) {
    const std::string shown = QuoteName(options.Update);
    if (const int refused = CheckListType(options.Update)) return refused;
    THasher run = hasher;
    if (!LeaveOutTheList(options.Update, -1, run)) return 1;
    TAppender appender;
    std::string error;
    if (!OpenAppender(appender, options.Update, shown, error)) {
        Report(nullptr, shown + ": " + error);
        return 1;
    }
    TListIndex index;
    TListRead read;
    if (const int refused = ReadListIndex(options.Update, LIST_FOR_UPDATE, size_t(hasher.Length), index, read, true))
        return refused;
    if (read.Utf16) {
        // Lists are UTF-8, as Linux tools read them: one conversion, and -u
        // appends to it from then on (a UTF-16 list is a shell's doing, not
        // a form chosen for the list).
        Report(nullptr, shown + ": the list is UTF-16 text, which --update does not append to; convert it to UTF-8 "
                                "first (" + Utf16ConversionCommand(shown) + "), or make lists with -o");
        return 1;
    }
    // The list's own form; the options' for a list without entries. A JSON
    // list gets stamped records, and a new one with --json.
    const bool json = read.Json || (read.Lines == 0 && options.Json);
    run.Stamps = json;
    TListForm form = read.Form;
    std::string end = read.LineEnd;
    if (!form.Known) {
        form = OptionsForm(options);
        if (!read.Json) end = options.Zero && !json ? std::string(1, '\0') : "\n";
    }
    // Standard output gets the same lines in the options' form of ends and
    // escapes: no NUL there unless -z asks for it.
    TListForm echoForm = form;
    echoForm.Zero = options.Zero;
    const char echoEnd = options.Zero ? '\0' : '\n';
    // A record cut short, as a run stopped while writing it leaves it, goes
    // first: what follows starts on a line of its own.
    if (read.CutShortAt >= 0 && !TruncateDescriptor(appender.Fd, read.CutShortAt)) {
        Report(nullptr, shown + ": " + std::strerror(errno) + "; nothing appended");
        return 1;
    }
    if (!StartAppending(appender, end, read.Lines > (read.CutShortAt >= 0 ? 1u : 0u), error)) {
        Report(nullptr, shown + ": " + error);
        return 1;
    }
    // Made just now, or reached by a name the first look did not take.
    if (!LeaveOutTheList(options.Update, appender.Fd, run)) return 1;

    size_t next = 0;  // FindEntry's guess
    TWalk walk{WalkSettings(options), TOperands(options)};
    TTakenNames taken;
    StartTakenNames(taken, NamesMayRepeat(options), index.Entries.size());
    // Only what the list lacks is hashed: listed names are left out as the
    // walk yields them, before the pool sees them; a name met again is
    // left out too. A file with a stamped record goes to the pool with the
    // record's size and time, and is hashed again there when its own are
    // not those, or the record has no time (one too close to its read to
    // be trusted); else it is looked at, not opened (THashOutcome::Unchanged).
    const TJobSource source = [&](TJob& job) {
        for (;;) {
            if (!NextWalkJob(walk, job)) return false;
            if (job.Kind == JOB_ERROR && job.Line > 0) return true;  // an entry of --files0-from, no name
            const size_t entry = FindEntry(index, job.Name, next);
            if (!TakeOnce(taken, entry, job.Name)) continue;
            if (job.Kind != JOB_HASH && job.Kind != JOB_STREAM) return true;
            if (entry == NOT_LISTED) return true;
            const TListIndex::TStamp e = EntryStamp(index, entry);
            if (e.Size != NO_SIZE) {
                job.ListedSize = e.Size;
                job.ListedTime = e.Time;
                job.Expected = EntryDigest(index, entry);  // the record it stands over
                return true;
            }
            if (options.Json) {  // still one object a file
                job.Kind = JOB_LISTED;
                return true;
            }
        }
    };
    TProgress progress;
    ProgressStart(progress, showProgress);
    int status = 0;
    auto jsonOut = [&](const TJob& job, const char* verdict, std::string_view digest, std::string_view reason) {
        return !options.Json || WriteOut(&progress, FormatJsonRecord({job.Name, verdict, digest, {}, nullptr, reason}));
    };
    auto deliver = [&](const TJob& job, const THashOutcome& outcome) {
        if (job.Kind == JOB_LISTED || outcome.Unchanged) return jsonOut(job, "LISTED", {}, {});
        if (outcome.LeftOut) {  // the list or the output: a notice when named, silent when walked
            if (job.Walked) return true;
            Report(&progress, FailureMessage(job, outcome));
            return jsonOut(job, "SKIPPED", {}, outcome.Error);
        }
        if (job.Kind == JOB_SKIPPED || !outcome.Ok) {
            Report(&progress, FailureMessage(job, outcome));
            if (job.Kind != JOB_SKIPPED) status = 1;
            return jsonOut(job, job.Kind == JOB_SKIPPED ? "SKIPPED" : "ERROR", {}, FailureReason(job, outcome));
        }
        std::string line;
        if (json) {
            line = FormatJsonRecord(StampedRecord(job.Name, "OK", outcome));
            line.pop_back();  // its newline: the list's end follows
        } else {
            line = FormatListLine(form, outcome.Digest, job.Name);
        }
        if (!Append(appender, line + end, error)) {
            Report(&progress, shown + ": write error: " + error);
            status = 1;
            return false;
        }
        if (options.Json) {  // a file hashed again shows the digest of the record it stands over
            TJsonRecord added = StampedRecord(job.Name, "ADDED", outcome);
            added.Expected = job.Expected;
            return WriteOut(&progress, FormatJsonRecord(added));
        }
        return WriteOut(&progress, FormatListLine(echoForm, outcome.Digest, job.Name) + echoEnd);
    };
    const bool completed = HashJobs(run, source, threads, progress, deliver) && FlushOut(&progress);
    ProgressClear(progress);
    return completed ? status : 1;
}
