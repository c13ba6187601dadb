#include "Walk.h"

#include <algorithm>
#include <system_error>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#endif

namespace fs = std::filesystem;

namespace {

TJob ErrorJob(const std::string& name, const std::string& reason, TJobKind kind = JOB_ERROR) {
    TJob job;
    job.Kind = kind;
    job.Name = name;
    job.Error = reason;
    return job;
}

// `dir` and `name` with one slash between them, into `path` (its buffer reused).
void JoinInto(std::string& path, const std::string& dir, const std::string& name) {
    path.assign(dir);
    if (dir.empty() || dir.back() != '/') path += '/';
    path += name;
}

std::string Join(const std::string& dir, const std::string& name) {
    std::string path;
    JoinInto(path, dir, name);
    return path;
}

// Sets `job` to hash the file `name` of `dir` in place: the strings of a
// job the pool reuses keep their buffers, so a walk allocates nothing per file.
void SetFileJob(TJob& job, const std::string& dir, const std::string& name) {
    job.Kind = JOB_HASH;
    JoinInto(job.Path, dir, name);
    job.Name = job.Path;
    job.Size = 0;
    job.Error.clear();
    job.Expected.clear();
    job.Line = 0;
}

#ifdef _WIN32
// The entry's type from the directory listing where the file system gives
// one (no system call), else from an lstat.
TWalkFrame::TEntry Listed(const fs::directory_entry& entry) {
    TWalkFrame::TEntry listed{entry.path().filename().string(), fs::file_type::none, {}};
    std::error_code ec;
    if (entry.is_symlink(ec)) {
        listed.Type = fs::file_type::symlink;
    } else if (!ec && entry.is_directory(ec)) {
        listed.Type = fs::file_type::directory;
    } else if (!ec && entry.is_regular_file(ec)) {
        listed.Type = fs::file_type::regular;
    } else if (!ec) {
        listed.Type = fs::file_type::unknown;  // special files are not hashed in walks
    }
    if (ec) listed.Error = ec.message();
    return listed;
}

// The entries of `dir`, unsorted; false with `error` set when it cannot be
// listed, `error` alone set when it was listed only in part.
bool ListEntries(const std::string& dir, std::vector<TWalkFrame::TEntry>& entries, std::string& error) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    for (const fs::directory_iterator end; it != end; it.increment(ec)) entries.push_back(Listed(*it));
    if (ec) error = ec.message();
    return true;
}
#else
// The type as the listing gives it (no system call), else from an lstat
// beside it; symbolic links are not followed.
fs::file_type ListedType(DIR* listing, const dirent& entry, std::string& error) {
    switch (entry.d_type) {
        case DT_REG: return fs::file_type::regular;
        case DT_DIR: return fs::file_type::directory;
        case DT_LNK: return fs::file_type::symlink;
        case DT_UNKNOWN: break;
        default: return fs::file_type::unknown;  // special files are not hashed in walks
    }
    struct stat st;
    if (fstatat(dirfd(listing), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = std::strerror(errno);
        return fs::file_type::none;
    }
    if (S_ISREG(st.st_mode)) return fs::file_type::regular;
    if (S_ISDIR(st.st_mode)) return fs::file_type::directory;
    if (S_ISLNK(st.st_mode)) return fs::file_type::symlink;
    return fs::file_type::unknown;
}

// The entries of `dir`, unsorted, straight from readdir: the listing costs
// no path object and no allocation per entry beyond its name. False with
// `error` set when it cannot be listed, `error` alone set when it was listed
// only in part.
bool ListEntries(const std::string& dir, std::vector<TWalkFrame::TEntry>& entries, std::string& error) {
    DIR* listing = opendir(dir.c_str());
    if (!listing) {
        error = std::strerror(errno);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing);
        if (!entry) {
            if (errno != 0) error = std::strerror(errno);
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
        TWalkFrame::TEntry listed{name, fs::file_type::none, {}};
        listed.Type = ListedType(listing, *entry, listed.Error);
        entries.push_back(std::move(listed));
    }
    closedir(listing);
    return true;
}
#endif

// Lists `dir` and pushes it for walking; false with `error` set when it
// cannot be listed (or only in part: the part listed is still walked).
bool EnterDirectory(TWalk& walk, const std::string& dir, size_t root, fs::path real, std::string& error) {
    TWalkFrame frame{dir, root, std::move(real), {}, 0};
    if (!ListEntries(dir, frame.Entries, error)) return false;
    std::sort(frame.Entries.begin(), frame.Entries.end(),
              [](const TWalkFrame::TEntry& a, const TWalkFrame::TEntry& b) { return a.Name < b.Name; });
    walk.Stack.push_back(std::move(frame));
    return error.empty();
}

// The next job from the innermost directory being walked; false when the
// walk has nothing more to give.
bool NextInDirectories(TWalk& walk, TJob& job) {
    while (!walk.Stack.empty()) {
        TWalkFrame& top = walk.Stack.back();
        if (top.Next == top.Entries.size()) {
            walk.Stack.pop_back();
            continue;
        }
        const TWalkFrame::TEntry& entry = top.Entries[top.Next++];
        if (!IsEmpty(walk.Options.Exclusions) &&
            IsExcluded(walk.Options.Exclusions, std::string_view(Join(top.Dir, entry.Name)).substr(top.Root)))
            continue;
        if (entry.Type == fs::file_type::regular) {  // the common case first, built in place
            SetFileJob(job, top.Dir, entry.Name);
            return true;
        }
        const std::string path = Join(top.Dir, entry.Name);
        if (!entry.Error.empty()) {
            job = ErrorJob(path, entry.Error);
            return true;
        }
        fs::file_type type = entry.Type;
        if (type == fs::file_type::symlink) {
            if (!walk.Options.Follow) continue;
            std::error_code ec;
            type = fs::status(path, ec).type();
            if (ec) {
                job = ErrorJob(path, ec.message());
                return true;
            }
        }
        if (type == fs::file_type::regular) {
            job = FileJob(path);
            return true;
        }
        if (type != fs::file_type::directory) {
            // Devices, pipes and sockets met while walking are not files to
            // hash: reading one could block or act on other programs.
            job = ErrorJob(path, "not a regular file, skipped", JOB_SKIPPED);
            return true;
        }
        std::error_code ec;
        fs::path real = fs::canonical(path, ec);
        if (ec) {
            job = ErrorJob(path, ec.message());
            return true;
        }
        if (std::any_of(walk.Stack.begin(), walk.Stack.end(),
                        [&](const TWalkFrame& frame) { return frame.Real == real; })) {
            job = ErrorJob(path, "directory loop, not walked again");
            return true;
        }
        std::string error;
        if (!EnterDirectory(walk, path, top.Root, std::move(real), error)) {  // may move `top`
            job = ErrorJob(path, error);
            return true;
        }
    }
    return false;
}

}  // namespace

TJob FileJob(const std::string& name) {
    TJob job;
    job.Kind = name == "-" ? JOB_STREAM : JOB_HASH;
    job.Name = name;
    job.Path = name;
    return job;
}

bool NextWalkJob(TWalk& walk, TJob& job) {
    for (;;) {
        if (NextInDirectories(walk, job)) return true;
        std::string name, reason;
        if (!NextOperand(walk.Operands, name, reason)) return false;
        if (!reason.empty()) {
            job = ErrorJob(name, reason);
            return true;
        }
        if (name == "-") {
            job = FileJob(name);
            return true;
        }
        std::error_code ec;
        const fs::file_status status = fs::status(name, ec);
        if (ec) {
            job = ErrorJob(name, ec.message());
            return true;
        }
        if (fs::is_fifo(status) || fs::is_character_file(status)) {
            // A pipe or device named by the user is read as it arrives.
            job = FileJob(name);
            job.Kind = JOB_STREAM;
            return true;
        }
        if (!fs::is_directory(status)) {
            // Everything else goes to the plug-in, which decides what it can read.
            job = FileJob(name);
            return true;
        }
        if (!walk.Options.Recursive) {
            job = ErrorJob(name, "Is a directory");
            return true;
        }
        std::string error;
        const std::string root = Join(name, "");
        if (walk.Roots) walk.Roots->push_back(root);
        if (!EnterDirectory(walk, name, root.size(), fs::canonical(name, ec), error)) {
            job = ErrorJob(name, error);
            return true;
        }
    }
}
