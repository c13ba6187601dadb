#include "Walk.h"

#include <algorithm>
#include <system_error>

#include "Platform.h"

#ifdef _WIN32
#include <windows.h>

#include <cwchar>

#include "WidePath.h"
#include "Win32Error.h"
#else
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

// A name from the command line as lists carry it: on Windows with / between
// folders (no Windows name holds a backslash, every Linux one may), so that a
// list made there verifies on Linux. \\?\ names are kept: they take only
// backslashes.
std::string ListedName(const std::string& name) {
#ifdef _WIN32
    if (name.rfind("\\\\?\\", 0) == 0) return name;
    std::string listed = name;
    std::replace(listed.begin(), listed.end(), '\\', '/');
    return listed;
#else
    return name;
#endif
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
// The entries of `dir`, unsorted, with their types from the listing (no
// system call per entry): links and junctions as symlinks. Through the wide
// API, so that names in any script and folders deeper than MAX_PATH are
// listed. False with `error` set when it cannot be listed, `error` alone set
// when it was listed only in part.
bool ListEntries(const std::string& dir, std::vector<TWalkFrame::TEntry>& entries, std::string& error) {
    const std::wstring pattern = WidePath(Join(dir, "*"));
    WIN32_FIND_DATAW found;
    const HANDLE listing = pattern.empty() ? INVALID_HANDLE_VALUE
                                           : FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                                              FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) {
        error = pattern.empty() ? "not a valid UTF-8 name" : Win32ErrorText(GetLastError());
        return false;
    }
    do {
        const wchar_t* name = found.cFileName;
        if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))) continue;
        const DWORD attributes = found.dwFileAttributes;
        const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                          (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
        const fs::file_type type = link                                       ? fs::file_type::symlink
                                   : (attributes & FILE_ATTRIBUTE_DIRECTORY) ? fs::file_type::directory
                                                                             : fs::file_type::regular;
        entries.push_back({Utf8(name, wcslen(name)), type, {}});
    } while (FindNextFileW(listing, &found));
    const DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_FILES) error = Win32ErrorText(code);
    FindClose(listing);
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
bool EnterDirectory(TWalk& walk, const std::string& dir, fs::path real, std::string& error) {
    TWalkFrame frame{dir, std::move(real), {}, 0};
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
            std::string error;
            type = PathType(path, error);
            if (type == fs::file_type::none) {
                job = ErrorJob(path, error);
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
        fs::path real;
        std::string error;
        if (!RealPath(path, real, error)) {
            job = ErrorJob(path, error);
            return true;
        }
        if (std::any_of(walk.Stack.begin(), walk.Stack.end(),
                        [&](const TWalkFrame& frame) { return frame.Real == real; })) {
            job = ErrorJob(path, "directory loop, not walked again");
            return true;
        }
        if (!EnterDirectory(walk, path, std::move(real), error)) {  // may move `top`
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
        if (walk.Argument == walk.Options.Files.size()) return false;
        const std::string name = ListedName(walk.Options.Files[walk.Argument++]);
        if (name == "-") {
            job = FileJob(name);
            return true;
        }
        std::string error;
        const fs::file_type type = PathType(name, error);
        if (type == fs::file_type::none) {
            job = ErrorJob(name, error);
            return true;
        }
        if (type == fs::file_type::fifo || type == fs::file_type::character) {
            // A pipe or device named by the user is read as it arrives.
            job = FileJob(name);
            job.Kind = JOB_STREAM;
            return true;
        }
        if (type != fs::file_type::directory) {
            // Everything else goes to the plug-in, which decides what it can read.
            job = FileJob(name);
            return true;
        }
        if (!walk.Options.Recursive) {
            job = ErrorJob(name, "Is a directory");
            return true;
        }
        fs::path real;
        if (!RealPath(name, real, error) || !EnterDirectory(walk, name, std::move(real), error)) {
            job = ErrorJob(name, error);
            return true;
        }
    }
}
