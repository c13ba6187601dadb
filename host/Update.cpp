#include "Update.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "Json.h"
#include "ListIndex.h"
#include "NameText.h"
#include "Output.h"
#include "Platform.h"
#include "Progress.h"
#include "Walk.h"

namespace {

#ifdef _WIN32
long long SeekTo(int fd, long long offset, int whence) { return _lseeki64(fd, offset, whence); }
long ReadAt(int fd, char* buffer, size_t size) { return _read(fd, buffer, unsigned(size)); }
long WriteSome(int fd, const char* data, size_t size) { return _write(fd, data, unsigned(size)); }
bool TruncateTo(int fd, long long size) { return _chsize_s(fd, size) == 0; }
void CloseFile(int fd) { _close(fd); }
void AllowLargeWrites() {}
#else
long long SeekTo(int fd, long long offset, int whence) { return lseek(fd, off_t(offset), whence); }
long ReadAt(int fd, char* buffer, size_t size) { return long(read(fd, buffer, size)); }
long WriteSome(int fd, const char* data, size_t size) { return long(write(fd, data, size)); }
bool TruncateTo(int fd, long long size) { return ftruncate(fd, off_t(size)) == 0; }
void CloseFile(int fd) { close(fd); }
// A write beyond the file size limit then fails with EFBIG instead of
// killing the process half way through a line.
void AllowLargeWrites() { std::signal(SIGXFSZ, SIG_IGN); }
#endif

// A list opened for appending whole lines. Each line leaves in one write
// at the end of the file; a write that got only part of a line out is cut
// off again, so the list holds whole lines only, whatever stops the run.
struct TAppender {
    int Fd = -1;
    long long Size = 0;     // the file's length after the last whole line
    bool NeedsEnd = false;  // the last line lacks its line end: written first
    std::string Pending;

    ~TAppender() {
        if (Fd >= 0) CloseFile(Fd);
    }
};

bool OpenAppender(TAppender& appender, const std::string& path, char end, std::string& error) {
    appender.Fd = OpenListForAppending(path);
    if (appender.Fd < 0) {
        error = OpenErrorText(errno);
        return false;
    }
    appender.Size = SeekTo(appender.Fd, 0, SEEK_END);
    char last = end;
    if (appender.Size > 0 && (SeekTo(appender.Fd, appender.Size - 1, SEEK_SET) < 0 ||
                              ReadAt(appender.Fd, &last, 1) != 1)) {
        error = std::strerror(errno);
        return false;
    }
    appender.NeedsEnd = last != end;
    AllowLargeWrites();
    return true;
}

// Appends `line` (its end included) whole, or nothing.
bool Append(TAppender& appender, const std::string& line, char end, std::string& error) {
    std::string& text = appender.Pending;
    text.clear();
    if (appender.NeedsEnd) text += end;
    text += line;
    size_t written = 0;
    while (written < text.size()) {
        const long n = WriteSome(appender.Fd, text.data() + written, text.size() - written);
        if (n > 0) {
            written += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        error = n == 0 ? "nothing written" : std::strerror(errno);
        if (written > 0 && !TruncateTo(appender.Fd, appender.Size))
            error += "; the part written could not be taken back: " + std::string(std::strerror(errno));
        return false;
    }
    appender.Size += (long long)written;
    appender.NeedsEnd = false;
    return true;
}

}  // namespace

int UpdateList(const TOptions& options, const THasher& hasher, unsigned threads, bool showProgress) {
    const std::string shown = QuoteName(options.Update);
    TListIndex index;
    TListRead read;
    if (!ReadListIndex(options.Update, size_t(hasher.Length), index, read, true)) return 1;
    TListForm form = read.Form;
    if (!form.Known) {
        const bool zero = form.Zero;
        form = OptionsForm(options);
        form.Zero = form.Zero || zero;
    }
    const char end = form.Zero ? '\0' : '\n';
    TAppender appender;
    std::string error;
    if (!OpenAppender(appender, options.Update, end, error)) {
        Report(nullptr, shown + ": " + error);
        return 1;
    }

    size_t next = 0;  // FindEntry's guess
    TWalk walk{options, TOperands(options)};
    // Only what the list lacks is hashed: listed names are left out as the
    // walk yields them, before the pool sees them.
    const TJobSource source = [&](TJob& job) {
        for (;;) {
            if (!NextWalkJob(walk, job)) return false;
            if (job.Kind != JOB_HASH && job.Kind != JOB_STREAM) return true;
            if (IsTheList(job.Path, options.Update)) continue;
            if (FindEntry(index, job.Name, next) == NOT_LISTED) return true;
            if (options.Json) {  // still one object a file
                job.Kind = JOB_LISTED;
                return true;
            }
        }
    };
    std::unordered_set<std::string> appended;  // names met twice in the run go in once
    TProgress progress;
    ProgressStart(progress, showProgress);
    int status = 0;
    auto json = [&](const TJob& job, const char* verdict, std::string_view digest, std::string_view reason) {
        return !options.Json || WriteOut(&progress, FormatJsonRecord({job.Name, verdict, digest, {}, nullptr, reason}));
    };
    auto deliver = [&](const TJob& job, const THashOutcome& outcome) {
        if (job.Kind == JOB_LISTED) return json(job, "LISTED", {}, {});
        if (job.Kind == JOB_SKIPPED || !outcome.Ok) {
            Report(&progress, FailureMessage(job, outcome));
            if (job.Kind != JOB_SKIPPED) status = 1;
            return json(job, job.Kind == JOB_SKIPPED ? "SKIPPED" : "ERROR", {}, FailureReason(job, outcome));
        }
        if (!appended.insert(job.Name).second) return json(job, "LISTED", {}, {});
        const std::string line = FormatListLine(form, outcome.Digest, job.Name) + end;
        if (!Append(appender, line, end, error)) {
            Report(&progress, shown + ": write error: " + error);
            status = 1;
            return false;
        }
        return options.Json ? json(job, "ADDED", outcome.Digest, {}) : WriteOut(&progress, line);
    };
    const bool completed = HashJobs(hasher, source, threads, progress, deliver) && FlushOut(&progress);
    ProgressClear(progress);
    return completed ? status : 1;
}
