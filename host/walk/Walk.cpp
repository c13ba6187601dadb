#include "Walk.h"

#include <algorithm>
#include <cstring>

#include "Directory.h"
#include "NameKey.h"
#include "Output.h"
#include "Platform.h"

namespace fs = std::filesystem;

TWalkSettings WalkSettings(const TOptions& options) {
    TWalkSettings settings;
    settings.Recursive = options.Recursive;
    settings.Follow = options.Follow;
    settings.OneFileSystem = options.OneFileSystem;
    settings.Exclusions = options.Exclusions;
    // Names from --files0-from (as find gives them, one a file) go to the
    // reader without a look beforehand: it opens each once, reports a
    // directory itself and reads a pipe or device as it arrives (on the
    // pool's threads, not in turn with standard input), saving a system call
    // a name. A walk needs the look, and so does the plug-in, which reads
    // only regular files.
    settings.TakeAsTheyAre = !options.Files0From.empty() && !options.Recursive && options.PluginPath.empty();
    return settings;
}

namespace {

TJob ErrorJob(const std::string& name, const std::string& reason, TJobKind kind = JOB_ERROR) {
    TJob job;
    job.Kind = kind;
    job.Name = name;
    job.Error = reason;
    return job;
}

// Appends `name` to the directory `path`, with one slash between them (on
// Windows none after a bare drive, C:, which names that drive's current
// folder, not its root).
void AppendName(std::string& path, const char* name) {
    const bool separated =
        path.empty() || path.back() == '/' || (DRIVE_NAMES && path.size() == 2 && path[1] == ':');
    if (!separated) path += '/';
    path += name;
}

// A name from the command line as lists carry it: on Windows with / between
// folders (no Windows name holds a backslash, every Linux one may), so that a
// list made there verifies on Linux. \\?\ names are kept: they take only
// backslashes.
std::string ListedName(const std::string& name) {
    if (!DRIVE_NAMES || name.rfind("\\\\?\\", 0) == 0) return name;
    std::string listed = name;
    std::replace(listed.begin(), listed.end(), '\\', '/');
    return listed;
}

// Sets `path` to what opens `shown`, the walk's Path or a path below it:
// OpenRoot followed by the names below the operand as they are, or `shown`
// itself where there is no OpenRoot.
void OpenPathOf(const TWalk& walk, const std::string& shown, std::string& path) {
    if (walk.OpenRoot.empty()) {
        path.assign(shown);
        return;
    }
    path.assign(walk.OpenRoot);
    if (shown.size() <= walk.RootLength) return;
    if (path.back() != '\\') path += '\\';
    const size_t from = path.size();
    path.append(shown, walk.RootLength, std::string::npos);
    std::replace(path.begin() + std::ptrdiff_t(from), path.end(), '/', '\\');
}

// Sets `job` to hash the file `name` of the directory at the walk's Path in
// place: the strings of a job the pool reuses keep their buffers, so a walk
// allocates nothing per file.
void SetFileJob(TJob& job, const TWalk& walk, const char* name) {
    job.Kind = JOB_HASH;
    job.Name.assign(walk.Path);
    AppendName(job.Name, name);
    OpenPathOf(walk, job.Name, job.Path);
    job.Walked = true;
    job.Size = 0;
    job.Error.clear();
    job.Expected.clear();
    job.Line = 0;
    job.Link = false;
    job.ListedSize = NO_SIZE;
    job.ListedTime = NO_TIME;
}


// Why the directory at the walk's Path is left out, as a notice: with -x,
// when it is on another device than its operand (asked before it is opened,
// so that nothing is mounted or waited for there); empty when it is not.
// False with `error` set when its device cannot be had.
bool OnAnotherDevice(const TWalk& walk, std::string& notice, std::string& error) {
    if (!walk.Settings.OneFileSystem || walk.Stack.empty()) return true;
    uint64_t device = 0;
    std::string open;  // the exact name, as the directory would be listed by
    OpenPathOf(walk, walk.Path, open);
    if (!DirectoryDevice(open, device, error)) return false;
    if (device != walk.Stack.front().Device) notice = "on another file system, not walked (-x)";
    return true;
}

// Why the directory `frame`, just listed, is left out as a notice: one on a
// file system whose files have no true size (proc, sysfs: reading
// /proc/self/pagemap never ends). Asked only where the device changes, so
// that a walk on one file system costs nothing more.
std::string OnPseudoFileSystem(const TWalk& walk, const TWalkFrame& frame) {
    if (!walk.Stack.empty() && walk.Stack.back().Device == frame.Device) return {};
    const std::string kind = PseudoFileSystem(walk.Path);
    if (kind.empty()) return {};
    return "on a " + kind + " file system, whose files have no true size: not walked (name its files to hash them)";
}

// Lists the directory at the walk's Path and pushes it for walking, unless
// it is one of the directories being walked (met again through a link).
// False when it is not walked, with `error` set; `error` may be set also
// when true: the directory was listed only in part, and that part is walked.
// `notice`: the error is a notice (the directory is left out on purpose).
bool EnterDirectory(TWalk& walk, std::string& error, bool& notice) {
    TWalkFrame frame;
    frame.PathLength = walk.Path.size();
    std::string leftOut;
    if (!OnAnotherDevice(walk, leftOut, error)) return false;
    if (leftOut.empty()) {
        std::string open;
        OpenPathOf(walk, walk.Path, open);
        if (!ListDirectory(open, walk.Settings.Follow, frame, error)) return false;
        leftOut = OnPseudoFileSystem(walk, frame);
    }
    if (!leftOut.empty()) {
        error = leftOut;
        notice = true;
        return false;
    }
    for (const TWalkFrame& outer : walk.Stack) {
        if (outer.Device == frame.Device && outer.Inode == frame.Inode) {
            error = "directory loop, not walked again";
            return false;
        }
    }
    const char* names = frame.Names.data();
    std::sort(frame.Entries.begin(), frame.Entries.end(),
              [names](const TWalkFrame::TEntry& a, const TWalkFrame::TEntry& b) {
                  return std::strcmp(names + a.Name, names + b.Name) < 0;
              });
    walk.Stack.push_back(std::move(frame));
    return true;
}

// Enters the directory at the walk's Path; false when that needs no job.
// Otherwise `job` reports why it was not walked, or walked only in part.
// The walk's Path is cut back to `length` unless the directory was entered.
bool EnterOrReport(TWalk& walk, size_t length, TJob& job) {
    std::string error;
    bool notice = false;
    const bool entered = EnterDirectory(walk, error, notice);
    if (!error.empty()) {
        job = ErrorJob(walk.Path, error, notice ? JOB_SKIPPED : JOB_ERROR);
        OpenPathOf(walk, walk.Path, job.Path);  // the directory by its exact name
        // Left out on purpose (-x, a pseudo file system) is no failure to list.
        if (walk.Unlisted && !notice) {
            std::string below = walk.Path;
            AppendName(below, "");
            walk.Unlisted->push_back({std::move(below), error});
        }
    }
    if (!entered) walk.Path.resize(length);
    return !error.empty();
}

// Whether --exclude leaves out the entry `name` of the directory at the
// walk's Path (`folder`: the entry is a folder, to be entered).
bool IsLeftOut(TWalk& walk, const char* name, bool folder) {
    const TExclusions& exclusions = walk.Settings.Exclusions;
    if (IsEmpty(exclusions)) return false;
    if (exclusions.BaseNamesOnly) return IsExcluded(exclusions, name, folder);
    walk.Relative.assign(walk.Path);
    AppendName(walk.Relative, name);
    return IsExcluded(exclusions, std::string_view(walk.Relative).substr(walk.RootLength), folder);
}

// The next job from the innermost directory being walked; false when the
// walk has nothing more to give.
bool NextInDirectories(TWalk& walk, TJob& job) {
    while (!walk.Stack.empty()) {
        TWalkFrame& top = walk.Stack.back();
        if (top.Next == top.Entries.size()) {
            walk.Stack.pop_back();
            if (!walk.Stack.empty()) walk.Path.resize(walk.Stack.back().PathLength);
            continue;
        }
        const TWalkFrame::TEntry entry = top.Entries[top.Next++];
        const char* name = top.Names.data() + entry.Name;
        if (IsLeftOut(walk, name, entry.Type == fs::file_type::directory)) continue;
        if (entry.Type == fs::file_type::regular) {  // the common case first, built in place
            SetFileJob(job, walk, name);
            return true;
        }
        if (entry.Type == fs::file_type::symlink) {
            if (!walk.YieldLinks) continue;  // not followed: skipped silently
            // What it leads to is looked at first: a walk never opens a device or a pipe.
            SetFileJob(job, walk, name);
            job.Link = true;
            std::string error;
            const fs::file_type target = PathType(job.Path, error);
            if (target == fs::file_type::directory) continue;  // not walked without --follow
            if (target != fs::file_type::regular && target != fs::file_type::none) {
                job.Kind = JOB_SKIPPED;
                job.Error = "not a regular file, skipped";
            }
            return true;
        }
        const size_t length = walk.Path.size();
        AppendName(walk.Path, name);
        if (entry.Type == fs::file_type::directory) {
            std::string buffer;
            if (walk.Walked.size() > 1 &&
                walk.Walked.count(std::string(NameKey(walk.Path + '/', buffer, SYSTEM_NAME_RULES)))) {  // an operand walked on its own
                walk.Path.resize(length);
                continue;
            }
            if (EnterOrReport(walk, length, job)) return true;  // `top` may have moved
            continue;
        }
        if (entry.Type == fs::file_type::none) {
            job = ErrorJob(walk.Path, name + std::strlen(name) + 1);
        } else {
            // Devices, pipes and sockets met while walking are not files to
            // hash: reading one could block or act on other programs.
            const char* reason = entry.Type == fs::file_type::unknown ? name + std::strlen(name) + 1 : "";
            job = ErrorJob(walk.Path, *reason ? reason : "not a regular file, skipped", JOB_SKIPPED);
        }
        walk.Path.resize(length);
        return true;
    }
    return false;
}

// Whether --exclude leaves out the name `name` given without -r: a pattern
// without a slash is matched against its base name, one with a slash
// against the name as given (a leading ./ left out).
bool IsExcludedName(const TExclusions& exclusions, std::string_view name) {
    if (IsEmpty(exclusions) || name == "-") return false;
    while (name.size() > 2 && name.substr(0, 2) == "./") name.remove_prefix(2);
    return IsExcluded(exclusions, name);
}

// Whether the operand `name` is, or lies below, a directory the run has
// walked as an operand: its start up to a slash, or the whole name with one
// after it, is one of theirs.
bool IsWalkedAlready(const TWalk& walk, std::string_view name) {
    if (walk.Walked.empty()) return false;
    std::string start, buffer;
    for (size_t at = name.find('/'); at != std::string_view::npos; at = name.find('/', at + 1)) {
        start.assign(name.substr(0, at + 1));
        if (walk.Walked.count(std::string(NameKey(start, buffer, SYSTEM_NAME_RULES)))) return true;
    }
    start.assign(name);
    AppendName(start, "");
    return start.size() > name.size() && walk.Walked.count(std::string(NameKey(start, buffer, SYSTEM_NAME_RULES))) > 0;
}

}  // namespace

TJob FileJob(const std::string& name) {
    TJob job;
    job.Kind = name == "-" ? JOB_STREAM : JOB_HASH;
    job.Name = name;
    job.Path = name;
    return job;
}

size_t WalkEntriesAhead(const TWalk& walk) {
    if (walk.Stack.empty()) return 0;
    const TWalkFrame& top = walk.Stack.back();
    return top.Entries.size() - top.Next;
}

bool NextWalkJob(TWalk& walk, TJob& job) {
    for (;;) {
        if (NextInDirectories(walk, job)) return true;
        std::string name, reason;
        if (!NextOperand(walk.Operands, name, reason)) return false;
        if (!reason.empty()) {
            job = ErrorJob(name, reason);
            job.Line = walk.Operands.ErrorEntry;
            return true;
        }
        name = ListedName(name);
        if (IsWalkedAlready(walk, name)) continue;
        // Without -r the patterns apply to the names given, as to what a walk meets.
        if (!walk.Settings.Recursive && IsExcludedName(walk.Settings.Exclusions, name)) continue;
        // A name a listing gave (--files0-from, a wildcard's match) opens by
        // its exact form: a file named - that a wildcard matched is no
        // standard input.
        const std::string& open = walk.Operands.Path.empty() ? name : walk.Operands.Path;
        if (open == "-" || walk.Settings.TakeAsTheyAre) {
            job = FileJob(open);
            job.Name = name;
            return true;
        }
        std::string error;
        const fs::file_type type = PathType(open, error);
        if (type == fs::file_type::none) {
            job = ErrorJob(name, error);
            return true;
        }
        if (type == fs::file_type::fifo || type == fs::file_type::character) {
            // A pipe or device named by the user is read as it arrives.
            job = FileJob(open);
            job.Name = name;
            job.Kind = JOB_STREAM;
            return true;
        }
        if (type != fs::file_type::directory) {
            // Everything else is opened and read: a named operand is read whatever it is.
            job = FileJob(open);
            job.Name = name;
            return true;
        }
        if (!walk.Settings.Recursive) {
            job = ErrorJob(name, "Is a directory");
            return true;
        }
        walk.Path.assign(name);
        AppendName(walk.Path, "");
        walk.RootLength = walk.Path.size();
        std::string buffer;
        walk.Walked.emplace(NameKey(walk.Path, buffer, SYSTEM_NAME_RULES));
        if (walk.Roots) walk.Roots->push_back(walk.Path);
        walk.Path.assign(name);
        walk.OpenRoot = DirectoryOpenRoot(open);
        if (EnterOrReport(walk, 0, job)) return true;
    }
}
